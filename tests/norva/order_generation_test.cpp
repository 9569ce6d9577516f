// Order generation from requisitions: the orders and marks written, numbering, the window-less
// differences, and what is left when an order fails half-way.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "norva/requisitions/order_generator.h"
#include "norva/requisitions/window_less_generation.h"
#include "platform/core/interaction.h"
#include "support/db_fixture.h"
#include "suite/generation_events.h"
#include "suite/globals.h"
#include "suite/tables.h"

using namespace suite;
using norva::requisitions::GenerationStyle;
using norva::requisitions::OrderGenerator;

namespace {

const QString kAllOpen =
    " SELECT * FROM RQU  WHERE  RQU.COMPANIA = '01' AND  RQU.BODEGA   = '01' AND  RQU.CARGOD  = "
    "'1' AND  RQU.ESTADO  <= '2'";

class OrderGenerationTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;
        norva::Interaction::install(&ui_);
        GLO.CIAUSR = "01";
        GLO.BODEGA = "01";
        GLO.IDSEDE = "S1";
        exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 500, 99999)");
        exec("INSERT INTO VCO (COMPANIA, MONEDA) VALUES ('', 'COP')");
        suite::setGenerationListener([this](const GenerationEvent& e) { events_.push_back(e); });
    }
    void TearDown() override {
        suite::setGenerationListener({});
        norva::Interaction::install(nullptr);
        DbTest::TearDown();
    }
    void requisition(const QString& cns, const QString& state, int items,
                     const QString& cargod = "1") {
        exec(QStringLiteral("INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, TIPO_REQ, CARGOD, "
                            "ESTADO) VALUES ('%1', '01', '01', 'R-%1', 'A', '%2', '%3')")
                 .arg(cns, cargod, state));
        for (int i = 1; i <= items; ++i)
            exec(QStringLiteral("INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, DESCRIPCION, "
                                "COMPRADOR, VIA, Q_SOLICITADA, UNDCIAL, AREA, PRODUCTO) VALUES "
                                "('%1', '%2', 'ART%2', 'Articulo %2', 'COMP%2', 'V%4', %3, 'UND', "
                                "'AR%2', 'PR%2')")
                     .arg(cns, QString::number(i).rightJustified(4, '0'), QString::number(i * 10),
                          QString::number(i)));
    }
    QString text(const QString& sql) { return scalar(sql).toString(); }
    int count(const QString& sql) { return scalar(sql).toInt(); }
    /// A trigger that refuses order headers whose total quantity is `total`.
    void refuseOrderHeadersWithTotal(int total) {
        const QString t = QString::number(total);
        if (isPostgres()) {
            exec("CREATE FUNCTION refuse_ocp() RETURNS trigger AS $$ BEGIN IF NEW.QT_OC = " + t +
                 " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            exec("CREATE TRIGGER refuse_ocp BEFORE INSERT ON OCP FOR EACH ROW EXECUTE FUNCTION "
                 "refuse_ocp()");
        } else {
            exec("CREATE TRIGGER refuse_ocp BEFORE INSERT ON OCP WHEN NEW.QT_OC = " + t +
                 " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
    }

    norva::ScriptedInteraction ui_;
    std::vector<GenerationEvent> events_;
};

TEST_P(OrderGenerationTest, ARequisitionWithThreeItemsBecomesOneOrderWithThreeLines) {
    requisition("R1", "1", 3);
    OrderGenerator generator(GenerationStyle::selectionWindow());
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen));

    ASSERT_EQ(count("SELECT COUNT(*) FROM OCP"), 1);
    const QString cns = text("SELECT CNSOCP FROM OCP");
    EXPECT_TRUE(cns.startsWith("01S101" + QDate::currentDate().toString("yyyyMMdd")));
    EXPECT_TRUE(cns.endsWith("1")) << "run count 1 ends the consecutive";
    EXPECT_EQ(text("SELECT NRO_OC FROM OCP"), "501");
    EXPECT_EQ(text("SELECT TRAMITE FROM OCP"), "") << "generated orders start in 'Generadas'";
    EXPECT_EQ(scalar("SELECT QT_OC FROM OCP").toDouble(), 60.0);
    EXPECT_EQ(text("SELECT COMPRADOR FROM OCP"), "COMP0003") << "buyer of the last line";
    EXPECT_EQ(text("SELECT VIA FROM OCP"), "V3");
    EXPECT_EQ(text("SELECT CARGOD FROM OCP"), "1");
    EXPECT_EQ(text("SELECT TIPO_REQ FROM OCP"), "A");
    EXPECT_EQ(text("SELECT COMPANIA || BODEGA FROM OCP"), "0101");

    QSqlQuery q(norva::Database::connection());
    ASSERT_TRUE(q.exec("SELECT ITEM_OC, ARTICULO, Q_OC, MONEDA, CNSCTZ, AREA, PRODUCTO, CNSOCP "
                       "FROM OCPI ORDER BY ITEM_OC"));
    QStringList lines;
    while (q.next()) {
        lines << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                             q.value(6).toString()}
                     .join('|');
        EXPECT_EQ(q.value(7).toString(), cns);
    }
    EXPECT_EQ(lines, (QStringList{"0001|ART0001|10|COP|R1|AR0001|PR0001",
                                  "0002|ART0002|20|COP|R1|AR0002|PR0002",
                                  "0003|ART0003|30|COP|R1|AR0003|PR0003"}));
    EXPECT_EQ(text("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R1'"), "3");
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI WHERE TRAMITE = '3' AND Q_ORDENADA = Q_SOLICITADA"),
              3);
    EXPECT_TRUE(ui_.records().empty());
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_TRUE(events_[0].generated);
    EXPECT_EQ(events_[0].items, 3);
}

