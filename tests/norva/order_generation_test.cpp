// Order generation from requisitions: the orders and marks written, numbering, the window-less
// differences, and what is left when an order fails half-way.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>

#include "norva/requisitions/order_generator.h"
#include "norva/requisitions/window_less_generation.h"
#include "norva/shell/consecutive.h"
#include "norva/shell/module.h"
#include "platform/core/interaction.h"
#include "suite/generation_events.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/commit_proxy.h"
#include "support/db_fixture.h"

using namespace suite;
using norva::clockToTime;
using norva::requisitions::GenerationStyle;
using norva::requisitions::OrderGenerator;

namespace {

// The state is compared as text, so an empty ESTADO sorts before '2' and counts as open, as do '1'
// and '2', while '3' is left out. The statement ends inside its WHERE clause, so a test can append
// a further AND condition or an ORDER BY to it.
const QString kAllOpen =
    " SELECT * FROM RQU  WHERE  RQU.COMPANIA = '01' AND  RQU.BODEGA   = '01' AND  RQU.CARGOD  = "
    "'1' AND  RQU.ESTADO  <= '2'";

// Seeds the few master rows the generator needs and records what a run tells: messages go to `ui_`
// and generation events to `events_`. Tests then compare those two records with the rows in the
// database. The listener, the interaction and the INI in use are set outside the object and point
// into it, so TearDown must take them back before the members are destroyed.
class OrderGenerationTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before anything touches the database.
        if (IsSkipped()) return;
        norva::Interaction::install(&ui_);
        GLO.CIAUSR = "01";
        GLO.BODEGA = "01";
        GLO.IDSEDE = "S1";
        // The series stands at 500, so the first order that is kept gets 501.
        exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 500, 99999)");
        // The only currency row has an empty company. Lines of a selection window run take COP
        // from it, and lines of a window-less run leave MONEDA empty.
        exec("INSERT INTO VCO (COMPANIA, MONEDA) VALUES ('', 'COP')");
        exec("INSERT INTO EPR (COMPANIA, NOMBRE) VALUES ('01', 'C')");
        exec("INSERT INTO BDG (COMPANIA, BODEGA) VALUES ('01', '01')");
        // The listener captures `this` and lives outside the fixture. Events pile up over a whole
        // test, so tests that run the generator several times clear the vector in between.
        suite::setGenerationListener([this](const GenerationEvent& e) { events_.push_back(e); });
        // The window-less run's statement runs as the reader role an installation sets up.
        ASSERT_TRUE(dir_.isValid());
        // The INI file lies in the temporary directory, so group sizes and the reader connection
        // set by a test end with that test.
        ini_.init(dir_.filePath("Norva.INI"));
        ini_.update("Generacion", "ConexionInstruccion", grantCallerReader());
        // The previous INI must be read before `ini_` takes its place, or TearDown would put back
        // a pointer to this fixture's own member.
        savedIni_ = norva::module::iniInUse();
        norva::module::setIniInUse(&ini_);
    }
    // Everything that points into this object is detached first and the base class closes down
    // last, so nothing can report to a member that is gone.
    void TearDown() override {
        norva::module::setIniInUse(savedIni_);
        suite::setGenerationListener({});
        norva::Interaction::install(nullptr);
        DbTest::TearDown();
    }
    // Line i asks for i * 10 units, so the totals are 10 for one line, 30 for two and 60 for
    // three; the refusing trigger picks its victim by that total. Each line also has its own
    // article, buyer, VIA, area and product, which lets a test tell which line a header value came
    // from.
    void requisition(const QString& cns, const QString& state, int items,
                     const QString& cargod = "1") {
        // The visible number is 'R-' before the key, so requisition R1 is reported to the user as
        // R-R1.
        exec(QStringLiteral("INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, TIPO_REQ, CARGOD, "
                            "ESTADO) VALUES ('%1', '01', '01', 'R-%1', 'A', '%2', '%3')")
                 .arg(cns, cargod, state));
        // Item numbers are padded to four digits (1 becomes '0001') so that sorting them as text
        // keeps the order of the lines.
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
        // PostgreSQL needs a function that the trigger calls, while SQLite takes the body in the
        // trigger itself. Both raise an error on the INSERT, so the generator sees a failed header
        // write and not a row silently left out.
        if (isPostgres()) {
            exec("CREATE FUNCTION refuse_ocp() RETURNS trigger AS $$ BEGIN IF NEW.QT_OC = " + t +
                 " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            exec(
                "CREATE TRIGGER refuse_ocp BEFORE INSERT ON OCP FOR EACH ROW EXECUTE FUNCTION "
                "refuse_ocp()");
        } else {
            exec("CREATE TRIGGER refuse_ocp BEFORE INSERT ON OCP WHEN NEW.QT_OC = " + t +
                 " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
    }

    /// A trigger that, when an order header is written, runs `sql` (a write on RQUI), as
    /// another user would while the order is being written.
    void whenAnOrderIsWritten(const QString& sql) {
        if (isPostgres()) {
            // OR REPLACE is needed because a test calls this once per case and `dropTrigger`
            // removes the trigger but leaves the function in place.
            exec("CREATE OR REPLACE FUNCTION meanwhile() RETURNS trigger AS $$ BEGIN " + sql +
                 "; RETURN NEW; END $$ LANGUAGE plpgsql");
            exec(
                "CREATE TRIGGER meanwhile AFTER INSERT ON OCP FOR EACH ROW EXECUTE FUNCTION "
                "meanwhile()");
        } else {
            // The trigger fires inside the order's own transaction. Its write is therefore visible
            // to the statements that follow in that transaction, and it is undone if the order is
            // rolled back.
            exec("CREATE TRIGGER meanwhile AFTER INSERT ON OCP BEGIN " + sql + "; END");
        }
    }
    void dropTrigger() {
        // A PostgreSQL trigger name belongs to its table and must be dropped with ON; SQLite
        // trigger names stand alone and the ON clause would be a syntax error.
        exec(isPostgres() ? "DROP TRIGGER meanwhile ON OCP" : "DROP TRIGGER meanwhile");
    }

    norva::ScriptedInteraction ui_;
    std::vector<GenerationEvent> events_;
    // Declared before `ini_` so that the directory is destroyed after the manager of the file
    // inside it.
    QTemporaryDir dir_;
    norva::IniManager ini_;
    norva::IniManager* savedIni_ = nullptr;
};

// Follows one requisition through all it should write: the header, a line for each item, the marks
// on the requisition and its lines, and one event with no message.
TEST_P(OrderGenerationTest, ARequisitionWithThreeItemsBecomesOneOrderWithThreeLines) {
    requisition("R1", "1", 3);
    OrderGenerator generator(GenerationStyle::selectionWindow());
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen));

    ASSERT_EQ(count("SELECT COUNT(*) FROM OCP"), 1);
    const QString cns = text("SELECT CNSOCP FROM OCP");
    // The joined form runs company 01, site S1, warehouse 01 and the date together with no
    // separator, which gives 01S101 and then eight digits.
    EXPECT_TRUE(cns.startsWith("01S101" + QDate::currentDate().toString("yyyyMMdd")));
    EXPECT_TRUE(cns.endsWith("1")) << "run count 1 ends the consecutive";
    EXPECT_EQ(text("SELECT NRO_OC FROM OCP"), "501");
    EXPECT_EQ(text("SELECT TRAMITE FROM OCP"), "") << "generated orders start in 'Generadas'";
    // The header total is the sum of the lines: 10 + 20 + 30 = 60.
    EXPECT_EQ(scalar("SELECT QT_OC FROM OCP").toDouble(), 60.0);
    // Each line names another buyer, so COMP0003 shows that the header is left with the values of
    // the third and last line, and so does V3 for VIA.
    EXPECT_EQ(text("SELECT COMPRADOR FROM OCP"), "COMP0003") << "buyer of the last line";
    EXPECT_EQ(text("SELECT VIA FROM OCP"), "V3");
    EXPECT_EQ(text("SELECT CARGOD FROM OCP"), "1");
    EXPECT_EQ(text("SELECT TIPO_REQ FROM OCP"), "A");
    EXPECT_EQ(text("SELECT COMPANIA || BODEGA FROM OCP"), "0101");

    QSqlQuery q(norva::Database::connection());
    ASSERT_TRUE(
        q.exec("SELECT ITEM_OC, ARTICULO, Q_OC, MONEDA, CNSCTZ, AREA, PRODUCTO, CNSOCP "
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
    // A line counts as ordered only with both marks: TRAMITE '3' and the ordered quantity equal to
    // the one asked for.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI WHERE TRAMITE = '3' AND Q_ORDENADA = Q_SOLICITADA"),
              3);
    EXPECT_TRUE(ui_.records().empty());
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_TRUE(events_[0].generated);
    EXPECT_EQ(events_[0].items, 3);
}

