// The browse: columns, sort orders, reading pages into the queue, locators, child lists and the
// selection (its actions are in browse_actions.cpp).
#include "platform/ui/browse.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/picture.h"
#include "platform/core/request.h"
#include "platform/ui/browse_model.h"
#include "platform/ui/sort_header.h"
#include "platform/ui/window_manager.h"

namespace norva {

namespace {

/// A value as the server gave it, in the buffer's form (dates become day numbers).
QVariant bufferValue(const ColumnDef& c, const QVariant& v) {
    // Values of other types pass through as they came; only dates have a different form in the
    // buffer.
    if (c.type != ColumnType::Date) return v;
    if (v.isNull()) return 0;
    if (v.typeId() == QMetaType::QDate) return dateToDay(v.toDate());
    if (v.typeId() == QMetaType::QDateTime) return dateToDay(v.toDateTime().date());
    if (v.typeId() == QMetaType::QString) {
        // Just the first ten characters are parsed, so a date with a time behind it works too:
        // "1801-01-01T10:30:00" is cut to "1801-01-01" and gives day 4.
        const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
        if (d.isValid()) return dateToDay(d);
    }
    // What is left is taken as a day number already. Rows built by rawFromBuffer hold dates in
    // that form, so converting them again leaves them unchanged: 4 stays 4. A text that is neither
    // an ISO date nor a number gives 0, "no date".
    return v.toInt();
}

// One term of a sort text. `column` indexes the table's columns, not the browse's.
struct SortTerm {
    int column;
    bool descending;
    bool upper;
};

/// "+UPPER(NRO_OC),-F_EMISION" as terms over the table's columns; empty when a name is unknown.
std::vector<SortTerm> parseOrderText(const TableDef& def, const QString& text) {
    // For "+UPPER(NRO_OC),-F_EMISION" this gives two terms: NRO_OC ascending with `upper` set,
    // then F_EMISION descending. A part without a sign sorts ascending.
    std::vector<SortTerm> terms;
    for (QString part : text.split(',', Qt::SkipEmptyParts)) {
        part = part.trimmed();
        bool desc = false;
        if (part.startsWith('-') || part.startsWith('+')) {
            desc = part.startsWith('-');
            part.remove(0, 1);
        }
        bool upper = false;
        if (part.startsWith(QLatin1String("UPPER("), Qt::CaseInsensitive) && part.endsWith(')')) {
            upper = true;
            // Takes off the six characters of "UPPER(" and the closing bracket: "UPPER(NRO_OC)"
            // has 13 characters, so 6 are kept from position 6, which is "NRO_OC".
            part = part.mid(6, part.size() - 7);
        }
        const int colon = part.indexOf(':');
        // A table prefix is dropped without being checked; the name behind the colon is looked up
        // in `def` alone.
        if (colon >= 0) part = part.mid(colon + 1);
        const int column = def.columnIndex(part.trimmed());
        // One unknown name voids the whole text, terms already found included, so rows are not
        // sorted by half an order.
        if (column < 0) return {};
        terms.push_back({column, desc, upper});
    }
    return terms;
}

}  // namespace

/// What the column sort header asks of the browse.
class Browse::SortAdapter : public SortTarget {
public:
    // Keeps a reference to the browse, which owns the adapter. The sort header gets a plain
    // pointer to it in startSortHeader, so the adapter has to be there as long as the header uses
    // it.
    explicit SortAdapter(Browse& browse) : browse_(browse) {}
    bool applyOrderText(const QString& text) override { return browse_.applyOrderText(text); }
    void sortLoadedRows(const QString& text) override { browse_.sortQueue(text); }
    void newSelection() override { browse_.onSelectionChanged(); }

private:
    Browse& browse_;
};

// Builds the list inside the window's dialog and hooks it to the window. The browse keeps
// references to the window and the buffer, so both must outlive it. No rows are read here; that
// starts with the first reload.
Browse::Browse(WindowManager& window, const QString& name, Table& buffer)
    : window_(window), name_(name), buffer_(buffer) {
    model_ = std::make_unique<BrowseModel>(*this);
    query_ = std::make_unique<KeysetQuery>(buffer.def());
    view_ = new QTableView(window.dialog());
    view_->setHorizontalHeader(new GroupHeaderView(view_));
    view_->setModel(model_.get());
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the window's next control; the arrows move between rows.
    view_->setTabKeyNavigation(false);
    // Scrolling by item makes the scroll bar's value a row number. checkEdges and both page fills
    // count on that when they compare or shift it.
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setToolTip(QStringLiteral("Browsing Records"));
    view_->installEventFilter(this);
    window.add(name, view_);
    window.registerBrowse(this);

    // What the list's signals start reads the window's buffers: it runs in the window's context.
    connect(view_, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& pos) { window_.inContext([this, pos] { showPopup(pos); }); });
    // On a mark column the first click of a double-click has accepted the row already; the
    // double-click and the click its release brings add nothing, so it marks once as elsewhere.
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!clickAccepts(index)) {
            window_.inContext([this] { onActivated(); });
            return;
        }
        // Remembers the row and the time, so the clicked handler can tell the click that ends this
        // double-click from a new one.
        doubleClickedRow_ = index.row();
        doubleClicked_.start();
    });
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!clickAccepts(index)) return;
        const bool releaseOfDoubleClick =
            doubleClicked_.isValid() && index.row() == doubleClickedRow_ &&
            doubleClicked_.elapsed() <= QApplication::doubleClickInterval();
        // The mark serves for one click. Without this, a quick further click on the same row would
        // be swallowed as well.
        doubleClicked_.invalidate();
        if (!releaseOfDoubleClick) window_.inContext([this] { onActivated(); });
    });
    // Has to come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { window_.inContext([this] { onSelectionChanged(); }); });
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { window_.inContext([this] { checkEdges(); }); });
}

