// Test harness for windows: application, control helpers, list readers, window driver.
#include "ui_harness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "platform/ui/browse_model.h"

namespace testsupport {

void ensureApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "norva_ui_test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}

ScriptedMessages::ScriptedMessages() { norva::Interaction::install(&service_); }
ScriptedMessages::~ScriptedMessages() { norva::Interaction::install(nullptr); }

QStringList ScriptedMessages::texts() const {
    QStringList out;
    for (const auto& r : service_.records()) out << r.text;
    return out;
}

QWidget* findControl(norva::WindowManager& window, const QString& name) {
    QWidget* w = window.control(name);
    EXPECT_NE(w, nullptr) << "no control " << name.toStdString();
    return w;
}

void typeText(norva::WindowManager& window, const QString& name, const QString& text) {
    QWidget* w = findControl(window, name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setFocus();
        e->selectAll();
        e->setText(text);
        emit e->textEdited(text);
        emit e->editingFinished();
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setCurrentText(text);
        emit c->activated(c->currentIndex());
    }
}

void typeKeys(norva::WindowManager& window, const QString& name, const QString& text) {
    if (QWidget* w = findControl(window, name)) QTest::keyClicks(w, text);
}

void click(norva::WindowManager& window, const QString& name) {
    if (auto* b = qobject_cast<QAbstractButton*>(findControl(window, name))) b->click();
}

void pressKey(norva::WindowManager& window, const QString& name, const QString& key) {
    QWidget* w = findControl(window, name);
    const QKeySequence seq(key);
    if (!w || seq.isEmpty()) return;
    const QKeyCombination k = seq[0];
    // Window shortcuts need the key to reach the window's shortcut map.
    w->setFocus();
    QTest::keyClick(w, k.key(), k.keyboardModifiers());
}

norva::Browse* browseOf(norva::WindowManager& window, const QString& list) {
    for (norva::Browse* b : window.browses())
        if (b->name().compare(list, Qt::CaseInsensitive) == 0) return b;
    ADD_FAILURE() << "no list " << list.toStdString();
    return nullptr;
}

void pickRow(norva::WindowManager& window, const QString& list, int row) {
    if (norva::Browse* b = browseOf(window, list)) b->setCurrentRow(row);
}

void chooseRow(norva::WindowManager& window, const QString& list, int row) {
    norva::Browse* b = browseOf(window, list);
    if (!b) return;
    b->setCurrentRow(row);
    QTableView* v = b->view();
    const QRect r = v->visualRect(v->model()->index(row, 0));
    // A double-click is a press and release, then the double-click event, as a user's is.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

QString cellText(norva::WindowManager& window, const QString& list, int row, int column) {
    norva::Browse* b = browseOf(window, list);
    return b ? b->cellText(row, column) : QString();
}

QStringList headerTexts(norva::WindowManager& window, const QString& list) {
    QStringList out;
    if (norva::Browse* b = browseOf(window, list)) {
        QAbstractItemModel* m = b->view()->model();
        for (int i = 0; i < m->columnCount(); ++i)
            out << m->headerData(i, Qt::Horizontal).toString();
    }
    return out;
}

QStringList groupHeadings(norva::WindowManager& window, const QString& list) {
    norva::Browse* b = browseOf(window, list);
    if (!b) return {};
    auto* header = qobject_cast<norva::GroupHeaderView*>(b->header());
    return header ? header->groupHeadings() : QStringList();
}

int listRowCount(norva::WindowManager& window, const QString& list) {
    norva::Browse* b = browseOf(window, list);
    return b ? b->rowCount() : 0;
}

QStringList windowTexts(norva::WindowManager& window) {
    QStringList out{window.title()};
    for (QWidget* w : window.dialog()->findChildren<QWidget*>()) {
        if (w->isHidden()) continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            out << b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            out << g->title();
    }
    return out;
}

bool saveScreenshot(norva::WindowManager& window, const QString& fileName) {
    QDialog* d = window.dialog();
    if (!d->isVisible()) {
        d->adjustSize();
        d->ensurePolished();
    }
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return d->grab().save(fileName);
}

// ---- WindowDriver

WindowDriver::WindowDriver() {
    ensureApplication();
    norva::WindowManager::setOpenedHook([this](norva::WindowManager&) { scheduleNext(0); });
}

WindowDriver::~WindowDriver() { norva::WindowManager::setOpenedHook(nullptr); }

WindowDriver& WindowDriver::then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

WindowDriver& WindowDriver::skip(std::function<bool(norva::WindowManager&)> window) {
    skip_ = std::move(window);
    return *this;
}

WindowDriver& WindowDriver::close() {
    return then([](norva::WindowManager& w) { w.post(norva::EventKind::CloseWindow); });
}

void WindowDriver::scheduleNext(int delayMs) {
    if (scheduled_ || next_ >= steps_.size()) return;
    scheduled_ = true;
    QTimer::singleShot(delayMs, &timers_, [this] {
        scheduled_ = false;
        // The newest window of all: the innermost of its chain, whichever context it runs in.
        const std::vector<norva::WindowManager*> open = norva::WindowManager::windows();
        norva::WindowManager* w = open.empty() ? nullptr : open.back();
        if (!w || next_ >= steps_.size()) return;
        // A window whose close already ran is still the active one until its event loop
        // returns, a window just opened is active before it has read its lists, and events the
        // last step posted may still wait; on a busy machine this timer can fire in any of
        // these gaps. The step waits for a window that is open, shown and idle.
        if (!w->dialog()->isVisible() || !w->hasOpened() || w->hasPendingEvents() ||
            (skip_ && skip_(*w))) {
            scheduleNext(5);
            return;
        }
        Step step = steps_[next_++];
        // The step runs in the window's context, as the window's own handlers do (and reads its
        // buffers); a window it opens there waits in the middle of the step, as exec() did.
        w->inContext([this, step, w] {
            step(*w);
            // Events the step posted (a window closing) run first; a window the step opened has
            // asked for the following steps already, through the opened hook.
            scheduleNext(20);
        });
    });
}

void WindowDriver::run(const std::function<void()>& procedure, int timeoutMs) {
    bool done = false;
    QTimer guard;
    guard.setSingleShot(false);  // each timeout closes the innermost window left
    QObject::connect(&guard, &QTimer::timeout, [&done] {
        if (done) return;
        ADD_FAILURE() << "a window was still open when the driver timed out";
        const std::vector<norva::WindowManager*> open = norva::WindowManager::windows();
        if (!open.empty()) open.back()->dialog()->done(0);
    });
    guard.start(timeoutMs);
    const std::vector<norva::Context::Id> before = norva::Context::all();
    procedure();
    // A procedure the host starts runs in a context of its own and returns once its window
    // shows: the run lasts until the contexts it started have ended.
    std::vector<norva::Context::Id> started;
    for (norva::Context::Id id : norva::Context::all())
        if (std::find(before.begin(), before.end(), id) == before.end()) started.push_back(id);
    norva::Context::waitUntil([&started] {
        return std::none_of(started.begin(), started.end(),
                            [](norva::Context::Id id) { return norva::Context::alive(id); });
    });
    done = true;
    // A window that refused to open or closed early leaves steps behind: their assertions never
    // ran, so the run fails.
    if (pendingSteps() > 0)
        ADD_FAILURE() << pendingSteps() << " of " << steps_.size()
                      << " steps did not run: no window was open for them";
}

norva::Long WindowDriver::run(norva::WindowManager& window, int timeoutMs) {
    norva::Long response = 0;
    run([&] { response = window.run(); }, timeoutMs);
    return response;
}

int WindowDriver::pendingSteps() const { return static_cast<int>(steps_.size() - next_); }

void whileOpen(const QString& name, const std::function<void(QDialog&)>& step,
               const std::function<void()>& open) {
    bool ran = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (ran || !dialog || dialog->objectName() != name) return;
        ran = true;
        step(*dialog);
    });
    timer.start();
    open();
    EXPECT_TRUE(ran) << "no dialog " << name.toStdString() << " opened";
}

}  // namespace testsupport
