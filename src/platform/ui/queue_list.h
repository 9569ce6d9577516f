// A list over rows the window keeps in memory (a queue, such as the classification criteria):
// the window tells the list how many rows there are and what a row's field holds; the list shows
// the columns its description gives, through their pictures.
#pragma once

#include <QObject>
#include <QString>
#include <QTableView>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/export.h"

namespace norva {

class WindowManager;
class QueueListModel;

class NORVA_UI_API QueueList : public QObject {
    Q_OBJECT
public:
    using RowCount = std::function<int()>;
    using FieldValue = std::function<QVariant(int row, const QString& field)>;

    /// `name` is the list's control name ("?List1"); the description's builder registers it.
    QueueList(WindowManager& window, const QString& name, RowCount rows, FieldValue value);
    ~QueueList() override;

    QString name() const { return name_; }
    QTableView* view() const { return view_; }

    /// A column showing a row field through a picture ("@n3", "@s60").
    void addColumn(const QString& header, const QString& picture, int width, const QString& field,
                   Qt::Alignment alignment = Qt::AlignLeft);
    int columnCount() const { return static_cast<int>(columns_.size()); }
    QString header(int column) const;

    /// Rereads the rows from the queue, keeping the selected row where it can.
    void refresh();
    int rowCount() const;
    /// The row under the selection bar, or -1.
    int currentRow() const;
    void setCurrentRow(int row);
    /// The shown text of a cell.
    QString cellText(int row, int column) const;

private:
    friend class QueueListModel;
    struct Column {
        QString header;
        QString picture;
        int width;
        QString field;
        Qt::Alignment alignment;
    };

    WindowManager& window_;
    QString name_;
    RowCount rows_;
    FieldValue value_;
    std::vector<Column> columns_;
    QTableView* view_ = nullptr;
    std::unique_ptr<QueueListModel> model_;
};

}  // namespace norva
