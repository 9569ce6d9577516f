// Column sort header: recognises header clicks, marks the sort columns and builds the order text.
#include "platform/ui/sort_header.h"

#include <QAbstractItemModel>
#include <QFrame>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QTableView>
#include <algorithm>

#include "platform/core/picture.h"
#include "platform/ui/window_manager.h"

namespace norva {

namespace {

// Text columns sort by their upper-case value; numbers, times, dates and exponents as they are.
bool isTextPicture(const QString& picture) {
    // Kinds not listed here, unrecognised ones included, count as text.
    switch (pictureKind(picture)) {
        case PictureKind::Number:
        case PictureKind::Time:
        case PictureKind::Date:
        case PictureKind::Exponent:
            return false;
        default:
            return true;
    }
}

QString sign(bool ascending) { return ascending ? QStringLiteral("+") : QStringLiteral("-"); }

}  // namespace

SortHeader::SortHeader(QObject* parent) : QObject(parent) {}

SortHeader::~SortHeader() { shutdown(); }

void SortHeader::start(QTableView* list, SortTarget* target, QList<SortColumn> columns,
                       QList<SortKeyColumn> key) {
    // Starting again on another list first lets go of the old one. With a null list the header
    // simply stays off.
    shutdown();
    if (!list) return;
    list_ = list;
    target_ = target;
    key_ = std::move(key);
    columns_ = std::move(columns);

    // One entry per column the list has; a column not described shows no field.
    const QAbstractItemModel* model = list->model();
    const int count = model ? model->columnCount() : 0;
    // The model must already be on the list, as its column count sets the size: surplus
    // descriptions are dropped and missing ones added empty. With three descriptions and five
    // columns, the last two cannot be sorted.
    columns_.resize(count);
    for (int c = 0; c < count; ++c) {
        SortColumn& col = columns_[c];
        col.field = col.field.trimmed();
        // Only a null header is read from the model; one given as an empty text stays blank. These
        // unmarked texts are what restoreHeaders() writes back.
        if (col.header.isNull())
            col.header = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    }

    // The marks are in the header texts; Qt's own indicator and view sorting stay off.
    list->setSortingEnabled(false);
    QHeaderView* h = list->horizontalHeader();
    h->setSortIndicatorShown(false);

    // A child of the viewport, so that it shares the coordinates of cellRect() and of the mouse
    // events.
    auto* frame = new QFrame(h->viewport());
    frame->setObjectName(QStringLiteral("sortHeaderPressedFrame"));
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(2);
    // Without this the frame, lying over the pressed cell, would take the moves and the release
    // from the viewport.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->hide();
    frame_ = frame;

    // A header gets its mouse events on its viewport, so the filter goes there and not on the
    // header itself.
    h->viewport()->installEventFilter(this);
}

void SortHeader::reset() {
    // Forgets the sort but stays attached to the list, and does not tell the target, unlike
    // resetToKeyOrder(). The release of a press that was under way then does nothing.
    if (!list_) return;
    if (frame_) frame_->hide();
    pressed_ = false;
    pressedColumn_ = -1;
    headerClick_ = false;
    restoreHeaders();
    currentColumn_ = -1;
    currentAscending_ = true;
    queue_.clear();
    orderText_.clear();
}

void SortHeader::shutdown() {
    // This must come before list_ is cleared, since header() finds the header through it. With no
    // list attached the rest is harmless, so start() and the destructor can call it at any time.
    if (QHeaderView* h = header()) h->viewport()->removeEventFilter(this);
    delete frame_.data();
    frame_ = nullptr;
    list_ = nullptr;
    target_ = nullptr;
    columns_.clear();
    key_.clear();
    queue_.clear();
    currentColumn_ = -1;
    currentAscending_ = true;
    pressed_ = false;
    pressedColumn_ = -1;
    headerClick_ = false;
    orderText_.clear();
}

QStringList SortHeader::headerTexts() const {
    QStringList texts;
    const QAbstractItemModel* model = list_ ? list_->model() : nullptr;
    if (!model) return texts;
    // Read from the model, so the sort marks are included.
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return texts;
}

// Asks whether the frame itself was hidden, not whether it can be seen, so the answer holds even
// while the window is not shown.
bool SortHeader::pressedFrameShown() const { return frame_ && !frame_->isHidden(); }

QHeaderView* SortHeader::header() const { return list_ ? list_->horizontalHeader() : nullptr; }

int SortHeader::sortableColumnAt(const QPoint& pos) const {
    // The logical index is used, so a column the user has moved keeps its own description. A
    // column without a field gives -1 and cannot be sorted.
    const int column = header()->logicalIndexAt(pos.x());
    if (column < 0 || column >= columns_.size() || columns_[column].field.isEmpty()) return -1;
    return column;
}

// A press on a section boundary of a resizable column belongs to the header (column resizing).
bool SortHeader::onResizeGrip(const QPoint& pos) const {
    const QHeaderView* h = header();
    int visual = h->visualIndexAt(pos.x());
    if (visual < 0) return false;
    const int logical = h->logicalIndex(visual);
    const int left = h->sectionViewportPosition(logical);
    const int grip = h->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, h);
    // With a section from 100, 80 wide, and a grip of 4, x below 104 is the start and x above 176
    // the end. From right to left the two sides swap.
    bool atStart = pos.x() < left + grip;
    bool atEnd = pos.x() > left + h->sectionSize(logical) - grip;
    if (h->isRightToLeft()) std::swap(atStart, atEnd);
    int handle = -1;
    if (atEnd) {
        handle = logical;
    } else if (atStart) {
        // The start edge resizes the column before it, passing over hidden ones. The first visible
        // column has none, so its start edge is no grip.
        while (--visual >= 0) {
            const int before = h->logicalIndex(visual);
            if (!h->isSectionHidden(before)) {
                handle = before;
                break;
            }
        }
    }
    // Edges of columns that the user cannot resize still count as a sort click.
    return handle >= 0 && h->sectionResizeMode(handle) == QHeaderView::Interactive;
}

