// The window manager: controls by name, the window's life in its context, events, alerted keys,
// calls by number.
#include "platform/ui/window_manager.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <memory>

#include "platform/core/errors.h"
#include "platform/ui/browse.h"
#include "platform/ui/description_builder.h"
#include "platform/ui/lookup_protocol.h"
#include "platform/ui/modal_wait.h"
#include "platform/ui/window_description.h"

namespace norva {

namespace {

// The windows open in each context (and on the thread's own stack), innermost last.
std::vector<WindowManager*>& openWindows() {
    // Built on first use. The vector belongs to the context running at the moment of the call, so
    // callers fetch it anew instead of keeping it across a wait.
    static ContextLocal<std::vector<WindowManager*>> windows;
    return *windows;
}

// Every window open on the GUI thread, of every context, in opening order, and the one the user
// activated last.
struct Registry {
    // Plain pointers: run() adds a window and its leave step takes it out, so an entry is good
    // only while that window's run() is on the stack.
    std::vector<WindowManager*> open;
    // Goes null by itself when the window is destroyed. front() also checks that the window is
    // still open, since an object can outlive its run().
    QPointer<WindowManager> front;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Called from Ask() after the window has handled OpenWindow, in the window's own context.
std::function<void(WindowManager&)> openedHook;
// Not owned. Null means no hook, and each use tests for it, so a program without one gets the
// plain behaviour.
WindowStartHook* windowStartHook = nullptr;
// A function rather than an object, so the ini is asked for at each run(). A null function or a
// null result means no place is restored or saved.
IniManager* (*windowPlaces)() = nullptr;

const QString kPlacesSection = QStringLiteral("Ventanas");

// Empty until setCalendar() gives it a function. Calling an empty std::function throws, so users
// of calendar() test it first.
std::function<Date(Date)>& calendarService() {
    static std::function<Date(Date)> calendar;
    return calendar;
}

// Added to a field's name to name its label: the prompt of "Code" is the control "Code:PROMPT",
// reachable by name like any other.
const QString kPrompt = QStringLiteral(":PROMPT");

/// The tab widget holding a page, if the widget is one.
QTabWidget* tabOf(QWidget* w) {
    // Qt keeps pages inside an inner stacked widget, so the tab widget is not the page's direct
    // parent and the search has to climb. The nearest tab widget decides: a field deeper inside a
    // page has index -1 there and yields null, so only the page itself counts.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(p))
            return tabs->indexOf(w) >= 0 ? tabs : nullptr;
    }
    return nullptr;
}

}  // namespace

QWidget* contextWindow() {
    // A dialog the context waits on is over its windows: what its handlers ask goes over it.
    if (QDialog* waited = waitedDialog(); waited && waited->isVisible()) return waited;
    const std::vector<WindowManager*>& mine = openWindows();
    // Innermost windows are last, so the walk goes backwards and takes the first visible one. A
    // window still being set up is in the list but hidden, and is passed over.
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
        if ((*it)->dialog()->isVisible()) return (*it)->dialog();
    // A context without a window of its own shows its messages over no other context's window.
    return Context::inContext() ? nullptr : QApplication::activeWindow();
}

WindowList& WindowList::instance() {
    static WindowList list;
    return list;
}

// Runs the work in the context of the open window that holds the widget. With no widget, or one
// outside the open windows, the work runs at once on the caller's stack.
void inWindowContext(QWidget* widget, std::function<void()> work) {
    QWidget* window = widget ? widget->window() : nullptr;
    for (WindowManager* w : registry().open) {
        if (w->dialog() == window) {
            w->inContext(std::move(work));
            // Leaves at once: the work has been moved away and must not be run again below.
            return;
        }
    }
    work();
}

// Only the first chord counts: "Ctrl+K, Ctrl+C" gives the code of Ctrl+K. Zero stands for no key,
// and alertKey() turns it away.
int keycode::of(const QKeySequence& key) { return key.isEmpty() ? 0 : key[0].toCombined(); }

/// The dialog: closing it by the title bar or Escape becomes the window's own event.
class WindowManager::Dialog : public QDialog {
public:
    Dialog(WindowManager& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
    // The base reject() is not called, so the dialog stays up until the window handles the event.
    // With a cancel control set, this acts as a press of that control, and its handler may keep
    // the window open.
    void reject() override {
        if (!owner_.cancelControl_.isEmpty())
            owner_.dispatch({EventKind::Accepted, owner_.cancelControl_, 0});
        else
            owner_.dispatch({EventKind::CloseWindow, QString(), 0});
    }

protected:
    bool event(QEvent* e) override {
        // The window the user works in, for the host's "Ventana" and "Ayuda" menus.
        if (e->type() == QEvent::WindowActivate && owner_.isOpen()) registry().front = &owner_;
        return QDialog::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier &&
            !owner_.escapeCancels_) {
            // Accepted so that the key stops here and does not travel on to a parent widget.
            e->accept();
            return;
        }
        QDialog::keyPressEvent(e);
    }
    // The title bar's close is the window's cancel, as Escape is where the window lets it be.
    void closeEvent(QCloseEvent* e) override {
        // Ignored first, so Qt does not hide the dialog by itself. It goes away later, when
        // TakeEvent() handles CloseWindow and calls done().
        e->ignore();
        reject();
    }

private:
    WindowManager& owner_;
};

// The request is copied from GlobalRequest here, so it must be set before the window is
// constructed, as Run() does. The context is read again in run(), which may be called from another
// one.
WindowManager::WindowManager(const QString& procedureName, QWidget* parent)
    : procedureName_(procedureName), request_(GlobalRequest), context_(Context::current()) {
    dialog_ = std::make_unique<Dialog>(*this, parent);
    // Serves the case without a context, where Ask() uses exec(). placeInContext() replaces it
    // with a narrower modality.
    dialog_->setModal(true);
    // Every window may be resized and maximised; its lists take the room it gains.
    dialog_->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    dialog_->setSizeGripEnabled(true);
}

WindowManager::~WindowManager() {
    // Lists are destroyed by their owners; make sure none calls back into a dead window.
    for (Browse* b : browses_) b->disconnect(this);
}

void WindowManager::setTitle(const QString& title) { dialog_->setWindowTitle(title); }
QString WindowManager::title() const { return dialog_->windowTitle(); }

// ---- Controls

void WindowManager::add(const QString& name, QWidget* widget, QLabel* prompt) {
    if (prompt) {
        // The prompt is placed before its field, so it also stands before it in controlNames().
        prompt->setObjectName(name + kPrompt);
        // A buddy already chosen is kept. The buddy is the widget that takes the focus when the
        // label's mnemonic is pressed.
        if (!prompt->buddy()) prompt->setBuddy(widget);
        place(prompt->objectName(), prompt);
    }
    place(name, widget);
}

void WindowManager::place(const QString& name, QWidget* widget) {
    // Adding a name again moves it here (the window chooses where a list stands in its order)
    // and keeps what was set on it: required, and a rule's hiding or disabling.
    Entry entry{name, widget};
    const auto known = std::find_if(controls_.begin(), controls_.end(), [&](const Entry& e) {
        return e.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    // Worked out before the erase below, which makes the iterator invalid.
    const bool same = known != controls_.end() && known->widget == widget;
    if (known != controls_.end()) {
        entry.required = known->required;
        entry.ruledHidden = known->ruledHidden;
        entry.ruledDisabled = known->ruledDisabled;
        controls_.erase(known);
    }
    controls_.push_back(entry);
    // The same widget only changes its place in the order. Going on would connect its signals a
    // second time, and one click would then be reported as two Accepted events.
    if (same) return;
    widget->setObjectName(name);
    connectAccepted(name, widget);
    watchClicks(widget);
    // Another widget under a ruled name is ruled as the one before it was.
    Entry& placed = controls_.back();
    // The rule is set again after the widget is hidden, so a later show() of this name is still
    // refused.
    if (placed.ruledHidden) {
        placed.ruledHidden = false;
        setOneVisible(placed, false);
        placed.ruledHidden = true;
    }
    if (placed.ruledDisabled) {
        placed.ruledDisabled = false;
        setOneEnabled(placed, false);
        placed.ruledDisabled = true;
    }
}

// Only makes the list's view a control of the window. The list joins browses_ separately, through
// registerBrowse().
void WindowManager::add(Browse& browse) { add(browse.name(), browse.view()); }

// Names are matched without regard to case. An unknown name gives null, which the text and state
// methods below take as nothing to do.
QWidget* WindowManager::control(const QString& name) const {
    for (const Entry& e : controls_)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) return e.widget;
    return nullptr;
}

QStringList WindowManager::controlNames() const {
    QStringList names;
    for (const Entry& e : controls_) names << e.name;
    return names;
}

// The pointer leads into controls_, where place() erases and appends, so it must not be kept
// across an add().
WindowManager::Entry* WindowManager::entryOf(const QString& name) {
    for (Entry& e : controls_)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

// A name that is no group comes back as a list of itself, so callers treat a group and a single
// control alike.
QStringList WindowManager::membersOf(const QString& name) const {
    const auto it = groups_.find(name.toUpper());
    return it == groups_.end() ? QStringList{name} : it->second;
}

void WindowManager::setGroup(const QString& name, const QStringList& members) {
    // Keys are upper-cased here and in both lookups, so group names ignore case. Setting a group
    // again replaces its members.
    groups_[name.toUpper()] = members;
}

// Unlike membersOf(), this gives an empty list for a name that is not a group.
QStringList WindowManager::group(const QString& name) const {
    const auto it = groups_.find(name.toUpper());
    return it == groups_.end() ? QStringList() : it->second;
}

// Calls itself for the prompt: hiding "Code" also hides "Code:PROMPT", and stops there unless that
// label has a prompt of its own.
void WindowManager::setOneVisible(Entry& e, bool visible) {
    QWidget* w = e.widget;
    // A rule outranks the program: after ruleHide("Code"), show("Code") does nothing, while hiding
    // again is still allowed.
    if (!w || (visible && e.ruledHidden)) return;
    // A page is hidden through its tab. Hiding just the page widget would leave the tab there to
    // be clicked.
    if (QTabWidget* tabs = tabOf(w))
        tabs->setTabVisible(tabs->indexOf(w), visible);
    else
        w->setVisible(visible);
    w->setProperty("norvaHidden", !visible);
    // A field and its prompt are one row: the prompt goes and comes back with it.
    if (Entry* prompt = entryOf(e.name + kPrompt); prompt && prompt != &e)
        setOneVisible(*prompt, visible);
}

// Works like setOneVisible(), except that the prompt is left as it is: a disabled field keeps its
// label readable.
void WindowManager::setOneEnabled(Entry& e, bool enabled) {
    QWidget* w = e.widget;
    if (!w || (enabled && e.ruledDisabled)) return;
    if (QTabWidget* tabs = tabOf(w))
        tabs->setTabEnabled(tabs->indexOf(w), enabled);
    else
        w->setEnabled(enabled);
}

// Takes a group or a single control. Members that are not in the window are skipped.
void WindowManager::setVisible(const QString& name, bool visible) {
    for (const QString& member : membersOf(name))
        if (Entry* e = entryOf(member)) setOneVisible(*e, visible);
}
void WindowManager::hide(const QString& name) { setVisible(name, false); }
void WindowManager::show(const QString& name) { setVisible(name, true); }

void WindowManager::setEnabled(const QString& name, bool enabled) {
    for (const QString& member : membersOf(name))
        if (Entry* e = entryOf(member)) setOneEnabled(*e, enabled);
}
void WindowManager::enable(const QString& name) { setEnabled(name, true); }
void WindowManager::disable(const QString& name) { setEnabled(name, false); }

void WindowManager::ruleHide(const QString& name, bool wholeGroup) {
    // For a single control the prompt is marked too, so it cannot be shown again under its own
    // name.
    const QStringList members = wholeGroup ? membersOf(name) : QStringList{name, name + kPrompt};
    for (const QString& member : members) {
        if (Entry* e = entryOf(member)) {
            setOneVisible(*e, false);
            // The mark makes setOneVisible() refuse later requests to show the control. place()
            // carries it over to another widget put under the same name.
            e->ruledHidden = true;
        }
    }
}

void WindowManager::ruleDisable(const QString& name, bool wholeGroup) {
    // The prompt is not included, since disabling a field does not touch its label.
    const QStringList members = wholeGroup ? membersOf(name) : QStringList{name};
    for (const QString& member : members) {
        if (Entry* e = entryOf(member)) {
            setOneEnabled(*e, false);
            e->ruledDisabled = true;
        }
    }
}

bool WindowManager::isRuleHidden(const QString& name) const {
    for (const Entry& e : controls_)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) return e.ruledHidden;
    return false;
}

bool WindowManager::isRuleDisabled(const QString& name) const {
    for (const Entry& e : controls_)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) return e.ruledDisabled;
    return false;
}

// Tells whether the control has been hidden, not whether it is on screen: one in a window not yet
// shown, or on a page that is not in front, counts as visible. Pages are asked through their tab,
// because Qt hides the page widgets that are not current.
bool WindowManager::isVisible(const QString& name) const {
    QWidget* w = control(name);
    if (!w) return false;
    if (QTabWidget* tabs = tabOf(w)) return tabs->isTabVisible(tabs->indexOf(w));
    return !w->isHidden();
}

// A control inside a disabled parent counts as disabled too, as Qt reports it. A page answers for
// its tab.
bool WindowManager::isEnabled(const QString& name) const {
    QWidget* w = control(name);
    if (!w) return false;
    if (QTabWidget* tabs = tabOf(w)) return tabs->isTabEnabled(tabs->indexOf(w));
    return w->isEnabled();
}

void WindowManager::setText(const QString& name, const QString& text) {
    QWidget* w = control(name);
    if (!w) return;
    // Tested first, because a page can be a widget of any class and its text is the one on its
    // tab. Below, the class decides which text is meant, and other classes are left alone.
    if (QTabWidget* tabs = tabOf(w))
        tabs->setTabText(tabs->indexOf(w), text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
        // A button in a titled frame is read with what it acts on ("Complementar orden").
        const QString frame = b->property("norvaFrame").toString();
        if (!frame.isEmpty())
            b->setAccessibleName(QString(text).remove(QLatin1Char('&')).trimmed() +
                                 QLatin1Char(' ') + frame.toLower());
    } else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Text set from code does not raise editingFinished, so the window gets no Accepted event
        // for it.
        e->setText(text);
        // A display field longer than its box shows its beginning.
        if (e->isReadOnly()) e->setCursorPosition(0);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
}

// Reads the same text that setText() writes, with the tab tested first for the same reason. An
// unknown name or another class of widget gives an empty string.
QString WindowManager::text(const QString& name) const {
    QWidget* w = control(name);
    if (!w) return {};
    if (QTabWidget* tabs = tabOf(w)) return tabs->tabText(tabs->indexOf(w));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

void WindowManager::setPromptText(const QString& name, const QString& text) {
    setText(name + QStringLiteral(":PROMPT"), text);
}
QString WindowManager::promptText(const QString& name) const {
    return text(name + QStringLiteral(":PROMPT"));
}

void WindowManager::setRequired(const QString& name, bool required) {
    for (Entry& e : controls_)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) e.required = required;
}

bool WindowManager::isRequired(const QString& name) const {
    for (const Entry& e : controls_)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) return e.required;
    return false;
}

