// The protocols described windows share: the entry check, the look-up button, the calendar and
// the display fields, each read from its own row.
#include "platform/ui/lookup_protocol.h"

#include <algorithm>

#include "platform/core/file_manager.h"
#include "platform/core/picture.h"
#include "platform/core/request.h"
#include "platform/ui/window_description.h"
#include "platform/ui/window_manager.h"

namespace norva {

namespace {

QVariant valueOf(const WindowManager& window, const Binding& b) {
    return b.column.isNull() ? window.local(b.local) : b.column.value();
}

void setValueOf(WindowManager& window, const Binding& b, const QVariant& value) {
    if (b.column.isNull())
        window.setLocal(b.local, value);
    else
        b.column.setValue(value);
}

bool blank(const QVariant& v) { return v.toString().trimmed().isEmpty(); }

/// A value as a display field shows it: through its picture, a number as a number.
QString shownText(const QVariant& v, bool number, const QString& picture) {
    if (picture.isEmpty()) return v.toString();
    return number ? format(v.toDouble(), picture) : format(v.toString(), picture);
}

bool numberColumn(const ColumnRef& c) {
    return c.buffer().def().columns.at(static_cast<size_t>(c.index())).isNumeric();
}

/// What a display field bound to a column or a window-local value shows now.
QString displayText(const WindowManager& window, const ColumnRef& column, const QString& local,
                    const QString& picture) {
    if (column.isNull())
        return shownText(window.local(local), pictureKind(picture) == PictureKind::Number, picture);
    const Table& t = column.buffer();
    const int i = column.index();
    return picture.isEmpty() ? t.text(i) : shownText(t.value(i), numberColumn(column), picture);
}

/// Puts the entry's value into the key column of the look-up's table and fills the key's other
/// columns.
void prime(const CodeCheck& check, const QVariant& value) {
    for (const auto& [column, fill] : check.fill) column.setValue(fill());
    check.keyColumn.setValue(value);
}

bool fetches(const CodeCheck& check) {
    return check.keyColumn.buffer().tryFetch(check.key) == errc::NoError;
}

/// Opens a look-up to select: through the window's numbered Run, or directly.
Long openLookup(WindowManager& window, const LookupCall& call) {
    if (call.run > 0) return window.Run(call.run, SelectRecord);
    GlobalRequest = SelectRecord;
    GlobalResponse = RequestCancelled;
    call();
    return GlobalResponse;
}

bool updating(const WindowManager& window) {
    return window.request() != ViewRecord && window.request() != DeleteRecord;
}

}  // namespace

/// The entry check of a code field (see docs/windows.md).
void LookupProtocol::checkEntry(const ControlDesc& c) {
    WindowManager& window = window_;
    window.takeScreenValue(c.name);
    const CodeCheck* check = checkOf(c);
    const QVariant typed = valueOf(window, c.binding);
    if (!check || (blank(typed) && !window.isRequired(c.name))) {
        refreshDisplays();
        window.AfterCheck(c.name, false);
        return;
    }
    prime(*check, typed);
    bool found = !blank(typed) && fetches(*check);
    if (!found) {
        prime(*check, typed);  // a failed fetch may have cleared the buffer
        window.BeforeLookup(c.name);
        const Long response = openLookup(window, check->lookup);
        if (response == RequestCompleted) setValueOf(window, c.binding, check->keyColumn.value());
        window.AfterLookup(c.name, response);
        if (response != RequestCompleted) {
            // Cancelled: back to the entry, the typed value stays, nothing is reset.
            window.select(c.name);
            return;
        }
        found = true;
    }
    window.redisplayField(c.name);
    refreshDisplays();
    window.AfterCheck(c.name, found);
}

/// The look-up button of a code field.
void LookupProtocol::lookupButton(const ControlDesc& c) {
    WindowManager& window = window_;
    window.takeScreenValues();
    const CodeCheck* check = checkOf(c);
    if (!check) return;
    prime(*check, valueOf(window, c.binding));
    window.BeforeLookup(c.name);
    const Long response = openLookup(window, check->lookup);
    if (response == RequestCompleted) setValueOf(window, c.binding, check->keyColumn.value());
    window.AfterLookup(c.name, response);
    window.AfterLookupButton(c.name, response);
    window.redisplay();
    window.Reset(true);
}

void LookupProtocol::calendarButton(const ControlDesc& c) {
    WindowManager& window = window_;
    if (!WindowManager::calendar()) return;
    window.takeScreenValues();
    const Date chosen = WindowManager::calendar()(valueOf(window, c.binding).toInt());
    setValueOf(window, c.binding, chosen);
    window.redisplayField(c.name);
}

bool LookupProtocol::takeAccepted(const QString& control) {
    WindowManager& window = window_;
    const WindowDescription* d = window.description();
    if (!d) return false;
    for (const ControlDesc& c : d->controls) {
        if (c.kind != ControlKind::Entry) continue;
        const bool entry = c.name.compare(control, Qt::CaseInsensitive) == 0;
        const bool button =
            !c.button.isEmpty() && c.button.compare(control, Qt::CaseInsensitive) == 0;
        const bool calendar =
            !c.calendar.isEmpty() && c.calendar.compare(control, Qt::CaseInsensitive) == 0;
        if (entry && (!c.checkOnAccept || c.check.isNull())) return false;
        if (!entry && !button && !calendar) continue;
        // A view form opens nothing and changes nothing; a check in progress ignores the
        // focus leaving its entry for the look-up.
        if (!updating(window) || busy_) return true;
        busy_ = true;
        if (entry)
            checkEntry(c);
        else if (button && !c.check.isNull() && (!calendar || checkOf(c)))
            lookupButton(c);
        else if (calendar)
            calendarButton(c);
        busy_ = false;
        return true;
    }
    return false;
}

void LookupProtocol::refreshDisplays() {
    WindowManager& window = window_;
    const WindowDescription* d = window.description();
    if (!d) return;
    for (const ControlDesc& c : d->controls) {
        if (c.kind == ControlKind::Display) {
            window.setText(
                c.name,
                displayText(window, c.binding.column, c.binding.local, c.picture).trimmed());
            continue;
        }
        if (c.kind != ControlKind::Entry || c.displays.empty()) continue;
        // Each display of a column reads its own row: entries sharing a table each fetch theirs.
        // Window-local values show as they stand.
        const bool columns =
            std::any_of(c.displays.begin(), c.displays.end(),
                        [](const ControlDesc::Display& s) { return !s.column.isNull(); });
        const CodeCheck* check = columns && !c.check.isNull() ? checkOf(c) : nullptr;
        bool found = false;
        if (check) {
            const QVariant value = valueOf(window, c.binding);
            if (!blank(value)) {
                prime(*check, value);
                found = fetches(*check);
            }
            if (!found) check->keyColumn.buffer().clear();
        }
        for (const ControlDesc::Display& shown : c.displays) {
            QString text;
            if (shown.column.isNull() || found || c.check.isNull())
                text = displayText(window, shown.column, shown.local, shown.picture);
            window.setText(shown.name, text.trimmed());
        }
    }
}

const CodeCheck* LookupProtocol::checkOf(const ControlDesc& entry) {
    if (entry.check.isNull()) return nullptr;
    const int which = window_.CheckOf(entry.name);
    if (which < 0) return nullptr;
    if (which == 0 || which > static_cast<int>(entry.alternatives.size())) return &entry.check;
    return &entry.alternatives[static_cast<size_t>(which - 1)];
}

bool LookupProtocol::codeExists(const ControlDesc& entry, const QVariant& code) {
    const CodeCheck* check = checkOf(entry);
    if (!check) return true;
    Table& table = check->keyColumn.buffer();
    std::vector<QVariant> kept;
    for (int i = 0; i < static_cast<int>(table.def().columns.size()); ++i)
        kept.push_back(table.value(i));
    prime(*check, code);
    const bool found = fetches(*check);
    for (int i = 0; i < static_cast<int>(kept.size()); ++i) table.setValue(i, kept[i]);
    return found;
}

}  // namespace norva
