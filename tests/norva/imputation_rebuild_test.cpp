// The imputation rebuild: totals per code from the lines and their articles' imputation lines of
// the order's company, written in one transaction with numbers that give way to other codes'.
#include "norva/orders/imputation_rebuild.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <functional>
#include <memory>

#include "platform/core/context.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

using norva::orders::ImputationRebuild;
using namespace suite;

namespace {

class ImputationRebuildTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        norva::Interaction::install(&ui_);
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* row : {"'A19', 'G19'", "'A05', 'G05'", "'AEX', 'EXC'", "'ANO', 'NOL'"})
            exec(QStringLiteral("INSERT INTO ART (COMPANIA, BODEGA, ARTICULO, IMPUTACION) VALUES "
                                "('01', '01', %1)")
                     .arg(QLatin1String(row)));
        // Each company has imputation lines of its own for the same groups.
        for (const char* row :
             {"'01', 'G19', 'IVA19', 19", "'01', 'G05', 'IVA05', 5", "'01', 'EXC', 'IVAEXC', 0",
              "'02', 'G19', 'IVA19', 16", "'02', 'G05', 'IVA05', 8"})
            exec(QStringLiteral("INSERT INTO IPF (COMPANIA, IMPUTACION, CODIGO, TASA) VALUES (%1)")
                     .arg(QLatin1String(row)));
        exec(
            "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, IDTERCERO) VALUES ('C1', '01', '01', "
            "'P1')");
        line("C1", "0001", "A19", 100, 2);
        line("C1", "0002", "A05", 10, 3);
        line("C1", "0003", "AEX", 50, 1);
        line("C1", "0004", "A19", 100, 1);
        line("C1", "0005", "GONE", 100, 1);  // an article that is not there adds nothing
        // An earlier IVA19 row and a row of a code the rebuild does not make.
        exec(
            "INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO, NATURALEZA) VALUES "
            "('C1', '1', 'IVA19', 999, 'DB'), ('C1', '2', 'RETE', -5, 'CR')");
    }
    void TearDown() override {
        norva::Context::unwindAll();
        DbTest::TearDown();
        norva::Interaction::install(nullptr);
    }
    void line(const char* order, const char* item, const char* article, double price,
              double quantity) {
        exec(QStringLiteral("INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, PCIO_UNT, Q_OC) VALUES "
                            "('%1', '%2', '%3', %4, %5)")
                 .arg(QLatin1String(order), QLatin1String(item), QLatin1String(article))
                 .arg(price)
                 .arg(quantity));
    }
    ImputationRebuild::Order order(const char* key) { return {key, "01", "01", "P1"}; }
    /// An order of `count` lines of one article of the 19% group.
    void manyLines(const char* key, int count) {
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA) VALUES ('%1', '01', '01')")
                 .arg(QLatin1String(key)));
        norva::Transaction t;
        for (int i = 1; i <= count; ++i) line(key, QByteArray::number(i).constData(), "A19", 1, 1);
        ASSERT_TRUE(t.commit());
    }
    /// The order's imputations as "number code amount nature supplier", by number.
    QStringList imputations(const char* key) {
        QSqlQuery q(norva::Database::connection());
        q.prepare(
            "SELECT ITEM_OCPC, IMPUTACION, COSTO, NATURALEZA, IDTERCERO FROM OCPC WHERE "
            "CNSOCP = ? ORDER BY ITEM_OCPC");
        q.addBindValue(QString::fromLatin1(key));
        EXPECT_TRUE(q.exec());
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(q.value(0).toString(), q.value(1).toString())
                        .arg(q.value(2).toDouble())
                        .arg(q.value(3).toString(), q.value(4).toString());
        return rows;
    }

    // It records what is shown to the user, so a test can require that nothing was.
    norva::ScriptedInteraction ui_;
};

TEST_P(ImputationRebuildTest, ReplacesTheRowsOfEachCodeWithItsTotalNumberedAroundOtherCodes) {
    ImputationRebuild rebuild(order("C1"));
    QString error;
    ASSERT_TRUE(rebuild.run(&error)) << error.toStdString();
    // The company's own rates only: 19% of 300, 5% of 30, 0% of 50.
    const std::map<QString, double> totals = {{"IVA05", 1.5}, {"IVA19", 57}, {"IVAEXC", 0}};
    // The comparison takes in the whole map, so a further code would fail it. Mixing in the rates
    // of company 02 would add 16% of 300, or 48, to IVA19. IVAEXC must be present although its
    // total is 0: a zero rate still makes a row.
    EXPECT_EQ(rebuild.totals(), totals);
    // In code order 1, 2, 3; the RETE row keeps number 2, so IVA19 and IVAEXC move on.
    EXPECT_EQ(imputations("C1"), (QStringList{"1 IVA05 1.5 DB P1", "2 RETE -5 CR ",
                                              "3 IVA19 57 DB P1", "4 IVAEXC 0 DB P1"}));
    // A second rebuild finds its own rows again and replaces them.
    ASSERT_TRUE(ImputationRebuild(order("C1")).run(&error)) << error.toStdString();
    // The numbers 1, 3 and 4 come out again because the rebuild's own rows do not block them;
    // counting them as taken would push the new rows past 4.
    EXPECT_EQ(imputations("C1"), (QStringList{"1 IVA05 1.5 DB P1", "2 RETE -5 CR ",
                                              "3 IVA19 57 DB P1", "4 IVAEXC 0 DB P1"}));
}

