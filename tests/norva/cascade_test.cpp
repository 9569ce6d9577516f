// The deletion cascade of an order's line: a source no line names any more given back (the
// requisition, or the quotation with every requisition its items and links name), the order and
// its imputations deleted with its last line whatever it came from, all in the line's
// transaction with the order locked; a failure half-way leaves everything as it was.
#include "norva/orders/cascade.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

#include "norva/orders/bound_statement.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

using namespace suite;
using norva::orders::DeletedLine;
using norva::orders::DeletionCascade;

namespace {

// Each test starts with three orders: C1 from requisition R1, C2 from quotation Q1, and C9 with
// its requisition R9 as a bystander. Tests that need other shapes add their own rows on top.
class CascadeTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        // Installed before the early return below, so a skipped test also has something for
        // TearDown to take away.
        norva::Interaction::install(&ui_);
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // An order made from requisition R1, with two lines and two imputations.
        requisition("R1", "1", 2);
        order("C1", "1", {{"0001", "R1"}, {"0002", "R1"}});
        imputations("C1", 2);
        // An order made from quotation Q1, which answers lines of R2 and R3.
        requisition("R2", "", 2);
        requisition("R3", "", 1);
        exec("INSERT INTO CTZ (CNSCTZ, NRO_CTZ) VALUES ('Q1', 'CT-1')");
        // R2 is named by two items and R3 by one, so the cascade must collect each requisition
        // once although it meets R2 twice.
        exec(
            "INSERT INTO CTZI (CNSCTZ, ITEM_CTZ, CNSRQU, ITEM_RQU) VALUES ('Q1', '0001', 'R2', "
            "'0001'), ('Q1', '0002', 'R2', '0002'), ('Q1', '0003', 'R3', '0001')");
        exec("INSERT INTO CTZC (CNSCTZ, ITEM_CTZC, IMPUTACION) VALUES ('Q1', '1', 'IVA19')");
        exec(
            "INSERT INTO RQUZ (CNSCTZ, CNSRQU, ITEM_RQU) VALUES ('Q1', 'R2', '0001'), ('Q1', "
            "'R2', '0002'), ('Q1', 'R3', '0001')");
        // The empty charge makes this a quotation's order for kindOf; the line's source is then
        // read as a quotation key.
        order("C2", "", {{"0001", "Q1"}});
        imputations("C2", 1);
        // Rows of others that no cascade may touch.
        requisition("R9", "1", 1);
        order("C9", "1", {{"0001", "R9"}});
        imputations("C9", 1);
        exec("INSERT INTO CTZ (CNSCTZ, NRO_CTZ) VALUES ('Q9', 'CT-9')");
    }
    // State '3' and TRAMITE '3' are the values the cascade must undo: giving back sets the state
    // to '1' and empties TRAMITE on the lines.
    void requisition(const QString& key, const QString& charge, int lines) {
        exec(QStringLiteral("INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, CARGOD, ESTADO) VALUES "
                            "('%1', '01', '01', '%2', '3')")
                 .arg(key, charge));
        // The line number is put after a fixed "000", so keys have four digits only up to nine
        // lines.
        for (int i = 1; i <= lines; ++i)
            exec(QStringLiteral("INSERT INTO RQUI (CNSRQU, ITEM_RQU, Q_SOLICITADA, Q_ORDENADA, "
                                "TRAMITE) VALUES ('%1', '000%2', 5, 5, '3')")
                     .arg(key)
                     .arg(i));
    }
    // The source goes into CNSCTZ whether it is a requisition or a quotation; the order's charge
    // decides which. An empty source is a line added by hand.
    void order(const QString& key, const QString& charge,
               const std::vector<std::pair<QString, QString>>& lines) {
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, CARGOD) VALUES "
                            "('%1', '01', '01', '%1', '%2')")
                 .arg(key, charge));
        for (const auto& [item, source] : lines)
            exec(QStringLiteral("INSERT INTO OCPI (CNSOCP, ITEM_OC, CNSCTZ, Q_OC) VALUES ('%1', "
                                "'%2', '%3', 5)")
                     .arg(key, item, source));
    }
    void imputations(const QString& key, int count) {
        for (int i = 1; i <= count; ++i)
            exec(QStringLiteral("INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO) VALUES "
                                "('%1', '%2', 'IVA19', 10)")
                     .arg(key)
                     .arg(i));
    }

    /// What the line form does with a deletion: the cascade's preparation, the line and the
    /// cascade in one transaction. `during` runs while the transaction is still open.
    bool deleteLine(const QString& order, const QString& item, const QString& source,
                    const QString& charge, QString* error, DeletionCascade* done = nullptr,
                    const std::function<void()>& during = {}) {
        // Leaving the function without a commit undoes the work, so the early returns below need
        // no clean-up of their own.
        norva::Transaction transaction;
        EXPECT_TRUE(transaction.ok());
        DeletionCascade cascade(DeletionCascade::kindOf(charge), DeletedLine{order, order, source});
        // Comes before the line is removed, and inside the transaction, so the order is already
        // locked when its lines change.
        if (!cascade.prepare(error)) return false;
        OCPITable line;
        line.CNSOCP = order;
        line.ITEM_OC = item;
        if (line.tryRemove() != norva::errc::NoError) return false;
        const bool ran = cascade.run(error);
        // Copied out because the cascade is local to this function. The copy is made even when run
        // failed, so `done` alone does not prove success.
        if (done) *done = cascade;
        if (during) during();
        // When the cascade fails, commit is not called and the line's own removal is undone with
        // the rest.
        return ran && transaction.commit();
    }
    QString state(const QString& requisition) {
        return scalar(QStringLiteral("SELECT ESTADO FROM RQU WHERE CNSRQU = '%1'").arg(requisition))
            .toString();
    }

    int count(const QString& sql) { return scalar(sql).toInt(); }
    /// Every row of the tables a cascade touches, as text, to compare before and after.
    QString everything() {
        // The snapshot covers keys, the requisition's state and the lines' TRAMITE; for RQUZ it is
        // only a row count. A change in another column, such as a quantity, would not show.
        QStringList rows;
        for (const char* sql :
             {"SELECT CNSRQU || '/' || ESTADO FROM RQU ORDER BY CNSRQU",
              "SELECT CNSRQU || '/' || ITEM_RQU || '/' || TRAMITE FROM RQUI ORDER BY CNSRQU, "
              "ITEM_RQU",
              "SELECT CNSOCP FROM OCP ORDER BY CNSOCP",
              "SELECT CNSOCP || '/' || ITEM_OC FROM OCPI ORDER BY CNSOCP, ITEM_OC",
              "SELECT CNSOCP || '/' || ITEM_OCPC FROM OCPC ORDER BY CNSOCP, ITEM_OCPC",
              "SELECT CNSCTZ FROM CTZ ORDER BY CNSCTZ",
              "SELECT CNSCTZ || '/' || ITEM_CTZ FROM CTZI ORDER BY CNSCTZ, ITEM_CTZ",
              "SELECT CNSCTZ FROM CTZC ORDER BY CNSCTZ", "SELECT COUNT(*) FROM RQUZ"}) {
            QSqlQuery q(norva::Database::connection());
            EXPECT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
            while (q.next()) rows << q.value(0).toString();
            // Closes each table's part, so rows of one table cannot be taken for rows of the next
            // when the texts are compared.
            rows << "|";
        }
        return rows.join(' ');
    }

    void TearDown() override {
        // The interaction is removed last, so it still serves the base TearDown, but it must be
        // removed: ui_ is a member and is destroyed with the fixture.
        DbTest::TearDown();
        norva::Interaction::install(nullptr);
    }

    norva::ScriptedInteraction ui_;
};

