// A window described as data: its controls in window order (sheets, tabs, rows of prompt, entry,
// look-up button and display field, check boxes, drop lists, text boxes, labels, buttons, lists),
// the typed columns they bind, their look-ups and hints; the framework builds it from that.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/core/table.h"
#include "platform/ui/export.h"

class QIcon;

namespace norva {

class WindowManager;
enum class BrowseAction;

/// A typed column of a table's record buffer: `column(&OCPTable::NRO_OC)`. It names the table type
/// and the member, and resolves them in the context that asks (buffers are per context).
class NORVA_UI_API ColumnRef {
public:
    ColumnRef() = default;
    bool isNull() const { return !buffer_; }
    /// The running context's buffer of the table.
    Table& buffer() const { return buffer_(); }
    /// The column's record position.
    int index() const { return index_(buffer_()); }
    QString tableName() const { return isNull() ? QString() : buffer().name(); }
    QString columnName() const;
    QVariant value() const { return buffer().value(index()); }
    void setValue(const QVariant& value) const { buffer().setValue(index(), value); }
    /// Same table and column.
    bool operator==(const ColumnRef& other) const;

    template <class T, class M>
    friend ColumnRef column(M T::*member);

private:
    Table& (*buffer_)() = nullptr;
    std::function<int(Table&)> index_;
};

/// The typed column `member` of table type T (checked at compile time: a member of a buffer).
template <class T, class M>
ColumnRef column(M T::*member) {
    static_assert(std::is_base_of_v<Table, T>, "a column of a table's buffer");
    ColumnRef ref;
    ref.buffer_ = []() -> Table& { return T::thread(); };
    ref.index_ = [member](Table& t) { return t.columnOf(&(static_cast<T&>(t).*member)); };
    return ref;
}

/// What an entry, check box, drop list or text box shows and stores: a typed column, or a
/// window-local value by name ("LOC:COMPRADOR").
struct NORVA_UI_API Binding {
    Binding() = default;
    Binding(ColumnRef c) : column(std::move(c)) {}  // NOLINT: a column reads as a binding
    ColumnRef column;
    QString local;
    bool isNull() const { return column.isNull() && local.isEmpty(); }
};

/// A window-local value as a binding.
NORVA_UI_API Binding local(const QString& name);

/// A look-up window of a sibling library, as the description calls it: through the window's
/// numbered Run (run > 0) or directly with the select request (run = 0). `procedure` is its
/// exported name ("JOLDA1:SLCPROCATG"); the call is the export itself, with the look-up's text
/// argument when it takes one ("P" for JOLDAC:SLCFPF).
struct NORVA_UI_API LookupCall {
    int run = 0;
    QString procedure;
    void (*call)() = nullptr;
    void (*callWithText)(const char*) = nullptr;
    QString argument;
    bool isNull() const { return !call && !callWithText; }
    /// Calls the procedure as it is (GlobalRequest already set).
    void operator()() const;
    /// The address of the procedure (to compare with what the library exports).
    void* address() const;
};

NORVA_UI_API LookupCall lookup(int run, const QString& procedure, void (*call)());
NORVA_UI_API LookupCall lookup(int run, const QString& procedure, void (*call)(const char*),
                               const QString& argument);

/// The code a field holds, checked against its table: the key column the entry's value goes
/// into, the key to fetch by, the key's other columns and what fills them, and the look-up.
struct NORVA_UI_API CodeCheck {
    ColumnRef keyColumn;  ///< PRO:IDTERCERO
    Key key{-1};          ///< PRO:PROLLAVE
    std::vector<std::pair<ColumnRef, std::function<QVariant()>>> fill;
    LookupCall lookup;
    bool isNull() const { return keyColumn.isNull(); }
};

enum class ControlKind {
    Sheet,
    Tab,
    EndSheet,
    Entry,
    Display,
    Check,
    DropList,
    TextBox,
    Label,
    Heading,
    Button,
    List,
    QueueList,  ///< a list over rows the window keeps in memory (platform/ui/queue_list.h)
    Progress,   ///< a progress bar
};

/// What a button does by itself: nothing (the window handles it), OK, cancel, close, or the
/// window's help. Close ends the window as Cancel does, but Escape does not press it (a list
/// window whose close button is not a cancel).
enum class ButtonRole { Plain, Ok, Cancel, Close, Help };

/// One column of a list: a typed column of the list's table, or a row field by name.
struct NORVA_UI_API ListColumn {
    QString header;
    QString picture;
    int width = 40;
    ColumnRef column;
    QString field;  ///< "LOC:MARK_ICON" when column is null
    Qt::Alignment alignment = Qt::AlignLeft;
    QStringList icons;          ///< an icon column's icon files, by number
    QString group;              ///< heading drawn over this column and the next of the same group
    int groupWidth = 0;         ///< the group's width in dialog units (0: its columns' widths)
    bool clickAccepts = false;  ///< a click on the column accepts the row (a mark column)

