// The demo data set on both engines: what the windows need is there and the rows agree.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include "suite/schema.h"
#include "support/db_fixture.h"

namespace {

// Starts each test with the demo data loaded, on top of what DbTest::SetUp() prepares, so the
// tests only read it through SQL and check counts or single values. The one test that writes is
// the one that tries a second load.
class DemoDataTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A skip or a fatal failure in the base SetUp() returns from that function only, not from
        // this one. Without this check loadDemo() would run on a database that was not prepared.
        if (IsSkipped() || HasFatalFailure()) return;
        loadDemo();
    }
    // COUNT(*) without GROUP BY gives one row even on an empty table, so 0 here means that no row
    // matched.
    int count(const QString& sql) { return scalar(sql).toInt(); }
};

TEST_P(DemoDataTest, HasOrdersOfTheWorkingWarehouseInEveryProcessingState) {
    // The blank state is a state of its own, compared as '' and not as NULL. Each state is counted
    // apart, so a failure names the one that has no order.
    for (const char* state : {"", "1", "2", "3", "9"})
        EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE OCP.COMPANIA = '01' AND "
                                       "OCP.BODEGA = '01' AND OCP.TRAMITE = '%1'")
                            .arg(QLatin1String(state))),
                  1)
            << "state '" << state << "'";
    // Something to receive and something received, for the consultations.
    EXPECT_GE(count("SELECT COUNT(*) FROM OCP WHERE QT_OC > QT_RECIBIDA AND TRAMITE >= '2' "
                    "AND TRAMITE <> '9' AND QT_RECIBIDA > 0"),
              1);
    // Orders received beyond the ordered quantity count as well, hence >= and not equality.
    EXPECT_GE(count("SELECT COUNT(*) FROM OCP WHERE QT_RECIBIDA >= QT_OC AND TRAMITE = '3'"), 1);
}

// ESTADO is compared as text, so a blank state is below '2' too. EXISTS counts a requisition once
// however many open lines it has: five open lines on one requisition add 1, not 5, to the count.
TEST_P(DemoDataTest, OffersOpenDirectChargeRequisitionsWithItems) {
    EXPECT_GE(count("SELECT COUNT(*) FROM RQU WHERE COMPANIA = '01' AND BODEGA = '01' AND "
                    "CARGOD = '1' AND ESTADO < '2' AND EXISTS (SELECT 1 FROM RQUI WHERE "
                    "RQUI.CNSRQU = RQU.CNSRQU AND RQUI.TRAMITE = '')"),
              5);
    // These are the ones the condition ESTADO < '2' above leaves out. Here any company and
    // warehouse will do.
    EXPECT_GE(count("SELECT COUNT(*) FROM RQU WHERE CARGOD = '1' AND ESTADO = '2'"), 1);
}

// From the order, its lines give the quotations, and the lines of those quotations give the
// requisitions answered. DISTINCT is needed because a quotation can answer several lines of one
// requisition: quotation lines for requisitions A, A and B count as 2. The test wants exactly 2,
// so an order covering three would not do.
TEST_P(DemoDataTest, HasAQuotationOrderWithNothingReceivedThatCoversTwoRequisitions) {
    // Deleting its last line gives every requisition the quotation answers back.
    EXPECT_GE(count("SELECT COUNT(*) FROM OCP WHERE COMPANIA = '01' AND BODEGA = '01' AND "
                    "CARGOD = '' AND QT_RECIBIDA = 0 AND TRAMITE <= '3' AND (SELECT COUNT("
                    "DISTINCT CTZI.CNSRQU) FROM CTZI WHERE CTZI.CNSCTZ IN (SELECT OCPI.CNSCTZ FROM "
                    "OCPI WHERE OCPI.CNSOCP = OCP.CNSOCP)) = 2"),
              1);
}