// Undoes the links in both directions: the parent forgets this list, and the children lose their
// parent pointer, so later readings of theirs no longer use this buffer. The sort header goes
// first, while the view and the adapter it was started with still exist.
Browse::~Browse() {
    sortHeader_.reset();
    window_.unregisterBrowse(this);
    if (parent_) {
        auto& c = parent_->children_;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    for (Browse* child : children_) child->parent_ = nullptr;
    if (view_) {
        view_->removeEventFilter(this);
        // The model belongs to the browse and the view to the dialog, so the view lets go of the
        // model before the model is destroyed.
        view_->setModel(nullptr);
    }
}

QHeaderView* Browse::header() const { return view_->horizontalHeader(); }

void Browse::setPageSize(int rows) { pageSize_ = std::max(rows, 2); }

// ---- Columns

int Browse::addColumn(const QString& header, const QString& picture, int width,
                      const QString& source, Qt::Alignment alignment) {
    // Adds a column and returns its index, counted from 0. A `source` such as "TABLE:COLUMN" that
    // names this browse's own table is tied to the table column and read from the raw row. Other
    // sources become a named field of the queue row, which makeRow prepares for SetQueueRecord.
    BrowseColumn c;
    c.header = header;
    c.picture = picture;
    c.width = width;
    c.alignment = alignment;
    const int colon = source.indexOf(':');
    const QString table = colon >= 0 ? source.left(colon) : QString();
    if (table.compare(buffer_.name(), Qt::CaseInsensitive) == 0)
        c.tableColumn = buffer_.def().columnIndex(source.mid(colon + 1));
    // A name that the buffer's table does not know ends up here too and is treated as a field.
    if (c.tableColumn < 0) c.field = source.toUpper();
    columns_.push_back(c);
    // This resets the header's section sizes, so the loop below sets the width of every column
    // again, not just that of the new one.
    model_->columnsChanged();
    for (size_t i = 0; i < columns_.size(); ++i)
        view_->setColumnWidth(static_cast<int>(i), columnWidth(columns_[i]));
    return static_cast<int>(columns_.size()) - 1;
}

int Browse::columnWidth(const BrowseColumn& c) const {
    // The width the window gives, in dialog units (a quarter of the average character), but
    // never less than its heading or a value of its picture needs, so neither is cut.
    const QFontMetrics fm = view_->fontMetrics();
    const int margin = 2 * fm.averageCharWidth();
    // With an average character of 8 pixels, a width of 40 units gives 40 * 8 / 4 = 80 pixels.
    int width = c.width * fm.averageCharWidth() / 4;
    width = std::max(width, fm.horizontalAdvance(c.header) + margin);
    QString pic = c.picture.toLower();
    if (pic.startsWith('@')) pic.remove(0, 1);
    int chars = 0;
    if (pic.startsWith('d')) {
        chars = 10;  // dd.mm.yyyy
    } else if (pic.startsWith('t')) {
        chars = 8;  // hh:mm:ss
    } else if (pic.startsWith('n') || (pic.startsWith('s') && !c.icon)) {
        // Finds the first run of digits after the letter: in "n10.2" `i` is 1 and `j` is 3, so
        // `chars` is 10 and the decimals are not added. A picture without digits gives 0 and adds
        // nothing to the width.
        int i = 1;
        while (i < pic.size() && !pic[i].isDigit()) ++i;
        int j = i;
        while (j < pic.size() && pic[j].isDigit()) ++j;
        chars = pic.mid(i, j - i).toInt();
        if (pic.startsWith('s')) chars = std::min(chars, 20);  // long texts keep their width
    }
    if (chars > 0 && !c.icon)
        width = std::max(width, fm.horizontalAdvance(QString(chars, QChar('0'))) + margin);
    // Twelve pixels is the floor, which matters for narrow columns with a short or empty heading.
    return std::max(width, 12);
}

void Browse::setIconColumn(int column, const QStringList& icons) {
    // The column must have been added before; at() throws for an index outside the list.
    columns_.at(static_cast<size_t>(column)).icon = true;
    columns_.at(static_cast<size_t>(column)).icons = icons;
    model_->columnsChanged();
}

void Browse::fitColumns() {
    // The first rows shown widen a column their values would not fit; the width the window
    // gives stays the least, and no column grows past sixty characters. Done once, so a width
    // the user sets stays.
    fitted_ = true;
    const QFontMetrics fm = view_->fontMetrics();
    const int margin = 2 * fm.averageCharWidth();
    const int widest = 60 * fm.averageCharWidth();
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        if (columns_[static_cast<size_t>(c)].icon) continue;
        // Starting from the present width means that a column can grow here but not shrink. The
        // cap applies to the values alone, so a column already wider than sixty characters keeps
        // its width.
        int needed = view_->columnWidth(c);
        for (int r = 0; r < model_->rowCount(); ++r) {
            const QString shown = model_->data(model_->index(r, c), Qt::DisplayRole).toString();
            needed = std::max(needed, std::min(widest, fm.horizontalAdvance(shown) + margin));
        }
        if (needed > view_->columnWidth(c)) view_->setColumnWidth(c, needed);
    }
}

