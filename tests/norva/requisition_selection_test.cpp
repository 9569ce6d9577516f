// The requisition selection window: what it lists, marking, and the two generation runs with
// their messages, driven offscreen as a user would.
#include "norva/requisitions/requisition_selection.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QIcon>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <map>

#include "norva/shell/module.h"
#include "platform/ui/browse.h"
#include "services/pelmo/pelmo.h"
#include "suite/generation_events.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

using namespace suite;
using norva::requisitions::RequisitionSelection;
using testsupport::WindowDriver;

namespace {

// Drives the requisition selection window offscreen against a seeded database and checks the list,
// the marks, the orders made and the messages. SetUp fills the session globals, the order counter
// and six requisitions; the tests address rows by position, so the seed decides what rows 0 and 1
// are. A typical test queues steps in a WindowDriver, which runs them in order while the window is
// open; the database and message checks follow once run() has returned.
class RequisitionSelectionTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A skip raised in the base SetUp does not end this method, so it has to return before the
        // inserts below reach for a database.
        if (IsSkipped()) return;
        testsupport::ensureApplication();
        GLO.CIAUSR = "01";
        GLO.BODEGA = "01";
        GLO.IDSEDE = "S1";
        PELMO.APLICACION = "NORVA";
        PELMO.USUARIO = "ADMIN";
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));  // the first user: every right
        exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 0, 99999)");
        // Row 0 in the tests: three lines with quantities 1, 2 and 3, which add up to the 6
        // checked in the run over all.
        requisition("R1", "A-001", "1", "1", 3);
        requisition("R2", "A-002", "0", "1", 1);  // not direct charge
        requisition("R3", "A-003", "1", "2", 1);  // state 2: only a run over all takes it
        requisition("R4", "A-004", "1", "1", 0);  // no lines
        // An empty state counts as open, like state 1: this one is listed as row 1, after A-001.
        requisition("R5", "A-005", "1", "", 2);
        requisition("R6", "A-006", "1", "1", 1, "02");  // another warehouse
    }
    // The values go into the SQL text as they are, so a quote in an argument would break the
    // statement.
    void requisition(const QString& cns, const QString& number, const QString& cargod,
                     const QString& state, int lines, const QString& warehouse = "01") {
        // The several-argument arg() fills the markers by position: warehouse is %2 although it is
        // the last parameter, because BODEGA comes before NRO_RQU.
        exec(QStringLiteral("INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, TIPO_REQ, CARGOD, "
                            "ESTADO) VALUES ('%1', '01', '%2', '%3', 'S', '%4', '%5')")
                 .arg(cns, warehouse, number, cargod, state));
        for (int i = 1; i <= lines; ++i)
            exec(QStringLiteral("INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA) "
                                "VALUES ('%1', '000%2', 'ART', %2)")
                     .arg(cns)
                     .arg(i));
    }
    QStringList listed(norva::WindowManager& w) {
        QStringList numbers;
        for (int r = 0; r < testsupport::listRowCount(w, "?Browse:1"); ++r)
            numbers << testsupport::cellText(w, "?Browse:1", r, 1).trimmed();
        return numbers;
    }
    int count(const QString& sql) { return scalar(sql).toInt(); }

    testsupport::ScriptedMessages messages_;
};