TEST_P(DemoDataTest, HoldsTheParametersTheModuleReads) {
    // The series the numbering service draws from, with room left.
    EXPECT_EQ(count("SELECT COUNT(*) FROM GCS WHERE PREFIJO = 'OCP' AND ACTUAL > 0 AND "
                    "ACTUAL < MAXIMO"),
              1);
    // The purchasing parameters are the row with the blank key, and there is only that one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VCO"), 1);
    // The blank key is the empty string. A NULL there would not match this comparison, and the
    // value read would not be "COP".
    EXPECT_EQ(scalar("SELECT MONEDA FROM VCO WHERE COMPANIA = ''").toString(), "COP");
    // The subselect has no WHERE and relies on VCO holding a single row, as checked above.
    // PostgreSQL raises an error when such a subselect returns more than one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MND WHERE MONEDA = (SELECT MONEDA FROM VCO)"), 1);
    // The order report runs once per logo row and reads the rounding switch.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VSV WHERE UPPER(IDVARIABLE) = 'RPT:LOGO'"), 1);
    // Unlike the logo row above, this name is matched in its exact case.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VSV WHERE IDVARIABLE = 'NORVA:REDONDEO'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EPR"), 2);
    // The purchasing transaction's required dimensions all have a definition.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TRR WHERE TRANS = (SELECT TRANSCOMPRA FROM VCO) AND "
                    "INDICE NOT IN (SELECT INDICE FROM DTR)"),
              0);
    // The count of 0 before this would also hold for a transaction with no required dimensions at
    // all. At least one row here gives that check something to test.
    EXPECT_GE(count("SELECT COUNT(*) FROM TRR WHERE TRANS = (SELECT TRANSCOMPRA FROM VCO)"), 1);
}

// The view-only group's control rules are demo data: the writing buttons of the order browse
// and the requisition window are disabled for it, and both windows are marked as having rules.
TEST_P(DemoDataTest, DisablesTheWritingButtonsForTheViewOnlyGroup) {
    // Each pair is a window's process name and one of its controls, spelled as stored, since the
    // query compares both exactly.
    const char* rules[][2] = {{"Norva:BrwOCP", "?Button16"},
                              {"Norva:BrwOCP", "?Button13"},
                              {"Norva:SlcRQUOCP", "?Button5"},
                              {"Norva:SlcRQUOCP", "?Button6"}};
    for (const auto& [process, control] : rules)
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SSCC WHERE APLICACION = 'NORVA' AND "
                                       "PROCESO = '%1' AND GRUPO = 'CONS' AND CONTROL = '%2' AND "
                                       "TIPO = '1' AND LETRA = 'D'")
                            .arg(QLatin1String(process), QLatin1String(control))),
                  1)
            << process << " " << control;
    // The four pairs above are distinct and each was found once, so a total of 4 means there is no
    // rule besides them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SSCC"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SPRC WHERE APLICACION = 'NORVA' AND PROCESO IN "
                    "('Norva:BrwOCP', 'Norva:SlcRQUOCP') AND REGLAS = 1"),
              2);
}

TEST_P(DemoDataTest, TheOrderSeriesContinuesAfterTheDemosOwnOrderNumbers) {
    // The first number the series draws is above every demo order's number, so no generated
    // order reads as a copy of one of them.
    const int current = scalar("SELECT ACTUAL FROM GCS WHERE PREFIJO = 'OCP'").toInt();
    // Numbers of one width: the greatest sorts last.
    const QString last = scalar("SELECT MAX(NRO_OC) FROM OCP WHERE NRO_OC LIKE 'OC-%'").toString();
    // For 'OC-1004' the prefix goes and 1004 is compared with ACTUAL, which must equal the highest
    // number in use and not the next one. remove() changes the string it is called on, so it works
    // on a copy and `last` stays whole for the message.
    EXPECT_EQ(current, QString(last).remove("OC-").toInt()) << last.toStdString();
    // Seven characters are "OC-" and four digits. The MAX above compares text, and it matches the
    // numeric order only while the widths are equal: 'OC-999' would sort after 'OC-1004'.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE LENGTH(NRO_OC) <> 7"), 0);
    // And the numbers drawn are written in the demo's form, "OC-" and the number.
    EXPECT_EQ(scalar("SELECT VALOR FROM VSV WHERE IDVARIABLE = 'Consecutivo:OCP'").toString(),
              "OC-");
}

