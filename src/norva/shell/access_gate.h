// The gate every window of the module passes at start: the user's rights on the process, the
// per-control and per-field rules of the rights service, and the Alt+F11 / Alt+F12 keys.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/values.h"

namespace norva {
class Browse;
class Form;
class WindowManager;
struct WindowEvent;
}  // namespace norva

namespace norva::shell {

/// The gate of one window. The shell's start hook (installed when the module loads) makes one
/// for every window of the module's own processes and runs it at the window's start; a window
/// writes no gate code.
class AccessGate {
public:
    /// `process` is the window's own name, e.g. "Norva:SlcRQUOCP".
    AccessGate(WindowManager& window, const QString& process);

    /// Rights check (window start steps 2 and 3): sets PELMO:PROCESO, asks O_VERIFI and keeps
    /// the rights sum. False: the window must not open (and shows nothing of its own).
    bool checkProcess();
    /// PELMO:A_ADI + A_MOD + A_BOR + A_VERONLY as they stood right after the check.
    int rightsSum() const { return rightsSum_; }

    /// Window start steps 5 to 11, once the window and its lists are built: alerts Alt+F12 and
    /// Alt+F11, shows the insert, change and delete buttons of `browses` by the user's rights,
    /// applies the field rules of `form` (when given) over `table`, gathers the control queue
    /// and applies the control rules, and takes away the lists' actions the user may not use.
    /// `browsesHaveButtons`: the window's lists have insert, change and delete buttons.
    /// False when the form may not be opened (it must be shut down at once).
    bool applyRules(const std::vector<Browse*>& browses, bool browsesHaveButtons,
                    Form* form = nullptr, const QString& table = QString());

    /// Alt+F11 (documentation) and Alt+F12 (version and rights editor); true when the key was
    /// one of them and has been consumed. Call from the window's TakeEvent for AlertKey events.
    bool takeKey(int keyCode);

    /// The request to open an update form with: view when the rights sum is zero.
    Long formRequest(Long asked) const;

    /// For the window's TakeEvent: true when the event was Alt+F11 or Alt+F12, now consumed.
    bool takeEvent(const WindowEvent& event);

    /// The controls that take control rules and enter the control queue, in their order. Without
    /// it, every named control of the window in window order, except prompts and lists.
    void setControls(const QStringList& names) { controlNames_ = names; }
    /// The form's entry fields that take field rules, in their order. Without it, every entry
    /// (line edit) of the form in window order.
    void setFields(const QStringList& names) { fieldNames_ = names; }

    QString process() const { return process_; }
    /// The key codes of Alt+F11 and Alt+F12.
    static int documentationKey();
    static int versionKey();

    /// The names gathered for the rights editor, in window order.
    const std::vector<QString>& controlQueue() const { return controls_; }
    /// The form's entry fields with their table, in window order.
    const std::vector<std::pair<QString, QString>>& fieldQueue() const { return fields_; }

private:
    void showBrowseButtons(const std::vector<Browse*>& browses);
    bool applyFieldRules(Form& form, const QString& table);
    void applyControlRules();
    void takeAwayActions(const std::vector<Browse*>& browses);
    QStringList ruledControls() const;
    QStringList entryFields(Form& form) const;
    void showVersion();

    WindowManager& window_;
    QString process_;
    int rightsSum_ = 0;
    std::vector<QString> controls_;
    std::vector<std::pair<QString, QString>> fields_;
    std::optional<QStringList> controlNames_;
    std::optional<QStringList> fieldNames_;
};

/// The gate the start hook runs for an open window, or null (a sibling's window, or none open).
AccessGate* gateOf(const WindowManager& window);

/// Whether a process is one of the module's own ("Norva:BrwOCP", "norva:rptOCP"): only those
/// pass the gate at window start.
bool isModuleProcess(const QString& process);

}  // namespace norva::shell
