// Window, browse and form driven offscreen over the orders on both engines.
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <set>

#include "order_list_window.h"
#include "platform/core/context.h"
#include "platform/core/errors.h"
#include "platform/core/picture.h"
#include "platform/core/request.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

using namespace testsupport;
using norva::BrowseAction;
using uitest::ocp;

namespace {

// Drives order lists and their forms as a user would, then compares the controls, the record
// buffers and the database. Tests fill the tables with addOrders or loadDemo, build a window and
// hand WindowDriver a chain of steps; each step receives the window open at that point, so a click
// that opens a form makes the next step act on the form. The steps run inside run(), and what they
// capture is checked there or afterwards. The OCP and OCPI buffers, GlobalRequest and
// GlobalResponse are shared, so a request must be set before its window is built. The last two
// tests use a bare Browse and read its queue directly, without a driver.
class UiTest : public DbTest {
protected:
    void SetUp() override {
        // Qt needs the application object to exist before any widget is created.
        ensureApplication();
        DbTest::SetUp();
        // Clears a request left by an earlier test, such as SelectRecord, which would open the
        // next window in the wrong mode.
        norva::GlobalRequest = 0;
    }
    /// Adds `count` open orders of company 01 / warehouse 01; every fifth has something received.
    void addOrders(int count) {
        // Each INSERT carries at most 250 rows. A count of 2600 gives eleven statements, the last
        // with 100 rows; a count of 0 gives none.
        for (int start = 0; start < count; start += 250) {
            QStringList values;
            // Row 705, for example, becomes G00705 with number N0005, supplier P5, 705 ordered and
            // 1 received. CNSOCP stays unique while NRO_OC repeats every 700 rows.
            for (int i = start; i < std::min(count, start + 250); ++i)
                values << QStringLiteral("('G%1', '01', '01', 'N%2', 'P%3', %4, %5)")
                              .arg(i, 5, 10, QChar('0'))
                              .arg(i % 700, 4, 10, QChar('0'))  // numbers repeat: ties on the key
                              .arg(i % 7)
                              .arg(i)
                              .arg(i % 5 == 0 ? 1 : 0);
            exec(
                "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, QT_OC, QT_RECIBIDA) "
                "VALUES " +
                values.join(','));
        }
    }
    QString cns(const norva::BrowseRow& row) {
        // Reads the queued row itself, so the row need not be the current one in the OCP buffer.
        return row.raw[static_cast<size_t>(ocp("CNSOCP"))].toString();
    }
};

TEST_P(UiTest, ListShowsAdmittedRowsThroughPicturesUnderGroupHeadings) {
    loadDemo();
    uitest::OrderWindow w;
    const QString shot = QDir::temp().filePath(
        QStringLiteral("norva_ui_order_list_%1.png").arg(isPostgres() ? "PostgreSQL" : "SQLite"));
    // An image left by an earlier run would satisfy the size check at the end even if nothing were
    // saved now.
    QFile::remove(shot);
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            EXPECT_EQ(headerTexts(win, "?Browse:1"),
                      QStringList({"Marca", "Orden de Compra", "Proveedor", "Emisión", "Ordenada",
                                   "Recibida", "CNSOCP"}));
            EXPECT_EQ(groupHeadings(win, "?Browse:1"), QStringList({"Fecha", "Cantidades"}));
            // Without at least one row the loop below would pass without checking anything.
            ASSERT_GT(listRowCount(win, "?Browse:1"), 0);
            for (const norva::BrowseRow& r : w.orders.queue())
                EXPECT_LE(r.raw[static_cast<size_t>(ocp("QT_RECIBIDA"))].toDouble(), 0)
                    << "admitted a received order";
            // Picking the row loads it into the OCP buffer, which the cell comparisons below then
            // use as the expected values.
            pickRow(win, "?Browse:1", 0);
            EXPECT_EQ(cellText(win, "?Browse:1", 0, 1), suite::OCP.NRO_OC.str());
            EXPECT_EQ(cellText(win, "?Browse:1", 0, 3),
                      norva::format(suite::OCP.F_EMISION, u"@d6."));
            EXPECT_EQ(cellText(win, "?Browse:1", 0, 4),
                      norva::format(suite::OCP.QT_OC, u"@n14.2").trimmed());
            // The comparison above uses format() for its expected text, so this checks the date
            // separator independently of it.
            EXPECT_TRUE(cellText(win, "?Browse:1", 0, 3).contains('.'));
            EXPECT_EQ(w.orders.queue()[0].field("LOC:MARK_ICON").toInt(), 2);
            EXPECT_TRUE(saveScreenshot(win, shot));
        })
        .close()
        .run(w);
    EXPECT_GT(QFileInfo(shot).size(), 0);
    // The order of controls is the order they were added, the list's buttons among them.
    EXPECT_EQ(w.controlNames().mid(0, 7),
              QStringList({"?OCP:NRO_OC:PROMPT", "?OCP:NRO_OC", "?Browse:1", "?Insert:2",
                           "?Change:2", "?Delete:2", "?Select:2"}));
}