TEST_P(OrderGenerationTest, TwoOrdersOfOneRunDifferByTheRunCountEvenOnAFrozenClock) {
    requisition("R1", "1", 1);
    // An empty state is open too, so this requisition must be taken along with R1.
    requisition("R2", "", 1);
    OrderGenerator generator(GenerationStyle::selectionWindow());
    // With the time held at 4242 the place, date and clock parts of both consecutives are equal,
    // and only the run count at the end can tell them apart.
    generator.setClock([] { return QDateTime(QDate::currentDate(), clockToTime(4242)); });
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen + " ORDER BY CNSRQU"));
    QSqlQuery q(norva::Database::connection());
    ASSERT_TRUE(q.exec("SELECT CNSOCP FROM OCP ORDER BY CNSOCP"));
    QStringList cns;
    while (q.next()) cns << q.value(0).toString();
    const QString stem = "01S101" + QDate::currentDate().toString("yyyyMMdd") + "4242";
    EXPECT_EQ(cns, (QStringList{stem + "1", stem + "2"}));
}

TEST_P(OrderGenerationTest, AConsecutiveTakenAlreadyGetsAHashAndACountWithoutWaiting) {
    requisition("R1", "1", 1);
    requisition("R2", "1", 1);
    requisition("R3", "1", 1);
    // Window-less consecutives have no run count. With a fixed clock all three orders start from
    // the same text, which is the one already in the table.
    OrderGenerator generator(GenerationStyle::windowLess());
    // The clock never moves, so a generator that waited for the next hundredth to get a free
    // consecutive would never finish.
    generator.setClock([] { return QDateTime(QDate(2024, 3, 7), clockToTime(100)); });
    const QString taken = "01#S1#01##2024#03#07#100";
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('" + taken + "', 'OTRA')");
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen + " ORDER BY CNSRQU"));
    QSqlQuery q(norva::Database::connection());
    // The keys are read in the order of the numbers 501 to 503, so the suffixes #1 to #3 must have
    // been given in the order the requisitions were taken.
    ASSERT_TRUE(q.exec("SELECT CNSOCP FROM OCP WHERE NRO_OC <> 'OTRA' ORDER BY NRO_OC"));
    QStringList cns;
    while (q.next()) cns << q.value(0).toString();
    EXPECT_EQ(cns, (QStringList{taken + "#1", taken + "#2", taken + "#3"}));
    // The pattern wants a '#' and one last character. The unsuffixed key ends in #100 and does not
    // match, so a line stored under the taken consecutive would be missing from the count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE CNSOCP LIKE '%#_'"), 3)
        << "each order's line went with its own consecutive";
}