    /// A column of the list's table, and a row field set by the list's row filling.
    static ListColumn of(const QString& header, const QString& picture, int width, ColumnRef c,
                         Qt::Alignment alignment = Qt::AlignLeft) {
        ListColumn l;
        l.header = header;
        l.picture = picture;
        l.width = width;
        l.column = std::move(c);
        l.alignment = alignment;
        return l;
    }
    static ListColumn ofField(const QString& header, const QString& picture, int width,
                              const QString& rowField, Qt::Alignment alignment = Qt::AlignLeft) {
        ListColumn l = of(header, picture, width, {}, alignment);
        l.field = rowField;
        return l;
    }
    /// Under a group heading; a group wider than its columns widens its last column to fill it.
    ListColumn& inGroup(const QString& heading, int width = 0) {
        group = heading;
        groupWidth = width;
        return *this;
    }
    ListColumn& withIcons(const QStringList& files) {
        icons = files;
        return *this;
    }
    /// A mark column: a click on its check box accepts the row, as a double-click does.
    ListColumn& acceptedOnClick() {
        clickAccepts = true;
        return *this;
    }
};

/// A sort order of a list: its key, range limits and locator.
struct NORVA_UI_API ListOrder {
    Key key{-1};
    std::vector<std::pair<ColumnRef, std::function<QVariant()>>> ranges;
    QString entryLocator;  ///< the entry control that locates in this order
    bool stepLocator = false;

    static ListOrder by(Key k) {
        ListOrder o;
        o.key = k;
        return o;
    }
    /// A column fixed to a value asked for on every reading.
    ListOrder& withRange(ColumnRef c, std::function<QVariant()> value) {
        ranges.emplace_back(std::move(c), std::move(value));
        return *this;
    }
    ListOrder& withEntryLocator(const QString& entry) {
        entryLocator = entry;
        return *this;
    }
    ListOrder& withStepLocator() {
        stepLocator = true;
        return *this;
    }
};

/// One control (a row, for entries) as the description lists it.
struct NORVA_UI_API ControlDesc {
    ControlKind kind = ControlKind::Label;
    QString name;  ///< "?OCP:IDTERCERO"; labels and headings may go without
    QString text;  ///< prompt of an entry, text of the others
    Binding binding;
    QString picture;  ///< "@s20", "@d6.", "@n5.1"
    QString hint;
    QString tip;     ///< the tool tip, when it differs from the hint
    QString spoken;  ///< the name a screen reader reads, for a control without a prompt or text
    bool required = false;
    bool readOnly = false;       ///< entries: shown, not typed into; no rules act on it
    bool gated = true;           ///< in the access gate's default queues
    bool promptIsLabel = false;  ///< the entry's label is a text control, not a prompt
    int width = 0;               ///< characters the entry shows (0: from its picture)
    // Entries: look-up button, display fields, calendar button, code check.
    QString button;
    QString buttonText;
    CodeCheck check;
    /// Further checks the window may choose instead of `check` when the entry is accepted
    /// (WindowManager::CheckOf: 1 is the first of these).
    std::vector<CodeCheck> alternatives;
    bool checkOnAccept = false;  ///< the entry check runs when the entry is accepted
    struct Display {
        QString name;
        ColumnRef column;
        QString picture;
        QString local;  ///< a window-local value shown instead of a column ("LOC:DSCAREA")
    };
    std::vector<Display> displays;
    QString calendar;  ///< the calendar button's name (its text in calendarText)
    QString calendarText;
    // Check boxes and drop lists.
    QVariant trueValue, falseValue;
    QStringList items, values;
    int defaultItem = -1;  ///< drop lists: the entry shown when no value matches the stored one
    // Buttons.
    QString icon;
    ButtonRole role = ButtonRole::Plain;
    QString actionList;     ///< the list whose action the button carries out (empty: none)
    BrowseAction action{};  ///< that action (insert, change, delete, select)
    QString frame;  ///< the titled frame the button stands in with its neighbours of that frame
    // Lists.
    ColumnRef listTable;  ///< any column of the list's table (names the table)
    std::vector<ListColumn> columns;
    std::vector<ListOrder> orders;
    QStringList hiddenFields;
    QString filter;
    QString parentList;
    std::vector<std::pair<ColumnRef, ColumnRef>> parentColumns;  ///< (child, parent)
    QString tabs;                 ///< the sheet whose tabs choose the list's order
    std::vector<int> orderOfTab;  ///< per tab of that sheet, the order it chooses (1-based)
    bool sortHeader = true;
    Key sortKey{-1};      ///< the sort header's tie-breaking key, when not the current order's
    int stretch = 1;      ///< share of the window's height
    int rows = 0;         ///< lists: rows shown at least (0: what the window's size leaves)
    bool beside = false;  ///< sheets: stands beside the sheet before it, not under it