void WindowManager::select(const QString& name) {
    if (QWidget* w = control(name)) w->setFocus(Qt::OtherFocusReason);
}

// The signals chosen are those of a finished user action: a click, Return or leaving a field, a
// pick in a combo box, even of the item already chosen. Other widgets report nothing here. The
// name is captured by value, as the connection outlives this call.
void WindowManager::connectAccepted(const QString& name, QWidget* widget) {
    auto accepted = [this, name] { dispatch({EventKind::Accepted, name, 0}); };
    if (auto* b = qobject_cast<QAbstractButton*>(widget))
        connect(b, &QAbstractButton::clicked, this, accepted);
    else if (auto* e = qobject_cast<QLineEdit*>(widget))
        connect(e, &QLineEdit::editingFinished, this, accepted);
    else if (auto* c = qobject_cast<QComboBox*>(widget))
        connect(c, &QComboBox::activated, this, accepted);
}

void WindowManager::watchClicks(QWidget* widget) {
    // Presses inside a list or text area reach its viewport, while the focus goes to the area
    // itself, so both need the filter.
    widget->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        area->viewport()->installEventFilter(this);
}

// Returning true keeps the event from the widget. Focus changes only update the hint and pass on,
// and of the mouse presses only an alerted left click with Ctrl or Shift can be stopped.
bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* w = qobject_cast<QWidget*>(watched))
            showHint(w, event->type() == QEvent::FocusIn);
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    int code = 0;
    // Ctrl is tested first, so a click with both Ctrl and Shift held counts as a Ctrl click.
    if (mouse->modifiers() & Qt::ControlModifier)
        code = keycode::CtrlMouseLeft;
    else if (mouse->modifiers() & Qt::ShiftModifier)
        code = keycode::ShiftMouseLeft;
    // A click without either modifier has code 0 and goes on to the widget as usual.
    if (!code || !isAlerted(code)) return false;
    QWidget* w = qobject_cast<QWidget*>(watched);
    // The viewport of a list reports under the list's name.
    while (w && w->objectName().isEmpty()) w = w->parentWidget();
    const WindowEvent alert{EventKind::AlertKey, w ? w->objectName() : QString(), code};
    if (context_ && Context::current() != context_) {
        // Qt needs the answer now, and the window's context may wait while it handles the click:
        // an alerted click is the window's, as it declared.
        dispatch(alert);
        return true;
    }
    // Already in the right context, so the real answer is known: the widget misses the click only
    // if the window handled it.
    return dispatch(alert) == EventResult::Handled;
}