TEST_P(OrderGenerationTest, TwoOrdersOfOneRunDifferByTheRunCountEvenOnAFrozenClock) {
    requisition("R1", "1", 1);
    requisition("R2", "", 1);
    OrderGenerator generator(GenerationStyle::selectionWindow());
    generator.setClock([] { return 4242; });
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen + " ORDER BY CNSRQU"));
    QSqlQuery q(norva::Database::connection());
    ASSERT_TRUE(q.exec("SELECT CNSOCP FROM OCP ORDER BY CNSOCP"));
    QStringList cns;
    while (q.next()) cns << q.value(0).toString();
    const QString stem = "01S101" + QDate::currentDate().toString("yyyyMMdd") + "4242";
    EXPECT_EQ(cns, (QStringList{stem + "1", stem + "2"}));
}

TEST_P(OrderGenerationTest, AConsecutiveTakenAlreadyGetsAFreshClockReading) {
    requisition("R1", "1", 1);
    OrderGenerator generator(GenerationStyle::windowLess());
    int calls = 0;
    generator.setClock([&calls] { return ++calls < 3 ? 100 : 101; });
    const QString taken = generator.consecutiveFor(QDate::currentDate(), 100);
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('" + taken + "', 'OTRA')");
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen));
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 2);
    EXPECT_EQ(text("SELECT CNSOCP FROM OCP WHERE NRO_OC <> 'OTRA'"),
              generator.consecutiveFor(QDate::currentDate(), 101));
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI"), 1) << "the order's line went with the new one";
}

TEST_P(OrderGenerationTest, WithoutASeriesEachOrderGetsItsOwnDayAndTimeNumberAndOneWarning) {
    exec("DELETE FROM GCS");
    requisition("R1", "1", 1);
    requisition("R2", "1", 1);
    OrderGenerator generator(GenerationStyle::selectionWindow());
    int reads = 0;  // a slow clock: several reads show the same hundredth
    generator.setClock([&reads] { return 777 + reads++ / 5; });
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen));
    EXPECT_EQ(count("SELECT COUNT(DISTINCT NRO_OC) FROM OCP"), 2);
    EXPECT_TRUE(text("SELECT MIN(NRO_OC) FROM OCP").startsWith(QString::number(norva::today())));
    const auto r = ui_.records();
    ASSERT_EQ(r.size(), 2u);
    for (const auto& m : r) {
        EXPECT_EQ(m.text, "Revise Consecutivos para Prefijo OCP");
        EXPECT_EQ(m.caption, " Revise GCSP");
        EXPECT_EQ(m.icon, norva::Icon::Information);
    }
}

TEST_P(OrderGenerationTest, AnOrderThatFailsHalfWayLeavesNothingAndTheRunGoesOn) {
    requisition("R1", "1", 2);  // total 30: refused
    requisition("R2", "1", 1);  // total 10
    refuseOrderHeadersWithTotal(30);
    OrderGenerator generator(GenerationStyle::selectionWindow());
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen + " ORDER BY CNSRQU"));

    EXPECT_EQ(text("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R1'"), "1") << "stays open";
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI WHERE CNSRQU = 'R1' AND TRAMITE = '3'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE CNSCTZ = 'R1'"), 0);
    EXPECT_EQ(text("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R2'"), "3");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 1);
    EXPECT_EQ(text("SELECT NRO_OC FROM OCP"), "501") << "the rolled-back order gave its number back";
    const auto r = ui_.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "Ocurrio un error en el proceso ");
    EXPECT_EQ(r[0].caption, "Proceso no Continuado");
    EXPECT_EQ(r[0].icon, norva::Icon::Question);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_FALSE(events_[0].generated);
    EXPECT_EQ(events_[0].cnsRqu, "R1");
}

