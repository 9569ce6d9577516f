// Numbering a new purchase order: the series draw and the insert under a free consecutive.
#include "norva/shell/order_numbering.h"

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "services/ruska/ruska.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::shell {

// Numbers new orders in two independent ways: series numbers are drawn, reserved or given back
// through ruska, while the consecutive is composed from its parts and made free by a rising count.
// The base text and count last taken are remembered in the object, so under Counts::GoOn the next
// order with the same base starts past them.
OrderNumbering::OrderNumbering(ConsecutiveStyle style, Counts counts)
    : style_(style), counts_(counts) {}

QString OrderNumbering::drawNumber() {
    suite::GLO.PREFIJOCNS = "OCP";
    return ruska::OGENGCSS(clip(suite::GLO.PREFIJOCNS), QStringLiteral("1"), QString()).left(16);
}

ruska::SeriesBlock OrderNumbering::reserveNumbers(qint64 count) {
    suite::GLO.PREFIJOCNS = "OCP";
    return ruska::reserveSeries(clip(suite::GLO.PREFIJOCNS), count);
}

void OrderNumbering::giveBackNumbers(const ruska::SeriesBlock& block, qint64 from) {
    ruska::giveBackSeries(QStringLiteral("OCP"), block, from);
}

// With GoOn, if count 2 was last taken for this same base, the next try starts at 3; a different
// base starts again at 0, which adds no suffix.
int OrderNumbering::firstCount(const QString& base) const {
    return counts_ == Counts::GoOn && base == lastBase_ ? lastTaken_ + 1 : 0;
}

QString OrderNumbering::firstConsecutive(const ConsecutiveParts& parts) const {
    return orderConsecutive(style_, parts, firstCount(orderConsecutive(style_, parts)));
}

// The count must be worked out before lastBase_ is overwritten, since firstCount compares against
// the old base.
void OrderNumbering::tookFirst(const ConsecutiveParts& parts) {
    const QString base = orderConsecutive(style_, parts);
    lastTaken_ = firstCount(base);
    lastBase_ = base;
}

OrderNumbering::Insert OrderNumbering::insertHeader(const ConsecutiveParts& parts) {
    const QString base = orderConsecutive(style_, parts);
    const int first = firstCount(base);
    Insert insert;
    for (int taken = first; taken < first + kMaxTries; ++taken) {
        insert.consecutive = orderConsecutive(style_, parts, taken);
        suite::OCP.CNSOCP = insert.consecutive;
        insert.code = suite::OCP.tryAddIfAbsent();
        if (insert.code == errc::NoError) {
            lastBase_ = base;
            lastTaken_ = taken;
            return insert;
        }
        // Only a duplicate key is worth another count; any other error goes back to the caller at
        // once, with the remembered base and count untouched.
        if (insert.code != errc::DuplicateKey) return insert;
    }
    return insert;
}

void OrderNumbering::restart() {
    lastBase_.clear();
    lastTaken_ = 0;
}

bool OrderNumbering::holdNumber(const QString& company, const QString& warehouse,
                                const QString& number) {
    if (Database::dialect().engine() != Engine::PostgreSQL) return true;
    // PostgreSQL holds this lock until the transaction ends, so it must be taken inside the one
    // that uses the number. Two keys with equal hashes merely wait for each other.
    Statement& q =
        cachedQuery(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?), hashtext(?))"));
    q.addBindValue(QStringLiteral("OCP:") + company + QLatin1Char(':') + warehouse);
    q.addBindValue(number);
    const bool ok = q.exec();
    q.finish();
    return ok;
}

}  // namespace norva::shell