TEST_P(UiTest, PagingForwardAndBackShowsEveryAdmittedRowOnceInOrder) {
    addOrders(2600);
    uitest::OrderWindow w;
    // A small page makes the walk over 2080 admitted rows cross many page borders in both
    // directions.
    w.orders.setPageSize(25);
    WindowDriver()
        .then([&](norva::WindowManager&) {
            std::vector<QString> seen;
            w.orders.setCurrentRow(0);
            while (true) {
                seen.push_back(suite::OCP.CNSOCP.str());
                EXPECT_LE(w.orders.rowCount(), 3 * 25) << "the queue holds at most three pages";
                // The current row is asked for again on each turn, because moving may load a page
                // and drop another, which shifts the row numbers in the queue.
                const int row = w.orders.currentRow();
                if (row + 1 >= w.orders.rowCount()) break;
                w.orders.setCurrentRow(row + 1);
            }
            // Every fifth row was refused by ValidateRecord.
            EXPECT_EQ(seen.size(), 2600u - 520u);
            // A set as large as the list proves that no row came twice. CNSOCP is compared because
            // NRO_OC is shared by up to four orders, such as 1, 701, 1401 and 2101.
            EXPECT_EQ(std::set<QString>(seen.begin(), seen.end()).size(), seen.size());
            std::vector<QString> back;
            while (true) {
                back.push_back(suite::OCP.CNSOCP.str());
                const int row = w.orders.currentRow();
                if (row <= 0) break;
                w.orders.setCurrentRow(row - 1);
            }
            // The walk back, once reversed, must match exactly, so orders with the same number
            // have to keep the same relative order in both directions.
            std::reverse(back.begin(), back.end());
            EXPECT_EQ(back, seen);
        })
        .close()
        .run(w);
}

TEST_P(UiTest, AKeyAlertedByItsCodeReachesTheWindowWhenPressed) {
    // Windows alert keys by code (the access gate does so for Alt+F11 and Alt+F12); pressing
    // the key in the window must give an AlertKey event with that code.
    struct KeyWindow : uitest::OrderWindow {
        std::vector<int> codes;
        // Records the code of each alert and passes every event on, so the window still behaves as
        // an OrderWindow.
        norva::EventResult TakeEvent(const norva::WindowEvent& e) override {
            if (e.kind == norva::EventKind::AlertKey) codes.push_back(e.keyCode);
            return OrderWindow::TakeEvent(e);
        }
    };
    addOrders(5);
    KeyWindow w;
    const int code = norva::keycode::of(QKeySequence(Qt::ALT | Qt::Key_F12));
    w.alertKey(code);
    WindowDriver()
        .then([](norva::WindowManager& win) { pressKey(win, "?Browse:1", "Alt+F12"); })
        .close()
        .run(w);
    // Comparing the whole vector also fails if the key is delivered twice.
    EXPECT_EQ(w.codes, std::vector<int>{code});
}