// A window that never asked for a status bar shows no hints. Entering a control without a hint
// writes nothing, since leaving the one before has already cleared the bar.
void WindowManager::showHint(QWidget* widget, bool focused) {
    if (!statusBar_) return;
    const QString hint = widget->property("norvaHint").toString();
    if (focused && !hint.isEmpty())
        statusBar_->showMessage(hint);
    else if (!focused)
        statusBar_->clearMessage();
}

// ---- Description, window values, status

void WindowManager::build(const WindowDescription& description) {
    // The window keeps its own copy, and the builder is given that copy rather than the caller's
    // object.
    description_ = std::make_unique<WindowDescription>(description);
    // Made before the builder runs, so the lookups already exist while the controls are being
    // created.
    lookups_ = std::make_unique<LookupProtocol>(*this);
    DescriptionBuilder(*this, *description_).build();
}

// Names are upper-cased on writing and reading, so case does not matter. A value never set reads
// as an invalid QVariant.
QVariant WindowManager::local(const QString& name) const { return locals_.value(name.toUpper()); }
void WindowManager::setLocal(const QString& name, const QVariant& value) {
    locals_[name.toUpper()] = value;
}

// Creates the bar at the first request and returns the same one afterwards.
QStatusBar* WindowManager::statusBar() {
    if (statusBar_) return statusBar_;
    statusBar_ = new QStatusBar(dialog_.get());
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setObjectName(QStringLiteral("StatusBar"));
    statusLabel_ = new QLabel(statusText_, statusBar_);
    statusLabel_->setObjectName(QStringLiteral("StatusText"));
    statusBar_->addWidget(statusLabel_, 1);
    // The bar goes at the end of the layout the dialog has at this moment, so the layout must be
    // set before the bar is first asked for.
    if (auto* box = qobject_cast<QBoxLayout*>(dialog_->layout())) box->addWidget(statusBar_);
    return statusBar_;
}