TEST_P(OrderGenerationTest, TheOrderDateAndItsConsecutiveComeFromOneReadingOfTheClock) {
    requisition("R1", "1", 1);
    // The date lies far from today, so a date taken from the system clock instead of the
    // generator's would show at once, in F_EMISION or in the consecutive.
    const QDateTime lastHundredth(QDate(2023, 12, 31), QTime(23, 59, 59, 990));
    for (GenerationStyle style :
         {GenerationStyle::selectionWindow(), GenerationStyle::windowLess()}) {
        // The second style needs the same starting point: no order header, and the requisition
        // open again after the first pass left it in state 3.
        exec("DELETE FROM OCP");
        exec("UPDATE RQU SET ESTADO = '1'");
        OrderGenerator generator(style);
        generator.setClock([&] { return lastHundredth; });
        generator.startRun();
        ASSERT_TRUE(generator.processStatement(kAllOpen));
        // Only the first ten characters are compared, which leaves out a time of day if the engine
        // returns one after the date.
        EXPECT_EQ(scalar("SELECT F_EMISION FROM OCP").toString().left(10), "2023-12-31");
        const QString cns = text("SELECT CNSOCP FROM OCP");
        EXPECT_TRUE(cns.contains(style.window() ? "20231231" : "2023#12#31#")) << cns.toStdString();
        EXPECT_TRUE(cns.contains(QString::number(norva::timeToClock(lastHundredth.time()))));
    }
}

TEST_P(OrderGenerationTest, WithoutASeriesEachOrderGetsItsOwnDayAndTimeNumberAndOneWarning) {
    // With no row for the prefix there is no series to draw from, which makes the generator fall
    // back to a number built from the day and the time.
    exec("DELETE FROM GCS");
    requisition("R1", "1", 1);
    requisition("R2", "1", 1);
    OrderGenerator generator(GenerationStyle::selectionWindow());
    // A frozen clock: both fallback numbers are made in the same hundredth.
    generator.setClock([] { return QDateTime(QDate::currentDate(), clockToTime(777)); });
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen));
    // Both numbers come from the same day and the same hundredth, so two distinct values mean that
    // the generator itself keeps them apart.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT NRO_OC) FROM OCP"), 2);
    EXPECT_TRUE(text("SELECT MIN(NRO_OC) FROM OCP").startsWith(QString::number(norva::today())));
    const auto r = ui_.records();
    // The warning comes once per order, not once per run: two orders, two messages.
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
    // The statement still counts as processed when one of its orders fails; the failure shows in
    // the messages and the events. The ORDER BY makes the refused requisition come first, so the
    // good one proves that the run went on.
    ASSERT_TRUE(generator.processStatement(kAllOpen + " ORDER BY CNSRQU"));

    EXPECT_EQ(text("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R1'"), "1") << "stays open";
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI WHERE CNSRQU = 'R1' AND TRAMITE = '3'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE CNSCTZ = 'R1'"), 0);
    EXPECT_EQ(text("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R2'"), "3");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 1);
    // R1 drew a number before its header was refused. R2 getting 501 and not 502 shows that the
    // series has no gap after a failure.
    EXPECT_EQ(text("SELECT NRO_OC FROM OCP"), "501")
        << "the rolled-back order gave its number back";
    const auto r = ui_.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "Ocurrio un error en el proceso ");
    EXPECT_EQ(r[0].caption, "Proceso no Continuado");
    EXPECT_EQ(r[0].icon, norva::Icon::Question);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_FALSE(events_[0].generated);
    EXPECT_EQ(events_[0].cnsRqu, "R1");
}

