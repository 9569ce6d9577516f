// The window manager: one window with its controls known by name ("?OCP:NRO_OC"), its request
// and response, its events and alerted keys, and the calls that open other windows.
//
// A window runs in the context of the procedure that made it. In a procedure context the first
// window is a top-level window of its own, usable beside the windows of other contexts, and a
// window it opens (a form, a look-up) is modal to it only; the context waits for its window by
// yielding, and every event Qt reports for the window (on the event loop's stack) is handled in
// the window's context. On a thread's own stack a window is a modal dialog run by exec().
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/request.h"
#include "platform/ui/export.h"
#include "platform/ui/translator.h"

class QLabel;
class QStatusBar;
class QWidget;

namespace norva {

class IniManager;

class Browse;
class ErrorManager;
class LookupProtocol;
class WindowManager;
struct WindowDescription;

/// What a window's event handler tells the framework.
enum class EventResult {
    Continue,  ///< go on with the framework's own handling
    Handled,   ///< the event ends here
};

/// The kinds of events a window sees.
enum class EventKind {
    OpenWindow,    ///< the window has just shown
    Accepted,      ///< a button clicked, an entry accepted, a list row chosen (double-click/Enter)
    NewSelection,  ///< a list's selected row changed
    AlertKey,      ///< an alerted key or click; keyCode() tells which
    CloseWindow,   ///< the window is to close (posted, or the user closed it)
    User,          ///< posted by the window itself; carries a control name
};

/// One event as the window handlers see it.
struct WindowEvent {
    EventKind kind = EventKind::User;
    QString control;  ///< the control's name ("?Browse:1"); empty for window events
    int keyCode = 0;  ///< AlertKey: QKeyCombination::toCombined() or one of the click codes
};

/// Key codes of the alerted mouse clicks (left button with Ctrl or Shift held).
namespace keycode {
constexpr int MouseLeft = 0x00f00001;                   ///< outside Qt's key range
constexpr int CtrlMouseLeft = 0x04000000 | MouseLeft;   ///< Qt::ControlModifier | MouseLeft
constexpr int ShiftMouseLeft = 0x02000000 | MouseLeft;  ///< Qt::ShiftModifier | MouseLeft
/// The combined code of a key sequence's first key ("Alt+F11").
NORVA_UI_API int of(const QKeySequence& key);
}  // namespace keycode

/// What the module's shell hangs on every window's start (its access gate): one process-wide
/// hook, called by the framework for every window.
class NORVA_UI_API WindowStartHook {
public:
    virtual ~WindowStartHook() = default;
    /// Before the window opens (after the framework's own start); false refuses it: the window
    /// never shows.
    virtual bool opening(WindowManager& window) = 0;
    /// Once the window and its lists are set up, before it shows; false shuts it down at once
    /// (its caller sees a cancelled request).
    virtual bool opened(WindowManager& window) = 0;
    /// The request a numbered Run opens another window with.
    virtual Long runRequest(WindowManager&, Long request) { return request; }
    /// Every event, before the window's own handling; true consumes it.
    virtual bool takeEvent(WindowManager&, const WindowEvent&) { return false; }
    /// Window end.
    virtual void closed(WindowManager&) {}
};

/// A window: owns its QDialog and the names of its controls. Window classes derive from it and
/// override the virtual operations; `run()` is the window procedure's whole life.
class NORVA_UI_API WindowManager : public QObject {
    Q_OBJECT
public:
    explicit WindowManager(const QString& procedureName = QString(), QWidget* parent = nullptr);
    ~WindowManager() override;

    QDialog* dialog() const { return dialog_.get(); }
    /// The process name the error manager hears while the window is open ("Norva:BrwOCP").
    QString procedureName() const { return procedureName_; }
    void setProcedureName(const QString& name) { procedureName_ = name; }
    void setTitle(const QString& title);
    QString title() const;

