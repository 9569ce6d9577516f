// Many windows at once from the host's menu, over the demo data and the module loaded as the host
// loads it: each procedure the menu starts runs in a context of its own, its window beside the
// others; its forms are modal to it only; a stop ends only its own chain; closing the host asks
// every window as its own cancel would.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <set>

#include "host/main_window.h"
#include "order_form_support.h"
#include "platform/core/context.h"
#include "suite/lifecycle.h"
#include "suite/tables.h"
#include "support/loaded_module.h"

using namespace suite;
using norva::Context;
using norva::WindowManager;

namespace {

/// Waits (turning the event loop) until `ready` holds or twenty seconds passed; whether it held.
bool waitFor(const std::function<bool()>& ready) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(10);
    Context::waitUntil([&] { return ready() || clock.elapsed() > 20000; });
    return ready();
}

/// A click or a row chosen as the window system delivers it: refused while a modal window
/// blocks the window.
void systemClick(WindowManager& w, QWidget* target, const QPoint& at) {
    QWindow* window = w.dialog()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, target->mapTo(w.dialog(), at));
}

void systemPickRow(WindowManager& w, const QString& list, int row) {
    QTableView* view = testsupport::browseOf(w, list)->view();
    view->scrollTo(view->model()->index(row, 0));
    systemClick(w, view->viewport(), view->visualRect(view->model()->index(row, 0)).center());
}

int currentRow(WindowManager& w, const QString& list) {
    return testsupport::browseOf(w, list)->currentRow();
}

/// What `read` gives in the context of a window: its buffers and globals, not the test's.
QString readIn(const WindowManager& w, const std::function<QString()>& read) {
    QString value;
    EXPECT_TRUE(Context::call(w.context(), [&] { value = read(); }));
    return value;
}

QString selected(WindowManager& w, const QString& list, int column = 0) {
    return testsupport::cellText(w, list, currentRow(w, list), column).trimmed();
}

class HostWindowsTest : public testsupport::OrderFormTest {
protected:
    void SetUp() override {
        OrderFormTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        QString error;
        ASSERT_TRUE(module_.load(NORVA_MODULE_PATH, &error)) << error.toStdString();
        main_ = std::make_unique<host::MainWindow>(
            [this](const char* name) { return module_.procedure<host::Procedure>(name); },
            QString());
    }
    void TearDown() override {
        // Whatever a failed case left open goes before the module does.
        Context::unwindAll();
        main_.reset();
        module_.unload();
        OrderFormTest::TearDown();
    }
    /// Starts a procedure from the host's menu and returns its window once it has opened.
    WindowManager* start(const char* symbol, const QString& title) {
        QAction* action = main_->menuBar()->findChild<QAction*>(symbol);
        EXPECT_NE(action, nullptr) << symbol;
        if (!action) return nullptr;
        action->trigger();
        return opened(title);
    }
    /// The window of a title that opened last and is not one of those seen before.
    WindowManager* opened(const QString& title) {
        WindowManager* found = nullptr;
        waitFor([&] {
            for (WindowManager* w : WindowManager::windows())
                if (w->title() == title && w->hasOpened() && !w->hasPendingEvents() &&
                    !seen_.count(w))
                    found = w;
            return found != nullptr;
        });
        QStringList open;
        for (WindowManager* w : WindowManager::windows()) open << w->title();
        EXPECT_NE(found, nullptr) << "no window " << title.toStdString()
                                  << " opened; open: " << open.join(", ").toStdString();
        if (found) seen_.insert(found);
        return found;
    }
    static void closeWindow(WindowManager& w) { testsupport::click(w, w.cancelControl()); }
    QString orderKey(const char* number) {
        return text(QStringLiteral("SELECT CNSOCP FROM OCP WHERE NRO_OC = '%1'")
                        .arg(QLatin1String(number)));
    }
    static bool isOpen(WindowManager* w) {
        const std::vector<WindowManager*> open = WindowManager::windows();
        return std::find(open.begin(), open.end(), w) != open.end();
    }