TEST_P(RequisitionSelectionTest, ListsOpenDirectChargeRequisitionsWithLinesAndTheirItems) {
    QStringList shown, headers, groups, lines, iconless;
    RequisitionSelection window;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            shown = listed(w);
            headers = testsupport::headerTexts(w, "?Browse:1");
            groups = testsupport::groupHeadings(w, "?Browse:1");
            testsupport::pickRow(w, "?Browse:1", 0);
            for (int r = 0; r < testsupport::listRowCount(w, "?List"); ++r)
                lines << testsupport::cellText(w, "?List", r, 0).trimmed();
            testsupport::saveScreenshot(w, QDir::temp().filePath("norva_requisiciones.png"));
            for (const char* name : {"?Close", "?Help"}) {
                auto* b = qobject_cast<QAbstractButton*>(w.control(name));
                iconless += b && b->icon().isNull() ? QStringList{name} : QStringList{};
            }
        })
        .close()
        .run(window);
    // R2 drops out for its CARGOD of 0, R3 for state 2, R4 for having no lines and R6 for
    // warehouse 02, which leaves R1 and R5.
    EXPECT_EQ(shown, (QStringList{"A-001", "A-005"}));
    ASSERT_GE(headers.size(), 7);
    EXPECT_EQ(headers.mid(0, 7), (QStringList{"Marca", "Nro", "Tipo Req", "Cargo Directo ?",
                                              "Solicitud", "Requerida", "Estado"}));
    EXPECT_TRUE(groups.contains("Fechas"));
    EXPECT_EQ(lines, (QStringList{"0001", "0002", "0003"}));
    EXPECT_EQ(window.title(), "Requisiciones");
    EXPECT_TRUE(iconless.isEmpty()) << "Salir and Ayuda carry their icons";
    // Help reads as help: the icon theme's, not a style's stand-in.
    EXPECT_TRUE(QIcon::hasThemeIcon("help-browser"))
        << QIcon::themeName().toStdString() << " "
        << QIcon::themeSearchPaths().join(",").toStdString();
}

// Marks A-001, runs the generation with ?Button5 and reads the list again before closing. This run
// leaves the window open, so the response is that of the closing, RequestCancelled.
TEST_P(RequisitionSelectionTest, MarkedRequisitionsBecomeOrdersAndLeaveTheList) {
    QStringList after;
    RequisitionSelection window;
    const norva::Long response =
        WindowDriver()
            .then([](norva::WindowManager& w) { testsupport::chooseRow(w, "?Browse:1", 0); })
            .then([](norva::WindowManager& w) { testsupport::click(w, "?Button5"); })
            .then([&](norva::WindowManager& w) { after = listed(w); })
            .close()
            .run(window);
    EXPECT_EQ(response, norva::RequestCancelled);
    EXPECT_EQ(after, (QStringList{"A-005"})) << "the window stays open without the ordered one";
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE CNSCTZ = 'R1'"), 3);
    EXPECT_EQ(scalar("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R1'").toString(), "3");
    const auto r = messages_.service().records();
    ASSERT_EQ(r.size(), 1u);
    // The end names the order made and the requisition it came from.
    EXPECT_EQ(r[0].text, "Proceso Terminado|Órdenes generadas:|1 (requisición A-001)");
    EXPECT_EQ(r[0].caption, "Fin del Proceso");
    EXPECT_EQ(r[0].icon, norva::Icon::Information);
}