TEST_P(UiTest, EntryAndStepLocatorsPositionOnTheFirstRowAtOrAfterTheText) {
    addOrders(900);
    exec(
        "INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO) VALUES ('G00001', '0001', 'A'), "
        "('G00001', '0002', 'B'), ('G00001', '0005', 'C')");
    uitest::OrderWindow w;
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            // Orders whose index is a multiple of five are refused, which decides the results.
            // N0350 belongs to order 350, so the list lands on N0351; N03515 sorts between N0351
            // and N0352; N0000 belongs to orders 0 and 700, both refused, so N0 leads to N0001.
            const struct {
                QString typed, expected;
            } cases[] = {
                {"N0352", "N0352"}, {"N0350", "N0351"}, {"N03515", "N0352"}, {"N0", "N0001"}};
            for (const auto& c : cases) {
                typeText(win, "?OCP:NRO_OC", c.typed);
                EXPECT_EQ(suite::OCP.NRO_OC.str(), c.expected) << c.typed.toStdString();
                EXPECT_EQ(cellText(win, "?Browse:1", w.orders.currentRow(), 1), c.expected);
            }
            // The page found shows at once; the rows before it arrive from the event loop, so
            // the user can go up from the located row.
            typeText(win, "?OCP:NRO_OC", "N0352");
            // Until the events are processed the rows before the located one may not be there, and
            // the step up below would have nowhere to go.
            QCoreApplication::processEvents();
            const int at = w.orders.currentRow();
            ASSERT_GT(at, 0) << "rows before the located one were read";
            EXPECT_EQ(suite::OCP.NRO_OC.str(), "N0352");
            // One row up is N0351. The rows added in front must have shifted the current row
            // without changing the record it stands on.
            w.orders.setCurrentRow(at - 1);
            EXPECT_EQ(suite::OCP.NRO_OC.str(), "N0351");

            typeText(win, "?OCP:NRO_OC", "N0001");
            // N0001 belongs to orders G00001 and G00701; the locator must stop at the first, the
            // one that was given items.
            ASSERT_EQ(suite::OCP.CNSOCP.str(), "G00001");
            ASSERT_EQ(listRowCount(win, "?List"), 3);
            // The prefixes 0, 00 and 000 all lead to item 0001. The full 0003 has no exact match,
            // so the list goes on to 0005.
            typeKeys(win, "?List", "0003");  // the step locator jumps on each character
            EXPECT_EQ(suite::OCPI.ITEM_OC.str(), "0005");
        })
        .close()
        .run(w);
}

TEST_P(UiTest, ChildListFollowsTheSelectedOrder) {
    loadDemo();
    uitest::OrderWindow w;
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            int withItems = 0;
            for (int row = 0; row < std::min(6, listRowCount(win, "?Browse:1")); ++row) {
                pickRow(win, "?Browse:1", row);
                const QString order = suite::OCP.CNSOCP.str();
                const int expected =
                    scalar("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = '" + order + "'").toInt();
                // The child list loads no more than one page when the parent changes, so a longer
                // order shows just its first pageSize() items.
                EXPECT_EQ(listRowCount(win, "?List"), std::min(expected, w.items.pageSize()));
                for (const norva::BrowseRow& r : w.items.queue())
                    EXPECT_EQ(r.raw[0].toString(), order);
                // Counts the orders that have items; if none had, the comparisons above would hold
                // even for a child list that never loads.
                withItems += expected > 0;
                EXPECT_EQ(suite::OCP.CNSOCP.str(), order) << "the parent's buffer keeps its row";
            }
            EXPECT_GT(withItems, 0);
        })
        .close()
        .run(w);
}

TEST_P(UiTest, AnActionTakenAwayIsOfferedByNoButtonPopupOrKey) {
    addOrders(30);
    ScriptedMessages messages;
    uitest::OrderWindow w;
    // Taken away before the window runs, so the buttons and the popup are built without the
    // action.
    w.orders.takeAwayAction(BrowseAction::Delete);
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            EXPECT_FALSE(win.isVisible("?Delete:2"));
            std::unique_ptr<QMenu> menu = w.orders.buildPopupMenu();
            QStringList entries;
            for (QAction* a : menu->actions()) entries << a->text();
            EXPECT_EQ(entries, QStringList({"&Insertar", "&Cambiar"}));
            win.show("?Delete:2");  // shown again, it stays without effect
            click(win, "?Delete:2");
            pressKey(win, "?Browse:1", "Delete");
            // A deletion asks for confirmation, so the absence of messages shows that neither the
            // click nor the key even began one.
            EXPECT_TRUE(messages.texts().isEmpty());
            w.orders.removePopupMenu();
            EXPECT_EQ(w.orders.buildPopupMenu(), nullptr);
        })
        .close()
        .run(w);
    // Counts the whole table, including the six received orders that the list does not show.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), 30);
}

