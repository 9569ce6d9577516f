// Column sort header of a list: header clicks choose the sort columns, marked in the header text.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/ui/export.h"

class QFrame;
class QHeaderView;
class QTableView;

namespace norva {

/// What a sort header needs from the list it sorts (a browse, usually).
class NORVA_UI_API SortTarget {
public:
    virtual ~SortTarget() = default;
    /// Non-empty: replaces the sort order by the text, keeps the locator and sets it from the
    /// new order. Empty: restores the list's own key order and refreshes. False when the list
    /// cannot read in that order: the header then keeps the marks and order it had.
    virtual bool applyOrderText(const QString& text) = 0;
    /// Sorts the rows already loaded by the same order text.
    virtual void sortLoadedRows(const QString& text) = 0;
    /// Called last after a sort click, as a new selection of the list's current row.
    virtual void newSelection() {}
};

/// One list column as the window defines it.
struct SortColumn {
    QString header;    ///< header text; a null text takes the one the list's model shows
    QString field;     ///< column name of the table shown ("NRO_OC"); empty: not sortable
    QString picture;   ///< display picture ("@s16", "@n12.2", "@d6.")
    bool text = true;  ///< holds text; a number or date is never sorted by its upper case
};

/// One component of the browse's key.
struct SortKeyColumn {
    QString name;
    bool ascending = true;
};

class NORVA_UI_API SortHeader : public QObject {
    Q_OBJECT
public:
    enum class Click { Plain, Ctrl, Shift };

    explicit SortHeader(QObject* parent = nullptr);
    ~SortHeader() override;

    /// Attaches the object to a list: `columns` in column order, `key` empty when the browse has
    /// none. Header clicks on the list are handled from then on.
    void start(QTableView* list, SortTarget* target, QList<SortColumn> columns,
               QList<SortKeyColumn> key = {});
    /// The browse changed its own order: plain header texts, no current column, empty queue.
    void reset();
    /// Detaches from the list and destroys the pressed frame.
    void shutdown();

    /// The order text built last (empty after a reset).
    QString orderText() const { return orderText_; }
    /// The header texts the list shows now, in column order.
    QStringList headerTexts() const;
    /// Whether the pressed frame is shown over a header cell.
    bool pressedFrameShown() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        int column;  // logical column of the list
        bool ascending;
    };

    QHeaderView* header() const;
    int sortableColumnAt(const QPoint& pos) const;
    bool onResizeGrip(const QPoint& pos) const;
    QRect cellRect(int column) const;
    void restoreHeaders();
    void setHeaderText(int column, const QString& text);
    void applyClick(int column, Click click);
    QString buildOrderText() const;
    void markHeaders();
    bool applyOrder();
    void resetToKeyOrder();

    QPointer<QTableView> list_;
    QPointer<QFrame> frame_;
    SortTarget* target_ = nullptr;
    QList<SortColumn> columns_;
    QList<SortKeyColumn> key_;
    QList<Entry> queue_;
    int currentColumn_ = -1;
    bool currentAscending_ = true;
    Click click_ = Click::Plain;
    int pressedColumn_ = -1;
    bool pressed_ = false;
    bool headerClick_ = false;
    bool caseInsensitive_ = true;
    QString orderText_;
};

}  // namespace norva