    // ---- Controls, by name, in window order ----
    /// Registers a control under its name (also set as the widget's objectName). A prompt label
    /// is registered just before it as name + ":PROMPT". Buttons, entries, check boxes and drop
    /// lists report Accepted events by that name.
    /// Adding a name already registered moves it to this place in the order; it stays required
    /// if it was, and hidden or disabled if a rule made it so (another widget under the name is
    /// hidden or disabled with it).
    void add(const QString& name, QWidget* widget, QLabel* prompt = nullptr);
    /// Places a list (registered when the browse was made) here in the window order.
    void add(Browse& browse);
    /// The control of a name, or null.
    QWidget* control(const QString& name) const;
    /// Every control name in window order (prompts included).
    QStringList controlNames() const;
    bool has(const QString& name) const { return control(name) != nullptr; }
    /// Hiding or showing a field does the same to its prompt.
    void hide(const QString& name);
    void show(const QString& name);
    void setVisible(const QString& name, bool visible);
    void enable(const QString& name);
    void disable(const QString& name);
    void setEnabled(const QString& name, bool enabled);
    bool isVisible(const QString& name) const;  ///< not hidden (whether or not the window shows)
    bool isEnabled(const QString& name) const;
    /// Text of a button, label, check box, entry, text box or drop list (its current item).
    void setText(const QString& name, const QString& text);
    QString text(const QString& name) const;
    /// Text of the prompt registered with a field ("?X" -> "?X:PROMPT").
    void setPromptText(const QString& name, const QString& text);
    QString promptText(const QString& name) const;
    /// Required fields: forms refuse to save while one is blank.
    void setRequired(const QString& name, bool required = true);
    bool isRequired(const QString& name) const;
    /// Puts the focus on a control.
    void select(const QString& name);
    /// Makes a row one group: hide, show, enable, disable and required on `name` act on every
    /// member (the prompt, the entry, its buttons and display fields).
    void setGroup(const QString& name, const QStringList& members);
    QStringList group(const QString& name) const;
    /// A rule of the rights service hides or disables a control (with its prompt), or with
    /// `wholeGroup` its whole row; it stays so whatever the window does later.
    void ruleHide(const QString& name, bool wholeGroup = false);
    void ruleDisable(const QString& name, bool wholeGroup = false);
    /// Whether a rule hid or disabled the control.
    bool isRuleHidden(const QString& name) const;
    bool isRuleDisabled(const QString& name) const;

    // ---- Description ----
    /// Builds the window's controls from a description (see window_description.h).
    void build(const WindowDescription& description);
    /// The description the window was built from, or null.
    const WindowDescription* description() const { return description_.get(); }
    /// The look-up protocol of a described window (entry checks, look-up buttons, displays), or
    /// null.
    LookupProtocol* lookups() const { return lookups_.get(); }
    /// Window-local values (LOC:COMPRADOR), by name.
    QVariant local(const QString& name) const;
    void setLocal(const QString& name, const QVariant& value);
    /// The window's status text (the forms' action message), shown in its status bar.
    void setStatusText(const QString& text);
    QString statusText() const { return statusText_; }
    /// The status bar under the window (made on first use); hints show there while their
    /// control has the focus.
    QStatusBar* statusBar();

    // ---- Request and response ----
    /// The request the window was opened with (GlobalRequest at construction).
    Long request() const { return request_; }
    void setRequest(Long request) { request_ = request; }
    Long response() const { return response_; }
    void setResponse(Long response) { response_ = response; }
    /// A button that ends the window with request-completed through TakeCompleted.
    void setOkControl(const QString& name) { okControl_ = name; }
    /// A button that ends the window with request-cancelled.
    void setCancelControl(const QString& name) { cancelControl_ = name; }
    const QString& cancelControl() const { return cancelControl_; }
    /// Whether Escape presses the cancel button (it does unless the window's close button is
    /// only a close: a stray Escape then does nothing). The title bar's close always does.
    void setEscapeCancels(bool cancels) { escapeCancels_ = cancels; }
    bool escapeCancels() const { return escapeCancels_; }