void WindowManager::setStatusText(const QString& text) {
    statusText_ = text;
    // Called for its effect: it creates the bar and with it the label used on the next line.
    statusBar();
    statusLabel_->setText(text);
    statusLabel_->setAccessibleName(text);
}

// ---- Life

Long WindowManager::run() {
    context_ = Context::current();
    // Read before this window joins the list, or it would find itself as its own caller.
    WindowManager* caller = openWindows().empty() ? nullptr : openWindows().back();
    // Remembered because placeInContext() may make the dialog a child of its caller. The leave
    // step puts it back, so it is not destroyed along with that caller.
    QWidget* const ownParent = dialog_->parentWidget();
    if (context_) placeInContext(caller);
    openWindows().push_back(this);
    registry().open.push_back(this);
    // Sent after both lists are up to date, so a listener that reads windows() sees the new state.
    // closeAll() relies on this to wake up.
    emit WindowList::instance().changed();
    // Undoes the entry into both lists. It is called on the normal way out and when an exception
    // passes through.
    const auto leave = [this, ownParent] {
        std::vector<WindowManager*>& mine = openWindows();
        mine.erase(std::remove(mine.begin(), mine.end(), this), mine.end());
        std::vector<WindowManager*>& all = registry().open;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
        // A window modal to its caller was the caller's child while it was open.
        if (dialog_->parentWidget() != ownParent)
            dialog_->setParent(ownParent, dialog_->windowFlags());
        emit WindowList::instance().changed();
    };
    try {
        // If Init() says no, the window never shows, but Kill() still runs below and response_
        // keeps the value it had.
        if (Init()) {
            // The start hook's second phase runs once the window and its lists are set up.
            if (!windowStartHook || windowStartHook->opened(*this)) {
                // Keys and translations wait until Init() has succeeded, so they apply to the
                // controls it added.
                SetAlerts();
                applyTranslations();
                // The size and place the user left the window at, on a screen it still fits.
                IniManager* places = windowPlaces ? windowPlaces() : nullptr;
                if (places && !procedureName_.isEmpty()) {
                    // The geometry is binary data, kept as Base64 so that it fits in a text entry
                    // under the procedure's name.
                    const QByteArray saved = QByteArray::fromBase64(
                        places->fetch(kPlacesSection, procedureName_).toLatin1());
                    // Done before Ask() shows the dialog, so it appears in place instead of
                    // jumping there.
                    if (!saved.isEmpty()) dialog_->restoreGeometry(saved);
                }
                open_ = true;
                Ask();
                open_ = false;
                // Saved however the user ended the window, completed or cancelled. If an exception
                // ends it, this is skipped and the earlier place stays.
                if (places && !procedureName_.isEmpty())
                    places->update(kPlacesSection, procedureName_,
                                   QString::fromLatin1(dialog_->saveGeometry().toBase64()));
            } else {
                response_ = RequestCancelled;
            }
        }
        Kill();
        if (windowStartHook) windowStartHook->closed(*this);
    } catch (...) {
        // Comes before leave(), so the dialog is hidden and deaf to events by the time the window
        // drops out of the lists. The exception then goes on to the caller.
        unwound();
        leave();
        throw;
    }
    leave();
    // Set last, so a response left by a window opened from this one cannot stand in for this
    // window's own. Run() returns this value to its caller.
    GlobalResponse = response_;
    return response_;
}