    // Builder calls, so that a description reads one control at a time with all its settings.
    ControlDesc& withHint(const QString& h) {
        hint = h;
        return *this;
    }
    /// A tool tip of its own; the hint stays the status-bar text and accessible description.
    ControlDesc& withTip(const QString& t) {
        tip = t;
        return *this;
    }
    /// The name assistive technology reads for a control that shows no prompt or text of its
    /// own (a display under a list, a list); nothing of it is shown.
    ControlDesc& withAccessibleName(const QString& n) {
        spoken = n;
        return *this;
    }
    ControlDesc& asRequired() {
        required = true;
        return *this;
    }
    /// Entries: read-only (a field under a list showing the selected row); it takes no rules.
    ControlDesc& asReadOnly() {
        readOnly = true;
        gated = false;
        return *this;
    }
    /// Left out of the access gate's default queues (the window's table lists no rules for it).
    ControlDesc& skippedByGate() {
        gated = false;
        return *this;
    }
    ControlDesc& withPromptAsLabel() {
        promptIsLabel = true;
        return *this;
    }
    /// A look-up button "..." beside the entry, and the check the entry runs when accepted.
    ControlDesc& withLookup(const QString& buttonName, CodeCheck c, bool checked = true);
    /// A further check of the entry, against another table, that the window may choose.
    ControlDesc& orCheck(CodeCheck c);
    /// A display field after the entry: a column read from the check's own row, or a
    /// window-local value shown as it stands.
    ControlDesc& withDisplay(const QString& displayName, Binding b, const QString& pic);
    /// Drop lists: the entry shown when the stored value matches none (0-based).
    ControlDesc& withDefaultItem(int item) {
        defaultItem = item;
        return *this;
    }
    /// A calendar button after the entry. Naming the entry's look-up button, it is that button
    /// when the window chooses no check for the entry (CheckOf answers -1).
    ControlDesc& withCalendar(const QString& buttonName, const QString& buttonLabel);
    ControlDesc& withIcon(const QString& file) {
        icon = file;
        return *this;
    }
    /// Lists: the key whose columns break the sort header's ties.
    ControlDesc& withSortKey(Key k) {
        sortKey = k;
        return *this;
    }
    ControlDesc& withRole(ButtonRole r) {
        role = r;
        return *this;
    }
    /// Buttons: the button of a list's action ("?Select:2" selects on "?Browse:1", "?Insert:2"
    /// inserts into it); the list shows, hides and runs it as it does its own buttons. Buttons
    /// of different lists stand in rows of their own.
    ControlDesc& forList(const QString& list, BrowseAction a) {
        actionList = list;
        action = a;
        return *this;
    }
    // Lists and queue lists.
    ControlDesc& withColumns(std::vector<ListColumn> listColumns) {
        columns = std::move(listColumns);
        return *this;
    }
    ControlDesc& withOrders(std::vector<ListOrder> listOrders) {
        orders = std::move(listOrders);
        return *this;
    }
    /// Row fields read with every row but shown in no column.
    ControlDesc& withHiddenFields(const QStringList& fields) {
        hiddenFields = fields;
        return *this;
    }
    /// A condition the server tests on every reading, joined by AND to the list's ranges.
    ControlDesc& withFilter(const QString& condition) {
        filter = condition;
        return *this;
    }
    /// The rows of the parent list's selected row: each (child, parent) column pair equal.
    ControlDesc& withParent(const QString& list,
                            std::vector<std::pair<ColumnRef, ColumnRef>> columnPairs) {
        parentList = list;
        parentColumns = std::move(columnPairs);
        return *this;
    }
    /// The tabs of a sheet choose the list's order: per tab, the order it chooses (1-based).
    ControlDesc& withOrderByTabs(const QString& sheetName, std::vector<int> orderPerTab) {
        tabs = sheetName;
        orderOfTab = std::move(orderPerTab);
        return *this;
    }
    /// Lists and sheets: the share of the window's height.
    ControlDesc& withStretch(int share) {
        stretch = share;
        return *this;
    }
    /// Buttons: stands in a frame titled `title` with the buttons after it of the same frame;
    /// its accessible name adds what it acts on ("Insertar orden" in the frame "Orden").
    ControlDesc& inFrame(const QString& title) {
        frame = title;
        return *this;
    }
};

/// A window as data. Controls are listed in window order, which is the tab order; a tab holds
/// the controls after it until the next tab or sheet; buttons listed one after the other share a
/// row. A family member is a copy of the shared description changed by remove, insert and move.
struct NORVA_UI_API WindowDescription {
    QString process;  ///< the window's process name ("Norva:FrmOCP")
    QString title;
    QString helpId;
    ColumnRef table;  ///< forms: any column of the table the form updates (names it)
    std::vector<ControlDesc> controls;
    /// The access gate's control queue when the window's own list differs from the default.
    QStringList controlQueue;
    /// Forms: the field queue when it differs from the default (every entry, in window order).
    QStringList fieldQueue;
    /// Forms: the table name the field rules are read under and the field queue names, when it
    /// is not the name of the table the form updates (an empty name is a name too).
    std::optional<QString> fieldRulesTable;
    int width = 0, height = 0;  ///< starting size in pixels (0: what the layout asks)

