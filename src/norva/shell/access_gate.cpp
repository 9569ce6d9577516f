// The access gate: rights check, insert/change/delete buttons and actions of the lists, field
// and control rules of the rights service, and the documentation and version keys.
#include "norva/shell/access_gate.h"

#include <QKeySequence>
#include <QLineEdit>
#include <map>
#include <memory>

#include "platform/core/interaction.h"
#include "platform/core/request.h"
#include "platform/ui/browse.h"
#include "platform/ui/form.h"
#include "platform/ui/window_description.h"
#include "platform/ui/window_manager.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"

namespace norva::shell {

namespace {

// Used as the module name for the documentation key and, in capitals, in the caption of the
// version message.
const QString kModule = QStringLiteral("Norva");
const QString kRightsEditor = QStringLiteral("PELMO045");

// The three actions that change data. The button, right and visibility loops below run over this
// list, so granted must know each action added to it.
constexpr BrowseAction kUpdateActions[] = {BrowseAction::Insert, BrowseAction::Change,
                                           BrowseAction::Delete};

/// Whether the user holds the right that goes with an update action.
bool granted(BrowseAction action) {
    // Reads the shared PELMO record, not the gate, so the answer belongs to the process checked
    // last. Actions outside the three need no right here.
    switch (action) {
        case BrowseAction::Insert:
            return suite::PELMO.A_ADI != 0;
        case BrowseAction::Change:
            return suite::PELMO.A_MOD != 0;
        case BrowseAction::Delete:
            return suite::PELMO.A_BOR != 0;
        default:
            return true;
    }
}

/// Character `position` (1-based) of a rule text; a blank past its end.
QChar at(const QString& text, int position) {
    // Rule texts may come shorter than the layout they follow. Reading past the end as a blank
    // makes a missing switch count as not set: position 21 of a 5-character text gives ' '.
    return position <= text.size() ? text.at(position - 1) : QLatin1Char(' ');
}

/// Whether a window's lists have insert, change or delete buttons.
bool hasUpdateButtons(const WindowManager& window) {
    // One named button in any list is enough; an empty name means that the list has no button for
    // that action.
    for (const Browse* browse : window.browses())
        for (BrowseAction action : kUpdateActions)
            if (!browse->buttonName(action).isEmpty()) return true;
    return false;
}

/// The gates of the open windows (windows live on the GUI thread, one gate each).
std::map<const WindowManager*, std::unique_ptr<AccessGate>>& gates() {
    // Keyed by the window's address and owning the gates. An entry has to go when its window
    // closes, because a later window may be given the same address.
    static std::map<const WindowManager*, std::unique_ptr<AccessGate>> open;
    return open;
}

/// The module's start hook: the access gate in its two phases for the module's own windows.
class GateHook : public WindowStartHook {
public:
    bool opening(WindowManager& window) override {
        // Drops a gate left under this address before anything else, so a window outside the
        // module cannot inherit one.
        gates().erase(&window);
        // Other modules' windows are admitted without a gate; the later hook calls then find none
        // and let the window behave as usual.
        if (!isModuleProcess(window.procedureName())) return true;
        auto gate = std::make_unique<AccessGate>(window, window.procedureName());
        const bool admitted = gate->checkProcess();
        // The gate is stored whether or not the process was admitted; checkProcess has set its sum
        // of rights to 0 in the refused case.
        gates()[&window] = std::move(gate);
        return admitted;
    }
    bool opened(WindowManager& window) override {
        AccessGate* gate = gateOf(window);
        if (!gate) return true;
        // Null for a window that is not a form, which leaves the table name empty and makes
        // applyRules skip the field rules.
        auto* form = dynamic_cast<Form*>(&window);
        // A form's field rules are read under its table's name, unless its description names
        // another (an empty name too).
        QString table = form ? form->buffer().name() : QString();
        // The description's table is optional: when it is not set the buffer's name stays, while
        // an empty name that is set replaces it.
        if (const WindowDescription* d = window.description(); form && d && d->fieldRulesTable)
            table = *d->fieldRulesTable;
        return gate->applyRules(window.browses(), hasUpdateButtons(window), form, table);
    }
    Long runRequest(WindowManager& window, Long request) override {
        // Without a gate the request passes unchanged; with one it may be turned into viewing.
        const AccessGate* gate = gateOf(window);
        return gate ? gate->formRequest(request) : request;
    }
    bool takeEvent(WindowManager& window, const WindowEvent& event) override {
        AccessGate* gate = gateOf(window);
        return gate && gate->takeEvent(event);
    }
    void closed(WindowManager& window) override { gates().erase(&window); }
};

/// Installs the hook and the calendar service while the module is loaded.
struct Installation {
    Installation() {
        WindowManager::setStartHook(&hook);
        WindowManager::setCalendar(&pelmo::O_CALENDAR);
    }
    ~Installation() {
        // The hook is taken out only if it is still this one, so a hook installed later by someone
        // else is left in place.
        if (WindowManager::startHook() == &hook) WindowManager::setStartHook(nullptr);
        WindowManager::setCalendar({});
    }
    GateHook hook;
};
// Created when the module is loaded and destroyed when it is unloaded, which puts the hook in and
// takes it out without a call from elsewhere. It stands after the constants of this file, which
// are therefore initialized first.
const Installation installation;

}  // namespace

AccessGate* gateOf(const WindowManager& window) {
    const auto it = gates().find(&window);
    return it == gates().end() ? nullptr : it->second.get();
}

// The case is ignored, so "Norva:SlcRQUOCP" and "NORVA:SLCRQUOCP" both count as the module's own.
bool isModuleProcess(const QString& process) {
    return process.startsWith(QLatin1String("norva:"), Qt::CaseInsensitive);
}

AccessGate::AccessGate(WindowManager& window, const QString& process)
    : window_(window), process_(process) {}

int AccessGate::documentationKey() { return keycode::of(QKeySequence(Qt::ALT | Qt::Key_F11)); }
int AccessGate::versionKey() { return keycode::of(QKeySequence(Qt::ALT | Qt::Key_F12)); }

bool AccessGate::checkProcess() {
    // The process name goes into the shared record before the check, and the rights are read from
    // that record only after the check has succeeded.
    suite::PELMO.PROCESO = process_;
    if (!pelmo::O_VERIFI(process_, suite::PELMO.APLICACION, suite::PELMO.USUARIO)) {
        rightsSum_ = 0;
        return false;
    }
    // The sum answers one question, whether the user holds any right at all: 0 means none, and
    // formRequest then turns requests into viewing. View-only counts too, so a user with just that
    // right has a sum other than 0.
    rightsSum_ =
        suite::PELMO.A_ADI + suite::PELMO.A_MOD + suite::PELMO.A_BOR + suite::PELMO.A_VERONLY;
    return true;
}

bool AccessGate::applyRules(const std::vector<Browse*>& browses, bool browsesHaveButtons,
                            Form* form, const QString& table) {
    // The order below matters. Buttons are first shown by right, then field and control rules may
    // hide some again, and takeAwayActions comes last because it reads which buttons are still
    // visible. Since granted reads the shared record, this must run while that still holds this
    // window's rights.
    window_.alertKey(versionKey());
    if (browsesHaveButtons) showBrowseButtons(browses);
    fields_.clear();
    // A false result refuses the window, so the control rules and the remaining steps are not
    // reached.
    if (form && !applyFieldRules(*form, table)) return false;
    applyControlRules();
    window_.alertKey(documentationKey());
    if (browsesHaveButtons) takeAwayActions(browses);
    return true;
}

void AccessGate::showBrowseButtons(const std::vector<Browse*>& browses) {
    if (rightsSum_ == 0) return;
    for (Browse* browse : browses) {
        for (BrowseAction action : kUpdateActions) {
            const QString button = browse->buttonName(action);
            if (button.isEmpty()) continue;
            // Hidden first and shown again if granted, so the outcome depends on the right alone
            // and not on how the button stood before.
            window_.hide(button);
            if (granted(action)) window_.show(button);
        }
    }
}

bool AccessGate::applyFieldRules(Form& form, const QString& table) {
    const QStringList names = entryFields(form);
    // The names are kept before any switch is read, so the rights editor opened from showVersion
    // gets the fields even when no field rules are active for the table.
    for (const QString& name : names) fields_.emplace_back(name, table);

    // The table's switches are read by position: a '1' at 21 refuses the form, a '1' at 19 turns
    // the field rules on, and a '0' at 20 makes them apply without regard to the user's group.
    const QString switches = pelmo::LEERSFL(table);
    if (at(switches, 21) == QLatin1Char('1')) return false;
    if (at(switches, 19) != QLatin1Char('1')) return true;

    const QString group =
        at(switches, 20) == QLatin1Char('0') ? QString() : suite::PELMO.GRUPO.str();
    const bool changing = form.request() == ChangeRecord;
    for (const QString& name : names) {
        // A rule is 20 characters of prompt followed by five switches. "Bodega" padded to 20 and
        // followed by '1' sets the prompt to "Bodega" and disables the field. Padding to 25 keeps
        // the positions valid for a short or empty rule.
        const QString rule = padString(pelmo::LEERSFC(group, name, table), 25);
        const QString prompt = rule.left(20).trimmed();
        if (!prompt.isEmpty()) form.setPromptText(name, prompt);
        // A field rule acts on the field's whole row, for as long as the form is open.
        if (at(rule, 25) == QLatin1Char('1') && changing) form.ruleDisable(name, true);
        // The first switch that is set wins, in the order hidden, disabled, not required,
        // required. With '1' at both 21 and 23 the field is disabled and the requirement is not
        // set.
        if (at(rule, 24) == QLatin1Char('1'))
            form.ruleHide(name, true);
        else if (at(rule, 21) == QLatin1Char('1'))
            form.ruleDisable(name, true);
        else if (at(rule, 22) == QLatin1Char('1'))
            form.setRequired(name, false);
        else if (at(rule, 23) == QLatin1Char('1'))
            form.setRequired(name, true);
    }
    return true;
}

void AccessGate::applyControlRules() {
    controls_.clear();
    const bool rules = at(pelmo::LEERSPR(process_, suite::PELMO.APLICACION), 1) == QLatin1Char('1');
    const bool changing = window_.request() == ChangeRecord;
    // The process's rules for the group in one statement, rather than two look-ups a control.
    std::map<QString, QString> ruleOf;
    // Not asked at all when the process has no control rules. If the common read does not succeed,
    // the loop falls back to one look-up for each control.
    const bool together = rules && pelmo::controlRules(suite::PELMO.GRUPO, process_,
                                                       suite::PELMO.APLICACION, &ruleOf);
    for (const QString& entry : ruledControls()) {
        const QString name = entry.trimmed();
        // Recorded before the test for rules, so showVersion can offer the controls of a process
        // that has no rules yet.
        controls_.push_back(name);
        if (!rules) continue;
        QString rule;
        if (together) {
            const auto found = ruleOf.find(clip(name));
            // A control missing from the map has no rule; two blanks match neither kind below.
            rule = found == ruleOf.end() ? QStringLiteral("  ") : found->second;
        } else {
            rule = pelmo::LEERSCC(suite::PELMO.GRUPO, name, process_, suite::PELMO.APLICACION);
        }
        // The first character is the kind, the second a letter. "1D" disables and "1" with any
        // other letter hides, whatever the request; "2" with a letter disables, but only while a
        // record is being changed; "2" with a blank does nothing.
        const QChar kind = at(rule, 1);
        const QString letter = QString(at(rule, 2)).trimmed().toUpper();
        if (kind == QLatin1Char('1')) {
            if (letter == QLatin1String("D"))
                window_.ruleDisable(name);
            else
                window_.ruleHide(name);  // any other letter, a blank one too
        } else if (kind == QLatin1Char('2') && changing && !letter.isEmpty()) {
            window_.ruleDisable(name);
        }
    }
}

void AccessGate::takeAwayActions(const std::vector<Browse*>& browses) {
    // Taken once for all lists, since the rights belong to the process and not to a single list.
    const bool allGranted = granted(BrowseAction::Insert) && granted(BrowseAction::Change) &&
                            granted(BrowseAction::Delete);
    for (Browse* browse : browses) {
        // With no rights at all the actions are not removed by this step; formRequest is what
        // turns such a user's requests into viewing.
        if (rightsSum_ != 0)
            for (BrowseAction action : kUpdateActions)
                if (!granted(action)) browse->takeAwayAction(action);
        bool anyHidden = false;
        std::vector<BrowseAction> hidden;
        for (BrowseAction action : kUpdateActions) {
            const QString button = browse->buttonName(action);
            // Catches buttons hidden by a control rule although the right is granted. Their action
            // is taken away too, so it cannot be reached by another way than the button.
            if (button.isEmpty() || window_.isVisible(button)) continue;
            anyHidden = true;
            hidden.push_back(action);
        }
        // The popup menu goes as a whole as soon as one action is missing, whether through a
        // hidden button or a right not granted.
        if (anyHidden || !allGranted) browse->removePopupMenu();
        for (BrowseAction action : hidden) browse->takeAwayAction(action);
    }
}

QStringList AccessGate::ruledControls() const {
    // Names set on the gate come first, then those of the window's description; the search through
    // the actual controls is the last resort.
    if (controlNames_) return *controlNames_;
    if (const WindowDescription* d = window_.description()) return d->ruledControls();
    QStringList names;
    for (const QString& name : window_.controlNames()) {
        // Prompts and the lists themselves are left out, so the remaining names are the controls a
        // rule can be given for.
        if (name.endsWith(QLatin1String(":PROMPT"), Qt::CaseInsensitive)) continue;
        bool list = false;
        for (const Browse* browse : window_.browses())
            list = list || browse->name().compare(name, Qt::CaseInsensitive) == 0;
        if (!list) names << name;
    }
    return names;
}

QStringList AccessGate::entryFields(Form& form) const {
    if (fieldNames_) return *fieldNames_;
    if (const WindowDescription* d = form.description()) return d->ruledFields();
    QStringList names;
    for (const QString& name : form.controlNames())
        if (qobject_cast<QLineEdit*>(form.control(name))) names << name;
    return names;
}

bool AccessGate::takeKey(int keyCode) {
    if (keyCode == documentationKey()) {
        QString built = process_;
        // The colon is replaced for the last argument only: "Norva:SlcRQUOCP" becomes
        // "Norva_SlcRQUOCP", while the process itself is passed unchanged.
        built.replace(QLatin1Char(':'), QLatin1Char('_'));
        pelmo::O_TRAERTF(kModule, process_, suite::PELMO.APLICACION, built);
        return true;
    }
    if (keyCode == versionKey()) {
        showVersion();
        return true;
    }
    return false;
}

void AccessGate::showVersion() {
    const QString caption =
        kModule.toUpper() + QStringLiteral(" VERSION ") + suite::PELMO.CNFOPCION.str().trimmed();
    const int answer =
        message(QStringLiteral("Define Seguridad en Norva| para el Procedimiento :| ? ") + process_,
                caption, Icon::Information, button::Yes | button::Cancel);
    // Any answer but Yes leaves the message as a plain display of the version.
    if (answer != button::Yes) return;
    suite::PELMO.PROCESO = process_;
    // The rights editor is a process of its own, so the user must pass a check for it; being
    // admitted to the present window is not enough.
    if (!pelmo::O_VERIFI(kRightsEditor, suite::PELMO.APLICACION, suite::PELMO.USUARIO)) return;
    // The editor is given the names that applyRules collected for this window, controls and fields
    // apart, with each field carrying the table its rules are read under.
    pelmo::PELMOQUEUECTL controls;
    for (const QString& name : controls_) controls.push_back({name});
    pelmo::PELMOQUEUECMP fields;
    for (const auto& [name, table] : fields_) fields.push_back({name, table});
    pelmo::PELMO045(controls, fields);
}

bool AccessGate::takeEvent(const WindowEvent& event) {
    // The kind is tested first, so the key code is looked at only for alert keys. True tells the
    // hook that the key was dealt with here.
    return event.kind == EventKind::AlertKey && takeKey(event.keyCode);
}

// A user admitted to the process but holding none of the rights can still open the record, but
// only to view it.
Long AccessGate::formRequest(Long asked) const { return rightsSum_ == 0 ? ViewRecord : asked; }

}  // namespace norva::shell