// The list's popup menu opened inside a context: the context waits for the choice while another
// runs to its end, and the entry chosen is carried out in that context; closed without a choice,
// nothing is.
TEST_P(UiTest, ThePopupMenuInAContextWaitsAndCarriesOutTheEntryThere) {
    addOrders(5);
    uitest::OrderWindow w;
    std::vector<norva::Context::Id> ranIn;
    // The entry records the context it runs in, which lets the test tell the menu's own context
    // from the one that triggers the action.
    w.orders.addPopupItem("Consultar", [&] { ranIn.push_back(norva::Context::current()); });
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            auto* view = qobject_cast<QAbstractItemView*>(findControl(win, "?Browse:1"));
            ASSERT_TRUE(view);
            for (bool choose : {true, false}) {
                SCOPED_TRACE(choose ? "an entry chosen" : "closed");
                const size_t before = ranIn.size();
                // start() returns while the new context is still waiting for its menu, so the code
                // below can act as the user.
                const norva::Context::Id asking = norva::Context::start(
                    [&] { emit view->customContextMenuRequested(QPoint(5, 5)); });
                ASSERT_TRUE(norva::Context::alive(asking)) << "the context waits for its menu";
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_TRUE(menu);
                bool otherRan = false;
                norva::Context::start([&] { otherRan = true; });
                EXPECT_TRUE(otherRan);
                if (choose) {
                    for (QAction* a : menu->actions())
                        if (a->text() == "Consultar") a->trigger();
                }
                // Needed in both branches: triggering an action from code does not close a menu,
                // and hiding it without a trigger is the case of no choice.
                menu->hide();
                // The asking context ends after the menu closes, so its effects are checked only
                // once it is no longer alive.
                norva::Context::waitUntil([&] { return !norva::Context::alive(asking); });
                if (choose) {
                    ASSERT_EQ(ranIn.size(), before + 1);
                    EXPECT_EQ(ranIn.back(), asking) << "carried out in the context of the menu";
                } else {
                    EXPECT_EQ(ranIn.size(), before);
                }
            }
            EXPECT_EQ(ranIn.size(), 1u);
        })
        .close()
        .run(w);
}

TEST_P(UiTest, FormInsertsRefusingABlankRequiredFieldChangesViewsAndDeletes) {
    addOrders(10);
    ScriptedMessages messages;
    uitest::OrderWindow w;
    WindowDriver()
        .then([](norva::WindowManager& win) { click(win, "?Insert:2"); })
        .then([&](norva::WindowManager& form) {
            EXPECT_EQ(form.request(), norva::InsertRecord);
            typeText(form, "?OCP:IDTERCERO", "P9");
            click(form, "?OK");
            // The supplier alone is not enough: the blank number is refused with one message, and
            // the form stays open with its request unfulfilled.
            EXPECT_EQ(messages.texts(), QStringList({"Debe ingresar un valor en el campo Nro."}));
            EXPECT_TRUE(form.isOpen());
            typeText(form, "?OCP:NRO_OC", "N0000A");
            typeText(form, "?OCP:QT_OC", "1,234.50");
            typeText(form, "?OCP:F_EMISION", "05.03.2024");
            click(form, "?OK");
        })
        .then([&](norva::WindowManager& win) {
            // The form has closed and control is back in the same list window object that opened
            // it.
            EXPECT_EQ(&win, &w);
            EXPECT_EQ(suite::OCP.NRO_OC.str(), "N0000A") << "the list stands on the new row";
            pressKey(win, "?Browse:1", "Return");  // change
        })
        .then([&](norva::WindowManager& form) {
            EXPECT_EQ(form.request(), norva::ChangeRecord);
            EXPECT_EQ(form.text("?OCP:QT_OC"), "1,234.50");
            EXPECT_EQ(form.text("?OCP:F_EMISION"), "05.03.2024");
            typeText(form, "?OCP:IDTERCERO", "P42");
            click(form, "?OK");
        })
        .then([&](norva::WindowManager& win) {
            // The answer is queued before the click, so it is already waiting when the deletion
            // asks its question.
            messages.service().answerNext(norva::button::Yes);
            click(win, "?Delete:2");
        })
        .then([&](norva::WindowManager& form) {
            EXPECT_EQ(form.request(), norva::DeleteRecord);
            click(form, "?OK");
        })
        .close()
        .run(w);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP WHERE NRO_OC = 'N0000A'").toInt(), 0);
    // The ten orders of the start remain, so the deletion took just the row inserted here.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), 10);

    // A view shows the row read-only and offers no OK; the history key recalls a saved value.
    norva::GlobalRequest = norva::ViewRecord;
    // Built after GlobalRequest is set, since the form takes its mode from the request.
    uitest::OrderForm view;
    WindowDriver()
        .then([](norva::WindowManager& form) {
            EXPECT_FALSE(form.isVisible("?OK"));
            EXPECT_TRUE(qobject_cast<QLineEdit*>(form.control("?OCP:NRO_OC"))->isReadOnly());
        })
        .close()
        .run(view);
    norva::GlobalRequest = norva::InsertRecord;
    uitest::OrderForm insert;
    WindowDriver()
        .then([](norva::WindowManager& form) {
            // The latest saved supplier is P42 from the change, not P9 from the insertion. The
            // history keeps it although its row has been deleted and that form is gone.
            pressKey(form, "?OCP:IDTERCERO", "Ctrl+H");
            EXPECT_EQ(form.text("?OCP:IDTERCERO"), "P42");
        })
        .close()
        .run(insert);
}