TEST_P(ImputationRebuildTest, ANumberWrittenWithLeadingZerosIsTakenAsTheSameNumber) {
    // The cost form writes "0002" where the rebuild writes "2".
    exec("UPDATE OCPC SET ITEM_OCPC = '0002' WHERE CNSOCP = 'C1' AND IMPUTACION = 'RETE'");
    QString error;
    ASSERT_TRUE(ImputationRebuild(order("C1")).run(&error)) << error.toStdString();
    EXPECT_EQ(imputations("C1"), (QStringList{"0002 RETE -5 CR ", "1 IVA05 1.5 DB P1",
                                              "3 IVA19 57 DB P1", "4 IVAEXC 0 DB P1"}));
}

TEST_P(ImputationRebuildTest,
       MoreImputationsThanFourDigitsNumberAreRefusedBeforeAnythingIsWritten) {
    exec("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, IDTERCERO) VALUES ('C5', '01', '01', 'P1')");
    line("C5", "0001", "A19", 100, 1);
    line("C5", "0002", "A05", 100, 1);
    // Other codes hold 1 to 9998: IVA05 gets 9999, and IVA19 would need 10000.
    exec(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 9998) "
        "INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO, NATURALEZA, IDTERCERO) "
        "SELECT 'C5', CAST(x AS VARCHAR(5)), 'OTRA' || CAST(x AS VARCHAR(5)), 1, 'DB', 'P1' "
        "FROM n");
    exec("UPDATE OCPC SET ITEM_OCPC = '0007' WHERE CNSOCP = 'C5' AND ITEM_OCPC = '7'");
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'C5'").toInt(), 9998);
    ImputationRebuild rebuild(order("C5"));
    QString error;
    EXPECT_FALSE(rebuild.run(&error));
    EXPECT_TRUE(rebuild.refused());
    EXPECT_EQ(error,
              "La orden tendría más de 9999 imputaciones, más de las que numera su número de "
              "cuatro cifras: no se cambió ninguna");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'C5'").toInt(), 9998);
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'C5' AND IMPUTACION LIKE 'IVA%'").toInt(),
        0);
    // One imputation less fits: IVA19 alone takes 9999.
    exec("DELETE FROM OCPI WHERE CNSOCP = 'C5' AND ITEM_OC = '0002'");
    ImputationRebuild fits(order("C5"));
    ASSERT_TRUE(fits.run(&error)) << error.toStdString();
    EXPECT_FALSE(fits.refused());
    EXPECT_EQ(scalar("SELECT ITEM_OCPC FROM OCPC WHERE CNSOCP = 'C5' AND IMPUTACION = 'IVA19'")
                  .toString(),
              "9999");
}

// An empty set of totals is a success that deletes nothing. The old IVA19 row would be replaced if
// the totals held that code, so its number 7 and amount 12 show that it was left alone.
TEST_P(ImputationRebuildTest, WithoutImputationLinesTheImputationsStayAsTheyWere) {
    struct Case {
        const char* name;
        const char* order;
        std::vector<const char*> articles;
    };
    const Case cases[] = {{"articles without imputation lines", "C2", {"ANO", "GONE"}},
                          {"no lines at all", "C3", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA) VALUES ('%1', '01', '01')")
                 .arg(QLatin1String(c.order)));
        exec(QStringLiteral("INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO, NATURALEZA, "
                            "IDTERCERO) VALUES ('%1', '7', 'IVA19', 12, 'DB', 'P1')")
                 .arg(QLatin1String(c.order)));
        int n = 0;
        // The text made from the number is a temporary that lives until the end of this call, long
        // enough for the pointer passed to it.
        for (const char* article : c.articles)
            line(c.order, QByteArray::number(++n).constData(), article, 10, 1);
        ImputationRebuild rebuild(order(c.order));
        QString error;
        ASSERT_TRUE(rebuild.run(&error)) << error.toStdString();
        EXPECT_TRUE(rebuild.totals().empty());
        EXPECT_EQ(imputations(c.order), QStringList{"7 IVA19 12 DB P1"});
    }
}