TEST_P(OrderGenerationTest, OrdersCommitInGroupsDurablyAndAreToldOnlyOnceTheirGroupCommitted) {
    // The comparison adds 1 for R3 alone, giving it two lines and a total of 30; the others have
    // one line and a total of 10.
    for (const QString& cns : {"R1", "R2", "R3", "R4", "R5", "R6"})
        requisition(cns, "1", 1 + (cns == "R3"));  // R3's total, 30, is refused
    refuseOrderHeadersWithTotal(30);
    ini_.update("Generacion", "OrdenesPorGrupo", "3");
    // Ten minutes is far longer than the test runs, so a group closes by its count of three and
    // not by its time.
    ini_.update("Generacion", "MilisegundosPorGrupo", "600000");
    // When an order is told, another connection counts the orders committed, and the run's own
    // connection tells how SQLite syncs its commits.
    const QString name = QStringLiteral("watcher");
    // One entry for each order made, in the order told. The first group keeps R1 and R2, so both
    // see 2 orders; the second adds R4, R5 and R6, so all three see 5. An event sent before its
    // commit would show a smaller number.
    std::vector<int> committed;
    std::vector<int> syncing;
    {
        // The connection object has to go out of scope before `removeDatabase` is called, because
        // Qt wants no copy of a connection left when its name is removed.
        QSqlDatabase other = QSqlDatabase::addDatabase(isPostgres() ? "QPSQL" : "QSQLITE", name);
        if (isPostgres())
            other.setConnectOptions(config_.conninfo);
        else
            other.setDatabaseName(config_.path);
        ASSERT_TRUE(other.open());
        // This replaces the fixture's listener and holds references to locals of this block, so it
        // is cleared again before the block ends.
        suite::setGenerationListener([&](const GenerationEvent& e) {
            events_.push_back(e);
            if (!e.generated) return;
            QSqlQuery q(other);
            // A separate connection cannot see rows that are not yet committed, so this count is
            // the number of orders that are durable at the moment of the event.
            EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM OCP") && q.next());
            committed.push_back(q.value(0).toInt());
            if (isPostgres()) return;
            QSqlQuery own(norva::Database::connection());
            EXPECT_TRUE(own.exec("PRAGMA synchronous") && own.next());
            syncing.push_back(own.value(0).toInt());
        });
        OrderGenerator generator(GenerationStyle::selectionWindow());
        generator.startRun();
        ASSERT_TRUE(generator.processStatement(kAllOpen + " ORDER BY CNSRQU"));
        suite::setGenerationListener({});
    }
    QSqlDatabase::removeDatabase(name);
    // R1 and R2 are told once the first group (R1 to R3, R3 rolled back alone) committed.
    EXPECT_EQ(committed, (std::vector<int>{2, 2, 5, 5, 5}));
    if (!isPostgres()) {
        // The list holds five entries of value 2, one for each order made. SQLite reports its
        // synchronous setting as a number, 2 for FULL and 1 for NORMAL.
        EXPECT_EQ(syncing, (std::vector<int>(5, 2))) << "FULL while the run commits";
        QSqlQuery own(norva::Database::connection());
        ASSERT_TRUE(own.exec("PRAGMA synchronous") && own.next());
        EXPECT_EQ(own.value(0).toInt(), 1) << "NORMAL again afterwards";
    }
    // Six events for six requisitions: the refused one is told as well, in its own place between
    // R2 and R4.
    ASSERT_EQ(events_.size(), 6u);
    EXPECT_EQ(events_[2].cnsRqu, "R3");
    EXPECT_FALSE(events_[2].generated);
    // The numbers follow one another: the refused order's number went to the next order, and
    // the numbers drawn for the group but not used went back to the series.
    QStringList numbers;
    for (const GenerationEvent& e : events_)
        if (e.generated) numbers << e.nroOc;
    EXPECT_EQ(numbers, (QStringList{"501", "502", "503", "504", "505"}));
    // The series ends exactly at the last number used. A number drawn ahead and not handed back
    // would leave ACTUAL above 505.
    EXPECT_EQ(count("SELECT ACTUAL FROM GCS"), 505);
    EXPECT_EQ(text("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R3'"), "1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE ESTADO = '3'"), 5);
}