// Expects the caller as it was before this window joined the list. Null means this is the
// context's first window, which blocks no other.
void WindowManager::placeInContext(WindowManager* caller) {
    // exec() is not used in a context: the window shows and the context waits for it.
    dialog_->setModal(false);
    // A parent given at construction is kept. The flags are passed along because setParent()
    // without them would turn the dialog into a plain child widget inside the caller.
    if (caller) {
        // Modal to the window that opened it, and only to that one.
        if (!dialog_->parentWidget()) dialog_->setParent(caller->dialog(), dialog_->windowFlags());
        dialog_->setWindowModality(Qt::WindowModal);
    } else {
        dialog_->setWindowModality(Qt::NonModal);
    }
}

void WindowManager::unwound() {
    // Set before hiding: the focus leaving a field as the dialog goes away would otherwise raise
    // an Accepted event in a window being torn down.
    closing_ = true;
    open_ = false;
    opened_ = false;
    dialog_->hide();
    if (errors_) errors_->setProcedureName(QString());
    if (windowStartHook) windowStartHook->closed(*this);
}

// Runs the work directly when there is no context to switch to or it is already the current one.
// Otherwise the work is handed to the window's context.
void WindowManager::inContext(std::function<void()> work) {
    if (!context_ || Context::current() == context_) {
        work();
        return;
    }
    // Holds the window through a QPointer, so the work is dropped if the window is gone by the
    // time it would run.
    Context::call(context_, [self = QPointer<WindowManager>(this), work = std::move(work)] {
        if (self) work();
    });
}