void Browse::setClickAccepts(int column) {
    // From now on a single click in this column does what a double-click does elsewhere; see the
    // clicked handler in the constructor.
    columns_.at(static_cast<size_t>(column)).clickAccepts = true;
}

bool Browse::clickAccepts(const QModelIndex& index) const {
    return index.isValid() && index.column() >= 0 &&
           index.column() < static_cast<int>(columns_.size()) &&
           columns_[static_cast<size_t>(index.column())].clickAccepts;
}

void Browse::setGroup(int first, int last, const QString& heading, int width) {
    // Puts one heading over the columns `first` to `last`, both included. Widths are in dialog
    // units, as in addColumn.
    int spanned = 0;
    for (int i = first; i <= last; ++i) {
        columns_.at(static_cast<size_t>(i)).group = heading;
        spanned += columns_[static_cast<size_t>(i)].width;
    }
    // The last column takes up what the group has left over: columns of 40 and 60 under a group of
    // 120 make the last one 80. A group narrower than its columns changes no width.
    if (width > spanned) columns_.at(static_cast<size_t>(last)).width += width - spanned;
    model_->columnsChanged();
    // The model's reset gave the header its default section sizes.
    for (size_t i = 0; i < columns_.size(); ++i)
        view_->setColumnWidth(static_cast<int>(i), columnWidth(columns_[i]));
    view_->horizontalHeader()->updateGeometry();
}

void Browse::addHiddenField(const QString& source) { hiddenFields_ << source.toUpper(); }

// ---- Orders, ranges, filter

int Browse::addSortOrder(int keyIndex) {
    // Orders are numbered from 1, and the number is the return value; an `order_` of 0 means that
    // none exists yet. The first order added becomes the current one. A negative key makes
    // configureQuery use the primary key.
    Order o;
    o.key = keyIndex;
    orders_.push_back(std::move(o));
    if (order_ == 0) order_ = 1;
    return static_cast<int>(orders_.size());
}

int Browse::orderKey(int order) const {
    return order >= 1 && order <= static_cast<int>(orders_.size()) ? orders_[order - 1].key : -1;
}

void Browse::setOrder(int order) {
    // A number that names no order falls back to order 1.
    if (order < 1 || order > static_cast<int>(orders_.size())) order = 1;
    // Choosing the current order again after a header sort rereads in the order's own key.
    const bool changed = order != order_ || !orderText_.isEmpty();
    order_ = order;
    orderText_.clear();
    // The header is started again before the reading, so that it shows the new order's key and no
    // column sort.
    if (sortHeader_) startSortHeader();
    SetSort(order);
    // The list is left alone if nothing changed and it has been read before.
    if (!changed && loaded_) return;
    // A child list that has not been read yet waits for its parent's selection, which reads it
    // through followParent.
    if (parent_ && !loaded_) return;
    const int row = currentRow();
    if (row >= 0) {
        // A copy, because the reload replaces the rows this one is taken from. The list is then
        // read in the new order starting at the same record.
        const RawRow at = model_->rows()[static_cast<size_t>(row)].raw;
        reload(&at);
    } else {
        reload(nullptr);
    }
}

void Browse::followTabs(QTabWidget* tabs, std::vector<int> orderOfTab) {
    // The handler keeps its own copy of the table of orders. A tab without an entry there, or no
    // tab at all (index -1), selects order 1.
    connect(tabs, &QTabWidget::currentChanged, this, [this, orderOfTab](int index) {
        const int order = index >= 0 && index < static_cast<int>(orderOfTab.size())
                              ? orderOfTab[static_cast<size_t>(index)]
                              : 1;
        // Tabs that share an order leave the list, and its column sort, as they are.
        if (order != order_) window_.inContext([this, order] { setOrder(order); });
    });
}

