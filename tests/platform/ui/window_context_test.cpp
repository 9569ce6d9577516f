// Windows in procedure contexts: each context's first window stands beside the others, what it
// opens is modal to it only, its events are handled in its context, a stop ends only its own
// chain, and closing everything asks each window as its cancel would.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <set>

#include "platform/core/context.h"
#include "platform/core/database.h"
#include "platform/core/interaction.h"
#include "platform/ui/browse.h"
#include "platform/ui/qt_interaction.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

namespace {

using norva::Context;
using norva::WindowManager;

/// A window with a few buttons: "?Abrir" opens a window modal to it (in its context), "?Contar"
/// counts, "?Parar" writes a row inside a transaction and stops; its cancel button closes it
/// unless it is told to stay.
class ContextWindow : public WindowManager {
public:
    explicit ContextWindow(const QString& title) : WindowManager("Norva:TestContext") {
        setTitle(title);
        auto* layout = new QVBoxLayout(dialog());
        for (const char* name : {"?Abrir", "?Contar", "?Parar", "?Cancel"}) {
            auto* b = new QPushButton(QString::fromLatin1(name).mid(1), dialog());
            layout->addWidget(b);
            add(QString::fromLatin1(name), b);
        }
        setCancelControl("?Cancel");
        dialog()->resize(240, 200);
    }

    norva::EventResult TakeAccepted(const QString& control) override {
        handledIn = Context::current();
        if (control == "?Contar") ++counted;
        if (control == "?Abrir") {
            ContextWindow inner(title() + " (form)");
            innerWindow = &inner;
            inner.run();
            innerWindow = nullptr;
            ++returnedFromInner;
        }
        if (control == "?Parar" && stopWith) stopWith();
        if (control == "?Cancel" && keepOpen) return norva::EventResult::Handled;
        return WindowManager::TakeAccepted(control);
    }

    int counted = 0;
    int returnedFromInner = 0;
    bool keepOpen = false;
    Context::Id handledIn = 0;
    ContextWindow* innerWindow = nullptr;
    std::function<void()> stopWith;
};

/// Waits (turning the event loop) until `ready` holds or ten seconds passed; whether it held.
bool waitFor(const std::function<bool()>& ready) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(10);
    Context::waitUntil([&] { return ready() || clock.elapsed() > 10000; });
    return ready();
}

/// A click as the window system delivers it: refused while the window is blocked by a modal one.
void systemClick(WindowManager& w, const QString& name) {
    QWidget* button = w.control(name);
    QWindow* window = w.dialog()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint at = button->mapTo(w.dialog(), button->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

/// Runs a window in a context of its own; `returned` is set when its procedure returns.
Context::Id startWindow(ContextWindow& window, bool& returned) {
    return Context::start([&window, &returned] {
        window.run();
        returned = true;
    });
}

class WindowContextTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        testsupport::ensureApplication();
        DbTest::SetUp();
    }
    void TearDown() override {
        Context::unwindAll();
        DbTest::TearDown();
    }
    testsupport::ScriptedMessages messages_;
};