TEST_P(OrderGenerationTest, ARefusedLineStatementStopsAfterRollingTheOrderBackAndTheRunGoesOn) {
    requisition("R1", "1", 1);
    requisition("R2", "1", 1);
    // Renaming the table leaves the requisition statement working, so the run gets as far as
    // reading the lines of each requisition and fails there.
    exec("ALTER TABLE RQUI RENAME TO RQUI_AUSENTE");  // the line statement now fails
    OrderGenerator generator(GenerationStyle::selectionWindow());
    generator.startRun();
    ASSERT_TRUE(generator.processStatement(kAllOpen));
    const auto r = ui_.records();
    ASSERT_EQ(r.size(), 2u) << "after going on at the stop the next requisition is taken";
    for (const auto& record : r) {
        EXPECT_EQ(record.kind, norva::ScriptedInteraction::Record::Kind::Stop);
        EXPECT_TRUE(record.text.startsWith("90 ")) << record.text.toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 0);
    // Nothing may be left half done: both requisitions keep state 1 and no header is stored.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE ESTADO = '1'"), 2);
    EXPECT_EQ(count("SELECT ACTUAL FROM GCS"), 500) << "the number drawn went back";
}

TEST_P(OrderGenerationTest, ARequisitionOrderedMeanwhileIsLeftAloneAndReported) {
    requisition("R1", "1", 1);
    // The rows are copied to memory first, as a selection window would hold them, so they still
    // say state 1 after the table has changed.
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
    // This enters after the statement has been read, so the generator gets the stale rows. It can
    // refuse R1 only by looking at the state in the database again.
    generator.processRequisitions(rows);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 0);
    EXPECT_TRUE(ui_.records().empty());
    // A requisition someone else has ordered is no error: no message appears, and the reason is
    // kept in `leftOpen` and in the event.
    EXPECT_EQ(generator.leftOpen(), (QStringList{"R-R1: ya fue ordenada (estado 3)"}));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_FALSE(events_[0].generated);
    EXPECT_EQ(events_[0].reason, "ya fue ordenada (estado 3)");
}

TEST_P(OrderGenerationTest, WindowLessOrdersHaveHashedConsecutivesAndBareLines) {
    requisition("R1", "1", 2);
    // The global is both input and output. The run takes its requisition statement from here and
    // leaves its last line statement in the same place, which is checked further down.
    GLO.FILTRADO = "SELECT * FROM RQU WHERE CNSRQU = 'R1'";
    norva::requisitions::SRCRQU();
    ASSERT_EQ(count("SELECT COUNT(*) FROM OCP"), 1)
        << (ui_.records().empty() ? QString() : ui_.records()[0].text).toStdString();
    const QDate d = QDate::currentDate();
    EXPECT_TRUE(text("SELECT CNSOCP FROM OCP")
                    .startsWith("01#S1#01##" + d.toString("yyyy") + "#" + d.toString("MM") + "#" +
                                d.toString("dd") + "#"));
    // The requisition has type A, and a window-less order does not copy it. The area, product and
    // currency of the lines stay out in the same way.
    EXPECT_EQ(text("SELECT TIPO_REQ FROM OCP"), "");
    // In SQL a comparison with '' is not true for NULL, so this also requires that the columns
    // hold empty text.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE MONEDA = '' AND AREA = '' AND PRODUCTO = ''"),
              2);
    EXPECT_EQ(GLO.FILTRADO.str(), "select * FROM RQUI  WHERE RQUI.CNSRQU  = 'R1'");
    EXPECT_EQ(text("SELECT ESTADO FROM RQU"), "3");
}

TEST_P(OrderGenerationTest, WindowLessRefusesAWritingStatementAndWritesNothing) {
    requisition("R1", "1", 1);
    ui_.stopAnswer(true);
    // Three ways to write: a plain DELETE, a DELETE hidden behind a valid SELECT, and an UPDATE. A
    // check of the first word alone would let the second one through.
    for (const QString& statement :
         {QStringLiteral("DELETE FROM RQU"), QStringLiteral("SELECT * FROM RQU; DELETE FROM RQU"),
          QStringLiteral("UPDATE RQU SET ESTADO = '9'")}) {
        SCOPED_TRACE(statement.toStdString());
        ui_.clear();
        GLO.FILTRADO = statement;
        norva::requisitions::SRCRQU();
        ASSERT_EQ(ui_.records().size(), 1u);
        EXPECT_EQ(ui_.records()[0].kind, norva::ScriptedInteraction::Record::Kind::Stop);
        // The single requisition must still be there in state 1. A DELETE that ran would make this
        // count 0, and so would the UPDATE to '9'.
        EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE ESTADO = '1'"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 0);
    }
    // A permitted statement that finds no rows must be told apart from a refused one: it ends
    // quietly, without a stop.
    GLO.FILTRADO = "SELECT * FROM RQU WHERE CNSRQU = 'NADA'";
    ui_.clear();
    norva::requisitions::SRCRQU();
    EXPECT_TRUE(ui_.records().empty()) << "no requisition: nothing written, nothing shown";
    // The connection is writable again afterwards.
    exec("UPDATE RQU SET ESTADO = '1'");
}