void Browse::addRange(int order, int column, std::function<QVariant()> value) {
    // The function is kept, not its result: configureQuery calls it before each reload and locate,
    // so a limit taken from a window field follows what the field holds then. `order` counts from
    // 1, and at() throws if there is no such order.
    orders_.at(static_cast<size_t>(order - 1)).ranges.emplace_back(column, std::move(value));
}

void Browse::addRange(int order, int column, const QVariant& value) {
    addRange(order, column, [value] { return value; });
}

// Takes effect at the next reload or locate; nothing is read here.
void Browse::setFilter(const QString& condition) { filter_ = condition; }

// Brings the query up to date with the current order's ranges, the parent's values, the filters
// and the sort. reload and locate call it before they read. The page fills do not, so that they go
// on with the same conditions as the page on show.
void Browse::configureQuery() {
    std::vector<std::pair<int, QVariant>> range;
    if (order_ >= 1) {
        const Order& o = orders_[static_cast<size_t>(order_ - 1)];
        for (const auto& [column, value] : o.ranges) range.emplace_back(column, value());
    }
    if (parent_) {
        // The parent's values come from its buffer, not from its queue. Its selected row must
        // therefore be loaded there first, which onSelectionChanged does before it calls
        // followParent.
        for (const auto& [mine, theirs] : parentMap_)
            range.emplace_back(mine, parent_->buffer_.value(theirs));
    }
    query_->setRange(std::move(range));
    // The window's own admission, asked anew on each reading, stands beside the filter: a
    // filter the window replaces never takes it away.
    const QString admission = ValidateOnServer().trimmed();
    if (admission.isEmpty() || filter_.trimmed().isEmpty())
        query_->setFilter(admission.isEmpty() ? filter_ : admission);
    else
        query_->setFilter('(' + filter_ + QStringLiteral(") AND (") + admission + ')');
    // A column sort comes before the order's own key. If the query does not take the text, the key
    // below is used after all.
    if (!orderText_.isEmpty() && query_->setOrderText(orderText_)) return;
    const int key = orderKey(order_);
    query_->setKeyOrder(key >= 0 ? key : buffer_.def().primaryKey);
}

bool Browse::applyOrderText(const QString& text) {
    if (!text.isEmpty()) {
        // A refused text leaves `orderText_` and the rows as they were, and the caller learns of
        // it by the false. An empty text goes back to the current order's own key.
        if (!query_->setOrderText(text)) return false;
        orderText_ = text;
    } else {
        orderText_.clear();
    }
    const int row = currentRow();
    if (row >= 0) {
        const RawRow at = model_->rows()[static_cast<size_t>(row)].raw;
        reload(&at);
    } else {
        reload(nullptr);
    }
    return true;
}

void Browse::sortQueue(const QString& text) {
    // Sorts the rows already in the queue without reading any. Rows on pages not yet read are not
    // taken into account.
    const std::vector<SortTerm> terms = parseOrderText(buffer_.def(), text);
    if (terms.empty()) return;
    const TableDef& def = buffer_.def();
    auto& rows = model_->rows();
    const int current = currentRow();
    // The selected record is remembered by its values, as its row number changes with the sort. It
    // is found again below by comparing whole raw rows.
    const RawRow currentRaw = current >= 0 ? rows[static_cast<size_t>(current)].raw : RawRow();
    // A stable sort, so rows equal in all terms keep the order they had.
    std::stable_sort(rows.begin(), rows.end(), [&](const BrowseRow& a, const BrowseRow& b) {
        for (const SortTerm& t : terms) {
            const ColumnDef& c = def.columns[static_cast<size_t>(t.column)];
            const QVariant va = bufferValue(c, a.raw[static_cast<size_t>(t.column)]);
            const QVariant vb = bufferValue(c, b.raw[static_cast<size_t>(t.column)]);
            int cmp;
            // Numbers are compared as numbers: 9 comes before 10, while as texts "10" would come
            // before "9".
            if (c.isNumeric()) {
                const double x = va.toDouble(), y = vb.toDouble();
                cmp = x < y ? -1 : (x > y ? 1 : 0);
            } else {
                const QString x = t.upper ? va.toString().toUpper() : va.toString();
                const QString y = t.upper ? vb.toString().toUpper() : vb.toString();
                cmp = x.compare(y);
            }
            // The first term that differs decides; the later ones are looked at just for ties.
            if (cmp != 0) return t.descending ? cmp > 0 : cmp < 0;
        }
        return false;
    });
    model_->reordered();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].raw == currentRaw) {
            setCurrentRow(static_cast<int>(i));
            break;
        }
}

SortHeader* Browse::attachSortHeader() {
    // A second call returns the header already there. The browse keeps ownership, so the caller
    // must not delete it.
    if (sortHeader_) return sortHeader_.get();
    sortAdapter_ = std::make_unique<SortAdapter>(*this);
    sortHeader_ = std::make_unique<SortHeader>();
    // The window's end shuts the header down; a window run again starts it anew.
    connect(window_.dialog(), &QDialog::finished, this, [this] { sortHeader_->shutdown(); });
    startSortHeader();
    return sortHeader_.get();
}