TEST_P(WindowContextTest, EachContextsWindowStandsAloneAndWhatItOpensIsModalToItOnly) {
    ContextWindow a("A"), b("B");
    bool aReturned = false, bReturned = false;
    const Context::Id ca = startWindow(a, aReturned);
    const Context::Id cb = startWindow(b, bReturned);
    ASSERT_TRUE(waitFor([&] { return a.hasOpened() && b.hasOpened(); }));
    EXPECT_TRUE(Context::alive(ca) && Context::alive(cb)) << "each waits for its window";
    for (ContextWindow* w : {&a, &b}) {
        EXPECT_TRUE(w->dialog()->isVisible());
        EXPECT_EQ(w->dialog()->windowModality(), Qt::NonModal);
        EXPECT_EQ(w->dialog()->parentWidget(), nullptr) << "a top-level window of its own";
    }
    EXPECT_EQ(WindowManager::windows(), (std::vector<WindowManager*>{&a, &b}));

    // A's form: the click's handler runs in A's context and waits there for the form, while the
    // click itself has returned.
    testsupport::click(a, "?Abrir");
    ASSERT_TRUE(waitFor([&] { return a.innerWindow && a.innerWindow->hasOpened(); }));
    EXPECT_EQ(a.handledIn, ca);
    EXPECT_EQ(a.returnedFromInner, 0);
    ContextWindow& form = *a.innerWindow;
    EXPECT_EQ(form.context(), ca);
    EXPECT_EQ(form.dialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(form.dialog()->parentWidget(), a.dialog());

    // The form blocks A, and only A: B answers a click in its own context.
    systemClick(a, "?Contar");
    systemClick(b, "?Contar");
    EXPECT_EQ(a.counted, 0) << "A is blocked by its form";
    EXPECT_EQ(b.counted, 1);
    EXPECT_EQ(b.handledIn, cb);
    systemClick(form, "?Contar");
    EXPECT_EQ(form.counted, 1);

    // B, opened after A, closes first and its procedure returns then.
    testsupport::click(b, "?Cancel");
    ASSERT_TRUE(waitFor([&] { return bReturned; }));
    EXPECT_FALSE(Context::alive(cb));
    EXPECT_FALSE(aReturned);
    EXPECT_TRUE(Context::alive(ca));
    testsupport::click(form, "?Cancel");
    ASSERT_TRUE(waitFor([&] { return a.returnedFromInner == 1; }));
    EXPECT_FALSE(aReturned) << "A stays open after its form";
    testsupport::click(a, "?Cancel");
    ASSERT_TRUE(waitFor([&] { return aReturned; }));
    EXPECT_TRUE(WindowManager::windows().empty());
}

// A stop in one context: going on finishes the handler; ending the window ends its chain (the
// transaction rolled back, its form and window closed, its procedure returned) and leaves the
// other context's window working.
TEST_P(WindowContextTest, AStopEndsItsOwnChainOnlyWhenTheUserEndsTheWindow) {
    for (const norva::StopChoice choice : {norva::StopChoice::GoOn, norva::StopChoice::EndWindow}) {
        const bool ends = choice == norva::StopChoice::EndWindow;
        SCOPED_TRACE(ends ? "end the window" : "go on");
        exec("DELETE FROM OCP");
        messages_.service().clear();
        messages_.service().stopAnswer(choice);
        ContextWindow a("A"), b("B");
        bool aReturned = false, bReturned = false, afterStop = false;
        const Context::Id ca = startWindow(a, aReturned);
        startWindow(b, bReturned);
        ASSERT_TRUE(waitFor([&] { return a.hasOpened() && b.hasOpened(); }));
        testsupport::click(a, "?Abrir");
        ASSERT_TRUE(waitFor([&] { return a.innerWindow && a.innerWindow->hasOpened(); }));
        a.innerWindow->stopWith = [&] {
            norva::Transaction t;
            exec("INSERT INTO OCP (CNSOCP) VALUES ('PARADA')");
            norva::stop(QStringLiteral("Falla de prueba"));
            afterStop = true;
            t.commit();
        };
        testsupport::click(*a.innerWindow, "?Parar");
        ASSERT_EQ(messages_.service().records().size(), 1u);
        EXPECT_EQ(messages_.service().records()[0].kind,
                  norva::ScriptedInteraction::Record::Kind::Stop);
        EXPECT_EQ(afterStop, !ends);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), 0) << "rolled back before asking";
        if (ends) {
            // Unwound: the chain's windows closed on the way out, the procedure's body ended.
            ASSERT_TRUE(waitFor([&] { return !Context::alive(ca); }));
            EXPECT_FALSE(aReturned) << "nothing after the window's run went on";
            EXPECT_FALSE(a.dialog()->isVisible());
            EXPECT_EQ(WindowManager::windows(), (std::vector<WindowManager*>{&b}));
        } else {
            EXPECT_TRUE(a.innerWindow && a.innerWindow->dialog()->isVisible());
            testsupport::click(*a.innerWindow, "?Cancel");
            testsupport::click(a, "?Cancel");
            ASSERT_TRUE(waitFor([&] { return aReturned; }));
        }
        systemClick(b, "?Contar");
        EXPECT_EQ(b.counted, 1) << "the other window goes on";
        testsupport::click(b, "?Cancel");
        ASSERT_TRUE(waitFor([&] { return bReturned; }));
    }
}