// False keeps run() from showing the window. With no start hook the answer is yes.
bool WindowManager::Init() {
    if (errors_) errors_->setProcedureName(procedureName_);
    return !windowStartHook || windowStartHook->opening(*this);
}

void WindowManager::Kill() {
    if (errors_) errors_->setProcedureName(QString());
}

void WindowManager::Ask() {
    // The flags are cleared at each start, so the same window object can be run again after it has
    // closed.
    closing_ = false;
    closeAsked_ = false;
    opened_ = false;
    // Lists are prepared before the dialog shows and before OpenWindow is handled.
    for (Browse* b : browses_) b->prepare();
    // The timer fires from the event loop that exec() or the wait below lets run, so OpenWindow is
    // handled with the dialog already up. opened_ becomes true only after that handling is over.
    QTimer::singleShot(0, this, [this] {
        inContext([this] {
            dispatch({EventKind::OpenWindow, QString(), 0});
            opened_ = true;
            if (openedHook) openedHook(*this);
        });
    });
    // Without a context, exec() runs its own event loop and returns when the dialog is done, so
    // the rest of this method is not needed.
    if (!context_) {
        dialog_->exec();
        opened_ = false;
        return;
    }
    // In a context the window shows and the context waits until it is finished. The end is
    // noted at the next turn of the event loop, once whatever closed the dialog (a click on
    // one of its buttons) is over, so the window is never destroyed under Qt's feet.
    auto finished = std::make_shared<bool>(false);
    // Copied, so the queued function touches no window. The shared flag also stays alive if an
    // exception ends this method before that function runs.
    const Context::Id self = context_;
    const QMetaObject::Connection done =
        connect(dialog_.get(), &QDialog::finished, this, [finished, self] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [finished, self] {
                    *finished = true;
                    // Empty work, sent only to wake the waiting context so that it looks at the
                    // flag again.
                    Context::post(self, [] {});
                },
                Qt::QueuedConnection);
        });
    dialog_->show();
    try {
        Context::waitUntil([&finished] { return *finished; });
    } catch (...) {
        disconnect(done);
        // The connection has been dropped first, so a later close of the dialog no longer reports
        // to a wait that is over.
        throw;
    }
    disconnect(done);
    opened_ = false;
}

void WindowManager::post(EventKind kind, const QString& control) {
    // Noted at once, though the closing itself comes at a later turn. requestClose() reads this to
    // learn whether the window agreed.
    if (kind == EventKind::CloseWindow) closeAsked_ = true;
    ++pending_;
    // The event is handled after the current handler has returned. The timer is tied to this
    // window and dies with it.
    QTimer::singleShot(0, this, [this, kind, control] {
        --pending_;
        dispatch({kind, control, 0});
    });
}

EventResult WindowManager::dispatch(const WindowEvent& event) {
    // From another context the true result cannot be waited for, so the caller is told Handled.
    if (context_ && Context::current() != context_) {
        // Qt reports the event on the event loop's stack: the window's context handles it.
        inContext([this, event] { dispatch(event); });
        return EventResult::Handled;
    }
    // Once closing has begun, events are swallowed, such as the Accepted of a field that loses the
    // focus as the dialog hides.
    if (closing_) return EventResult::Handled;
    // A handler may dispatch another event before it returns. Saving the outer one lets event_ be
    // right again when the inner one is done.
    WindowEvent previous = event_;
    event_ = event;
    EventResult r = TakeEvent(event);
    emit eventHandled(event);
    event_ = previous;
    return r;
}

void WindowManager::alertKey(const QKeySequence& key) {
    int code = keycode::of(key);
    // A second shortcut on the same key would make it ambiguous for Qt, and neither would be
    // activated.
    if (!code || isAlerted(code)) return;
    alerted_.push_back(code);
    auto* shortcut = new QShortcut(key, dialog_.get());
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, code] {
        // The event names the control in focus. Unnamed inner widgets, such as parts of a
        // composite control, are climbed until a named one is found.
        QWidget* focus = dialog_->focusWidget();
        while (focus && focus->objectName().isEmpty()) focus = focus->parentWidget();
        dispatch({EventKind::AlertKey, focus ? focus->objectName() : QString(), code});
    });
}

void WindowManager::alertKey(int code) {
    // A key (not one of the mouse click codes) is alerted through its shortcut, as above.
    if ((code & keycode::MouseLeft) != keycode::MouseLeft) {
        alertKey(QKeySequence(QKeyCombination::fromCombined(code)));
        return;
    }
    // Mouse codes need no shortcut: being in the list is enough, as eventFilter() looks there at
    // each click.
    if (!isAlerted(code)) alerted_.push_back(code);
}

bool WindowManager::isAlerted(int code) const {
    return std::find(alerted_.begin(), alerted_.end(), code) != alerted_.end();
}

void WindowManager::addEventHook(EventHook hook) { hooks_.push_back(std::move(hook)); }