// Starts (or restarts, with plain headers and no sort columns) the header over the columns and
// the key of the current order.
void Browse::startSortHeader() {
    sortHeader_->reset();
    const TableDef& def = buffer_.def();
    // One entry per browse column, in the same order, so that positions match the view's sections.
    // Icon columns and columns outside the table get no field name.
    QList<SortColumn> columns;
    for (const BrowseColumn& c : columns_) {
        SortColumn s;
        s.header = window_.translate(c.header);
        if (c.tableColumn >= 0 && !c.icon)
            s.field = def.columns[static_cast<size_t>(c.tableColumn)].name;
        s.picture = c.picture;
        s.text = c.tableColumn < 0 || !def.columns[static_cast<size_t>(c.tableColumn)].isNumeric();
        columns << s;
    }
    QList<SortKeyColumn> key;
    // A key set in `sortHeaderKey_` takes precedence over that of the current order.
    const int k = sortHeaderKey_ >= 0 ? sortHeaderKey_ : orderKey(order_);
    if (k >= 0) {
        // The second value of each key column is true for ascending. The list of descending flags
        // may be shorter than the list of columns: with columns A and B and the single flag true,
        // A is descending and B, without a flag, ascending.
        const KeyDef& kd = def.keys[static_cast<size_t>(k)];
        for (size_t i = 0; i < kd.columns.size(); ++i)
            key << SortKeyColumn{def.columns[static_cast<size_t>(kd.columns[i])].name,
                                 i >= kd.descending.size() || !kd.descending[i]};
    }
    sortHeader_->start(view_, sortAdapter_.get(), std::move(columns), std::move(key));
}

// ---- Reading

void Browse::loadRaw(const RawRow& raw) {
    // Copies by position. If the raw row is shorter than the buffer, the columns beyond it keep
    // their former values.
    const TableDef& def = buffer_.def();
    for (int i = 0; i < buffer_.columnCount() && i < static_cast<int>(raw.size()); ++i)
        buffer_.setValue(
            i, bufferValue(def.columns[static_cast<size_t>(i)], raw[static_cast<size_t>(i)]));
}

// The reverse of loadRaw, used to build a starting row from the buffer. Dates stay day numbers, a
// form that bufferValue accepts.
RawRow Browse::rawFromBuffer() const {
    RawRow raw(static_cast<size_t>(buffer_.columnCount()));
    for (int i = 0; i < buffer_.columnCount(); ++i) raw[static_cast<size_t>(i)] = buffer_.value(i);
    return raw;
}

// The buffer must already hold `raw`, as it does in readRows and readFrom, so that SetQueueRecord
// can work from the buffer while it fills the row.
BrowseRow Browse::makeRow(const RawRow& raw) {
    BrowseRow row;
    row.raw = raw;
    // Puts an empty value in place for each field that does not come from the table, before
    // SetQueueRecord is called.
    for (const BrowseColumn& c : columns_)
        if (c.tableColumn < 0) row.fields.insert(c.field, QVariant());
    for (const QString& f : hiddenFields_) {
        const int colon = f.indexOf(':');
        // Hidden fields of the browse's own table need no entry, since the raw row carries their
        // values. Without a colon, left(-1) returns the whole name, which is then compared instead
        // of a prefix.
        if (f.left(colon).compare(buffer_.name(), Qt::CaseInsensitive) != 0)
            row.fields.insert(f, QVariant());
    }
    SetQueueRecord(row);
    return row;
}

std::vector<BrowseRow> Browse::readRows(const RawRow* from, bool backwards, int count,
                                        bool* atEnd) {
    // Collects up to `count` admitted rows after or before `from`, or from the first or last row
    // if it is null. Rows that ValidateRecord turns down are made up for by further reading: of 20
    // wanted and 20 read, 5 refused lead to a second request for 5. The buffer is left on the last
    // row read, so callers have to load the selected row again.
    std::vector<BrowseRow> out;
    RawRow cursor;
    bool haveCursor = from != nullptr;
    if (haveCursor) cursor = *from;
    *atEnd = false;
    while (static_cast<int>(out.size()) < count) {
        const int want = count - static_cast<int>(out.size());
        std::vector<RawRow> batch =
            haveCursor ? (backwards ? query_->before(cursor, want) : query_->after(cursor, want))
                       : (backwards ? query_->last(want) : query_->first(want));
        if (query_->failed()) {
            // Rows read before the failure are kept. Reporting the end stops the page fills from
            // asking again at once.
            reportReadFailure();
            *atEnd = true;
            break;
        }
        // Pages come in the view's order; going back, the row next to the cursor is the last.
        if (backwards) std::reverse(batch.begin(), batch.end());
        const size_t first = out.size();
        for (const RawRow& raw : batch) {
            // The cursor moves over refused rows too. If it stayed on the last admitted one, the
            // next request would bring the same refused rows again, without end.
            cursor = raw;
            haveCursor = true;
            loadRaw(raw);
            if (ValidateRecord()) out.push_back(makeRow(raw));
        }
        // Passes on just the rows this batch added, so no row goes through twice. When reading
        // backwards they are still in reverse order here.
        if (out.size() > first) SetQueueRecords(std::span<BrowseRow>(out).subspan(first));
        // Fewer rows than asked for means there are no more. If exactly `want` rows were left, the
        // end goes unnoticed for now; the next reading gets an empty batch and finds it.
        if (static_cast<int>(batch.size()) < want) {
            *atEnd = true;
            break;
        }
    }
    if (backwards) std::reverse(out.begin(), out.end());
    return out;
}

