// The numbers a new purchase order is stored under: its order number, drawn from the order
// series, and its internal consecutive, the first one no other order holds. Every place that
// makes an order (the header form, the generation from requisitions) numbers it here.
#pragma once

#include <QString>

#include "norva/shell/consecutive.h"
#include "services/ruska/ruska.h"

namespace norva::shell {

class OrderNumbering {
public:
    /// Whether a consecutive composed again right after an insert (same parts, same hundredth)
    /// starts from the count used last, or from 0 like any other.
    enum class Counts { FromZero, GoOn };

    /// Consecutives one insert tries, one after another, before it gives up. A count is needed
    /// only by orders made under the same place within the same hundredth of a second, which
    /// never come near this; each try is a statement inside the order's open transaction, and
    /// a shorter suffix keeps more of the place in the 40 characters.
    static constexpr int kMaxTries = 1000;

    explicit OrderNumbering(ConsecutiveStyle style, Counts counts = Counts::FromZero);

    /// The next number of the purchase-order series "OCP" (GLO.PREFIJOCNS names it afterwards,
    /// for the callers' warning), at most 16 characters; empty when the series gives none. Drawn
    /// inside the caller's transaction: an insert that is rolled back gives it back.
    static QString drawNumber();
    /// Up to `count` numbers of the same series at once, for a run that commits several orders
    /// together, drawn in a short transaction of their own so that the series row stays free
    /// for other hosts and forms while the orders are written (outside any transaction).
    static ruska::SeriesBlock reserveNumbers(qint64 count);
    /// Gives back the numbers from `from` on that the run did not use, when nobody drew since.
    static void giveBackNumbers(const ruska::SeriesBlock& block, qint64 from);
    /// A number of a reserved block as the series gives it, at most 16 characters.
    /// A number of a reserved block as the series writes it.
    /// Inside a write's transaction: holds the order number of a company and warehouse until the
    /// transaction ends, so that two hosts giving orders one number take turns and the second
    /// sees the first's order (PostgreSQL; SQLite's write transaction holds the whole database).
    /// False when the lock could not be taken.
    static bool holdNumber(const QString& company, const QString& warehouse, const QString& number);
    static QString numberText(const ruska::SeriesBlock& block, qint64 number) {
        return (block.text + QString::number(number)).left(16);
    }

    /// What one insert did.
    struct Insert {
        /// NoError; DuplicateKey when every consecutive tried was held; otherwise the code of the
        /// insert that failed (the buffer's access still tells its error).
        int code = 0;
        /// The consecutive the order was stored under; the last one tried when none was.
        QString consecutive;
    };
    /// Adds the OCP buffer as a new order under the consecutive of `parts`, or, when another
    /// order holds it, under the first one with a count ('#' and a number) that is free. Nothing
    /// waits for the other order: a held consecutive only moves the count on. OCP:CNSOCP holds
    /// the consecutive last tried afterwards.
    Insert insertHeader(const ConsecutiveParts& parts);
    /// The consecutive insertHeader() tries first for `parts`, for a caller that sends the
    /// insert itself; tookFirst() then notes that the order was stored under it.
    QString firstConsecutive(const ConsecutiveParts& parts) const;
    void tookFirst(const ConsecutiveParts& parts);

    /// Forgets the count used last (a new run of orders).
    void restart();

    ConsecutiveStyle style() const { return style_; }

private:
    /// The count the first try for this consecutive (before any count) takes.
    int firstCount(const QString& base) const;

    ConsecutiveStyle style_;
    Counts counts_;
    QString lastBase_;   ///< the consecutive composed last, before any count
    int lastTaken_ = 0;  ///< and the count it was stored with
};

}  // namespace norva::shell
