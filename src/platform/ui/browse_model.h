// The table model under a browse list, over the rows the list holds, and the list's header that
// draws group headings across their columns.
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <map>
#include <vector>

#include "platform/ui/browse.h"
#include "platform/ui/export.h"

namespace norva {

/// Rows of a browse's queue as a Qt model: display texts through the columns' pictures, icons
/// of icon columns, alignment, header texts (translated) and group headings (GroupRole).
class NORVA_UI_API BrowseModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// Header data role giving a column's group heading (empty when the column has none).
    static constexpr int GroupRole = Qt::UserRole + 1;

    explicit BrowseModel(Browse& browse);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    /// Replaces a column's shown header text (the sort header's marks); the column's own text
    /// stays in its definition.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    std::vector<BrowseRow>& rows() { return rows_; }
    const std::vector<BrowseRow>& rows() const { return rows_; }
    void setRows(std::vector<BrowseRow> rows);
    void append(std::vector<BrowseRow> rows);
    void prepend(std::vector<BrowseRow> rows);
    void dropFront(int count);
    void dropBack(int count);
    void rowUpdated(int row);
    void columnsChanged();
    /// Tells the views the rows were reordered in place.
    void reordered();

private:
    Browse& browse_;
    std::vector<BrowseRow> rows_;
    std::map<int, QString> headerTexts_;
};

/// A horizontal header of two levels: the group headings on top, spanning their columns, and
/// the column headers below them (a column without a group uses both levels).
class NORVA_UI_API GroupHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit GroupHeaderView(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    /// The group headings, left to right, each once.
    QStringList groupHeadings() const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hasGroups() const;
    QString groupOf(int section) const;
};

/// The pixmap of an icon of an icon list ("~CheckOn.ico"): the file when it exists, else a
/// drawn stand-in (check boxes on and off, or the name's first letter).
NORVA_UI_API QIcon browseIcon(const QString& name);

}  // namespace norva