/// A user's click on a cell of the requisition list, or a double-click there.
void clickCell(norva::WindowManager& w, int row, int column, bool twice = false) {
    norva::Browse* b = testsupport::browseOf(w, "?Browse:1");
    ASSERT_NE(b, nullptr);
    QTableView* v = b->view();
    const QPoint at = v->visualRect(v->model()->index(row, column)).center();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The plain click has already been sent, as with a user's double-click. On the check box both
    // events arrive, and the case table expects them to mark once and not to cancel out.
    if (twice) QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

TEST_P(RequisitionSelectionTest, AClickOnTheMarkColumnsCheckBoxMarksAsADoubleClickDoes) {
    // Each case: the clicks given to the first row, then whether it ends marked.
    struct Case {
        const char* what;
        std::vector<std::pair<int, bool>> clicks;  // column, double-click
        bool marked;
    };
    // From an unmarked row, two single clicks on column 0 take the mark through 0, 1, 0, while
    // column 1 reacts to the double-click and leaves the mark alone on a single one.
    const std::vector<Case> cases = {
        {"one click on the check box", {{0, false}}, true},
        {"a second click takes the mark away", {{0, false}, {0, false}}, false},
        {"a double-click on the check box marks once", {{0, true}}, true},
        {"a double-click elsewhere on the row marks", {{1, true}}, true},
        {"a click elsewhere only selects", {{1, false}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString mark, icon;
        RequisitionSelection window;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                for (const auto& [column, twice] : c.clicks) clickCell(w, 0, column, twice);
                const norva::BrowseRow& row = testsupport::browseOf(w, "?Browse:1")->queue()[0];
                mark = row.field("LOC:MARK").toString();
                icon = row.field("LOC:MARK_ICON").toString();
            })
            .close()
            .run(window);
        EXPECT_EQ(mark, c.marked ? "1" : "0");
        // The icon has its own coding: 1 for marked and 2, not 0, for unmarked.
        EXPECT_EQ(icon, c.marked ? "1" : "2");
    }
}

// Both rows are marked while their requisitions are open; R1 then changes state behind the window,
// in the same step that starts the run. The marks are stale by then, so the refusal has to come
// from the run itself.
TEST_P(RequisitionSelectionTest, TheEndNamesTheOrdersMadeAndTheRequisitionsAnotherUserTook) {
    RequisitionSelection window;
    WindowDriver()
        .then([](norva::WindowManager& w) { testsupport::chooseRow(w, "?Browse:1", 0); })
        .then([](norva::WindowManager& w) { testsupport::chooseRow(w, "?Browse:1", 1); })
        .then([this](norva::WindowManager& w) {
            // Another user orders A-001 while it is marked here.
            exec("UPDATE RQU SET ESTADO = '3' WHERE CNSRQU = 'R1'");
            testsupport::click(w, "?Button5");
        })
        .close()
        .run(window);
    // The refused requisition is told first and uses up no number: A-005 gets order 1.
    EXPECT_EQ(messages_.texts(),
              (QStringList{"Requisiciones no generadas:|A-001: otro usuario la tomó mientras tanto",
                           "Proceso Terminado|Órdenes generadas:|1 (requisición A-005)"}));
}

// ?Button5 is pressed twice without a mark in place: at the start, and after ?Button4 has inverted
// the marks and ?Button3 has taken them away. Both presses end in the same message, and no order
// is written.
TEST_P(RequisitionSelectionTest, NoMarkMeansNoRunAndInvertingMarksEverything) {
    RequisitionSelection window;
    WindowDriver()
        .then([](norva::WindowManager& w) { testsupport::click(w, "?Button5"); })
        .then([](norva::WindowManager& w) { testsupport::click(w, "?Button4"); })
        .then([](norva::WindowManager& w) { testsupport::click(w, "?Button3"); })
        .then([](norva::WindowManager& w) { testsupport::click(w, "?Button5"); })
        .close()
        .run(window);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 0);
    const auto r = messages_.service().records();
    ASSERT_EQ(r.size(), 2u);
    for (const auto& m : r) {
        EXPECT_EQ(m.text, "Debe hacer al menos una Seleccion ");
        EXPECT_EQ(m.caption, "Proceso no Continuado");
    }
}