QRect SortHeader::cellRect(int column) const {
    const QHeaderView* h = header();
    return QRect(h->sectionViewportPosition(column), 0, h->sectionSize(column),
                 h->viewport()->height());
}

bool SortHeader::eventFilter(QObject* watched, QEvent* event) {
    QHeaderView* h = header();
    // The checks on header and frame let the code below use both without testing them again.
    if (!h || watched != h->viewport() || !frame_) return QObject::eventFilter(watched, event);

    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {  // a quick second click arrives as a double click
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return false;
            // Another left press while one is held is swallowed, so the column and the click kind
            // stay those of the first.
            if (pressed_) return true;
            const QPoint pos = me->position().toPoint();
            // Returning false hands the press to the header, which then does its own column
            // resizing.
            if (h->isHidden() || !h->viewport()->rect().contains(pos) || onResizeGrip(pos))
                return false;
            const int column = sortableColumnAt(pos);
            if (column < 0) return false;
            const Qt::KeyboardModifiers mods = me->modifiers();
            // Shift wins when both keys are held. The keys are read at the press, so letting go of
            // them before the button does not change the click.
            click_ = (mods & Qt::ShiftModifier)     ? Click::Shift
                     : (mods & Qt::ControlModifier) ? Click::Ctrl
                                                    : Click::Plain;
            pressed_ = true;
            pressedColumn_ = column;
            // Tells applyClick() that the user clicked, which is what lets a repeated click turn
            // the direction round.
            headerClick_ = true;
            frame_->setGeometry(cellRect(column));
            frame_->raise();
            frame_->show();
            return true;
        }
        case QEvent::MouseMove: {
            if (!pressed_) return false;
            const auto* me = static_cast<QMouseEvent*>(event);
            // The frame follows the pointer on and off the pressed cell, and the release reads it
            // as the answer: letting go outside cancels the click.
            frame_->setVisible(cellRect(pressedColumn_).contains(me->position().toPoint()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* me = static_cast<QMouseEvent*>(event);
            // While a press is held, the release of another button is swallowed and the press goes
            // on; with no press the event passes to the header.
            if (!pressed_ || me->button() != Qt::LeftButton) return pressed_;
            pressed_ = false;
            // Read before hiding, because the frame's state is the only record of whether the
            // pointer was still on the cell.
            const bool shown = !frame_->isHidden();
            frame_->hide();
            if (shown) {
                // The list rereads in its window's context.
                const int column = pressedColumn_;
                // Copied so that the call does not depend on members that a reset during the
                // reread would change.
                const Click click = click_;
                inWindowContext(list_, [this, column, click] {
                    if (click == Click::Shift)
                        resetToKeyOrder();
                    else
                        applyClick(column, click);
                });
            }
            pressedColumn_ = -1;
            headerClick_ = false;
            // Tested again because the reread may have led to shutdown(), which clears the list.
            if (list_) list_->setFocus(Qt::MouseFocusReason);
            return true;
        }
        default:
            return false;
    }
}

void SortHeader::setHeaderText(int column, const QString& text) {
    if (QAbstractItemModel* model = list_ ? list_->model() : nullptr)
        model->setHeaderData(column, Qt::Horizontal, text, Qt::DisplayRole);
}

void SortHeader::restoreHeaders() {
    for (int c = 0; c < columns_.size(); ++c) setHeaderText(c, columns_[c].header);
}

void SortHeader::applyClick(int column, Click click) {
    // Kept to put the state back if the list refuses the order.
    const QList<Entry> queue = queue_;
    const int current = currentColumn_;
    const bool ascending = currentAscending_;
    if (click == Click::Plain) {
        // A plain click replaces the whole queue. Clicking A gives A ascending, A again gives
        // descending, and then B gives B ascending. A call that does not come from the header
        // sorts ascending, even on the current column.
        currentAscending_ = (column == currentColumn_ && headerClick_) ? !currentAscending_ : true;
        currentColumn_ = column;
        queue_ = {Entry{column, currentAscending_}};
    } else {
        // Ctrl adds a column at the end, or turns round one already queued without moving it. From
        // +A, Ctrl on B gives +A,+B, and Ctrl on A then gives -A,+B.
        auto it = std::find_if(queue_.begin(), queue_.end(),
                               [column](const Entry& e) { return e.column == column; });
        if (it == queue_.end()) {
            // Entries already queued keep their directions.
            queue_.append(Entry{column, true});
            // Appending may move the entries, so the iterator is taken afresh.
            it = queue_.end() - 1;
        } else if (headerClick_) {
            it->ascending = !it->ascending;
        }
        currentColumn_ = column;
        currentAscending_ = it->ascending;
    }
    const bool applied = applyOrder();
    // Cleared whether or not the order was taken, so that a later call from code does not turn a
    // direction round.
    headerClick_ = false;
    if (!applied) {
        // The list refused the order: nothing changed, so the header keeps what it had.
        queue_ = queue;
        currentColumn_ = current;
        currentAscending_ = ascending;
        return;
    }
    if (target_) target_->newSelection();
}

QString SortHeader::buildOrderText() const {
    QString order;
    QStringList fields;
    for (const Entry& e : queue_) {
        const SortColumn& col = columns_[e.column];
        if (!order.isEmpty()) order += QLatin1Char(',');
        order += sign(e.ascending);
        // UPPER is used only when case is ignored, the column is text and its picture is a text
        // one. With A numeric and descending, B such a text and key ID ascending, the order is
        // "-A,+UPPER(B),+ID".
        order += caseInsensitive_ && col.text && isTextPicture(col.picture)
                     ? QStringLiteral("UPPER(") + col.field + QLatin1Char(')')
                     : col.field;
        // The bare name is kept, without UPPER, so that a key column already in the queue is
        // recognised below and not added twice.
        fields << col.field;
    }
    // The key's own columns break ties, each in its own direction.
    for (const SortKeyColumn& k : key_) {
        const QString name = k.name.trimmed();
        if (name.isEmpty() || fields.contains(name, Qt::CaseInsensitive)) continue;
        if (!order.isEmpty()) order += QLatin1Char(',');
        order += sign(k.ascending) + name;
        fields << name;
    }
    return order;
}

void SortHeader::markHeaders() {
    // Marks are built on the stored texts after clearing the old ones, so they do not pile up. One
    // sort column shows "Name[+]"; two show "Name[+1]" and "City[-2]".
    restoreHeaders();
    const bool numbered = queue_.size() > 1;
    for (int i = 0; i < queue_.size(); ++i) {
        const Entry& e = queue_[i];
        setHeaderText(e.column,
                      columns_[e.column].header.trimmed() + QLatin1Char('[') + sign(e.ascending) +
                          (numbered ? QString::number(i + 1) : QString()) + QLatin1Char(']'));
    }
}

// The list reads in the new order first; only an order it took marks the headers and sorts the
// rows it holds, so the marks, the held rows and the server always agree.
bool SortHeader::applyOrder() {
    const QString order = buildOrderText();
    // A refusal returns before the order text or the marks change, so applyClick() has only the
    // queue and the current column to put back. Without a target the order is still recorded and
    // marked.
    if (target_ && !target_->applyOrderText(order)) return false;
    orderText_ = order;
    markHeaders();
    if (target_) target_->sortLoadedRows(orderText_);
    return true;
}

void SortHeader::resetToKeyOrder() {
    restoreHeaders();
    queue_.clear();
    currentColumn_ = -1;
    currentAscending_ = true;
    orderText_.clear();
    // An empty text stands for the key's own order, so buildOrderText() is not used here. The
    // target's answer is not looked at: the marks and the queue are already cleared.
    if (target_) target_->applyOrderText(QString());
}

}  // namespace norva