TEST_P(OrderGenerationTest, ADatabaseLockedPastItsTimeoutEndsTheRunWithOneMessage) {
    requisition("R1", "1", 1);
    requisition("R2", "1", 1);
    requisition("R3", "1", 1);
    // Another writer holds the database (SQLite) or the first requisition's row (PostgreSQL).
    const QString name = QStringLiteral("other-writer");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(isPostgres() ? "QPSQL" : "QSQLITE", name);
        if (isPostgres())
            other.setConnectOptions(config_.conninfo);
        else
            other.setDatabaseName(config_.path);
        ASSERT_TRUE(other.open());
        QSqlQuery hold(other);
        // A plain BEGIN in SQLite takes no lock until the first write, so IMMEDIATE is needed to
        // hold the write lock from the start. On PostgreSQL the lock comes from the SELECT ... FOR
        // UPDATE that follows.
        ASSERT_TRUE(hold.exec(isPostgres() ? "BEGIN" : "BEGIN IMMEDIATE"));
        if (isPostgres()) {
            ASSERT_TRUE(hold.exec("SELECT * FROM RQU WHERE CNSRQU = 'R1' FOR UPDATE"));
        }
        // Set on the run's own connection, so that it gives up after a tenth of a second instead
        // of its usual wait.
        exec(isPostgres() ? "SET lock_timeout = '100ms'" : "PRAGMA busy_timeout = 100");

        // The sort puts R1 first, which on PostgreSQL is the only locked row, so the run meets the
        // lock at its very first requisition.
        GLO.FILTRADO = "SELECT * FROM RQU ORDER BY CNSRQU";
        norva::requisitions::SRCRQU();
        ASSERT_TRUE(hold.exec("ROLLBACK"));
    }
    QSqlDatabase::removeDatabase(name);
    const auto r = ui_.records();
    ASSERT_EQ(r.size(), 1u) << "one message for the whole run";
    EXPECT_EQ(r[0].kind, norva::ScriptedInteraction::Record::Kind::Stop);
    EXPECT_TRUE(r[0].text.startsWith("Falla de la base de datos: ")) << r[0].text.toStdString();
    // On PostgreSQL R2 and R3 are not locked, yet they count as unprocessed: a lock timeout ends
    // the whole run and is not treated as the failure of one order.
    EXPECT_TRUE(r[0].text.endsWith("3 requisiciones quedaron sin procesar."))
        << r[0].text.toStdString();
    EXPECT_TRUE(events_.empty()) << "no requisition was reported one by one";
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE ESTADO = '1'"), 3);
}