// The trigger refuses IVAEXC, the last code in order. By then the 999 row is deleted and IVA05 and
// IVA19 are inserted, so the old state can return only if the whole transaction is rolled back.
TEST_P(ImputationRebuildTest, AWriteTheServerRefusesLeavesTheImputationsAsTheyWere) {
    if (isPostgres()) {
        exec(
            "CREATE FUNCTION refuse_exc() RETURNS trigger AS $$ BEGIN IF NEW.IMPUTACION = "
            "'IVAEXC' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE "
            "plpgsql");
        exec(
            "CREATE TRIGGER refuse_exc BEFORE INSERT ON OCPC FOR EACH ROW EXECUTE FUNCTION "
            "refuse_exc()");
    } else {
        // In SQLite, RAISE(ABORT) undoes just the failing statement and leaves the transaction
        // open, so the earlier deletions and inserts are undone only by an explicit rollback.
        exec(
            "CREATE TRIGGER refuse_exc BEFORE INSERT ON OCPC WHEN NEW.IMPUTACION = 'IVAEXC' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    const QStringList before = imputations("C1");
    ImputationRebuild rebuild(order("C1"));
    QString error;
    EXPECT_FALSE(rebuild.run(&error));
    // The server's own message has to reach the caller through the error text.
    EXPECT_TRUE(error.contains("refused")) << error.toStdString();
    EXPECT_EQ(imputations("C1"), before) << "the deletions and the rows added before are undone";
    EXPECT_TRUE(ui_.records().empty()) << "the rebuild shows nothing itself";
}

// A yield resets every statement left open (a context's reads never span one): the rebuild yields
// only between reads, so the totals are whole all the same.
TEST_P(ImputationRebuildTest, YieldsOnlyBetweenReadsOnceAHundredRowsWereRead) {
    manyLines("C4", 250);
    ImputationRebuild rebuild(order("C4"));
    int yields = 0;
    rebuild.setYield([&] {
        ++yields;
        OCPI.access().close();
        IPF.access().close();
    });
    QString error;
    ASSERT_TRUE(rebuild.computeTotals(&error)) << error.toStdString();
    EXPECT_EQ(yields, 3) << "once after the 250 lines, then every 100 imputation lines";
    EXPECT_NEAR(rebuild.totals().at("IVA19"), 250 * 0.19, 1e-9);
}

// Inside a context the rebuild gives the thread back as it reads: work posted to another context
// runs meanwhile, and the imputations written are those of a rebuild on the thread's own stack.
TEST_P(ImputationRebuildTest, ALongRebuildInAContextLetsAnotherContextsWorkRun) {
    static int argc = 1;
    static char name[] = "imputation_rebuild_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    manyLines("C4", 250);
    QString error;
    ImputationRebuild alone(order("C4"));
    ASSERT_TRUE(alone.run(&error)) << error.toStdString();
    const QStringList expected = imputations("C4");
    ASSERT_EQ(expected.size(), 1);
    exec("DELETE FROM OCPC WHERE CNSOCP = 'C4'");

    bool over = false, rebuilding = false;
    int served = 0, servedDuringRebuild = 0;
    const norva::Context::Id other =
        norva::Context::start([&] { norva::Context::waitUntil([&] { return over; }); });
    // From the thread's own stack, one piece of work for the other context at each turn of the
    // event loop, until the rebuild ends.
    auto feeding = std::make_shared<std::function<void()>>();
    *feeding = [&, weak = std::weak_ptr<std::function<void()>>(feeding)] {
        norva::Context::post(other, [&] {
            ++served;
            if (rebuilding) ++servedDuringRebuild;
        });
        if (auto next = weak.lock())
            QMetaObject::invokeMethod(QCoreApplication::instance(), *next, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(QCoreApplication::instance(), *feeding, Qt::QueuedConnection);

    bool done = false;
    const norva::Context::Id rebuilder = norva::Context::start([&] {
        ImputationRebuild rebuild(order("C4"));  // as the browse runs it: yields by itself
        rebuilding = true;
        done = rebuild.run(&error);
        rebuilding = false;
    });
    EXPECT_TRUE(norva::Context::alive(rebuilder)) << "the rebuild gave the thread back";
    norva::Context::waitUntil([&] { return !norva::Context::alive(rebuilder); });
    feeding.reset();
    over = true;
    norva::Context::post(other, [] {});
    EXPECT_FALSE(norva::Context::alive(other));

    ASSERT_TRUE(done) << error.toStdString();
    EXPECT_GT(servedDuringRebuild, 0) << served << " pieces of work, none while it rebuilt";
    EXPECT_EQ(imputations("C4"), expected);
}

// Parameterised tests run only once they are instantiated, here for the database engines.
NORVA_ON_ENGINES(ImputationRebuildTest);

}  // namespace