// The start hook sees the event first, then the added hooks in their order. The first to claim it
// ends the handling, and the window's own reaction below does not happen.
EventResult WindowManager::TakeEvent(const WindowEvent& event) {
    if (windowStartHook && windowStartHook->takeEvent(*this, event)) return EventResult::Handled;
    for (const EventHook& hook : hooks_)
        if (hook(event)) return EventResult::Handled;
    switch (event.kind) {
        case EventKind::Accepted:
            // The OK control goes straight to TakeCompleted(), without passing through
            // TakeAccepted().
            if (!okControl_.isEmpty() &&
                event.control.compare(okControl_, Qt::CaseInsensitive) == 0)
                return TakeCompleted();
            if (!cancelControl_.isEmpty() &&
                event.control.compare(cancelControl_, Qt::CaseInsensitive) == 0) {
                // The cancel control's own handler comes first and can refuse by returning
                // Handled: the response stays as it was and nothing is closed.
                if (TakeAccepted(event.control) == EventResult::Handled)
                    return EventResult::Handled;
                response_ = RequestCancelled;
                post(EventKind::CloseWindow);
                return EventResult::Continue;
            }
            // The window's handler has priority, then the lookups, then the lists. The first list
            // that knows the button ends the search.
            if (TakeAccepted(event.control) == EventResult::Handled) return EventResult::Handled;
            if (lookups_ && lookups_->takeAccepted(event.control)) return EventResult::Handled;
            for (Browse* b : browses_)
                if (b->takeButton(event.control)) break;
            return EventResult::Continue;
        case EventKind::NewSelection:
            return TakeNewSelection(event.control);
        case EventKind::CloseWindow:
            // Set before done(), since hiding the dialog moves the focus and would bring in more
            // events. done() also emits finished(), which ends the wait in Ask().
            closing_ = true;
            dialog_->done(0);
            return EventResult::Continue;
        default:
            return EventResult::Continue;
    }
}

// Continue lets TakeEvent() go on to the lookups and the lists' buttons, or to closing when the
// control is the cancel one.
EventResult WindowManager::TakeAccepted(const QString&) { return EventResult::Continue; }
EventResult WindowManager::TakeNewSelection(const QString&) { return EventResult::Continue; }

EventResult WindowManager::TakeCompleted() {
    // The response is fixed now, while the close is only posted, so the OK button's click finishes
    // before the dialog goes away.
    response_ = RequestCompleted;
    post(EventKind::CloseWindow);
    return EventResult::Continue;
}

void WindowManager::Reset(bool force) {
    if (lookups_) lookups_->refreshDisplays();
    for (Browse* b : browses_) {
        // Only lists without a parent list are read again from the file here. The others, or all
        // of them when not forced, are just repainted.
        if (force && !b->parentBrowse())
            b->resetFromFile();
        else if (b->view())
            b->view()->viewport()->update();
    }
}

// ---- Other windows

void WindowManager::setProcedure(int number, std::function<void()> procedure) {
    procedures_[number] = std::move(procedure);
}

// Runs the procedure stored under the number and returns the response it leaves. An unknown number
// counts as cancelled and leaves GlobalRequest alone.
Long WindowManager::Run(int number, Long request) {
    auto it = procedures_.find(number);
    if (it == procedures_.end()) {
        GlobalResponse = RequestCancelled;
        return GlobalResponse;
    }
    // Must be set before the procedure runs, because a window copies it in its constructor. The
    // start hook may exchange it for another request.
    GlobalRequest = windowStartHook ? windowStartHook->runRequest(*this, request) : request;
    // The answer unless a window says otherwise: a procedure that returns without running one
    // reports a cancelled request.
    GlobalResponse = RequestCancelled;
    it->second();
    return GlobalResponse;
}

// The innermost window of the current context, whatever the user has in front. front() answers for
// the whole GUI thread instead.
WindowManager* WindowManager::active() {
    return openWindows().empty() ? nullptr : openWindows().back();
}

// A copy, so the caller can go through it while windows open and close. A pointer in it is good
// only as long as its window lives.
std::vector<WindowManager*> WindowManager::windows() { return registry().open; }

WindowManager* WindowManager::front() {
    const Registry& r = registry();
    // The last activated window may exist but be finished. The newest open window then takes its
    // place, and null means none is open.
    if (r.front && std::find(r.open.begin(), r.open.end(), r.front.data()) != r.open.end())
        return r.front;
    return r.open.empty() ? nullptr : r.open.back();
}

void WindowManager::bringToFront() {
    // The innermost window of the same context opened over this one is the one to work in.
    WindowManager* top = this;
    // The list is in opening order, so the last match is the innermost. With A, B and C open, and
    // A and C in one context, bringing A forward picks C.
    bool over = false;
    for (WindowManager* w : registry().open) {
        if (w == this)
            over = true;
        else if (over && w->context_ == context_ && context_)
            top = w;
    }
    // This window is raised first and the innermost one after it, so that one ends on top. When
    // both are the same, the second pass changes nothing.
    for (WindowManager* w : {this, top}) {
        QDialog* d = w->dialog();
        if (d->isMinimized()) d->showNormal();
        d->raise();
    }
    top->dialog()->activateWindow();
    // Recorded directly, so front() is right even before the activation event arrives.
    registry().front = top;
}