    // ---- Life ----
    /// The window procedure: Init (a refusal ends here, the window never shows), SetAlerts, the
    /// wait for the window to close (Ask), Kill. Stores the response in GlobalResponse and
    /// returns it. A context unwound meanwhile (its chain stopped, the program ending) closes
    /// the window on the way out, without its Kill.
    Long run();
    /// The context the window runs in (0: the thread's own stack).
    Context::Id context() const { return context_; }
    /// Runs `work` in the window's context: at once when that context is running (or the window
    /// has none), else by resuming it; dropped when the window is gone before it runs.
    void inContext(std::function<void()> work);
    /// Queues an event; CloseWindow ends the modal loop once handled.
    void post(EventKind kind, const QString& control = QString());
    /// The event being handled, and its key code (AlertKey).
    const WindowEvent& currentEvent() const { return event_; }
    int keyCode() const { return event_.keyCode; }
    /// Alerts a key for the whole window: pressing it gives an AlertKey event.
    void alertKey(const QKeySequence& key);
    /// Alerts a key or click code (keycode::CtrlMouseLeft, ...).
    void alertKey(int code);
    bool isAlerted(int code) const;
    /// Handlers that see every event before TakeEvent's own handling (column sort headers).
    /// A handler returning true ends the event.
    using EventHook = std::function<bool(const WindowEvent&)>;
    void addEventHook(EventHook hook);
    /// Whether the modal loop is running.
    bool isOpen() const { return open_; }
    /// Whether the window has shown and handled its opening event (its lists are read).
    bool hasOpened() const { return opened_; }
    /// Whether events posted to the window wait to be handled.
    bool hasPendingEvents() const { return pending_ > 0; }

    // ---- Other windows ----
    /// A procedure this window opens by number.
    void setProcedure(int number, std::function<void()> procedure);
    /// The innermost window open in the running context (or on the thread's own stack), or null.
    static WindowManager* active();
    /// Every window open on this thread, of every context, in the order they opened.
    static std::vector<WindowManager*> windows();
    /// The window the user worked in last (the last one activated), or the newest open window.
    static WindowManager* front();
    /// Brings the window to the front; a window open over it (its form) stays over it.
    void bringToFront();
    /// Asks the window to close as its cancel button (or, without one, its title bar's close)
    /// would; in the window's context. False when the window stays open (the user kept a
    /// changed form).
    bool requestClose();
    /// Asks every open window to close, newest first, each as requestClose; stops at the first
    /// that stays open. Calls `done` with whether every window closed (from a context of its
    /// own: the questions wait for their answers).
    static void closeAll(std::function<void(bool allClosed)> done);
    /// Called for every window once it has shown (test drivers use it).
    static void setOpenedHook(std::function<void(WindowManager&)> hook);
    /// Where the windows keep their size and position between runs: the configuration file the
    /// function answers (section "Ventanas", one entry per procedure name); null keeps nothing.
    static void setPlaces(IniManager* (*ini)());
    /// The hook every window's start runs (not owned; null removes it).
    static void setStartHook(WindowStartHook* hook);
    static WindowStartHook* startHook();
    /// The calendar the calendar buttons open: takes a day number and answers the chosen one.
    static void setCalendar(std::function<Date(Date)> calendar);
    static const std::function<Date(Date)>& calendar();

    // ---- Services ----
    /// The error manager told the procedure name while the window is open (not owned).
    void setErrors(ErrorManager* errors) { errors_ = errors; }
    ErrorManager* errors() const { return errors_; }
    /// Translators applied, in order, to the window's texts when it starts (not owned).
    void addTranslator(TranslatorBase* translator);
    QString translate(const QString& text) const;
    /// The lists of the window (browses register themselves).
    const std::vector<Browse*>& browses() const { return browses_; }