    testsupport::LoadedModule module_;
    std::unique_ptr<host::MainWindow> main_;
    std::set<WindowManager*> seen_;
};

// The order browse, the requisitions, the printed orders (through the state chooser) and the
// print request, open at once, worked in in turn and closed in another order: each procedure
// returns when its own window closes, and each list keeps its own position.
TEST_P(HostWindowsTest, FourWindowsOfFourContextsWorkSideBySideAndCloseInAnyOrder) {
    WindowManager* browse = start("NORVA:BRWOCP", "Ordenes de Compra");
    WindowManager* requisitions = start("NORVA:SLCRQUOCP", "Requisiciones");
    WindowManager* chooser = start("NORVA:WINSLCOCP", "Consultar Ordenes de Compra por Estado");
    ASSERT_TRUE(browse && requisitions && chooser);
    testsupport::typeText(*chooser, "?GLO:TRAMITEOCP", "Impresas");
    testsupport::click(*chooser, "?Button4");
    WindowManager* printed = opened("Ordenes de Compra Impresas");
    WindowManager* printing = start("NORVA:WINRPTOCP", "Impresión Ordenes de Compra");
    ASSERT_TRUE(printed && printing);

    // Four contexts; the consultation is the chooser's, modal to it alone.
    const std::vector<WindowManager*> firsts{browse, requisitions, chooser, printing};
    std::set<Context::Id> contexts;
    for (WindowManager* w : firsts) {
        EXPECT_NE(w->context(), 0u);
        contexts.insert(w->context());
        EXPECT_EQ(w->dialog()->windowModality(), Qt::NonModal) << w->title().toStdString();
        EXPECT_EQ(w->dialog()->parentWidget(), nullptr) << w->title().toStdString();
    }
    EXPECT_EQ(contexts.size(), 4u);
    EXPECT_EQ(printed->context(), chooser->context());
    EXPECT_EQ(printed->dialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(printed->dialog()->parentWidget(), chooser->dialog());

    // The "Ventana" menu lists them as they opened.
    auto* windowMenu = main_->menuBar()->findChild<QMenu*>("Ventana");
    ASSERT_NE(windowMenu, nullptr);
    QStringList listed;
    for (QAction* a : windowMenu->actions()) listed << a->text();
    EXPECT_EQ(listed, (QStringList{"Ordenes de Compra", "Requisiciones",
                                   "Consultar Ordenes de Compra por Estado",
                                   "Ordenes de Compra Impresas", "Impresión Ordenes de Compra"}));

    // Each in turn.
    pickOrder(*browse, "OC-1002");
    const int browseItems = testsupport::listRowCount(*browse, "?List");
    testsupport::pickRow(*requisitions, "?Browse:1", 1);
    const QString requisition = selected(*requisitions, "?Browse:1", 1);
    const QStringList orders = numbers(*printed);
    ASSERT_TRUE(orders.contains("OC-1006")) << orders.join(' ').toStdString();
    testsupport::pickRow(*printed, "?Browse:1", static_cast<int>(orders.indexOf("OC-1006")));
    EXPECT_GT(testsupport::listRowCount(*printed, "?LIST"), 0);
    auto* reprint = qobject_cast<QAbstractButton*>(printing->control("?GLO:TIPIMPR"));
    ASSERT_NE(reprint, nullptr);
    const bool wasChecked = reprint->isChecked();
    testsupport::click(*printing, "?GLO:TIPIMPR");
    EXPECT_NE(reprint->isChecked(), wasChecked);
    // The consultation moved its own list; the browse's stays where it was.
    EXPECT_EQ(selected(*browse, "?Browse:1"), "OC-1002");
    EXPECT_EQ(testsupport::listRowCount(*browse, "?List"), browseItems);
    EXPECT_EQ(selected(*requisitions, "?Browse:1", 1), requisition);
    EXPECT_EQ(selected(*printed, "?Browse:1"), "OC-1006");
    // And so do the buffers behind them: each context holds the rows its own windows read.
    const auto orderIn = [](const WindowManager& w) {
        return readIn(w, [] { return suite::OCP.NRO_OC.str().trimmed(); });
    };
    EXPECT_EQ(orderIn(*browse), "OC-1002");
    EXPECT_EQ(orderIn(*printed), "OC-1006");
    EXPECT_NE(orderIn(*requisitions), "OC-1006");
    EXPECT_NE(orderIn(*printing), "OC-1006");
    const QString requisitionRead =
        readIn(*requisitions, [] { return suite::RQU.NRO_RQU.str().trimmed(); });
    EXPECT_FALSE(requisitionRead.isEmpty());
    EXPECT_TRUE(requisition.contains(requisitionRead)) << requisition.toStdString();
    EXPECT_NE(readIn(*browse, [] { return suite::RQU.NRO_RQU.str().trimmed(); }), requisitionRead);
    // A window's position in the browse survives the others' work, and the test's own stack
    // never saw any of it.
    EXPECT_TRUE(suite::OCP.NRO_OC.str().trimmed().isEmpty());

    // Chosen in the "Ventana" menu, the requisitions come to the front.
    windowMenu->actions()[1]->trigger();
    EXPECT_EQ(WindowManager::front(), requisitions);

    // Closed in another order: the requisitions, the browse, the print request, then the
    // consultation and its chooser. Each procedure returns then, the others stay.
    const std::vector<std::pair<WindowManager*, Context::Id>> order{
        {requisitions, requisitions->context()},
        {browse, browse->context()},
        {printing, printing->context()},
        {printed, chooser->context()},
        {chooser, chooser->context()}};
    std::set<Context::Id> ended;
    for (const auto& [w, context] : order) {
        closeWindow(*w);
        ASSERT_TRUE(waitFor([w = w] { return !isOpen(w); }));
        if (w == printed) {
            EXPECT_TRUE(Context::alive(context)) << "the chooser is still open";
            continue;
        }
        ASSERT_TRUE(waitFor([context = context] { return !Context::alive(context); }))
            << "its procedure returned";
        ended.insert(context);
        for (const Context::Id other : contexts)
            if (!ended.count(other)) EXPECT_TRUE(Context::alive(other));
    }
    EXPECT_TRUE(WindowManager::windows().empty());
    EXPECT_TRUE(Context::all().empty());
    listed.clear();
    for (QAction* a : windowMenu->actions()) listed << a->text();
    EXPECT_EQ(listed, QStringList{"(sin ventanas)"}) << "the menu follows the windows closing";
}

// One procedure's window twice: two order browses, each with its list where the user left it.
TEST_P(HostWindowsTest, TwoOrderBrowsesKeepTheirOwnListPositions) {
    WindowManager* first = start("NORVA:BRWOCP", "Ordenes de Compra");
    WindowManager* second = start("NORVA:BRWOCP", "Ordenes de Compra");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_NE(first->context(), second->context());
    pickOrder(*first, "OC-1001");
    pickOrder(*second, "OC-1003");
    const int secondItems = testsupport::listRowCount(*second, "?List");
    EXPECT_EQ(selected(*first, "?Browse:1"), "OC-1001");
    EXPECT_EQ(selected(*second, "?Browse:1"), "OC-1003");
    // Moving one moves only that one, its list and its buffer.
    pickOrder(*first, "OC-1007");
    EXPECT_EQ(selected(*second, "?Browse:1"), "OC-1003");
    EXPECT_EQ(readIn(*first, [] { return suite::OCP.NRO_OC.str().trimmed(); }), "OC-1007");
    EXPECT_EQ(readIn(*second, [] { return suite::OCP.NRO_OC.str().trimmed(); }), "OC-1003");
    EXPECT_EQ(testsupport::listRowCount(*second, "?List"), secondItems);
    closeWindow(*first);
    ASSERT_TRUE(waitFor([&] { return !isOpen(first); }));
    EXPECT_EQ(selected(*second, "?Browse:1"), "OC-1003");
    closeWindow(*second);
    ASSERT_TRUE(waitFor([] { return Context::all().empty(); }));
}

// The first window after the login and the look-ups of the "Tablas" menu (one of them called
// with a text) each open in a context of their own, beside the others.
TEST_P(HostWindowsTest, TheFirstWindowAndTheTablesLookUpsOpenInContextsOfTheirOwn) {
    EXPECT_TRUE(main_->openMainProcedure([](const QString& process) {
        return pelmo::O_VERIFI(process, PELMO.APLICACION, PELMO.USUARIO);
    }));
    WindowManager* browse = opened("Ordenes de Compra");
    WindowManager* buyers = start("JOLDA1:SLCFUNCATG", "Compradores");
    WindowManager* payments = start("JOLDAC:SLCFPF", "Formas de Pago");
    ASSERT_TRUE(browse && buyers && payments);
    std::set<Context::Id> contexts;
    for (WindowManager* w : {browse, buyers, payments}) {
        contexts.insert(w->context());
        EXPECT_EQ(w->dialog()->windowModality(), Qt::NonModal) << w->title().toStdString();
        EXPECT_EQ(w->dialog()->parentWidget(), nullptr) << w->title().toStdString();
    }
    EXPECT_EQ(contexts.size(), 3u);
    EXPECT_FALSE(contexts.count(0));
    // Each answers on its own: the buyers' list moves, the browse's stays.
    pickOrder(*browse, "OC-1003");
    ASSERT_GE(testsupport::listRowCount(*buyers, "?Browse:1"), 2);
    systemPickRow(*buyers, "?Browse:1", 1);
    EXPECT_EQ(currentRow(*buyers, "?Browse:1"), 1);
    EXPECT_EQ(selected(*browse, "?Browse:1"), "OC-1003");
    for (WindowManager* w : {buyers, browse, payments}) closeWindow(*w);
    ASSERT_TRUE(waitFor([] { return Context::all().empty(); }));
}

// While the header form is open over the browse, the browse takes no click, and a consultation
// of another context still answers one.
TEST_P(HostWindowsTest, TheHeaderFormBlocksItsBrowseOnlyAndAConsultationStillAnswers) {
    WindowManager* browse = start("NORVA:BRWOCP", "Ordenes de Compra");
    WindowManager* consultation =
        start("NORVA:SLCOCPRMR", "Consulta de Ordenes de Compra Recibidas");
    ASSERT_TRUE(browse && consultation);
    pickOrder(*browse, "OC-1001");
    testsupport::click(*browse, "?Change:2");
    WindowManager* form = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const std::vector<WindowManager*> open = WindowManager::windows();
        form = open.back() != consultation && open.back() != browse && open.back()->hasOpened()
                   ? open.back()
                   : nullptr;
        return form != nullptr;
    }));
    EXPECT_EQ(form->context(), browse->context());
    EXPECT_EQ(form->dialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(form->dialog()->parentWidget(), browse->dialog());

    // The browse is blocked: a click on another order leaves OC-1001 selected.
    const int otherOrder = static_cast<int>(numbers(*browse).indexOf("OC-1003"));
    ASSERT_GE(otherOrder, 0);
    systemPickRow(*browse, "?Browse:1", otherOrder);
    EXPECT_EQ(selected(*browse, "?Browse:1"), "OC-1001");
    // The consultation answers: its row moves and its items follow.
    const QStringList listed = numbers(*consultation);
    ASSERT_GE(listed.size(), 2);
    const int before = currentRow(*consultation, "?Browse:1");
    const int target = before == 0 ? 1 : 0;
    systemPickRow(*consultation, "?Browse:1", target);
    EXPECT_EQ(currentRow(*consultation, "?Browse:1"), target);
    EXPECT_EQ(selected(*consultation, "?Browse:1"), listed[target]);

    closeWindow(*form);
    ASSERT_TRUE(waitFor([&] { return !isOpen(form); }));
    systemPickRow(*browse, "?Browse:1", otherOrder);
    EXPECT_EQ(selected(*browse, "?Browse:1"), "OC-1003") << "the browse answers again";
    closeWindow(*consultation);
    closeWindow(*browse);
    ASSERT_TRUE(waitFor([] { return Context::all().empty(); }));
}