// There is no close() step: the run over all closes the window itself and answers
// RequestCompleted, unlike the run over the marks.
TEST_P(RequisitionSelectionTest, TodosOrdersEveryOpenRequisitionAndClosesCompleted) {
    RequisitionSelection window;
    const norva::Long response =
        WindowDriver()
            .then([](norva::WindowManager& w) { testsupport::click(w, "?Button6"); })
            .run(window);
    EXPECT_EQ(response, norva::RequestCompleted);
    // R1, R3 (state 2) and R5; not R2 (no direct charge) nor R6; R4 has no lines and stays
    // open, told before the end.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE ESTADO = '3'"), 3);
    EXPECT_EQ(scalar("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R4'").toString(), "1");
    // The order's total is the sum of its lines, 1 + 2 + 3 for R1. The subquery can yield the same
    // key once per line, which IN accepts.
    EXPECT_EQ(scalar("SELECT QT_OC FROM OCP WHERE CNSOCP IN (SELECT CNSOCP FROM OCPI WHERE CNSCTZ "
                     "= 'R1')")
                  .toDouble(),
              6.0);
    const auto r = messages_.service().records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].text, "Requisiciones no generadas:|A-004: no tiene líneas");
    // Numbers follow the order of the requisitions, and A-004 leaves no gap: A-003 gets 2 and
    // A-005 gets 3.
    EXPECT_EQ(r[1].text,
              "Proceso Terminado|Órdenes generadas:|1 (requisición A-001)|2 (requisición "
              "A-003)|3 (requisición A-005)");
}

// The marks are set while the table is intact, and the column is renamed just before ?Button5, so
// the window opens and lists normally and the failures fall in the run. A refused statement must
// cost one requisition and not the rest of the run: two marks give two stops, then the closing
// message.
TEST_P(RequisitionSelectionTest, AfterARefusedRequisitionStatementTheRunGoesOnToTheNextMark) {
    RequisitionSelection window;
    WindowDriver()
        .then([](norva::WindowManager& w) {
            testsupport::chooseRow(w, "?Browse:1", 0);
            testsupport::chooseRow(w, "?Browse:1", 1);
        })
        .then([this](norva::WindowManager& w) {
            // Every requisition statement names this column: the server now refuses each one.
            exec("ALTER TABLE RQU RENAME COLUMN CARGOD TO CARGOD_X");
            testsupport::click(w, "?Button5");
        })
        .close()
        .run(window);
    std::vector<norva::ScriptedInteraction::Record> stops, shown;
    for (const auto& m : messages_.service().records())
        (m.kind == norva::ScriptedInteraction::Record::Kind::Stop ? stops : shown).push_back(m);
    EXPECT_EQ(stops.size(), 2u) << "one stop per marked requisition";
    ASSERT_FALSE(shown.empty());
    // The run ends with its message; the list, read again after it, is refused too and says so.
    size_t end = 0;
    while (end < shown.size() && !shown[end].text.startsWith("Proceso Terminado")) ++end;
    ASSERT_LT(end, shown.size()) << "the run did not end with its message";
    EXPECT_EQ(shown[end].text, "Proceso Terminado|No se generó ninguna orden.");
    // Without at least one later record the loop below would check nothing and pass.
    ASSERT_GT(shown.size(), end + 1);
    for (size_t i = end + 1; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i].details.contains("accediendo a RQU en Next"))
            << shown[i].details.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 0);
}

// The requisitions are deleted before the window opens, so the list has no current row. The button
// states are read one step after the posted event, to give the window its chance to update them.
TEST_P(RequisitionSelectionTest, ButtonsNeedACurrentRequisitionExceptInvert) {
    exec("DELETE FROM RQU");
    std::map<QString, bool> enabled;
    RequisitionSelection window;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            w.post(norva::EventKind::User);  // any event brings the buttons up to date
        })
        .then([&](norva::WindowManager& w) {
            for (const char* b : {"?Button3", "?Button4", "?Button5", "?Button6"})
                enabled[b] = testsupport::findControl(w, b)->isEnabled();
        })
        .close()
        .run(window);
    EXPECT_FALSE(enabled["?Button3"]);
    EXPECT_TRUE(enabled["?Button4"]);
    EXPECT_FALSE(enabled["?Button5"]);
    EXPECT_FALSE(enabled["?Button6"]);
}

