// The browse: a list over one table read page by page in a sort order, with its locators, row
// admission and filling, child lists, update buttons, popup menu and select mode.
#pragma once

#include <QElapsedTimer>
#include <QHeaderView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/keyset.h"
#include "platform/core/table.h"
#include "platform/ui/export.h"

class QAbstractButton;
class QLineEdit;
class QMenu;
class QTabWidget;

namespace norva {

class BrowseModel;
class SortHeader;
class WindowManager;

/// The actions a list offers on its rows.
enum class BrowseAction { Insert = 1, Change = 2, Delete = 3, Select = 4 };

/// One row the list holds: the table row as read and the row's own fields (LOC:MARK, the
/// supplier's name fetched for the row, ...), by their names as the columns give them.
struct NORVA_UI_API BrowseRow {
    RawRow raw;
    QVariantMap fields;
    QVariant field(const QString& name) const { return fields.value(name.toUpper()); }
    void setField(const QString& name, const QVariant& value) { fields[name.toUpper()] = value; }
};

/// One column of the list.
struct NORVA_UI_API BrowseColumn {
    QString header;
    QString picture;  ///< "@s16", "@n14.2", "@d6."; empty shows the value as it is
    int width = 40;   ///< dialog units (a quarter of the font's average character width)
    Qt::Alignment alignment = Qt::AlignLeft;
    int tableColumn = -1;  ///< column of the browsed table, or -1 for a row field
    QString field;         ///< the row field's name (upper case) when tableColumn is -1
    bool icon = false;     ///< icon column: the value is an icon number into `icons` (1-based)
    QStringList icons;
    QString group;              ///< heading of the group the column stands under, or empty
    bool clickAccepts = false;  ///< a click on the column accepts the row (a mark column)
};

/// A list over one table. The window creates it, places view() in its layout and tells it its
/// sort orders, columns and buttons; the browse registers its list and buttons as controls.
class NORVA_UI_API Browse : public QObject {
    Q_OBJECT
public:
    /// `name` is the list's control name ("?Browse:1"); `buffer` the table's record buffer,
    /// which always holds the selected row.
    Browse(WindowManager& window, const QString& name, Table& buffer);
    ~Browse() override;

    WindowManager& window() const { return window_; }
    QString name() const { return name_; }
    Table& buffer() const { return buffer_; }
    QTableView* view() const { return view_; }
    QHeaderView* header() const;
    BrowseModel* model() const { return model_.get(); }
    /// Rows read per page (the queue holds at most three pages).
    void setPageSize(int rows);
    int pageSize() const { return pageSize_; }

    // ---- Columns ----
    /// Adds a column; `source` is "OCP:NRO_OC" (a column of the browsed table) or any other
    /// name ("LOC:MARK", "PRO:RAZONSOCIAL"), a row field filled by SetQueueRecord.
    int addColumn(const QString& header, const QString& picture, int width, const QString& source,
                  Qt::Alignment alignment = Qt::AlignLeft);
    /// Makes a column show icons by number (1 = first of `icons`; 0 none).
    void setIconColumn(int column, const QStringList& icons);
    /// A click on the column's cell accepts the row as a double-click or Enter does (a mark
    /// column's check box); a double-click there is two clicks.
    void setClickAccepts(int column);
    /// Puts columns first..last under a common heading, drawn across them above their headers.
    /// A group `width` (dialog units) above its columns' widths widens the last one to fill it.
    void setGroup(int first, int last, const QString& heading, int width = 0);
    /// A row field kept in each row without a column (a table column needs none: the whole row
    /// is kept).
    void addHiddenField(const QString& source);
    const std::vector<BrowseColumn>& columns() const { return columns_; }