TEST_P(OrderGenerationTest, AGroupWhoseCommitAnswerWasLostIsToldAsTheServerReachedAgainHasIt) {
    if (!isPostgres()) GTEST_SKIP() << "a connection lost at the commit: PostgreSQL only";
    // The run's connection goes through a relay that loses it at the group's COMMIT.
    norva::PgConnInfo info;
    ASSERT_TRUE(info.parse(config_.conninfo, nullptr));
    testsupport::CommitProxy proxy;
    ASSERT_TRUE(proxy.start(info.value("port").toInt()));
    // The relay's host and port are added after the original settings, because with a key given
    // twice libpq uses the later one.
    norva::DatabaseConfig relayed = config_;
    relayed.conninfo =
        config_.conninfo + QStringLiteral(" host=127.0.0.1 port=%1").arg(proxy.port());
    norva::Database::configure(relayed);
    ASSERT_TRUE(norva::Database::open());
    // Ten orders to a group and a long time limit keep all three requisitions in one group, so a
    // single COMMIT decides about all of them.
    ini_.update("Generacion", "OrdenesPorGrupo", "10");
    ini_.update("Generacion", "MilisegundosPorGrupo", "600000");
    using Drop = testsupport::CommitProxy::Drop;
    struct Case {
        const char* name;
        Drop drop;
        bool committed;
    };
    // To the client both cases look alike, a connection lost at the COMMIT with no answer. Only
    // asking the server after reconnecting can tell whether the orders exist.
    for (const Case& c : {Case{"CommittedAndItsAnswerLost", Drop::AfterCommit, true},
                          Case{"LostBeforeTheCommitArrived", Drop::BeforeCommit, false}}) {
        SCOPED_TRACE(c.name);
        const QString p = c.committed ? "A" : "B";
        // The second requisition gets two lines, so each case has 1 + 2 + 1 = 4 lines in all.
        for (const char* n : {"1", "2", "3"}) requisition(p + n, "1", 1 + (qstrcmp(n, "2") == 0));
        // `arg` replaces only %1, so the pattern becomes 'A%%'; two wildcards in a row match the
        // same as one. It keeps each case to its own requisitions.
        const QString mine = QStringLiteral(" AND RQU.CNSRQU LIKE '%1%%' ORDER BY CNSRQU").arg(p);
        // Both cases share one database, so the orders of the first must be subtracted when the
        // second is counted.
        const int ordersBefore = count("SELECT COUNT(*) FROM OCP");
        ui_.clear();
        events_.clear();
        // The group's numbers are drawn in a short transaction of their own first.
        proxy.dropAtNextCommit(c.drop, 1);
        {
            OrderGenerator generator(GenerationStyle::selectionWindow());
            generator.startRun();
            ASSERT_TRUE(generator.processStatement(kAllOpen + mine));
        }
        // Without this check the case could pass with the connection never lost, and would prove
        // nothing.
        ASSERT_TRUE(proxy.dropped());
        // Told as the server has it: made when the orders are there, not made otherwise, and
        // each requisition open exactly when it has no order.
        const int made = count("SELECT COUNT(*) FROM OCP") - ordersBefore;
        EXPECT_EQ(made, c.committed ? 3 : 0);
        ASSERT_EQ(events_.size(), 3u);
        for (const GenerationEvent& e : events_) {
            SCOPED_TRACE(e.cnsRqu.toStdString());
            EXPECT_EQ(e.generated, c.committed) << e.reason.toStdString();
            if (c.committed) {
                EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '" + e.cnsOcp + "'"), 1);
            } else {
                EXPECT_EQ(e.reason,
                          "se perdió la conexión al grabar su orden, que el servidor no tiene");
            }
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE ESTADO = '1' AND CNSRQU LIKE '" + p + "%'"),
                  c.committed ? 0 : 3);
        // The user reads that the connection came back, then that the run stopped.
        const auto told = ui_.records();
        QStringList texts;
        for (const auto& record : told) texts << record.text;
        ASSERT_EQ(told.size(), 2u) << texts.join('\n').toStdString();
        EXPECT_EQ(told[0].text,
                  QStringLiteral("Se perdió la conexión con el servidor; se reconectó con "
                                 "127.0.0.1:%1")
                      .arg(proxy.port()));
        EXPECT_EQ(told[1].kind, norva::ScriptedInteraction::Record::Kind::Stop);
        // The run stops after the loss in both cases. What differs is the remainder: none when the
        // server has the group, all three when it does not.
        EXPECT_TRUE(told[1].text.endsWith(c.committed ? "; 0 requisiciones quedaron sin procesar."
                                                      : "; 3 requisiciones quedaron sin procesar."))
            << told[1].text.toStdString();

        // Run again, the rest is ordered exactly once.
        events_.clear();
        {
            OrderGenerator generator(GenerationStyle::selectionWindow());
            generator.startRun();
            ASSERT_TRUE(generator.processStatement(kAllOpen + mine));
        }
        // After a commit that arrived, the requisitions are in state 3 and the statement finds
        // none, so there are no events. After one that did not, all three are ordered now.
        EXPECT_EQ(events_.size(), c.committed ? 0u : 3u);
        EXPECT_EQ(count("SELECT COUNT(*) FROM OCP") - ordersBefore, 3);
        // Each order line is joined to its requisition line by requisition and item number. A line
        // missing from the orders would lower the count below 4, and a requisition ordered twice
        // would raise it.
        EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI i JOIN RQUI r ON r.CNSRQU = i.CNSCTZ "
                        "AND r.CNSRQU LIKE '" +
                        p + "%' AND r.ITEM_RQU = i.ITEM_OC"),
                  4)
            << "every requisition line in one order line";
    }
    // The relay ends with this test, so a connection opened later must go straight to the server
    // again.
    norva::Database::configure(config_);
}