TEST_P(RequisitionSelectionTest, AUserWithoutTheRightNeverSeesTheWindow) {
    PELMO.USUARIO = "NADIE";
    RequisitionSelection window;
    bool shown = false;
    norva::WindowManager::setOpenedHook([&](norva::WindowManager&) { shown = true; });
    window.run();
    // The hook is static and its lambda holds a reference to the local shown, so it is taken out
    // before the test returns.
    norva::WindowManager::setOpenedHook({});
    EXPECT_FALSE(shown);
    EXPECT_TRUE(messages_.service().records().empty());
}

TEST_P(RequisitionSelectionTest, TwoMarkedRequisitionsBecomeTwoGeneratedOrders) {
    // When an order is told, another connection counts the orders committed: the marked
    // requisitions are ordered in one group, committed before either is told.
    const QString name = QStringLiteral("watcher");
    std::vector<int> committed;
    {
        // The enclosing block ends before removeDatabase() below, because Qt wants a connection's
        // QSqlDatabase objects gone before its name is removed.
        QSqlDatabase other = QSqlDatabase::addDatabase(isPostgres() ? "QPSQL" : "QSQLITE", name);
        if (isPostgres())
            other.setConnectOptions(config_.conninfo);
        else
            other.setDatabaseName(config_.path);
        ASSERT_TRUE(other.open());
        // The listener refers to other and committed, so it must be cleared before the block
        // destroys the connection.
        suite::setGenerationListener([&](const suite::GenerationEvent& e) {
            if (!e.generated) return;
            QSqlQuery q(other);
            EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM OCP") && q.next());
            committed.push_back(q.value(0).toInt());
        });
        RequisitionSelection window;
        WindowDriver()
            .then([](norva::WindowManager& w) { testsupport::chooseRow(w, "?Browse:1", 0); })
            .then([](norva::WindowManager& w) { testsupport::chooseRow(w, "?Browse:1", 1); })
            .then([](norva::WindowManager& w) { testsupport::click(w, "?Button5"); })
            .close()
            .run(window);
        suite::setGenerationListener({});
    }
    QSqlDatabase::removeDatabase(name);
    // Both notices see 2 orders. Had each order been committed and told in turn, the list would
    // read 1, 2; told before the commit, the other connection would see 0 both times.
    EXPECT_EQ(committed, (std::vector<int>{2, 2}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE TRAMITE = ''"), 2) << "both in 'Generadas'";
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI"), 5);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT CNSOCP) FROM OCP"), 2);
}

// PELMO.GRUPO is set to the group the rule is written for, and the rule names the same process the
// window reports as its procedure, so it reaches this session's ?Button6.
TEST_P(RequisitionSelectionTest, ControlRulesOfTheProcessApplyToItsButtons) {
    PELMO.GRUPO = "ADM";
    ASSERT_TRUE(pelmo::setControlRule("ADM", "?Button6", "Norva:SlcRQUOCP", "NORVA", "1", ""));
    bool todosVisible = true;
    RequisitionSelection window;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            todosVisible = testsupport::findControl(w, "?Button6")->isVisible();
        })
        .close()
        .run(window);
    EXPECT_FALSE(todosVisible);
}

TEST_P(RequisitionSelectionTest, BeforeTheModuleIsInitialisedTheWindowUsesTheModuleDefaults) {
    // Nothing called NORVA:INIT in this process: the module's own managers are in use, and the
    // window tells its procedure name to the module's error manager while it is open.
    ASSERT_EQ(norva::module::errorsInUse(), &norva::module::moduleErrors());
    QString during;
    RequisitionSelection window;
    WindowDriver()
        .then([&](norva::WindowManager& w) { during = w.errors()->procedureName(); })
        .close()
        .run(window);
    EXPECT_EQ(during, "Norva:SlcRQUOCP");
    // The name is held while the window is open and is gone from the module's error manager after
    // the close.
    EXPECT_EQ(norva::module::moduleErrors().procedureName(), "");
    EXPECT_TRUE(norva::module::iniInUse()->fileName().endsWith("Norva.INI"));
}

NORVA_ON_ENGINES(RequisitionSelectionTest);

}  // namespace
