// Page-by-page reading of a table's view in a chosen order (keyset paging): the query object
// under every browse list. It never reads the whole table and never uses OFFSET.
#pragma once

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

#include "platform/core/export.h"
#include "platform/core/table.h"

namespace norva {

/// One term of a sort order: a column of the table, its direction and whether text is compared
/// by its upper-case value.
struct OrderTerm {
    int column;
    bool descending = false;
    bool upper = false;
};

/// A row as read: every column of the table in record order, as the server gave it.
using RawRow = std::vector<QVariant>;

/// Reads pages of one table in an order that always ends with the primary key, so every row has
/// one place. Dates (the only nullable columns) sort NULL first ascending and last descending.
/// Every value reaches the server as a bound parameter; names come from the table model.
class NORVA_CORE_API KeysetQuery {
public:
    explicit KeysetQuery(const TableDef& def);

    /// The order by a key of the table (its components and directions).
    void setKeyOrder(int keyIndex);
    /// An order of terms; the primary key's columns are appended as tie-breakers.
    void setOrder(std::vector<OrderTerm> terms);
    /// An order written as a sort header builds it: "+UPPER(NRO_OC),-F_EMISION,+CNSOCP".
    /// Names must be columns of the table (a "TABLE:" prefix is allowed), UPPER only on text;
    /// returns false (order unchanged) otherwise.
    bool setOrderText(const QString& text);
    /// The order in force, tie-breakers included.
    const std::vector<OrderTerm>& order() const { return order_; }

    /// Range limits: each column must equal its value (key components fixed by the window).
    /// Dates may be given as day numbers (0 is no date).
    void setRange(std::vector<std::pair<int, QVariant>> equalities);
    /// A server-side condition in SQL over the table's unqualified columns (program text whose
    /// values went through the literal formatter).
    void setFilter(const QString& condition);

    /// The first or last `count` rows of the view in order.
    std::vector<RawRow> first(int count);
    std::vector<RawRow> last(int count);
    /// The `count` rows after (or before) a row read earlier, in order.
    std::vector<RawRow> after(const RawRow& row, int count);
    std::vector<RawRow> before(const RawRow& row, int count);
    /// Rows from the first whose leading order term is at or after `value` (entry locator;
    /// text compared as the order compares it). The leading term is the first one the range
    /// does not fix. Dates may be given as day numbers.
    std::vector<RawRow> from(const QVariant& value, int count);

    /// Whether the last read failed, with the server's message.
    bool failed() const { return !error_.isEmpty(); }
    QString error() const { return error_; }
    /// The SQL of the last read (for diagnostics and tests).
    QString lastSql() const { return lastSql_; }

private:
    /// A condition with its parameters in the order of its placeholders.
    struct Condition {
        QString sql;
        std::vector<QVariant> binds;
    };

    bool fixedByRange(int column) const;
    /// The order terms the keyset condition walks: those the range does not fix.
    std::vector<OrderTerm> freeTerms() const;
    /// Rows strictly after `row` in the order (or in the reversed order when `backwards`).
    Condition afterRow(const RawRow& row, bool backwards) const;
    /// Rows whose leading free term is at or after `value` in the order.
    Condition fromValue(const QVariant& value) const;
    std::vector<RawRow> read(const Condition& keyset, bool backwards, int count);

    const TableDef& def_;
    std::vector<OrderTerm> order_;
    std::vector<std::pair<int, QVariant>> range_;
    QString filter_;
    QString error_;
    QString lastSql_;
};

}  // namespace norva
