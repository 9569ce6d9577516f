// The browse's table model over its queue, the two-level group header and the icon stand-ins.
#include "platform/ui/browse_model.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionHeader>

#include "platform/ui/window_manager.h"

namespace norva {

// The browse owns this model and is held by reference. Columns are read from it on every call, so
// there is no second copy to keep in step.
BrowseModel::BrowseModel(Browse& browse) : browse_(browse) {}

int BrowseModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children; Qt expects 0 for
    // them.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BrowseModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(browse_.columns().size());
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const BrowseColumn& c = browse_.columns()[static_cast<size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            // An icon column returns no text, otherwise its number would be drawn beside the icon.
            return c.icon ? QVariant() : QVariant(browse_.cellText(index.row(), index.column()));
        case Qt::DecorationRole: {
            if (!c.icon) return {};
            const BrowseRow& r = rows_[static_cast<size_t>(index.row())];
            const QVariant v =
                c.tableColumn >= 0 ? r.raw[static_cast<size_t>(c.tableColumn)] : r.field(c.field);
            const int n = v.toInt();
            // Icon numbers start at 1: with three icons, 3 gives icons[2], while 0 and 4 give
            // none. A value that is not a number converts to 0 and also shows nothing.
            if (n < 1 || n > c.icons.size()) return {};
            return browseIcon(c.icons[n - 1]);
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const BrowseColumn& c = browse_.columns()[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) {
        const auto shown = headerTexts_.find(section);
        // A text set through setHeaderData() wins and is shown as given; only the column's own
        // header goes through translate().
        return shown != headerTexts_.end() ? shown->second : browse_.window().translate(c.header);
    }
    if (role == GroupRole) return browse_.window().translate(c.group);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool BrowseModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // Display and edit roles share this one text, which holds until columnsChanged() clears it.
    headerTexts_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void BrowseModel::setRows(std::vector<BrowseRow> rows) {
    // A reset makes views forget their selection and current index, so a caller that wants a row
    // selected must select it again afterwards.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void BrowseModel::append(std::vector<BrowseRow> rows) {
    if (rows.empty()) return;
    const int first = rowCount();
    // Qt wants the inclusive range before the rows change: 40 rows held and 40 added announce 40
    // to 79.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (BrowseRow& r : rows) rows_.push_back(std::move(r));
    endInsertRows();
}

void BrowseModel::prepend(std::vector<BrowseRow> rows) {
    if (rows.empty()) return;
    // Announcing the insertion at the front lets Qt shift the indexes it holds, so a selected row
    // 5 becomes 45 after 40 rows are prepended and stays on the same record.
    beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.begin(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

void BrowseModel::dropFront(int count) {
    // The count is cut to the rows held, so asking for too many empties the list instead of
    // erasing past its end.
    count = std::min(count, rowCount());
    if (count <= 0) return;
    beginRemoveRows({}, 0, count - 1);
    rows_.erase(rows_.begin(), rows_.begin() + count);
    endRemoveRows();
}

void BrowseModel::dropBack(int count) {
    count = std::min(count, rowCount());
    if (count <= 0) return;
    // The range is worked out before the erase: dropping 40 of 120 rows announces 80 to 119.
    beginRemoveRows({}, rowCount() - count, rowCount() - 1);
    rows_.erase(rows_.end() - count, rows_.end());
    endRemoveRows();
}

void BrowseModel::rowUpdated(int row) {
    if (row < 0 || row >= rowCount()) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void BrowseModel::columnsChanged() {
    beginResetModel();
    // The texts are stored by section number, which may mean another column once the columns
    // change.
    headerTexts_.clear();
    endResetModel();
}

void BrowseModel::reordered() {
    // The rows have already been moved when this is called. Held indexes are not remapped, so the
    // selection keeps its row number, not its record.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

// ---- GroupHeaderView

GroupHeaderView::GroupHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // A header created on its own is not clickable by default, and without this it would report no
    // section clicks.
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QString GroupHeaderView::groupOf(int section) const {
    // Takes a logical section, so callers walking the columns as displayed convert with
    // logicalIndex() first. Without a model there are no groups.
    return model() ? model()->headerData(section, Qt::Horizontal, BrowseModel::GroupRole).toString()
                   : QString();
}

bool GroupHeaderView::hasGroups() const {
    for (int i = 0; i < count(); ++i)
        if (!groupOf(i).isEmpty()) return true;
    return false;
}

QStringList GroupHeaderView::groupHeadings() const {
    QStringList out;
    QString last;
    for (int i = 0; i < count(); ++i) {
        const QString g = groupOf(logicalIndex(i));
        if (!g.isEmpty() && g != last) out << g;
        // Updated for ungrouped columns too, so only neighbours merge, as in the spans
        // paintEvent() draws: A, A, B gives A, B.
        last = g;
    }
    return out;
}

QSize GroupHeaderView::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // One group is enough to double the height for the whole header, for example from 20 to 40
    // pixels.
    if (hasGroups()) s.setHeight(s.height() * 2);
    return s;
}

void GroupHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QRect r = rect;
    // A grouped column's own header takes the lower half; the heading is drawn above it.
    if (!groupOf(logicalIndex).isEmpty()) r.setTop(rect.top() + rect.height() / 2);
    QHeaderView::paintSection(painter, r, logicalIndex);
}

void GroupHeaderView::paintEvent(QPaintEvent* event) {
    // The base class paints first because the headings go over its result. Its painter is finished
    // by the time it returns, so a second one can be opened on the viewport.
    QHeaderView::paintEvent(event);
    if (!hasGroups()) return;
    QPainter painter(viewport());
    const int half = height() / 2;
    int i = 0;
    while (i < count()) {
        const int logical = logicalIndex(i);
        const QString g = groupOf(logical);
        // j ends one past the run of neighbours with the same heading. Columns A, A, none, B give
        // the runs 0-1, 2 and 3; an ungrouped column is a run of one, so the loop still advances.
        int j = i + 1;
        while (j < count() && !g.isEmpty() && groupOf(logicalIndex(j)) == g) ++j;
        if (!g.isEmpty()) {
            const int x0 = sectionViewportPosition(logical);
            const int last = logicalIndex(j - 1);
            // Viewport positions include scrolling. A run starting at 100 whose last column starts
            // at 180 and is 60 wide gets a heading 140 wide.
            const int x1 = sectionViewportPosition(last) + sectionSize(last);
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = QRect(x0, 0, x1 - x0, half);
            opt.text = g;
            opt.textAlignment = Qt::AlignCenter;
            opt.section = logical;
            opt.position = QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        }
        i = j;
    }
}

// ---- Icons

QIcon browseIcon(const QString& name) {
    QString file = name;
    if (file.startsWith('~')) file.remove(0, 1);
    if (QFile::exists(file)) return QIcon(file);
    static QHash<QString, QIcon> drawn;
    const QString key = file.toLower();
    auto it = drawn.find(key);
    if (it != drawn.end()) return *it;
    QPixmap pix(14, 14);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    if (key.contains(QLatin1String("check"))) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 11, 11);
        // "uncheck" also contains "check", so the outer test takes both and this one leaves out
        // the tick.
        if (!key.contains(QLatin1String("uncheck"))) {
            p.setPen(QPen(QColor(0, 110, 0), 2));
            p.drawLine(3, 7, 6, 10);
            p.drawLine(6, 10, 11, 3);
        }
    } else {
        p.setPen(Qt::darkBlue);
        p.drawText(pix.rect(), Qt::AlignCenter, key.left(1).toUpper());
    }
    // Painting must end before the pixmap is copied into the icon.
    p.end();
    return *drawn.insert(key, QIcon(pix));
}

}  // namespace norva