TEST_P(WindowContextTest, ClosingEveryWindowAsksEachAsItsCancelWouldAndStopsAtOneKeptOpen) {
    ContextWindow a("A"), b("B"), c("C");
    bool aReturned = false, bReturned = false, cReturned = false;
    startWindow(a, aReturned);
    startWindow(b, bReturned);
    startWindow(c, cReturned);
    ASSERT_TRUE(waitFor([&] { return a.hasOpened() && b.hasOpened() && c.hasOpened(); }));
    testsupport::click(a, "?Abrir");
    ASSERT_TRUE(waitFor([&] { return a.innerWindow && a.innerWindow->hasOpened(); }));
    b.keepOpen = true;

    // Newest first: A's form (opened last), then C; B stays open, and A is not asked.
    int answers = 0;
    bool allClosed = true;
    WindowManager::closeAll([&](bool all) {
        ++answers;
        allClosed = all;
    });
    ASSERT_TRUE(waitFor([&] { return answers == 1; }));
    EXPECT_FALSE(allClosed);
    EXPECT_TRUE(cReturned);
    EXPECT_EQ(a.returnedFromInner, 1);
    EXPECT_FALSE(bReturned);
    EXPECT_FALSE(aReturned);
    EXPECT_EQ(WindowManager::windows(), (std::vector<WindowManager*>{&a, &b}));

    // Let go, every window closes.
    b.keepOpen = false;
    WindowManager::closeAll([&](bool all) {
        ++answers;
        allClosed = all;
    });
    ASSERT_TRUE(waitFor([&] { return answers == 2; }));
    EXPECT_TRUE(allClosed);
    EXPECT_TRUE(aReturned && bReturned);
    EXPECT_TRUE(WindowManager::windows().empty());
}

// The Qt dialogs in a context: a message box belongs to its context's window, modal to it only,
// and waits there while the other window answers; the stop dialog offers going on, ending the
// window and ending the program, and answers the button pressed.
TEST_P(WindowContextTest, AMessageBoxBelongsToItsContextsWindowAndTheStopDialogOffersThree) {
    norva::QtInteraction dialogs;
    norva::Interaction::install(&dialogs);
    struct Restore {
        norva::Interaction* scripted;
        ~Restore() { norva::Interaction::install(scripted); }
    } restore{&messages_.service()};
    ContextWindow a("A"), b("B");
    bool aReturned = false, bReturned = false;
    startWindow(a, aReturned);
    startWindow(b, bReturned);
    ASSERT_TRUE(waitFor([&] { return a.hasOpened() && b.hasOpened(); }));
    b.bringToFront();  // the active window is not the one asking

    const auto openBox = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        return static_cast<QMessageBox*>(nullptr);
    };
    int answer = -1;
    a.stopWith = [&] {
        answer = norva::message(QStringLiteral("¿Sigue?"), QStringLiteral("A"),
                                norva::Icon::Question, norva::button::Yes | norva::button::No);
    };
    testsupport::click(a, "?Parar");
    ASSERT_TRUE(waitFor([&] { return openBox() != nullptr; }));
    QMessageBox* box = openBox();
    EXPECT_EQ(box->parentWidget(), a.dialog());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(answer, -1) << "the context waits for the answer";
    systemClick(b, "?Contar");
    EXPECT_EQ(b.counted, 1) << "the other window answers meanwhile";
    systemClick(a, "?Contar");
    EXPECT_EQ(a.counted, 0) << "the box's window does not";
    box->button(QMessageBox::No)->click();
    ASSERT_TRUE(waitFor([&] { return answer != -1; }));
    EXPECT_EQ(answer, norva::button::No);

    const struct {
        const char* pressed;
        norva::StopChoice choice;
    } cases[] = {{"Continuar", norva::StopChoice::GoOn},
                 {"Cerrar la ventana", norva::StopChoice::EndWindow},
                 {"Terminar el programa", norva::StopChoice::EndProgram}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed);
        QStringList buttons;
        bool done = false;
        norva::StopChoice chosen = norva::StopChoice::GoOn;
        a.stopWith = [&] {
            chosen = dialogs.stopInContext(QStringLiteral("Falla de prueba"));
            done = true;
        };
        testsupport::click(a, "?Parar");
        ASSERT_TRUE(waitFor([&] { return openBox() != nullptr; }));
        QMessageBox* stop = openBox();
        EXPECT_EQ(stop->parentWidget(), a.dialog());
        QAbstractButton* press = nullptr;
        for (QAbstractButton* button : stop->buttons()) {
            buttons << button->text();
            if (button->text() == QLatin1String(c.pressed)) press = button;
        }
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cerrar la ventana", "Continuar", "Terminar el programa"}));
        ASSERT_NE(press, nullptr);
        press->click();
        ASSERT_TRUE(waitFor([&] { return done; }));
        EXPECT_EQ(chosen, c.choice);
    }
    testsupport::click(a, "?Cancel");
    testsupport::click(b, "?Cancel");
    ASSERT_TRUE(waitFor([&] { return aReturned && bReturned; }));
}