// Each entry pairs a rule with a query that counts the rows breaking it, so 0 is the one good
// answer. To add a rule, write the query for its violations.
TEST_P(DemoDataTest, RowsThatReferToOthersFindThem) {
    // Quantities are floating point, so totals are compared within 0.001. An order without lines
    // has a NULL sum and slips through the total checks, which is why "orders without lines" is a
    // rule of its own. For receipts COALESCE turns the missing sum into 0: a line that says 5
    // received but has no receipt lines differs by 5 and is counted. OCPI.CNSCTZ holds a
    // requisition when the order's CARGOD is '1' and a quotation when it is blank, so the two
    // cases are checked apart.
    const char* orphans[][2] = {
        {"order lines without order",
         "SELECT COUNT(*) FROM OCPI WHERE CNSOCP NOT IN (SELECT CNSOCP FROM OCP)"},
        {"imputations without order",
         "SELECT COUNT(*) FROM OCPC WHERE CNSOCP NOT IN (SELECT CNSOCP FROM OCP)"},
        {"orders without lines",
         "SELECT COUNT(*) FROM OCP WHERE CNSOCP NOT IN (SELECT CNSOCP FROM OCPI)"},
        {"order total not the sum of its lines",
         "SELECT COUNT(*) FROM OCP WHERE ABS(QT_OC - (SELECT SUM(Q_OC) FROM OCPI "
         "WHERE OCPI.CNSOCP = OCP.CNSOCP)) > 0.001"},
        {"received total not the sum of its lines",
         "SELECT COUNT(*) FROM OCP WHERE ABS(QT_RECIBIDA - (SELECT SUM(Q_RECIBIDA) FROM OCPI "
         "WHERE OCPI.CNSOCP = OCP.CNSOCP)) > 0.001"},
        {"line received quantity not the sum of its receipt lines",
         "SELECT COUNT(*) FROM OCPI WHERE ABS(Q_RECIBIDA - COALESCE((SELECT SUM(Q_RECIBIDA) "
         "FROM RMRI WHERE RMRI.CNSOCP = OCPI.CNSOCP AND RMRI.ITEM_OC = OCPI.ITEM_OC), 0)) > 0.001"},
        {"receipt lines without receipt",
         "SELECT COUNT(*) FROM RMRI WHERE CNSRMR NOT IN (SELECT CNSRMR FROM RMR)"},
        {"receipts naming an unknown order",
         "SELECT COUNT(*) FROM RMR WHERE NRO_OC NOT IN (SELECT NRO_OC FROM OCP)"},
        {"direct-charge order lines not naming a requisition",
         "SELECT COUNT(*) FROM OCPI JOIN OCP ON OCP.CNSOCP = OCPI.CNSOCP WHERE "
         "OCP.CARGOD = '1' AND OCPI.CNSCTZ NOT IN (SELECT CNSRQU FROM RQU)"},
        {"quotation order lines not naming a quotation line",
         "SELECT COUNT(*) FROM OCPI JOIN OCP ON OCP.CNSOCP = OCPI.CNSOCP WHERE OCP.CARGOD = '' "
         "AND NOT EXISTS (SELECT 1 FROM CTZI WHERE CTZI.CNSCTZ = OCPI.CNSCTZ AND "
         "CTZI.ITEM_CTZ = OCPI.ITEM_CTZ)"},
        {"requisition lines without requisition",
         "SELECT COUNT(*) FROM RQUI WHERE CNSRQU NOT IN (SELECT CNSRQU FROM RQU)"},
        {"ordered requisition lines of a requisition not ordered",
         "SELECT COUNT(*) FROM RQUI JOIN RQU ON RQU.CNSRQU = RQUI.CNSRQU WHERE "
         "RQUI.TRAMITE = '3' AND RQU.ESTADO <> '3'"},
        {"quotation lines answering no requisition line",
         "SELECT COUNT(*) FROM CTZI WHERE NOT EXISTS (SELECT 1 FROM RQUI WHERE "
         "RQUI.CNSRQU = CTZI.CNSRQU AND RQUI.ITEM_RQU = CTZI.ITEM_RQU)"},
        {"orders of an unknown supplier",
         "SELECT COUNT(*) FROM OCP WHERE IDTERCERO <> '' AND IDTERCERO NOT IN "
         "(SELECT IDTERCERO FROM PRO)"},
        {"orders of an unknown buyer",
         "SELECT COUNT(*) FROM OCP WHERE COMPRADOR NOT IN (SELECT CODIGO FROM FUN)"},
        {"order lines of an unknown article",
         "SELECT COUNT(*) FROM OCPI JOIN OCP ON OCP.CNSOCP = OCPI.CNSOCP WHERE "
         "NOT EXISTS (SELECT 1 FROM ART WHERE ART.COMPANIA = OCP.COMPANIA AND "
         "ART.BODEGA = OCP.BODEGA AND ART.ARTICULO = OCPI.ARTICULO)"},
        {"order lines in an unknown unit",
         "SELECT COUNT(*) FROM OCPI JOIN OCP ON OCP.CNSOCP = OCPI.CNSOCP WHERE "
         "NOT EXISTS (SELECT 1 FROM UNC WHERE UNC.COMPANIA = OCP.COMPANIA AND "
         "UNC.BODEGA = OCP.BODEGA AND UNC.UNDCIAL = OCPI.UNDCIAL)"},
        {"imputations of an unknown code",
         "SELECT COUNT(*) FROM OCPC WHERE IMPUTACION NOT IN (SELECT CODIGO FROM IPF)"},
        {"articles of an imputation group without lines",
         "SELECT COUNT(*) FROM ART WHERE IMPUTACION NOT IN (SELECT IMPUTACION FROM IPF)"},
        {"requisitions asked for after they are needed",
         "SELECT COUNT(*) FROM RQU WHERE F_SOLICITUD IS NULL OR F_REQUERIDA < F_SOLICITUD"},
    };
    // EXPECT lets the loop go on after a failure, so one run reports all the broken rules by name.
    for (const auto& [what, sql] : orphans) EXPECT_EQ(count(sql), 0) << what;
}