TEST_P(OrderGenerationTest, MarksOrderedOnlyTheLinesItReadAndWrittenInTheOrder) {
    // Another user changes the requisition's lines while its order is written: a line added
    // then, or a line read and gone then, leaves the whole requisition open, with no order (a
    // closed requisition would keep the added line in no order for good).
    const struct {
        const char* cns;
        bool window;
        const char* meanwhile;
        bool ordered;
    } cases[] = {
        {"R1", true,
         "INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA) VALUES ('R1', '0099', "
         "'TARDE', 5)",
         false},
        {"R2", false,
         "INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA) VALUES ('R2', '0099', "
         "'TARDE', 5)",
         false},
        {"R3", true, "DELETE FROM RQUI WHERE CNSRQU = 'R3' AND ITEM_RQU = '0002'", false},
        {"R4", false, "DELETE FROM RQUI WHERE CNSRQU = 'R4' AND ITEM_RQU = '0002'", false},
    };
    // All requisitions exist before the first case runs. Each trigger statement names its own
    // requisition, so one case does not disturb the lines of another.
    for (const auto& c : cases) requisition(c.cns, "1", 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cns);
        events_.clear();
        whenAnOrderIsWritten(c.meanwhile);
        const QString cns = QString::fromLatin1(c.cns);
        if (c.window) {
            OrderGenerator generator(GenerationStyle::selectionWindow());
            generator.startRun();
            ASSERT_TRUE(generator.processStatement(kAllOpen + " AND RQU.CNSRQU = '" + cns + "'"));
        } else {
            GLO.FILTRADO = "SELECT CNSRQU FROM RQU WHERE CNSRQU = '" + cns + "'";
            norva::requisitions::SRCRQU();
        }
        // The trigger has a fixed name and must be gone before the next case creates its own.
        dropTrigger();
        // The window-less run ends with its summary, which names no requisition.
        std::erase_if(events_, [](const GenerationEvent& e) { return e.summary; });
        const QString where = " WHERE CNSRQU = '" + cns + "'";
        ASSERT_EQ(events_.size(), 1u);
        EXPECT_EQ(events_[0].generated, c.ordered) << events_[0].reason.toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE CNSCTZ = '" + cns + "'"),
                  c.ordered ? 2 : 0);
        EXPECT_EQ(text("SELECT ESTADO FROM RQU" + where), c.ordered ? "3" : "1");
        EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI" + where +
                        " AND ITEM_RQU IN ('0001', '0002') AND TRAMITE = '3' AND Q_ORDENADA = "
                        "Q_SOLICITADA"),
                  c.ordered ? 2 : 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI" + where +
                        " AND (TRAMITE <> '' OR Q_ORDENADA <> 0) AND ITEM_RQU = '0099'"),
                  0)
            << "the line added meanwhile stays open";
        if (!c.ordered) {
            EXPECT_EQ(events_[0].reason, "sus líneas cambiaron mientras se generaba su orden");
            // The trigger's change is part of the order's transaction, and goes with it.
            EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI" + where), 2) << "the change was undone";
        }
    }
}

// The tests above take the engine as a parameter and run only once the suite is instantiated. The
// test below is a plain TEST, since it only builds text.
NORVA_ON_ENGINES(OrderGenerationTest);

// Whatever must stay unique is kept whole, and only the place is cut to fit 40 characters. In the
// long separated case company, site and warehouse are left 6, 7 and 2 characters; with their
// separators, the date, clock 8640001 and suffix #12, that is exactly 40. The long joined case
// keeps 8, 9 and 2 and also ends at 40.
TEST(OrderConsecutive, KeepsDateClockRunCountAndSuffixWhenThePlaceIsShortened) {
    using norva::shell::ConsecutiveStyle;
    const QDate day(2024, 3, 7);
    const struct {
        ConsecutiveStyle style;
        const char *company, *site, *warehouse;
        norva::Time clock;
        // `taken` is the number of the attempt: 0 adds nothing and 2 adds #2. The run count
        // follows the clock directly in the joined form, so clock 123 and count 2 read 1232.
        int runCount, taken;
        const char* expected;
    } cases[] = {
        {ConsecutiveStyle::Separated, "01", "1", "01", 123, 0, 0, "01#1#01##2024#03#07#123"},
        {ConsecutiveStyle::Separated, "01 ", "1  ", "01", 123, 0, 2, "01#1#01##2024#03#07#123#2"},
        {ConsecutiveStyle::Joined, "01", "S1", "01", 123, 2, 0, "01S101202403071232"},
        {ConsecutiveStyle::Joined, "01", "S1", "01", 123, 2, 1, "01S101202403071232#1"},
        {ConsecutiveStyle::Separated, "ABCDEFGHIJKLMNOPQRST", "SEDE0123456789", "01", 8640001, 0,
         12, "ABCDEF#SEDE012#01##2024#03#07#8640001#12"},
        {ConsecutiveStyle::Joined, "ABCDEFGHIJKLMNOPQRST", "SEDE0123456789", "01", 8640001, 9999, 3,
         "ABCDEFGHSEDE01234012024030786400019999#3"},
        // Astral characters count one each and are never split.
        {ConsecutiveStyle::Separated, "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "SEDE0123456789", "01", 8640001, 0,
         12, "😀😀😀😀😀😀#SEDE012#01##2024#03#07#8640001#12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const QString text = norva::shell::orderConsecutive(
            c.style, {c.company, c.site, c.warehouse, day, c.clock, c.runCount}, c.taken);
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
        // The limit counts characters, not QChar units. The emoji case has 40 characters but 46
        // units, since each of its six emoji takes two, so `size()` would give the wrong answer
        // here.
        EXPECT_LE(norva::characterCount(text), 40);
    }
}

}  // namespace