TEST_P(UiTest, DeletingTheListsLastRowLeavesTheRowsBeforeItShownOnTheOneBefore) {
    addOrders(10);  // eight admitted: N0001 ... N0009 but the fifth ones
    ScriptedMessages messages;
    messages.service().answerNext(norva::button::Yes);
    uitest::OrderWindow w;
    QString last, after;
    int rows = 0;
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            // Picks N0009, so that no row follows the deleted one and the list has to fall back on
            // the rows before it.
            pickRow(win, "?Browse:1", listRowCount(win, "?Browse:1") - 1);
            last = suite::OCP.NRO_OC.str();
            click(win, "?Delete:2");
        })
        .then([](norva::WindowManager& form) { click(form, "?OK"); })
        .then([&](norva::WindowManager& win) {
            rows = listRowCount(win, "?Browse:1");
            after = cellText(win, "?Browse:1", w.orders.currentRow(), 1);
        })
        .close()
        .run(w);
    EXPECT_EQ(last, "N0009");
    // Eight admitted rows less the deleted one: the list must neither go blank nor shrink to the
    // single row it stands on.
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(after, "N0008");
}

TEST_P(UiTest, SelectModeHandsTheChosenRowBackCompletedAndCancelGivesCancelled) {
    addOrders(40);
    norva::GlobalRequest = norva::SelectRecord;
    uitest::OrderWindow chooser;
    QString chosen;
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            EXPECT_TRUE(win.isVisible("?Select:2"));
            // Row 3 is visited first only to learn its key. Moving to row 0 puts another record in
            // the buffer, so the final check passes only if choosing the row loads it again.
            pickRow(win, "?Browse:1", 3);
            chosen = suite::OCP.CNSOCP.str();
            pickRow(win, "?Browse:1", 0);
            // No close() follows in the chain, because choosing a row ends the window by itself.
            chooseRow(win, "?Browse:1", 3);
        })
        .run(chooser);
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCompleted);
    // The chosen record is handed back in the shared buffer, which outlives the window.
    EXPECT_EQ(suite::OCP.CNSOCP.str(), chosen);

    norva::GlobalRequest = 0;
    uitest::OrderWindow plain;
    WindowDriver()
        .then([](norva::WindowManager& win) {
            EXPECT_FALSE(win.isVisible("?Select:2"));
            click(win, "?Close");
        })
        .run(plain);
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCancelled);
}

