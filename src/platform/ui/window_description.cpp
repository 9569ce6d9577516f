// The description types: typed columns, look-up calls, the control list and its family edits,
// the queues it gives the access gate, and the icon table.
#include "platform/ui/window_description.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QStyle>
#include <algorithm>

namespace norva {

// ---- Columns and bindings

QString ColumnRef::columnName() const {
    // A null reference has no buffer function to call, so this test has to come before index() and
    // buffer().
    if (isNull()) return {};
    const int i = index();
    // A negative position means the table does not know the member as a column; it gives an empty
    // name instead of indexing the column vector with it.
    return i < 0 ? QString() : buffer().def().columns.at(static_cast<size_t>(i)).name;
}

bool ColumnRef::operator==(const ColumnRef& other) const {
    // Two null references are equal and a null one differs from a set one. Settling this first
    // also keeps buffer() from being called through a null function pointer.
    if (isNull() || other.isNull()) return isNull() == other.isNull();
    // Tables are compared by the address of their buffer. Both sides are resolved in the calling
    // context, so two references to the same table meet at the same buffer.
    return &buffer() == &other.buffer() && index() == other.index();
}

Binding local(const QString& name) {
    Binding b;
    b.local = name;
    return b;
}

// ---- Look-ups

void LookupCall::operator()() const {
    // The text form wins when both pointers are set, and with neither set the call does nothing.
    // The UTF-8 bytes are a temporary that lives until the call returns, so the procedure may use
    // the pointer only during the call.
    if (callWithText)
        callWithText(argument.toUtf8().constData());
    else if (call)
        call();
}

void* LookupCall::address() const {
    // Picks the pointer in the same order as operator(), so the address belongs to the procedure
    // that would run; it is null when neither is set.
    return callWithText ? reinterpret_cast<void*>(callWithText) : reinterpret_cast<void*>(call);
}

LookupCall lookup(int run, const QString& procedure, void (*call)()) {
    LookupCall c;
    c.run = run;
    c.procedure = procedure;
    c.call = call;
    return c;
}

LookupCall lookup(int run, const QString& procedure, void (*call)(const char*),
                  const QString& argument) {
    LookupCall c;
    c.run = run;
    c.procedure = procedure;
    c.callWithText = call;
    c.argument = argument;
    return c;
}

// ---- Controls

ControlDesc& ControlDesc::withLookup(const QString& buttonName, CodeCheck c, bool checked) {
    button = buttonName;
    // Only an empty text gets the default, so a button text set beforehand is kept.
    if (buttonText.isEmpty()) buttonText = QStringLiteral("...");
    check = std::move(c);
    checkOnAccept = checked;
    return *this;
}

ControlDesc& ControlDesc::orCheck(CodeCheck c) {
    // The order of the calls counts: alternatives are chosen by position, the first one added
    // being number 1, while `check` keeps its own place outside the vector.
    alternatives.push_back(std::move(c));
    return *this;
}

ControlDesc& ControlDesc::withDisplay(const QString& displayName, Binding b, const QString& pic) {
    // Both halves of the binding are stored, since a display shows either a column or a
    // window-local value. The initialisers follow the member order of Display: name, column,
    // picture, local.
    displays.push_back({displayName, std::move(b.column), pic, b.local});
    return *this;
}

ControlDesc& ControlDesc::withCalendar(const QString& buttonName, const QString& buttonLabel) {
    calendar = buttonName;
    calendarText = buttonLabel;
    return *this;
}

ControlDesc& WindowDescription::push(ControlKind kind, const QString& name, const QString& text) {
    ControlDesc c;
    c.kind = kind;
    c.name = name;
    c.text = text;
    controls.push_back(std::move(c));
    // The reference points into the vector, and a later push, insert or removal may invalidate it.
    // Finish the chained settings of one control before adding the next.
    return controls.back();
}

ControlDesc& WindowDescription::sheet(const QString& name) {
    return push(ControlKind::Sheet, name, {});
}

ControlDesc& WindowDescription::tab(const QString& name, const QString& text) {
    return push(ControlKind::Tab, name, text);
}

// The marker has no name, so find() cannot return it and names() passes over it; only its place in
// the list matters.
void WindowDescription::endSheet() { push(ControlKind::EndSheet, {}, {}); }

ControlDesc& WindowDescription::entry(const QString& name, const QString& prompt, Binding binding,
                                      const QString& picture) {
    ControlDesc& c = push(ControlKind::Entry, name, prompt);
    c.binding = std::move(binding);
    c.picture = picture;
    return c;
}

ControlDesc& WindowDescription::display(const QString& name, Binding binding,
                                        const QString& picture) {
    ControlDesc& c = push(ControlKind::Display, name, {});
    c.binding = std::move(binding);
    c.picture = picture;
    return c;
}

ControlDesc& WindowDescription::check(const QString& name, const QString& text, Binding binding,
                                      const QVariant& trueValue, const QVariant& falseValue) {
    ControlDesc& c = push(ControlKind::Check, name, text);
    c.binding = std::move(binding);
    c.trueValue = trueValue;
    c.falseValue = falseValue;
    return c;
}

ControlDesc& WindowDescription::dropList(const QString& name, const QString& prompt,
                                         Binding binding, const QStringList& items,
                                         const QStringList& values) {
    ControlDesc& c = push(ControlKind::DropList, name, prompt);
    c.binding = std::move(binding);
    c.items = items;
    c.values = values;
    return c;
}

ControlDesc& WindowDescription::textBox(const QString& name, const QString& prompt,
                                        Binding binding) {
    ControlDesc& c = push(ControlKind::TextBox, name, prompt);
    c.binding = std::move(binding);
    return c;
}

ControlDesc& WindowDescription::label(const QString& name, const QString& text) {
    return push(ControlKind::Label, name, text);
}

ControlDesc& WindowDescription::heading(const QString& name, const QString& text) {
    return push(ControlKind::Heading, name, text);
}

ControlDesc& WindowDescription::button(const QString& name, const QString& text) {
    return push(ControlKind::Button, name, text);
}

ControlDesc& WindowDescription::helpButton(const QString& name, const QString& text) {
    ControlDesc& c = push(ControlKind::Button, name, text);
    // The file name is only a key for iconForFile, which lower-cases it before searching its
    // table.
    c.icon = QStringLiteral("Ayuda.ico");
    c.role = ButtonRole::Help;
    return c;
}

ControlDesc& WindowDescription::list(const QString& name, ColumnRef anyColumnOfTable) {
    ControlDesc& c = push(ControlKind::List, name, {});
    // Any column will do, because the reference serves only to name the table.
    c.listTable = std::move(anyColumnOfTable);
    return c;
}

ControlDesc& WindowDescription::queueList(const QString& name) {
    return push(ControlKind::QueueList, name, {});
}

ControlDesc& WindowDescription::progress(const QString& name) {
    return push(ControlKind::Progress, name, {});
}

// ---- Family edits

namespace {

// Two empty names count as the same here, so callers test for an empty name first.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

auto named(const QString& name) {
    return [name](const ControlDesc& c) {
        // Unnamed controls never match, so searching for an empty name finds nothing even when
        // labels or sheet ends have none. Only the control's own name is compared: look-up
        // buttons, calendar buttons and displays are parts of their entry and are not found by
        // this search.
        return !c.name.isEmpty() && c.name.compare(name, Qt::CaseInsensitive) == 0;
    };
}

}  // namespace

ControlDesc* WindowDescription::find(const QString& name) {
    // The first match in window order wins. The pointer returned is into the vector and does not
    // outlast a change to the list.
    const auto it = std::find_if(controls.begin(), controls.end(), named(name));
    return it == controls.end() ? nullptr : &*it;
}

const ControlDesc* WindowDescription::find(const QString& name) const {
    const auto it = std::find_if(controls.begin(), controls.end(), named(name));
    return it == controls.end() ? nullptr : &*it;
}

bool WindowDescription::remove(const QString& name) {
    const auto it = std::find_if(controls.begin(), controls.end(), named(name));
    if (it == controls.end()) return false;
    // Only this one element goes. Removing a tab leaves the controls listed after it, which then
    // belong to whatever tab or sheet precedes them.
    controls.erase(it);
    controlQueue.removeAll(name);
    fieldQueue.removeAll(name);
    return true;
}

bool WindowDescription::insertAfter(const QString& after, ControlDesc control) {
    if (after.isEmpty()) {
        controls.insert(controls.begin(), std::move(control));
        return true;
    }
    const auto it = std::find_if(controls.begin(), controls.end(), named(after));
    if (it == controls.end()) return false;
    // Placed directly behind the match: after a tab's own name, the control becomes the first one
    // in that tab.
    controls.insert(it + 1, std::move(control));
    return true;
}

bool WindowDescription::moveAfter(const QString& name, const QString& after) {
    const auto it = std::find_if(controls.begin(), controls.end(), named(name));
    // Both names are looked up before anything is taken out, so an unknown name leaves the list
    // untouched.
    if (it == controls.end() || (!after.isEmpty() && !find(after))) return false;
    ControlDesc moved = std::move(*it);
    controls.erase(it);
    // The target is searched again because the erase shifted the later elements. With A, B, C,
    // moving A after C first leaves B, C and then gives B, C, A.
    return insertAfter(after, std::move(moved));
}

// ---- Queues and names

QStringList WindowDescription::ruledControls() const {
    // An explicit queue is returned as it stands; the gated flags and the control kinds play no
    // part then.
    if (!controlQueue.isEmpty()) return controlQueue;
    QStringList names;
    for (const ControlDesc& c : controls) {
        // An entry left out here takes its look-up and calendar buttons with it.
        if (!c.gated) continue;
        switch (c.kind) {
            case ControlKind::Entry:
                names << c.name;
                if (!c.button.isEmpty()) names << c.button;
                // A calendar that names the look-up button is that same button, so it is listed
                // once: button "?Pick" with calendar "?PICK" adds only "?Pick".
                if (!c.calendar.isEmpty() && !sameName(c.calendar, c.button)) names << c.calendar;
                break;
            case ControlKind::Check:
            case ControlKind::DropList:
            case ControlKind::TextBox:
            case ControlKind::Button:
                names << c.name;
                break;
            default:
                break;
        }
    }
    return names;
}

QStringList WindowDescription::ruledFields() const {
    if (!fieldQueue.isEmpty()) return fieldQueue;
    QStringList names;
    for (const ControlDesc& c : controls)
        if (c.kind == ControlKind::Entry && c.gated) names << c.name;
    return names;
}

QStringList WindowDescription::names() const {
    QStringList names;
    for (const ControlDesc& c : controls) {
        if (c.name.isEmpty()) continue;
        const bool prompted = (c.kind == ControlKind::Entry || c.kind == ControlKind::DropList ||
                               c.kind == ControlKind::TextBox) &&
                              !c.text.isEmpty();
        // The prompt's name comes just before its control's, and only when there is prompt text.
        // An entry "?A" with a prompt, button "?B", display "?D" and calendar "?C" gives
        // "?A:PROMPT", "?A", "?B", "?D", "?C".
        if (prompted) names << c.name + QStringLiteral(":PROMPT");
        names << c.name;
        if (c.kind != ControlKind::Entry) continue;
        if (!c.button.isEmpty()) names << c.button;
        for (const ControlDesc::Display& d : c.displays) names << d.name;
        if (!c.calendar.isEmpty() && !sameName(c.calendar, c.button)) names << c.calendar;
    }
    return names;
}

// ---- Icons

QIcon iconForFile(const QString& file) {
    struct IconEntry {
        const char* file;  // lower case
        const char* theme;
        QStyle::StandardPixmap standard;
    };
    // Keys must be written in lower case, since the name searched for is lower-cased and the
    // comparison is exact.
    static const IconEntry table[] = {
        {"aceptar.ico", "dialog-ok", QStyle::SP_DialogOkButton},
        {"cancelar.ico", "dialog-cancel", QStyle::SP_DialogCancelButton},
        {"ayuda.ico", "help-browser", QStyle::SP_DialogHelpButton},
        {"exits.ico", "application-exit", QStyle::SP_DialogCloseButton},
        {"~checkon.ico", "emblem-default", QStyle::SP_DialogApplyButton},
        {"select.ico", "dialog-ok-apply", QStyle::SP_DialogApplyButton},
        {"check1.ico", "view-refresh", QStyle::SP_BrowserReload},
        // The system's standard help icon, as a window names it instead of a file.
        {"icon:help", "help-browser", QStyle::SP_MessageBoxQuestion},
        {"a.ico", "list-add", QStyle::SP_FileDialogNewFolder},
        {"c.ico", "document-properties", QStyle::SP_FileDialogDetailedView},
        {"b.ico", "edit-delete", QStyle::SP_TrashIcon},
    };
    // On a machine without a desktop icon theme the icons come from Adwaita (the package the
    // module depends on), so that "Ayuda" never shows a style's stand-in that reads as "close".
    static const bool fallbackSet = [] {
        // Runs once, on the first call. "hicolor" is the base theme that icon themes fall back to,
        // so finding it counts as having no desktop theme; any other theme name is left alone.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        // The system's icon folders, which a platform without a desktop theme does not add.
        QStringList paths = QIcon::themeSearchPaths();
        // New folders go behind the paths already set, so those keep precedence, and a folder
        // already listed is not added twice.
        for (const QString& folder :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory))
            if (!paths.contains(folder)) paths << folder;
        QIcon::setThemeSearchPaths(paths);
        return true;
    }();
    (void)fallbackSet;
    // " Aceptar.ICO " becomes "aceptar.ico" and finds its row.
    const QString key = file.trimmed().toLower();
    for (const IconEntry& e : table) {
        if (key != QLatin1String(e.file)) continue;
        const QString theme = QString::fromLatin1(e.theme);
        // The theme is asked first; the style's standard icon below needs a running QApplication.
        if (QIcon::hasThemeIcon(theme)) return QIcon::fromTheme(theme);
        return QApplication::style()->standardIcon(e.standard);
    }
    return {};
}

}  // namespace norva
