// The list over a window's queue: a table model that asks the window for its rows.
#include "platform/ui/queue_list.h"

#include <QAbstractTableModel>
#include <QHeaderView>

#include "platform/core/picture.h"
#include "platform/ui/window_manager.h"

namespace norva {

// Shows a window's in-memory queue as a read-only table. The model stores no cells: it asks the
// list, which asks the window's callbacks and formats the value through the column's picture. Only
// the row count is kept, and it changes in reload() alone, so the window has to call refresh()
// after its queue changes. Model and list read each other's state, and the list owns the model.
class QueueListModel : public QAbstractTableModel {
public:
    explicit QueueListModel(QueueList& list) : list_(list) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // The table is flat: a cell has no rows or columns below it.
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : list_.columnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const QueueList::Column& c = list_.columns_[static_cast<size_t>(index.column())];
        if (role == Qt::DisplayRole) return list_.cellText(index.row(), index.column());
        if (role == Qt::TextAlignmentRole) return static_cast<int>(c.alignment | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Row headings get no data; the constructor hides that header.
        if (orientation != Qt::Horizontal || section < 0 || section >= list_.columnCount())
            return {};
        const QueueList::Column& c = list_.columns_[static_cast<size_t>(section)];
        if (role == Qt::DisplayRole) return c.header;
        if (role == Qt::TextAlignmentRole) return static_cast<int>(c.alignment | Qt::AlignVCenter);
        return {};
    }
    void reload() {
        beginResetModel();
        // A list made without a row counter simply has no rows.
        rows_ = list_.rows_ ? list_.rows_() : 0;
        endResetModel();
    }
    // The column count is read live from the list, but the view asks for it again only after a
    // reset. The row count stays as it was.
    void columnsChanged() {
        beginResetModel();
        endResetModel();
    }

private:
    QueueList& list_;
    int rows_ = 0;
};

QueueList::QueueList(WindowManager& window, const QString& name, RowCount rows, FieldValue value)
    : QObject(&window),
      window_(window),
      name_(name),
      rows_(std::move(rows)),
      value_(std::move(value)) {
    setObjectName(name);
    view_ = new QTableView(window.dialog());
    model_ = std::make_unique<QueueListModel>(*this);
    // The view does not take ownership of its model; `model_` keeps it alive.
    view_->setModel(model_.get());
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setTabKeyNavigation(false);  // Tab moves on to the next control
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setAlternatingRowColors(true);
    // A row chosen (double-click or Enter) is the list's accepted event, as for every control.
    connect(view_, &QTableView::activated, this,
            [this] { window_.post(EventKind::Accepted, name_); });
}

// Defined here because deleting `model_` needs the complete QueueListModel, which the header only
// declares.
QueueList::~QueueList() = default;

void QueueList::addColumn(const QString& header, const QString& picture, int width,
                          const QString& field, Qt::Alignment alignment) {
    // The field name is stored in capitals, and the window's value callback receives it that way.
    columns_.push_back({header, picture, width, field.toUpper(), alignment});
    // Has to come before setColumnWidth(), since the view has no such column until the model is
    // reset.
    model_->columnsChanged();
    // Widths are dialog units: a quarter of the font's average character width; a column is
    // never narrower than its heading, so "Prioridad" is read whole.
    const QFontMetrics fm = view_->fontMetrics();
    const int unit = fm.averageCharWidth();
    const int heading =
        view_->horizontalHeader()->fontMetrics().horizontalAdvance(header) + 3 * unit;
    // With an average character of 8 pixels, a width of 40 gives 40 * 8 / 4 + 8 = 88 pixels; a
    // heading of 100 pixels needs 100 + 24 = 124 and wins.
    view_->setColumnWidth(static_cast<int>(columns_.size()) - 1,
                          std::max({24, width * unit / 4 + 8, heading}));
    // The reset above cleared the current row, so adding a column puts the selection on the first
    // row.
    refresh();
}

QString QueueList::header(int column) const {
    return column >= 0 && column < columnCount() ? columns_[static_cast<size_t>(column)].header
                                                 : QString();
}

void QueueList::refresh() {
    // Read before the reload, whose reset clears the view's current index.
    const int keep = currentRow();
    model_->reload();
    const int rows = model_->rowCount();
    // If row 4 was current and three rows are left, row 2 is selected. An empty list selects
    // nothing, and the test also keeps the upper bound of the clamp from falling below zero.
    if (rows > 0) setCurrentRow(std::clamp(keep < 0 ? 0 : keep, 0, rows - 1));
}

int QueueList::rowCount() const { return model_->rowCount(); }

int QueueList::currentRow() const {
    const QModelIndex index = view_->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void QueueList::setCurrentRow(int row) {
    // A row outside the list leaves the selection alone.
    if (row < 0 || row >= rowCount()) return;
    view_->setCurrentIndex(model_->index(row, 0));
    view_->selectRow(row);
}

QString QueueList::cellText(int row, int column) const {
    // Tested against the row count of the last reload, not the queue's present one.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount() || !value_) return {};
    const Column& c = columns_[static_cast<size_t>(column)];
    const QVariant v = value_(row, c.field);
    if (c.picture.isEmpty()) return v.toString();
    // A QString converts to double too, so strings are ruled out by type first: the text "007"
    // goes through the picture as text and the number 7 as a number. The padding a picture adds is
    // trimmed afterwards, leaving the placing to the column's alignment.
    const bool numeric = v.typeId() != QMetaType::QString && v.canConvert<double>() && v.isValid();
    return (numeric ? format(v.toDouble(), c.picture) : format(v.toString(), c.picture)).trimmed();
}

}  // namespace norva