// A stop in the browse's chain: the deletion's transaction is rolled back and the item form and
// the browse close. Ended there, the consultation and the requisitions go on; ending the program
// there asks them to close and ends it with the stop's code.
TEST_P(HostWindowsTest, AStopEndsItsOwnWindowsAndLeavesTheOthersWorkingOrEndsTheProgram) {
    const QString key = orderKey("OC-1001");
    exec(QStringLiteral("DELETE FROM OCPI WHERE CNSOCP = '%1' AND ITEM_OC <> '0001'").arg(key));
    main_->show();
    for (const norva::StopChoice choice :
         {norva::StopChoice::EndWindow, norva::StopChoice::EndProgram}) {
        const bool endsProgram = choice == norva::StopChoice::EndProgram;
        SCOPED_TRACE(endsProgram ? "the program ends" : "the window ends");
        seen_.clear();
        messages_.service().clear();
        WindowManager* browse = start("NORVA:BRWOCP", "Ordenes de Compra");
        WindowManager* consultation =
            start("NORVA:SLCOCPRMR", "Consulta de Ordenes de Compra Recibidas");
        WindowManager* requisitions = start("NORVA:SLCRQUOCP", "Requisiciones");
        ASSERT_TRUE(browse && consultation && requisitions);
        const Context::Id stopped = browse->context();

        messages_.service().answerNext(norva::button::Yes);  // ¿Borra este registro?
        messages_.service().stopAnswer(choice);
        exec("ALTER TABLE RQU RENAME TO RQU_AWAY");
        pickOrder(*browse, "OC-1001");
        testsupport::click(*browse, "?Delete");
        WindowManager* form = nullptr;
        ASSERT_TRUE(waitFor([&] {
            const std::vector<WindowManager*> open = WindowManager::windows();
            form = open.back()->context() == stopped && open.back() != browse &&
                           open.back()->hasOpened()
                       ? open.back()
                       : nullptr;
            return form != nullptr;
        }));
        testsupport::click(*form, "?OK");
        ASSERT_TRUE(waitFor([&] { return !Context::alive(stopped); }));
        exec("ALTER TABLE RQU_AWAY RENAME TO RQU");

        const auto records = messages_.service().records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].kind, norva::ScriptedInteraction::Record::Kind::Stop);
        EXPECT_EQ(records[1].answer, endsProgram ? 0 : 2);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = '%1'").arg(key)),
                  1)
            << "the deletion was rolled back";
        EXPECT_FALSE(isOpen(browse));
        EXPECT_FALSE(isOpen(form));
        if (endsProgram) {
            ASSERT_TRUE(waitFor([&] { return !main_->isVisible(); }));
            EXPECT_TRUE(WindowManager::windows().empty()) << "every window was asked and closed";
            EXPECT_TRUE(Context::all().empty());
            EXPECT_EQ(main_->exitCode(), 1);
            continue;
        }
        EXPECT_EQ(WindowManager::windows(),
                  (std::vector<WindowManager*>{consultation, requisitions}));
        EXPECT_TRUE(main_->isVisible());

        // The others answer.
        const int target = currentRow(*consultation, "?Browse:1") == 0 ? 1 : 0;
        systemPickRow(*consultation, "?Browse:1", target);
        EXPECT_EQ(currentRow(*consultation, "?Browse:1"), target);
        systemPickRow(*requisitions, "?Browse:1", 1);
        EXPECT_EQ(currentRow(*requisitions, "?Browse:1"), 1);
        closeWindow(*consultation);
        closeWindow(*requisitions);
        ASSERT_TRUE(waitFor([] { return Context::all().empty(); }));
    }
}