    ControlDesc& sheet(const QString& name);
    ControlDesc& tab(const QString& name, const QString& text);
    /// Ends the sheet opened last: what follows stands under it.
    void endSheet();
    ControlDesc& entry(const QString& name, const QString& prompt, Binding binding,
                       const QString& picture);
    /// A display field of its own: a read-only text of a column or a window-local value.
    ControlDesc& display(const QString& name, Binding binding, const QString& picture);
    ControlDesc& check(const QString& name, const QString& text, Binding binding,
                       const QVariant& trueValue, const QVariant& falseValue);
    ControlDesc& dropList(const QString& name, const QString& prompt, Binding binding,
                          const QStringList& items, const QStringList& values);
    ControlDesc& textBox(const QString& name, const QString& prompt, Binding binding);
    ControlDesc& label(const QString& name, const QString& text);
    ControlDesc& heading(const QString& name, const QString& text);
    ControlDesc& button(const QString& name, const QString& text);
    /// The window's help button ("A&yuda" with its icon): it opens the help page of helpId.
    ControlDesc& helpButton(const QString& name = QStringLiteral("?Help"),
                            const QString& text = QStringLiteral("A&yuda"));
    ControlDesc& list(const QString& name, ColumnRef anyColumnOfTable);
    /// A list over a queue the window keeps (a QueueList the window made under this name); its
    /// columns are row fields (`ListColumn::ofField`).
    ControlDesc& queueList(const QString& name);
    ControlDesc& progress(const QString& name);

    /// The control of a name, or null.
    ControlDesc* find(const QString& name);
    const ControlDesc* find(const QString& name) const;
    /// Family members: drop a control, insert one after another (an empty name: first), move one
    /// to after another. False when a name is unknown.
    bool remove(const QString& name);
    bool insertAfter(const QString& after, ControlDesc control);
    bool moveAfter(const QString& name, const QString& after);

    /// The control queue the access gate uses: controlQueue, or every entry, look-up and
    /// calendar button, check box, drop list, text box and button, in window order, but those
    /// read-only or skipped by the gate.
    QStringList ruledControls() const;
    /// The field queue of a form: fieldQueue, or every entry in window order but those read-only
    /// or skipped by the gate.
    QStringList ruledFields() const;
    /// Every name the window registers, in window order (prompts as NAME:PROMPT).
    QStringList names() const;

private:
    ControlDesc& push(ControlKind kind, const QString& name, const QString& text);
};

/// The icon for an icon file the windows name ("Aceptar.ICO"): a freedesktop theme icon, or Qt's
/// standard icon when the theme has none; a null icon for a file the table does not know.
NORVA_UI_API QIcon iconForFile(const QString& file);

}  // namespace norva