std::vector<BrowseRow> Browse::readFrom(const QVariant& value, int count, bool* atEnd) {
    std::vector<BrowseRow> out;
    // The first batch is placed by the value. If rows of a full batch are refused, readRows makes
    // up the number from the batch's last raw row, whether that row was admitted or not.
    std::vector<RawRow> batch = query_->from(value, count);
    if (query_->failed()) reportReadFailure();
    *atEnd = static_cast<int>(batch.size()) < count || query_->failed();
    for (const RawRow& raw : batch) {
        loadRaw(raw);
        if (ValidateRecord()) out.push_back(makeRow(raw));
    }
    if (!out.empty()) SetQueueRecords(out);
    if (!*atEnd && static_cast<int>(out.size()) < count && !batch.empty()) {
        std::vector<BrowseRow> more =
            readRows(&batch.back(), false, count - static_cast<int>(out.size()), atEnd);
        for (BrowseRow& r : more) out.push_back(std::move(r));
    }
    return out;
}

// A page the server refused is told to the window's error manager, once per reading: the list
// shows what it read, and an empty list does not pass for one without rows.
void Browse::reportReadFailure() {
    if (failureReported_) return;
    // Stays set until the next reload, locate or page fill clears it, so several failed requests
    // within one reading give one message.
    failureReported_ = true;
    if (ErrorManager* errors = window_.errors())
        errors->throwFile(buffer_.name(), QStringLiteral("Next"), errc::FileSystemError,
                          errorTextFor(errc::FileSystemError), query_->error());
}

void Browse::reload(const RawRow* at) {
    failureReported_ = false;
    // While this is set, onSelectionChanged and checkEdges return early, so signals raised by the
    // changing rows neither load a row nor start another reading.
    loading_ = true;
    loaded_ = true;
    std::vector<BrowseRow> rows;
    bool end = true;
    bool onLast = false;
    // A child whose parent has no selected row shows nothing and sends no query. Marking both ends
    // as reached keeps the page fills quiet.
    if (parent_ && parent_->currentRow() < 0) {
        atStart_ = atEnd_ = true;
    } else {
        configureQuery();
        if (at) {
            // Start at the row itself: read on from the row before it.
            std::vector<RawRow> before = query_->before(*at, 1);
            if (before.empty()) {
                rows = readRows(nullptr, false, pageSize_, &end);
                atStart_ = true;
            } else {
                // With rows A, B, C, D and `at` on C, the row before is B, and reading after B
                // gives C and D. If C has been deleted, the same reading starts with D, so the
                // selection lands on its successor.
                rows = readRows(&before.front(), false, pageSize_, &end);
                atStart_ = false;
                if (rows.empty()) {
                    // The row was the last one and is gone: the last page, on its last row.
                    bool start = false;
                    rows = readRows(nullptr, true, pageSize_, &start);
                    atStart_ = start;
                    end = true;
                    onLast = true;
                }
            }
        } else {
            rows = readRows(nullptr, false, pageSize_, &end);
            atStart_ = true;
        }
        atEnd_ = end;
    }
    model_->setRows(std::move(rows));
    // Must be cleared before the row is selected below, or onSelectionChanged would return without
    // loading the buffer and telling the children.
    loading_ = false;
    if (!fitted_ && model_->rowCount() > 0) fitColumns();
    if (model_->rowCount() > 0) {
        setCurrentRow(onLast ? model_->rowCount() - 1 : 0);
    } else {
        // With no row to select, onSelectionChanged is not called here, so its work is done by
        // hand: the buffer is emptied, -1 is announced, and the children reload to empty lists
        // because this one has no current row.
        buffer_.clear();
        emit rowChanged(-1);
        for (Browse* child : children_) child->followParent();
    }
    ResetFromView();
    emit reloaded();
}

void Browse::fillPageAfter() {
    if (atEnd_ || loading_ || model_->rowCount() == 0) return;
    failureReported_ = false;
    loading_ = true;
    // A copy, since the row in the queue may move when more are appended.
    const RawRow last = model_->rows().back().raw;
    bool end = false;
    std::vector<BrowseRow> rows = readRows(&last, false, pageSize_, &end);
    atEnd_ = end;
    model_->append(std::move(rows));
    // The queue is held to about three pages. With a page of 20, 55 rows and 20 new ones make 75,
    // so 15 are dropped from the front, but not if the selected row is among them.
    const int excess = model_->rowCount() - 3 * pageSize_;
    if (excess > 0 && currentRow() >= excess) {
        QScrollBar* bar = view_->verticalScrollBar();
        const int value = bar->value();
        model_->dropFront(excess);
        // Moves the bar back by the rows dropped, so the same rows stay in view: 40 becomes 25
        // when 15 go.
        bar->setValue(std::max(0, value - excess));
        // Rows now exist before the first one held, so scrolling up may read them again.
        atStart_ = false;
    }
    loading_ = false;
    afterFill();
}