TEST_P(OrderGenerationTest, ARefusedLineStatementStopsAfterRollingTheOrderBack) {
    requisition("R1", "1", 1);
    requisition("R2", "1", 1);
    exec("ALTER TABLE RQUI RENAME TO RQUI_AUSENTE");  // the line statement now fails
    OrderGenerator generator(GenerationStyle::selectionWindow());
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen));
    const auto r = ui_.records();
    ASSERT_EQ(r.size(), 1u) << "the run ends at the stop";
    EXPECT_EQ(r[0].kind, norva::ScriptedInteraction::Record::Kind::Stop);
    EXPECT_TRUE(r[0].text.startsWith("90 ")) << r[0].text.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE ESTADO = '1'"), 2);
    EXPECT_EQ(count("SELECT ACTUAL FROM GCS"), 500) << "the number drawn went back";
}

TEST_P(OrderGenerationTest, ARequisitionOrderedMeanwhileIsSkippedSilently) {
    requisition("R1", "1", 1);
    RQU.sql(kAllOpen);
    std::vector<norva::RawRow> rows;
    while (RQU.next() == 0) {
        norva::RawRow row(RQU.columnCount());
        for (int i = 0; i < RQU.columnCount(); ++i) row[i] = RQU.value(i);
        rows.push_back(row);
    }
    exec("UPDATE RQU SET ESTADO = '3' WHERE CNSRQU = 'R1'");  // another run ordered it
    OrderGenerator generator(GenerationStyle::selectionWindow());
    generator.startRun();
    generator.processRequisitions(rows);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 0);
    EXPECT_TRUE(ui_.records().empty());
}

TEST_P(OrderGenerationTest, WindowLessOrdersHaveHashedConsecutivesAndBareLines) {
    requisition("R1", "1", 2);
    GLO.FILTRADO = "SELECT * FROM RQU WHERE CNSRQU = 'R1'";
    norva::requisitions::SRCRQU();
    ASSERT_EQ(count("SELECT COUNT(*) FROM OCP"), 1);
    const QDate d = QDate::currentDate();
    EXPECT_TRUE(text("SELECT CNSOCP FROM OCP")
                    .startsWith("01#S1#01##" + d.toString("yyyy") + "#" + d.toString("MM") + "#" +
                                d.toString("dd") + "#"));
    EXPECT_EQ(text("SELECT TIPO_REQ FROM OCP"), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE MONEDA = '' AND AREA = '' AND PRODUCTO = ''"),
              2);
    EXPECT_EQ(GLO.FILTRADO.str(), "select * FROM RQUI  WHERE RQUI.CNSRQU  = 'R1'");
    EXPECT_EQ(text("SELECT ESTADO FROM RQU"), "3");
}

TEST_P(OrderGenerationTest, WindowLessRefusesAWritingStatementAndWritesNothing) {
    requisition("R1", "1", 1);
    ui_.stopAnswer(true);
    for (const QString& statement :
         {QStringLiteral("DELETE FROM RQU"),
          QStringLiteral("SELECT * FROM RQU; DELETE FROM RQU"),
          QStringLiteral("UPDATE RQU SET ESTADO = '9'")}) {
        SCOPED_TRACE(statement.toStdString());
        ui_.clear();
        GLO.FILTRADO = statement;
        norva::requisitions::SRCRQU();
        ASSERT_EQ(ui_.records().size(), 1u);
        EXPECT_EQ(ui_.records()[0].kind, norva::ScriptedInteraction::Record::Kind::Stop);
        EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE ESTADO = '1'"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 0);
    }
    GLO.FILTRADO = "SELECT * FROM RQU WHERE CNSRQU = 'NADA'";
    ui_.clear();
    norva::requisitions::SRCRQU();
    EXPECT_TRUE(ui_.records().empty()) << "no requisition: nothing written, nothing shown";
    // The connection is writable again afterwards.
    exec("UPDATE RQU SET ESTADO = '1'");
}

NORVA_ON_ENGINES(OrderGenerationTest);

TEST(CallerStatement, OneStatementOnlyOutsideLiteralsAndComments) {
    struct Case {
        const char* statement;
        bool accepted;
    } cases[] = {
        {"SELECT * FROM RQU", true},
        {"SELECT * FROM RQU;   ", true},
        {"SELECT * FROM RQU WHERE NRO_RQU = 'a;b'", true},
        {"SELECT * FROM RQU WHERE NRO_RQU = 'it''s; fine'", true},
        {"SELECT * FROM RQU -- ; DROP TABLE OCP\n", true},
        {"SELECT * FROM RQU /* ; */ WHERE 1 = 1", true},
        {"SELECT * FROM RQU; DELETE FROM OCP", false},
        {"SELECT * FROM RQU WHERE NRO_RQU = 'x'; DROP TABLE OCP", false},
        {"SELECT 1;;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(norva::requisitions::checkCallerStatement(QString::fromUtf8(c.statement)).isEmpty(),
                  c.accepted);
    }
}

}  // namespace