/// A list whose admission the server tests, with a condition the test changes between readings.
class ServerAdmittedList : public norva::Browse {
public:
    using norva::Browse::Browse;
    // Returns an SQL condition that is added to the list's filter; an empty one restricts nothing.
    // The counter shows how often the list asks for it.
    QString ValidateOnServer() override {
        ++asked;
        return condition;
    }
    QString condition;
    int asked = 0;
};

TEST_P(UiTest, TheServerSideAdmissionStandsBesideTheFilterAndIsAskedOnEachReading) {
    addOrders(8);  // QT_OC of order i is i
    norva::WindowManager window;
    // A plain Browse without the order window's refusal of received orders, so orders 0 and 5 are
    // admitted here.
    ServerAdmittedList list(window, "?Browse:1", suite::OCP);
    list.addSortOrder(suite::OCPTable::OCPLLAVE0);
    list.addColumn("CNSOCP", "@s40", 160, "OCP:CNSOCP");
    auto shown = [&] {
        QStringList out;
        // The last digit of CNSOCP identifies a row as long as there are at most ten orders.
        for (const norva::BrowseRow& r : list.queue()) out << cns(r).right(1);
        return out.join(',');
    };
    list.condition = "QT_OC < 5";
    list.resetToStart();
    EXPECT_EQ(shown(), "0,1,2,3,4");
    // The condition QT_OC < 5 is still in force, so of orders 3 to 7 only 3 and 4 remain.
    list.setFilter("QT_OC > 2");
    list.resetToStart();
    EXPECT_EQ(shown(), "3,4") << "the filter and the admission both hold";
    list.condition = "QT_OC < 4";
    list.resetToStart();
    EXPECT_EQ(shown(), "3") << "the admission is asked anew";
    list.setFilter("QT_OC > 0");
    list.resetToStart();
    EXPECT_EQ(shown(), "1,2,3") << "a new filter leaves the admission in place";
    list.condition.clear();
    list.resetToStart();
    // With the condition empty only QT_OC > 0 is left, which leaves out order 0 alone.
    EXPECT_EQ(shown(), "1,2,3,4,5,6,7");
    // Five calls of resetToStart() and five questions: setting a filter does not ask by itself,
    // and a reading asks once.
    EXPECT_EQ(list.asked, 5);
}

TEST_P(UiTest, AReadingTheServerRefusesIsToldOnceThroughTheErrorManager) {
    addOrders(3);
    ScriptedMessages messages;
    // Declared before the window and therefore destroyed after it, so the pointer given to
    // setErrors() stays valid for the window's whole life.
    norva::ErrorManager errors;
    norva::WindowManager window;
    window.setErrors(&errors);
    ServerAdmittedList list(window, "?Browse:1", suite::OCP);
    list.addSortOrder(suite::OCPTable::OCPLLAVE0);
    list.addColumn("CNSOCP", "@s40", 160, "OCP:CNSOCP");
    // The column does not exist, so the server refuses the query itself when the list reads.
    list.setFilter("NO_SUCH_COLUMN = 1");
    list.resetToStart();
    EXPECT_EQ(list.rowCount(), 0);
    const auto told = messages.service().records();
    ASSERT_EQ(told.size(), 1u) << "once per reading";
    // What failed and what to do first; the technical report behind "Detalles".
    EXPECT_EQ(told[0].text,
              "No se pudo leer los datos en la base de datos.|Vuelva a intentarlo; si el problema "
              "sigue, informe a soporte con los Detalles.");
    EXPECT_EQ(told[0].caption, "Norva");
    EXPECT_TRUE(told[0].details.startsWith("Error: (")) << told[0].details.toStdString();
    EXPECT_TRUE(told[0].details.contains("accediendo a OCP en Next"))
        << told[0].details.toStdString();
    // PostgreSQL folds unquoted names to lower case in its message, hence the comparison that
    // ignores case.
    EXPECT_TRUE(told[0].details.contains("NO_SUCH_COLUMN", Qt::CaseInsensitive))
        << "the server's text";
    EXPECT_EQ(told[0].icon, norva::Icon::Exclamation);
    list.setFilter({});
    list.resetToStart();
    // The same list reads normally once the filter is removed; the failed reading leaves it
    // usable, and the message count below stays at one.
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(messages.service().records().size(), 1u);
}

NORVA_ON_ENGINES(UiTest);

}  // namespace