// SetUp() has made the first load already, so the call in here is the second.
TEST_P(DemoDataTest, ASecondLoadFailsAndChangesNothing) {
    const int orders = count("SELECT COUNT(*) FROM OCP");
    const int suppliers = count("SELECT COUNT(*) FROM PRO");
    QString error;
    EXPECT_FALSE(suite::loadDemoData(&error));
    EXPECT_FALSE(error.isEmpty());
    // Equal counts show that no row of the refused load stayed behind and that none of the first
    // load's rows went.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), orders);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PRO"), suppliers);
}

TEST_P(DemoDataTest, KeepsAccentsAndDatesAsWritten) {
    EXPECT_EQ(scalar("SELECT NOMBRE FROM EPR WHERE COMPANIA = '02'").toString(),
              QStringLiteral("Ferretería El Nogal Ltda."));
    // UPPER() runs in the engine, so this also fixes how each one treats accented letters.
    // SQLite's built-in UPPER() folds ASCII letters only.
    EXPECT_EQ(scalar("SELECT UPPER(RAZONSOCIAL) FROM PRO WHERE IDTERCERO = '900321654'").toString(),
              QStringLiteral("FERRETERÍA LA ÑAPA S.A.S."));
    // The column is a DATE on PostgreSQL and TEXT on SQLite, so the value has to pass through the
    // dialect before it can be compared.
    const norva::Date issued = norva::Database::dialect().dayFromSql(
        scalar("SELECT F_EMISION FROM OCP WHERE NRO_OC = 'OC-1004'"));
    // This is 6 February. Day and month swapped would read as 2 June, so the date also catches a
    // wrong field order.
    EXPECT_EQ(norva::dayToDate(issued), QDate(2025, 2, 6));
}

// googletest runs the TEST_P cases of a suite only once it is instantiated with parameters, here
// the engines.
NORVA_ON_ENGINES(DemoDataTest);

}  // namespace
