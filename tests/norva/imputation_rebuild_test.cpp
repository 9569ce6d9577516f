// The imputation rebuild: totals per code from the lines and their articles' imputation lines of
// the order's company, written in one transaction with numbers that give way to other codes'.
#include "norva/orders/imputation_rebuild.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

#include "platform/core/database.h"
#include "platform/core/interaction.h"
#include "support/db_fixture.h"

using norva::orders::ImputationRebuild;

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

    norva::ScriptedInteraction ui_;
};

TEST_P(ImputationRebuildTest, ReplacesTheRowsOfEachCodeWithItsTotalNumberedAroundOtherCodes) {
    ImputationRebuild rebuild(order("C1"));
    QString error;
    ASSERT_TRUE(rebuild.run(&error)) << error.toStdString();
    // The company's own rates only: 19% of 300, 5% of 30, 0% of 50.
    const std::map<QString, double> totals = {{"IVA05", 1.5}, {"IVA19", 57}, {"IVAEXC", 0}};
    EXPECT_EQ(rebuild.totals(), totals);
    // In code order 1, 2, 3; the RETE row keeps number 2, so IVA19 and IVAEXC move on.
    EXPECT_EQ(imputations("C1"), (QStringList{"1 IVA05 1.5 DB P1", "2 RETE -5 CR ",
                                              "3 IVA19 57 DB P1", "4 IVAEXC 0 DB P1"}));
    // A second rebuild finds its own rows again and replaces them.
    ASSERT_TRUE(ImputationRebuild(order("C1")).run(&error)) << error.toStdString();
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
        for (const char* article : c.articles)
            line(c.order, QByteArray::number(++n).constData(), article, 10, 1);
        ImputationRebuild rebuild(order(c.order));
        QString error;
        ASSERT_TRUE(rebuild.run(&error)) << error.toStdString();
        EXPECT_TRUE(rebuild.totals().empty());
        EXPECT_EQ(imputations(c.order), QStringList{"7 IVA19 12 DB P1"});
    }
}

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
        exec(
            "CREATE TRIGGER refuse_exc BEFORE INSERT ON OCPC WHEN NEW.IMPUTACION = 'IVAEXC' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    const QStringList before = imputations("C1");
    ImputationRebuild rebuild(order("C1"));
    QString error;
    EXPECT_FALSE(rebuild.run(&error));
    EXPECT_TRUE(error.contains("refused")) << error.toStdString();
    EXPECT_EQ(imputations("C1"), before) << "the deletions and the rows added before are undone";
    EXPECT_TRUE(ui_.records().empty()) << "the rebuild shows nothing itself";
}

TEST_P(ImputationRebuildTest, YieldsEveryHundredRowsRead) {
    exec("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA) VALUES ('C4', '01', '01')");
    {
        norva::Transaction t;
        for (int i = 1; i <= 250; ++i) line("C4", QByteArray::number(i).constData(), "A19", 1, 1);
        ASSERT_TRUE(t.commit());
    }
    ImputationRebuild rebuild(order("C4"));
    int yields = 0;
    rebuild.setYield([&] { ++yields; });
    QString error;
    ASSERT_TRUE(rebuild.computeTotals(&error)) << error.toStdString();
    EXPECT_EQ(yields, 5) << "250 lines and 250 imputation lines";
    EXPECT_NEAR(rebuild.totals().at("IVA19"), 250 * 0.19, 1e-9);
}

NORVA_ON_ENGINES(ImputationRebuildTest);

}  // namespace