    // ---- Sort orders, ranges, filter ----
    /// A sort order by a key of the table; returns its number (1, 2, ...).
    int addSortOrder(int keyIndex);
    int addSortOrder(Key key) { return addSortOrder(key.index); }
    /// Chooses the sort order and rereads the list.
    void setOrder(int order);
    /// Lets the list's order (and so its locator) follow a tab sheet: tab i chooses order
    /// orderOfTab[i] (an index past the list chooses the first order).
    void followTabs(QTabWidget* tabs, std::vector<int> orderOfTab);
    int order() const { return order_; }
    /// The key of a sort order.
    int orderKey(int order) const;
    /// Range limit of a sort order: the column equals the value given when the list reads.
    /// A column so fixed leaves the order (it is constant), so the next one leads it.
    void addRange(int order, int column, std::function<QVariant()> value);
    void addRange(int order, int column, const QVariant& value);
    /// The server-side condition of the view (SQL over the table's unqualified columns whose
    /// values went through the literal formatter); takes effect on the next reread.
    void setFilter(const QString& condition);
    QString filter() const { return filter_; }
    /// The order of the column sort header: a text such as "+UPPER(NRO_OC),-F_EMISION" replaces
    /// the key order and the list rereads at the row it was on; an empty text restores the key
    /// order. Returns false when the text names no column of the table.
    bool applyOrderText(const QString& text);
    QString orderText() const { return orderText_; }
    /// Sorts the rows held by the list by an order text, without reading.
    void sortQueue(const QString& text);
    /// Gives the list a column sort header over its table columns, keyed by the current sort
    /// order; a change of sort order resets it and the window's end shuts it down. Call once
    /// the columns are added; a second call returns the same header.
    SortHeader* attachSortHeader();
    /// The key whose columns break the sort header's ties, when it is not the current order's
    /// (call before attachSortHeader).
    void setSortHeaderKey(Key key) { sortHeaderKey_ = key.index; }
    SortHeader* sortHeader() const { return sortHeader_.get(); }

    // ---- Locators ----
    /// An entry locator for a sort order: typing into the entry (a registered control) positions
    /// the list on the first row whose leading order column is at or after the text.
    void setEntryLocator(int order, const QString& entryControl);
    /// A step locator for a sort order: a character typed in the list jumps to the first row
    /// whose leading order column is at or after it.
    void setStepLocator(int order);
    /// Positions the list on the first row at or after a value of the leading order column.
    void locate(const QVariant& value);

    // ---- Child lists ----
    /// Makes this list follow the selected row of `parent`: each pair is (column of this
    /// table, column of the parent's table); the list holds the rows whose columns equal the
    /// parent's, and is empty while the parent has no row.
    void setParent(Browse& parent, std::vector<std::pair<int, int>> childToParent);
    using QObject::setParent;
    Browse* parentBrowse() const { return parent_; }

    // ---- Buttons, popup, keys ----
    /// A button of an action, registered as a window control by name ("?Insert:2").
    void setButton(BrowseAction action, const QString& name, QAbstractButton* button);
    /// The control name of an action's button ("?Insert:2"), or empty when it has none.
    QString buttonName(BrowseAction action) const {
        return actions_[static_cast<int>(action)].button;
    }
    /// The procedure number the action opens through the window's Run; 0 (the default) lets the
    /// list delete by itself (with confirmation) and offers no insert or change.
    void setFormProcedure(int number);
    /// Takes an action away: no button, no popup entry, no key offers it afterwards.
    void takeAwayAction(BrowseAction action);
    bool offers(BrowseAction action) const;
    /// Adds an entry of the window's own to the popup menu.
    void addPopupItem(const QString& text, std::function<void()> handler);
    /// No popup menu on this list.
    void removePopupMenu();
    bool hasPopupMenu() const { return popupEnabled_; }
    /// The popup menu as it would show now (null when removed); built on each call.
    std::unique_ptr<QMenu> buildPopupMenu();
    /// Whether the window runs in select mode (opened with the select request).
    bool selectMode() const;
    /// Carries out an action on the selected row (as its button would).
    void perform(BrowseAction action);

    // ---- The queue: the rows the list holds ----
    std::vector<BrowseRow>& queue();
    const std::vector<BrowseRow>& queue() const;
    int rowCount() const;
    /// Index of the selected row in the queue, or -1.
    int currentRow() const;
    /// Selects a row of the queue; the buffer gets the row and child lists follow.
    void setCurrentRow(int row);
    /// Redisplays a row after its fields were changed.
    void storeRow(int row);
    /// Loads a row of the queue into the buffer.
    void loadRow(int row);
    /// Updates the selected row from its fields' values (the window reads it afterwards).
    void updateBuffer();
    /// Rereads the rows from the table around the selected row (or from the start); rows are
    /// admitted and filled again, so the row fields start over.
    void resetFromFile();
    /// Rereads from the first row of the order.
    void resetToStart();
    /// The displayed text of a cell.
    QString cellText(int row, int column) const;