// True means the window is closing or has agreed to, not that it is gone. Must be called in the
// window's own context, because dispatch() from another one returns without an answer.
bool WindowManager::requestClose() {
    if (closing_ || closeAsked_) return true;
    closeAsked_ = false;
    if (!cancelControl_.isEmpty())
        dispatch({EventKind::Accepted, cancelControl_, 0});
    else
        dispatch({EventKind::CloseWindow, QString(), 0});
    // The cancel path posts the close and sets closeAsked_, the other sets closing_ directly. Both
    // still false means a handler kept the window open.
    return closeAsked_ || closing_;
}

// The closing runs in a context of its own, as it has to wait for each window. The result comes
// through the callback: false if some window refused, and those closed before it stay closed.
void WindowManager::closeAll(std::function<void(bool allClosed)> done) {
    Context::start(
        [done = std::move(done)] {
            const Context::Id closer = Context::current();
            // Woken at the next turn of the event loop after a window opened or closed.
            const auto wake = [closer] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [closer] { Context::post(closer, [] {}); },
                    Qt::QueuedConnection);
            };
            const QMetaObject::Connection changed =
                connect(&WindowList::instance(), &WindowList::changed, wake);
            // The pointer alone is not enough: a window object may still exist after its run() has
            // ended.
            const auto isOpen = [](const QPointer<WindowManager>& w) {
                const std::vector<WindowManager*>& open = registry().open;
                return w && std::find(open.begin(), open.end(), w.data()) != open.end();
            };
            bool all = true;
            try {
                for (;;) {
                    // The registry is read afresh at each turn, since closing one window may open
                    // or close others.
                    if (registry().open.empty()) break;
                    // The newest window first: a form before the list it was opened from.
                    QPointer<WindowManager> w(registry().open.back());
                    // -1 is no answer yet, 0 a refusal, 1 an agreement. Shared, because the work
                    // may still hold it after this turn of the loop.
                    auto answer = std::make_shared<int>(-1);
                    w->inContext([w, answer, wake] {
                        *answer = w && w->requestClose() ? 1 : 0;
                        wake();
                    });
                    // Also ends when the window closes in some other way, without which a lost
                    // answer would leave the wait hanging.
                    Context::waitUntil([&] { return *answer >= 0 || !isOpen(w); });
                    if (*answer == 0 && isOpen(w)) {
                        all = false;
                        break;
                    }
                    // Agreement comes before the actual close. Without this wait the next turn
                    // would find the same window still last in the registry.
                    Context::waitUntil([&] { return !isOpen(w); });
                }
            } catch (...) {
                disconnect(changed);
                throw;
            }
            // Dropped before the callback, so windows it opens no longer wake this context.
            disconnect(changed);
            done(all);
        },
        QStringLiteral("closing"));
}

void WindowManager::setOpenedHook(std::function<void(WindowManager&)> hook) {
    openedHook = std::move(hook);
}

// Kept as a plain pointer, so the hook must outlive the windows that use it. Null takes it away.
void WindowManager::setStartHook(WindowStartHook* hook) { windowStartHook = hook; }
void WindowManager::setPlaces(IniManager* (*ini)()) { windowPlaces = ini; }
WindowStartHook* WindowManager::startHook() { return windowStartHook; }

void WindowManager::setCalendar(std::function<Date(Date)> calendar) {
    calendarService() = std::move(calendar);
}
const std::function<Date(Date)>& WindowManager::calendar() { return calendarService(); }

// ---- Services

void WindowManager::addTranslator(TranslatorBase* translator) {
    // Null is ignored. The translators are not owned here and must last as long as the window uses
    // them.
    if (translator) translators_.push_back(translator);
}

QString WindowManager::translate(const QString& text) const {
    QString t = text;
    // Chained in the order added: each translator works on the result of the one before.
    for (const TranslatorBase* tr : translators_) t = tr->translate(t);
    return t;
}

void WindowManager::applyTranslations() {
    if (translators_.empty()) return;
    setTitle(translate(title()));
    for (const Entry& e : controls_) {
        QWidget* w = e.widget;
        if (!w) continue;
        if (!w->toolTip().isEmpty()) w->setToolTip(translate(w->toolTip()));
        // Only captions are translated. The text of edit fields and combo boxes is data and stays
        // as it is, though their tooltips were translated above.
        if (tabOf(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
            qobject_cast<QGroupBox*>(w))
            setText(e.name, translate(text(e.name)));
    }
}

// The order of registering matters: TakeEvent() offers a button to the lists in this order and
// stops at the first that takes it.
void WindowManager::registerBrowse(Browse* browse) { browses_.push_back(browse); }
// Afterwards the window no longer touches the list. One that was never registered does no harm.
void WindowManager::unregisterBrowse(Browse* browse) {
    browses_.erase(std::remove(browses_.begin(), browses_.end(), browse), browses_.end());
}

}  // namespace norva