TEST(DeletionCascadeKind, OnlyACharge1MeansARequisition) {
    EXPECT_EQ(DeletionCascade::kindOf("1"), DeletionCascade::Kind::Requisition);
    for (const char* other : {"", "0", " ", "2"})
        EXPECT_EQ(DeletionCascade::kindOf(other), DeletionCascade::Kind::Quotation) << other;
}

TEST_P(CascadeTest, ALineThatIsNotTheLastChangesNothingButTheLine) {
    const QString before = everything();
    QString error;
    // A placeholder that deleteLine overwrites; its kind and empty line play no part in the test.
    DeletionCascade done(DeletionCascade::Kind::Requisition, {});
    ASSERT_TRUE(deleteLine("C1", "0001", "R1", "1", &error, &done)) << error.toStdString();
    EXPECT_FALSE(done.orderDeleted());
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = 'C1'"), 1);
    // Puts the deleted line back with the values it had. If the snapshots then match, the deletion
    // changed nothing else that they cover.
    exec("INSERT INTO OCPI (CNSOCP, ITEM_OC, CNSCTZ, Q_OC) VALUES ('C1', '0001', 'R1', 5)");
    EXPECT_EQ(everything(), before);
}

TEST_P(CascadeTest, TheLastLineOfARequisitionsOrderGivesTheRequisitionBack) {
    QString error;
    ASSERT_TRUE(deleteLine("C1", "0001", "R1", "1", &error));
    DeletionCascade done(DeletionCascade::Kind::Requisition, {});
    ASSERT_TRUE(deleteLine("C1", "0002", "R1", "1", &error, &done)) << error.toStdString();
    EXPECT_TRUE(done.orderDeleted());
    EXPECT_EQ(done.requisitionsGivenBack(), QStringList{"R1"});
    EXPECT_EQ(scalar("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R1'").toString(), "1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI WHERE CNSRQU = 'R1' AND TRAMITE = ''"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP = 'C1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'C1'"), 0);
    // Nobody else's rows.
    EXPECT_EQ(scalar("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R9'").toString(), "3");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'C9'"), 1);
    // C2 and C9 are left of the three orders.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 2);
}

TEST_P(CascadeTest, TheLastLineOfAQuotationsOrderGivesBackEveryRequisitionTheQuotationAnswers) {
    QString error;
    DeletionCascade done(DeletionCascade::Kind::Requisition, {});
    ASSERT_TRUE(deleteLine("C2", "0001", "Q1", "", &error, &done)) << error.toStdString();
    EXPECT_TRUE(done.orderDeleted());
    EXPECT_EQ(done.requisitionsGivenBack(), (QStringList{"R2", "R3"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE CNSRQU IN ('R2', 'R3') AND ESTADO = '1'"), 2);
    // Two lines of R2 and one of R3.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI WHERE CNSRQU IN ('R2', 'R3') AND TRAMITE = ''"), 3);
    // The whole tables can be expected empty because only Q1 has rows in them; Q9 has a header and
    // nothing more.
    for (const char* table : {"CTZI", "CTZC", "RQUZ"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 0) << table;
    EXPECT_EQ(count("SELECT COUNT(*) FROM CTZ"), 1) << "the other quotation stays";
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP = 'C2'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'C2'"), 0);
    EXPECT_EQ(scalar("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R1'").toString(), "3");
}

TEST_P(CascadeTest, AFailureHalfWayLeavesEverythingAsItWasAndSaysWhichStatementFailed) {
    struct Case {
        const char* name;
        const char* order;
        const char* source;
        const char* charge;
        // With the table under another name, the statement fails in the database itself, at the
        // point where the cascade reaches it.
        const char* hidden;     // the table renamed away, so that its statement fails
        const char* statement;  // as the message and the clipboard show it
    };
    const Case cases[] = {
        {"requisition: the requisition's state", "C1", "R1", "1", "RQU",
         "UPDATE RQU SET ESTADO = '1' WHERE  RQU.CNSRQU =  'R1'"},
        {"requisition: the imputations", "C1", "R1", "1", "OCPC",
         "DELETE FROM OCPC  WHERE  OCPC.CNSOCP =  'C1'"},
        {"quotation: the requisition links", "C2", "Q1", "", "RQUZ",
         "SELECT * FROM RQUZ  WHERE  RQUZ.CNSCTZ =  'Q1' ORDER BY RQUZ.CNSCTZ"},
        {"quotation: the quotation's costs", "C2", "Q1", "", "CTZC",
         "DELETE FROM CTZC  WHERE  CTZC.CNSCTZ =  'Q1'"},
    };
    // C1 must be on its last line for its cascade to run.
    exec("DELETE FROM OCPI WHERE CNSOCP = 'C1' AND ITEM_OC = '0002'");
    // C1 and C2 each serve two cases. That works only because each failure restores them; a
    // leftover change would also spoil the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = everything();
        exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_AWAY").arg(c.hidden));
        QString error;
        const bool done = deleteLine(c.order, "0001", c.source, c.charge, &error);
        // The name is put back before the checks, since everything() reads the same table.
        exec(QStringLiteral("ALTER TABLE %1_AWAY RENAME TO %1").arg(c.hidden));
        EXPECT_FALSE(done);
        EXPECT_EQ(everything(), before) << "the line and everything the cascade did are back";
        // The shown statement is followed by a blank and further text that is not compared, as it
        // can differ between the engines. The clipboard gets the statement alone.
        EXPECT_TRUE(error.startsWith("File System Error " + QString(c.statement) + ' '))
            << error.toStdString();
        EXPECT_EQ(norva::Interaction::current().clipboard(), c.statement);
        EXPECT_TRUE(ui_.records().empty()) << "the cascade shows nothing itself";
    }
}

TEST_P(CascadeTest, TheOrderGoesWithItsLastLineWhateverItCameFromAndEverySourceIsGivenBack) {
    // C3 from requisition R4 with a line added by hand; C4 typed in the header form; C5 from
    // quotation Q5, which has no items but links R5; C6 from quotation Q6 (answering R6) with a
    // line added by hand.
    requisition("R4", "1", 2);
    order("C3", "1", {{"0001", "R4"}, {"0002", ""}});
    imputations("C3", 1);
    order("C4", "", {{"0001", ""}});
    imputations("C4", 1);
    requisition("R5", "", 1);
    exec("INSERT INTO CTZ (CNSCTZ, NRO_CTZ) VALUES ('Q5', 'CT-5')");
    exec("INSERT INTO CTZC (CNSCTZ, ITEM_CTZC, IMPUTACION) VALUES ('Q5', '1', 'IVA19')");
    // The quotation has no CTZI row, so R5 can be found only through this link.
    exec("INSERT INTO RQUZ (CNSCTZ, CNSRQU, ITEM_RQU) VALUES ('Q5', 'R5', '0001')");
    order("C5", "", {{"0001", "Q5"}});
    requisition("R6", "", 1);
    exec("INSERT INTO CTZ (CNSCTZ, NRO_CTZ) VALUES ('Q6', 'CT-6')");
    exec(
        "INSERT INTO CTZI (CNSCTZ, ITEM_CTZ, CNSRQU, ITEM_RQU) VALUES ('Q6', '0001', 'R6', "
        "'0001')");
    order("C6", "", {{"0001", "Q6"}, {"0002", ""}});

    // One deletion of a line and what it must bring about. A source goes back as soon as no line
    // names it, and the order goes with its last line; these can be different steps. For C3, step
    // 0001 gives R4 back and keeps the order, and step 0002 removes the order and gives nothing
    // back.
    struct Step {
        const char* item;
        const char* source;
        bool orderGone;
        QStringList requisitions;  // given back by this step
        // nullptr when the step removes no quotation. Otherwise its header, items, costs and links
        // must all be gone.
        const char* quotationGone;
    };
    struct Case {
        const char* name;
        const char* order;
        const char* charge;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"requisition, the line added by hand last",
         "C3",
         "1",
         {{"0001", "R4", false, {"R4"}, nullptr}, {"0002", "", true, {}, nullptr}}},
        {"typed in the header form", "C4", "", {{"0001", "", true, {}, nullptr}}},
        {"quotation without items", "C5", "", {{"0001", "Q5", true, {"R5"}, "Q5"}}},
        {"quotation, the line added by hand last",
         "C6",
         "",
         {{"0001", "Q6", false, {"R6"}, "Q6"}, {"0002", "", true, {}, nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.item);
            QString error;
            DeletionCascade done(DeletionCascade::Kind::Requisition, {});
            ASSERT_TRUE(deleteLine(c.order, step.item, step.source, c.charge, &error, &done))
                << error.toStdString();
            EXPECT_EQ(done.orderDeleted(), step.orderGone);
            EXPECT_EQ(done.requisitionsGivenBack(), step.requisitions);
            EXPECT_EQ(
                count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1'").arg(c.order)),
                step.orderGone ? 0 : 1);
            for (const QString& requisition : step.requisitions) {
                EXPECT_EQ(state(requisition), "1") << requisition.toStdString();
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RQUI WHERE CNSRQU = '%1' "
                                               "AND TRAMITE <> ''")
                                    .arg(requisition)),
                          0);
            }
            if (step.quotationGone) {
                for (const char* table : {"CTZ", "CTZI", "CTZC", "RQUZ"})
                    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CNSCTZ = '%2'")
                                        .arg(QLatin1String(table), step.quotationGone)),
                              0)
                        << table;
            }
        }
        // Checked after the last step of each case, when the order itself is gone.
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'").arg(c.order)), 0);
    }
    // Nobody else's rows.
    EXPECT_EQ(state("R1"), "3");
    EXPECT_EQ(state("R9"), "3");
    EXPECT_EQ(count("SELECT COUNT(*) FROM CTZ WHERE CNSCTZ IN ('Q1', 'Q9')"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP IN ('C1', 'C2', 'C9')"), 3);
}

TEST_P(CascadeTest, AnOrderWithoutLinesDeletedByItselfGoesWithItsImputations) {
    // What the header form's deletion does: the order's row, then the cascade.
    exec("DELETE FROM OCPI WHERE CNSOCP = 'C1'");
    QString error;
    norva::Transaction transaction;
    // The source is empty because no line is being deleted; the cascade has only the order and its
    // imputations to deal with.
    DeletionCascade cascade(DeletionCascade::Kind::Requisition, DeletedLine{"C1", "C1", {}});
    ASSERT_TRUE(cascade.prepare(&error)) << error.toStdString();
    OCPTable order;
    order.CNSOCP = "C1";
    ASSERT_EQ(order.tryRemove(), norva::errc::NoError);
    ASSERT_TRUE(cascade.run(&error)) << error.toStdString();
    ASSERT_TRUE(transaction.commit());
    // True although the row was removed above and not by the cascade: it reports that the order is
    // gone.
    EXPECT_TRUE(cascade.orderDeleted());
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'C1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'C9'"), 1);
}

TEST_P(CascadeTest, TheOrderStaysLockedUntilTheDeletionOfOneOfItsLinesEnds) {
    // Another session that wants the order (to add a line to it) cannot have it meanwhile, so
    // it never adds a line to an order the deletion is about to find empty.
    QSqlDatabase other = QSqlDatabase::cloneDatabase(norva::Database::connection(), "other");
    ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
    QString blocked;
    {
        // The query lives in its own block so that it is destroyed before the connection is
        // removed; Qt warns about queries still in use at that point.
        QSqlQuery q(other);
        if (!isPostgres()) {
            // Makes SQLite refuse at once instead of waiting for the lock. The deletion holding it
            // runs in this same thread, so a wait could not succeed. NOWAIT does the same for
            // PostgreSQL.
            ASSERT_TRUE(q.exec("PRAGMA busy_timeout = 0"));
        }
        QString error;
        ASSERT_TRUE(deleteLine("C1", "0001", "R1", "1", &error, nullptr, [&] {
            // PostgreSQL is asked for the order's row alone. SQLite has no row locks, so there the
            // probe asks for the right to write to the database.
            const bool got = isPostgres()
                                 ? q.exec("SELECT * FROM OCP WHERE CNSOCP = 'C1' FOR UPDATE NOWAIT")
                                 : q.exec("BEGIN IMMEDIATE");
            blocked = got ? QString() : q.lastError().text();
            // If the lock was obtained after all, it is released, so the failure stays with this
            // check and does not block the deletion's commit.
            if (got && !isPostgres()) q.exec("ROLLBACK");
        })) << error.toStdString();
        EXPECT_FALSE(blocked.isEmpty()) << "the other session got the order";
    }
    other.close();
    // Drops the last handle to the connection, which removeDatabase needs before it can take it
    // away cleanly.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("other");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP = 'C1'"), 1) << "a line is left";
}

TEST(BoundStatement, ShowsEachValueAsTheLiteralItStandsFor) {
    // The first value is an empty string and must show as '' rather than vanish. The second has a
    // quote, which is doubled as SQL requires: O'Brien becomes 'O''Brien'. The values take the
    // place of the question marks in order.
    const norva::orders::BoundStatement s{
        QStringLiteral("UPDATE RQUI SET TRAMITE = ? WHERE  RQUI.CNSRQU =  ?"),
        {QString(""), QStringLiteral("O'Brien")}};
    EXPECT_EQ(s.shown(), "UPDATE RQUI SET TRAMITE = '' WHERE  RQUI.CNSRQU =  'O''Brien'");
}

NORVA_ON_ENGINES(CascadeTest);

}  // namespace