// Closing the host asks each window to close as its cancel would: a changed form asks whether
// to discard; kept, the host stays with every window; discarded, every window closes and then
// the host.
TEST_P(HostWindowsTest, ClosingTheHostAsksEveryWindowAndAKeptFormKeepsTheHost) {
    main_->show();
    WindowManager* browse = start("NORVA:BRWOCP", "Ordenes de Compra");
    WindowManager* consultation =
        start("NORVA:SLCOCPRMR", "Consulta de Ordenes de Compra Recibidas");
    ASSERT_TRUE(browse && consultation);
    pickOrder(*browse, "OC-1001");
    testsupport::click(*browse, "?Change:2");
    WindowManager* form = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const std::vector<WindowManager*> open = WindowManager::windows();
        form = open.back()->context() == browse->context() && open.back() != browse &&
                       open.back()->hasOpened()
                   ? open.back()
                   : nullptr;
        return form != nullptr;
    }));
    testsupport::typeText(*form, "?OCP:DIAS_DSCTO", "15");

    messages_.service().answerNext(norva::button::No);  // keeps the form
    main_->close();
    ASSERT_TRUE(waitFor([&] { return messages_.texts().size() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(messages_.texts(), QStringList{"¿Descarta los cambios?"});
    EXPECT_TRUE(main_->isVisible()) << "the host stays";
    EXPECT_EQ(WindowManager::windows(), (std::vector<WindowManager*>{browse, consultation, form}));

    messages_.service().answerNext(norva::button::Yes);
    main_->close();
    ASSERT_TRUE(waitFor([&] { return !main_->isVisible(); }));
    EXPECT_EQ(messages_.texts(), (QStringList{"¿Descarta los cambios?", "¿Descarta los cambios?"}));
    EXPECT_TRUE(WindowManager::windows().empty());
    EXPECT_TRUE(Context::all().empty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE DIAS_DSCTO = 15")), 0)
        << "the discarded change was not written";
}

// The "Ayuda" menu: the help of the window in front, the manual, and the version.
TEST_P(HostWindowsTest, TheHelpMenuShowsTheFrontWindowsHelpAndTheVersion) {
    auto* help = main_->menuBar()->findChild<QMenu*>("Ayuda");
    ASSERT_NE(help, nullptr);
    QStringList items;
    for (QAction* a : help->actions())
        if (!a->isSeparator()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Ayuda de la ventana", "Manual de usuario", "Acerca de NORVA"}));

    QAction* about = help->findChild<QAction*>("AcercaDeNorva");
    ASSERT_NE(about, nullptr);
    about->trigger();
    ASSERT_EQ(messages_.service().records().size(), 1u);
    EXPECT_EQ(messages_.service().records()[0].caption, "Acerca de NORVA");
    EXPECT_TRUE(messages_.texts()[0].contains(QStringLiteral("Versión " NORVA_VERSION)))
        << messages_.texts()[0].toStdString();

    QAction* windowHelp = help->findChild<QAction*>("AyudaDeLaVentana");
    ASSERT_NE(windowHelp, nullptr);
    EXPECT_FALSE(windowHelp->isEnabled()) << "no window is open";
    WindowManager* browse = start("NORVA:BRWOCP", "Ordenes de Compra");
    WindowManager* consultation =
        start("NORVA:SLCOCPRMR", "Consulta de Ordenes de Compra Recibidas");
    ASSERT_TRUE(browse && consultation);
    browse->bringToFront();
    ASSERT_EQ(WindowManager::front(), browse);
    EXPECT_TRUE(windowHelp->isEnabled());
    // The browse's page opens, whatever window opened last.
    QString shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* page = qobject_cast<QDialog*>(w);
            if (page && page->isVisible() && page->objectName() == "O_TRAERTF") {
                shown = page->windowTitle();
                page->reject();
            }
        }
    });
    watch.start(10);
    const size_t before = messages_.service().records().size();
    windowHelp->trigger();
    ASSERT_TRUE(
        waitFor([&] { return !shown.isEmpty() || messages_.service().records().size() > before; }));
    if (shown.isEmpty()) shown = messages_.service().records().back().caption;
    EXPECT_EQ(shown, "Norva:BrwOCP");
    closeWindow(*consultation);
    closeWindow(*browse);
    ASSERT_TRUE(waitFor([] { return Context::all().empty(); }));
}

NORVA_ON_ENGINES(HostWindowsTest);

}  // namespace