    // ---- What windows override ----
    /// Window start, before it shows. Return false to refuse: the window never opens.
    virtual bool Init();
    /// Window end, after the loop: the error manager's procedure name is cleared here.
    virtual void Kill();
    /// The modal loop (exec of the dialog).
    virtual void Ask();
    /// Alerts the window's keys; called after Init.
    virtual void SetAlerts() {}
    /// Every event. The base offers it to the event hooks, then dispatches: Accepted to
    /// TakeAccepted (or TakeCompleted / cancel for the OK and cancel controls), CloseWindow ends
    /// the loop. Overrides act before or after calling it.
    virtual EventResult TakeEvent(const WindowEvent& event);
    /// A control was accepted (clicked, entered, a list row chosen).
    virtual EventResult TakeAccepted(const QString& control);
    /// A list's selection moved.
    virtual EventResult TakeNewSelection(const QString& control);
    /// The OK: the base sets the response to request-completed and closes the window.
    virtual EventResult TakeCompleted();
    /// Redisplays the window; with force every list rereads its rows.
    virtual void Reset(bool force = false);
    /// Whether the window has a help page, and showing it (the host's "Ayuda" menu).
    virtual bool hasHelp() const { return false; }
    virtual void ShowHelp() {}
    /// Opens procedure `number` with `request`: sets GlobalRequest, calls the procedure
    /// registered for the number and returns GlobalResponse (cancelled when none is registered).
    virtual Long Run(int number, Long request);
    /// Hooks of the entry check and look-up button protocols: before a look-up opens for an
    /// entry, after it answered (a completed look-up's key is in the entry already), after the
    /// entry check ended (`found`: the code names a row) and at the end of the look-up button,
    /// before the window is refreshed.
    virtual void BeforeLookup(const QString& entry) {}
    virtual void AfterLookup(const QString& entry, Long response) {}
    virtual void AfterCheck(const QString& entry, bool found) {}
    virtual void AfterLookupButton(const QString& entry, Long response) {}
    /// Which of an entry's checks the protocols run now: 0 its check, n its n-th further check
    /// (ControlDesc::orCheck), -1 none (the value is taken as typed and its button opens nothing).
    virtual int CheckOf(const QString& entry) { return 0; }

    // ---- What forms supply to the protocols ----
    /// Takes a field's screen value into its buffer (only when touched); the base has no fields.
    virtual void takeScreenValue(const QString& name) {}
    /// Takes every touched field into its buffer.
    virtual void takeScreenValues() {}
    /// Shows every field from its buffer, and the display fields from their rows.
    virtual void redisplay() {}
    /// Shows one field from its buffer.
    virtual void redisplayField(const QString& name) {}

signals:
    /// Emitted after each event has been handled (views refresh on it).
    void eventHandled(const norva::WindowEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Browse;
    void registerBrowse(Browse* browse);
    void unregisterBrowse(Browse* browse);
    EventResult dispatch(const WindowEvent& event);
    void connectAccepted(const QString& name, QWidget* widget);
    void applyTranslations();
    void watchClicks(QWidget* widget);
    /// Makes the window top-level or modal to its caller's window, as its context wants.
    void placeInContext(WindowManager* caller);
    /// What the window leaves when its context is unwound while it is open.
    void unwound();

    class Dialog;
    std::unique_ptr<QDialog> dialog_;
    QString procedureName_;
    struct Entry {
        QString name;
        QPointer<QWidget> widget;
        bool required = false;
        bool ruledHidden = false;
        bool ruledDisabled = false;
    };
    Entry* entryOf(const QString& name);
    /// Registers a control under a name, or moves a registered name to the end of the order.
    void place(const QString& name, QWidget* widget);
    /// The control and, when it is a row, every member of its group.
    QStringList membersOf(const QString& name) const;
    void setOneVisible(Entry& entry, bool visible);
    void setOneEnabled(Entry& entry, bool enabled);
    void showHint(QWidget* widget, bool focused);
    friend class DescriptionBuilder;
    std::unique_ptr<WindowDescription> description_;
    std::unique_ptr<LookupProtocol> lookups_;
    std::map<QString, QStringList> groups_;  ///< by upper-case row name
    QVariantMap locals_;
    QString statusText_;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    std::vector<Entry> controls_;
    std::vector<Browse*> browses_;
    std::vector<EventHook> hooks_;
    std::vector<TranslatorBase*> translators_;
    std::vector<int> alerted_;
    std::map<int, std::function<void()>> procedures_;
    ErrorManager* errors_ = nullptr;
    WindowEvent event_;
    QString okControl_;
    QString cancelControl_;
    bool escapeCancels_ = true;
    Long request_ = 0;
    Long response_ = RequestCancelled;
    bool open_ = false;
    bool opened_ = false;
    int pending_ = 0;
    bool closing_ = false;
    bool closeAsked_ = false;
    int dispatchDepth_ = 0;
    Context::Id context_ = 0;
};

/// Tells when windows open and close (the host's "Ventana" menu follows it).
class NORVA_UI_API WindowList : public QObject {
    Q_OBJECT
public:
    static WindowList& instance();
signals:
    void changed();
};

/// Runs `work` in the context of the window `widget` stands in (at once when it has none).
NORVA_UI_API void inWindowContext(QWidget* widget, std::function<void()> work);

}  // namespace norva