    // ---- What windows override ----
    /// Called on each sort order change (tab change); the base does nothing.
    virtual void SetSort(int order) {}
    /// Row admission, with the row read into the buffer: false skips it. The base admits all.
    virtual bool ValidateRecord() { return true; }
    /// The part of the row admission the server can test, as a condition over the table's
    /// unqualified columns (values through the literal formatter), joined by AND to the filter;
    /// asked each time the list starts a reading. Empty (the base): none. ValidateRecord still
    /// tests every row read.
    virtual QString ValidateOnServer() { return {}; }
    /// Row filling, with the row in the buffer: sets the row's own fields.
    virtual void SetQueueRecord(BrowseRow& row) {}
    /// Row filling for the rows read in one page, after each row's SetQueueRecord: a list that
    /// looks something up for every row reads it for the page at once. The base does nothing.
    virtual void SetQueueRecords(std::span<BrowseRow> rows) {}
    /// Called after the list was reread (totals, buttons of the window).
    virtual void ResetFromView() {}
    /// Called after an update procedure returned: the base rereads the list.
    virtual void ResetFromAsk(Long request, Long response);

signals:
    /// The selected row changed (the buffer already holds it).
    void rowChanged(int row);
    /// The list was reread.
    void reloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class BrowseModel;
    friend class WindowManager;
    /// Called when the window is about to show: first read, buttons of the mode, locators.
    void prepare();
    /// The framework's handling of an accepted control: true when it was one of the buttons.
    bool takeButton(const QString& control);
    void loadRaw(const RawRow& raw);
    RawRow rawFromBuffer() const;
    void afterFill();
    void checkEdges();
    void reportReadFailure();
    struct Order {
        int key = -1;
        std::vector<std::pair<int, std::function<QVariant()>>> ranges;
        QString locatorControl;
        bool stepLocator = false;
    };
    void configureQuery();
    int columnWidth(const BrowseColumn& column) const;
    /// Reads up to `count` admitted rows forward or back from `from` (null = the very start/end).
    std::vector<BrowseRow> readRows(const RawRow* from, bool backwards, int count, bool* atEnd);
    std::vector<BrowseRow> readFrom(const QVariant& value, int count, bool* atEnd);
    BrowseRow makeRow(const RawRow& raw);
    void fillPageBefore();
    void fillPageAfter();
    void reload(const RawRow* at);
    void followParent();
    void onSelectionChanged();
    void onActivated();
    bool clickAccepts(const QModelIndex& index) const;
    void fitColumns();
    bool fitted_ = false;          ///< the columns were widened to the first rows' values
    QElapsedTimer doubleClicked_;  ///< since the last double-click on a mark column
    int doubleClickedRow_ = -1;
    void connectLocator(const QString& entryControl);
    void onLocatorEdited(const QString& text);
    void showPopup(const QPoint& pos);
    void startAction(BrowseAction action);
    void startSortHeader();

    WindowManager& window_;
    QString name_;
    Table& buffer_;
    QTableView* view_ = nullptr;
    std::unique_ptr<BrowseModel> model_;
    std::unique_ptr<KeysetQuery> query_;
    std::vector<BrowseColumn> columns_;
    QStringList hiddenFields_;
    std::vector<Order> orders_;
    int order_ = 0;
    int sortHeaderKey_ = -1;
    QString filter_;
    QString orderText_;
    int pageSize_ = 40;
    Browse* parent_ = nullptr;
    std::vector<std::pair<int, int>> parentMap_;
    std::vector<Browse*> children_;
    struct ActionState {
        QString button;
        QPointer<QAbstractButton> widget;
        bool takenAway = false;
    };
    ActionState actions_[5];
    std::vector<std::pair<QString, std::function<void()>>> popupItems_;
    bool popupEnabled_ = true;
    int formProcedure_ = 0;
    bool atStart_ = true;
    bool atEnd_ = true;
    bool loading_ = false;
    bool deferEdges_ = false;  ///< edge checks wait for the event loop (while locating)
    bool edgeCheckScheduled_ = false;
    bool loaded_ = false;
    bool failureReported_ = false;
    class SortAdapter;
    std::unique_ptr<SortAdapter> sortAdapter_;
    std::unique_ptr<SortHeader> sortHeader_;
};

}  // namespace norva