void Browse::fillPageBefore() {
    if (atStart_ || loading_ || model_->rowCount() == 0) return;
    failureReported_ = false;
    loading_ = true;
    const RawRow first = model_->rows().front().raw;
    bool end = false;
    std::vector<BrowseRow> rows = readRows(&first, true, pageSize_, &end);
    atStart_ = end;
    const int added = static_cast<int>(rows.size());
    QScrollBar* bar = view_->verticalScrollBar();
    // Taken before the rows are put in front. Adding their number afterwards keeps the view on the
    // same rows: 0 becomes 20 after 20 new ones.
    const int value = bar->value();
    model_->prepend(std::move(rows));
    bar->setValue(value + added);
    const int excess = model_->rowCount() - 3 * pageSize_;
    // The far end is trimmed just when the selected row lies before the cut; the dropped rows can
    // be read again from the end.
    if (excess > 0 && currentRow() < model_->rowCount() - excess) {
        model_->dropBack(excess);
        atEnd_ = false;
    }
    loading_ = false;
    afterFill();
}

void Browse::afterFill() {
    // Reading moved the buffer; it holds the selected row again.
    const int row = currentRow();
    if (row >= 0) loadRow(row);
}

void Browse::checkEdges() {
    if (loading_ || model_->rowCount() == 0) return;
    if (deferEdges_) {
        // Just located: the page found shows first, the pages around it follow at once from
        // the event loop.
        if (!edgeCheckScheduled_) {
            // Lets one check wait at a time, however many signals arrive meanwhile. The timer is
            // tied to the browse, so it does not fire once the browse is gone.
            edgeCheckScheduled_ = true;
            QTimer::singleShot(0, this, [this] {
                edgeCheckScheduled_ = false;
                window_.inContext([this] { checkEdges(); });
            });
        }
        return;
    }
    const int row = currentRow();
    QScrollBar* bar = view_->verticalScrollBar();
    // At least 1, as it divides the height below.
    const int rowHeight = std::max(1, view_->verticalHeader()->defaultSectionSize());
    const int visible = std::max(1, view_->viewport()->height() / rowHeight);
    const int top = bar->value();
    // Reads on when the last row is selected or comes into view. With 60 rows and 20 visible, that
    // is from a top row of 39. The fill itself returns if the end has been reached.
    if (row >= model_->rowCount() - 1 || top + visible >= model_->rowCount() - 1) fillPageAfter();
    // The bar's maximum is tested because a list that fits its view stands at 0 without having
    // been scrolled there. Selecting the first row reads back in either case.
    if ((row >= 0 && row == 0) || (bar->maximum() > 0 && top == 0)) fillPageBefore();
}

void Browse::resetFromFile() {
    const int row = currentRow();
    if (row >= 0) {
        // The reading starts at the selected record, which becomes the first row of the list if it
        // still exists.
        const RawRow at = model_->rows()[static_cast<size_t>(row)].raw;
        reload(&at);
    } else {
        reload(nullptr);
    }
}

void Browse::resetToStart() { reload(nullptr); }

void Browse::ResetFromAsk(Long request, Long response) {
    if (response == RequestCompleted) {
        // The buffer holds the row inserted, changed or deleted: read on from there.
        const RawRow at = rawFromBuffer();
        reload(&at);
    } else {
        // The form may have left other values in the buffer, so the selected row is loaded again.
        afterFill();
    }
}

// ---- Locators

void Browse::setEntryLocator(int order, const QString& entryControl) {
    orders_.at(static_cast<size_t>(order - 1)).locatorControl = entryControl;
    connectLocator(entryControl);
}

// One connection per entry, however many orders share it: typing locates when the current
// order's locator is this entry.
void Browse::connectLocator(const QString& entryControl) {
    auto* edit = qobject_cast<QLineEdit*>(window_.control(entryControl));
    // The entry must already exist in the window and be a line edit; otherwise typing is not
    // connected.
    if (!edit) return;
    disconnect(edit, &QLineEdit::textEdited, this, nullptr);
    // textEdited comes from the user's typing and not from setText, so a program filling the entry
    // does not move the list. The current order is looked up at each edit, so changing orders
    // needs no new connection.
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
        if (order_ < 1) return;
        const QString& mine = orders_[static_cast<size_t>(order_ - 1)].locatorControl;
        if (!mine.isEmpty() && window_.control(mine) == edit)
            window_.inContext([this, text] { onLocatorEdited(text); });
    });
}