/// A list of orders whose Insert opens a window in the list's window's context, with an
/// alerted Ctrl+click; every event notes the context it was handled in.
class ListWindow : public WindowManager {
public:
    ListWindow() : WindowManager("Norva:TestContextList"), orders(*this, "?Browse:1", suite::OCP) {
        auto* layout = new QVBoxLayout(dialog());
        orders.addSortOrder(suite::OCPTable::OCPLLAVE);
        orders.addColumn("Número", "@s16", 60, "OCP:NRO_OC");
        add(orders);
        layout->addWidget(orders.view());
        auto* insert = new QPushButton("Insertar", dialog());
        layout->addWidget(insert);
        orders.setButton(norva::BrowseAction::Insert, "?Insert", insert);
        orders.setFormProcedure(1);
        setProcedure(1, [this] {
            ContextWindow form("Orden");
            this->form = &form;
            form.run();
            this->form = nullptr;
        });
        dialog()->resize(300, 300);
    }
    void SetAlerts() override { alertKey(norva::keycode::CtrlMouseLeft); }
    norva::EventResult TakeEvent(const norva::WindowEvent& e) override {
        handledIn[e.kind].insert(Context::current());
        if (e.kind == norva::EventKind::AlertKey) {
            // A handler that waits: the click that started it has long returned.
            ContextWindow inner("Alerta");
            alertWindow = &inner;
            inner.run();
            alertWindow = nullptr;
        }
        return WindowManager::TakeEvent(e);
    }
    norva::Browse orders;
    ContextWindow* form = nullptr;
    ContextWindow* alertWindow = nullptr;
    std::map<norva::EventKind, std::set<Context::Id>> handledIn;
};

TEST_P(WindowContextTest, WhatQtReportsOnItsOwnStackIsHandledInTheWindowsContext) {
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('A1', 'OC-1'), ('A2', 'OC-2'), ('A3', 'OC-3')");
    ListWindow list;
    bool returned = false;
    const Context::Id id = Context::start([&] {
        list.run();
        returned = true;
    });
    ASSERT_TRUE(waitFor([&] { return list.hasOpened(); }));
    QTableView* view = list.orders.view();
    const auto rowAt = [view](int row) {
        return view->viewport()->mapTo(view->window(),
                                       view->visualRect(view->model()->index(row, 0)).center());
    };
    QWindow* window = list.dialog()->windowHandle();

    // A row chosen by the user: the list reads it and the window hears of it in its context.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, rowAt(2));
    EXPECT_EQ(list.orders.currentRow(), 2);
    EXPECT_EQ(suite::OCP.CNSOCP.str(), "A3");
    EXPECT_EQ(list.handledIn[norva::EventKind::NewSelection], std::set<Context::Id>{id});

    // The list's Insert key: answered by the list at once, its form opened in the context.
    QTest::keyClick(view, Qt::Key_Insert);
    ASSERT_TRUE(waitFor([&] { return list.form && list.form->hasOpened(); }));
    EXPECT_EQ(list.form->context(), id);
    EXPECT_EQ(list.form->dialog()->windowModality(), Qt::WindowModal);
    testsupport::click(*list.form, "?Cancel");
    ASSERT_TRUE(waitFor([&] { return !list.form; }));

    // An alerted click is consumed as the window declared, whatever its handler then waits for:
    // the row under it is not selected.
    QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, rowAt(0));
    ASSERT_TRUE(waitFor([&] { return list.alertWindow && list.alertWindow->hasOpened(); }));
    EXPECT_EQ(list.orders.currentRow(), 2);
    EXPECT_EQ(list.handledIn[norva::EventKind::AlertKey], std::set<Context::Id>{id});
    testsupport::click(*list.alertWindow, "?Cancel");
    ASSERT_TRUE(waitFor([&] { return !list.alertWindow; }));

    list.post(norva::EventKind::CloseWindow);
    ASSERT_TRUE(waitFor([&] { return returned; }));
    for (const auto& [kind, contexts] : list.handledIn)
        EXPECT_EQ(contexts, std::set<Context::Id>{id}) << int(kind);
}

NORVA_ON_ENGINES(WindowContextTest);

}  // namespace