void Browse::setStepLocator(int order) {
    orders_.at(static_cast<size_t>(order - 1)).stepLocator = true;
}

void Browse::onLocatorEdited(const QString& text) { locate(text); }

void Browse::locate(const QVariant& value) {
    // A child without a selected parent row has nothing to search in.
    if (parent_ && parent_->currentRow() < 0) return;
    configureQuery();
    failureReported_ = false;
    loading_ = true;
    bool end = false;
    // Starts at the first row at or after the value, in the current sort.
    std::vector<BrowseRow> rows = readFrom(value, pageSize_, &end);
    int select = 0;
    if (rows.empty()) {
        // Nothing at or after the value: the last rows, the last one selected.
        rows = readRows(nullptr, true, pageSize_, &end);
        // The backward reading used `end` to tell whether it reached the first row. This page is
        // the last one, so the value is replaced before it goes into `atEnd_`.
        end = true;
        select = static_cast<int>(rows.size()) - 1;
        atStart_ = false;
    } else {
        // Rows may precede the one found; the first fill backwards finds out.
        atStart_ = false;
    }
    atEnd_ = end;
    model_->setRows(std::move(rows));
    loading_ = false;
    // Makes the checkEdges call that follows the selection wait for the event loop, so the page
    // found is shown before its neighbours are read.
    deferEdges_ = true;
    if (select >= 0 && model_->rowCount() > 0) setCurrentRow(select);
    deferEdges_ = false;
}

// ---- Child lists

void Browse::setParent(Browse& parent, std::vector<std::pair<int, int>> childToParent) {
    // Each pair holds this list's column first and the parent's second; configureQuery turns it
    // into a range on the parent's value. The parent keeps a plain pointer to this list, which the
    // destructor removes.
    parent_ = &parent;
    parentMap_ = std::move(childToParent);
    parent.children_.push_back(this);
}

void Browse::followParent() { reload(nullptr); }

// ---- Selection and queue

std::vector<BrowseRow>& Browse::queue() { return model_->rows(); }
const std::vector<BrowseRow>& Browse::queue() const { return model_->rows(); }
int Browse::rowCount() const { return model_->rowCount(); }

int Browse::currentRow() const {
    // The view's current index is the one record of the selection; -1 stands for none.
    const QModelIndex i = view_->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void Browse::setCurrentRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    if (currentRow() == row) {
        // The view sends no signal when the index stays the same, but after a reload row 0 can be
        // a different record. The handler is called directly so that the buffer and the children
        // follow.
        onSelectionChanged();
        return;
    }
    view_->setCurrentIndex(model_->index(row, 0));
    // Selecting may have read a page and moved the row; scroll to where it is now.
    view_->scrollTo(view_->currentIndex());
}

void Browse::onSelectionChanged() {
    const int row = currentRow();
    if (loading_) return;
    // Loaded before anyone is told, because listeners and the children's ranges read this buffer.
    if (row >= 0) loadRow(row);
    emit rowChanged(row);
    for (Browse* child : children_) child->followParent();
    if (row >= 0) loadRow(row);  // the children's reading may share this buffer's table
    // Sent after the buffer holds the selected row again, so the window's handlers see the right
    // record.
    window_.dispatch({EventKind::NewSelection, name_, 0});
    // Comes last, since it may read pages and change row numbers, after which `row` would no
    // longer fit.
    checkEdges();
}

void Browse::loadRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    loadRaw(model_->rows()[static_cast<size_t>(row)].raw);
}

void Browse::storeRow(int row) { model_->rowUpdated(row); }

void Browse::updateBuffer() {
    const int row = currentRow();
    // Without a selected row the buffer keeps what it holds.
    if (row >= 0) loadRow(row);
}

QString Browse::cellText(int row, int column) const {
    // A row or column outside the list gives an empty text.
    if (row < 0 || row >= model_->rowCount() || column < 0 ||
        column >= static_cast<int>(columns_.size()))
        return {};
    const BrowseColumn& c = columns_[static_cast<size_t>(column)];
    const BrowseRow& r = model_->rows()[static_cast<size_t>(row)];
    QVariant v;
    bool numeric = false;
    if (c.tableColumn >= 0) {
        const ColumnDef& def = buffer_.def().columns[static_cast<size_t>(c.tableColumn)];
        v = bufferValue(def, r.raw[static_cast<size_t>(c.tableColumn)]);
        numeric = def.isNumeric();
    } else {
        v = r.field(c.field);
        // Table columns are numeric by their definition, fields by the value they hold. A text is
        // ruled out first, because a string also counts as convertible to a number and would lose
        // its form, as "007" would become 7.
        numeric = v.typeId() != QMetaType::QString && v.canConvert<double>() && v.isValid();
    }
    if (c.picture.isEmpty()) return v.toString();
    const QString text =
        numeric ? format(v.toDouble(), c.picture) : format(v.toString(), c.picture);
    // Blanks at both ends are removed, such as the padding of a blank-padded text.
    return text.trimmed();
}

}  // namespace norva
