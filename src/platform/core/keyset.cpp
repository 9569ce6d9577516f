// Keyset paging over one table: the SQL of each page, built from the table model with every value
// bound, and the reading of its rows.
#include "platform/core/keyset.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <list>

#include "platform/core/database.h"
#include "platform/core/read_replica.h"

namespace norva {

namespace {

/// The page statements kept prepared on this thread's connection, most recently used first: the
/// lists read their pages with a few statements again and again, and preparing one costs a round
/// trip to a server (and the parsing on SQLite). Dropped when the connection closes.
class PageStatements {
public:
    ~PageStatements() {
        Database::removeOnYield(yieldHandle_);
        Database::removeOnClose(closeHandle_);
        kept_.clear();
    }
    /// The prepared statement of a text, prepared now when it is not kept.
    QSqlQuery* prepared(QSqlDatabase& db, const QString& sql, QSqlError* error) {
        // Statements of an earlier standby connection are no longer valid.
        if (ReadReplica::isReplica(db) && replicaGeneration_ != ReadReplica::generation()) {
            kept_.clear();
            replicaGeneration_ = ReadReplica::generation();
        }
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->first != sql) continue;
            kept_.splice(kept_.begin(), kept_, it);
            return &kept_.front().second;
        }
        if (closeHandle_ < 0) closeHandle_ = Database::onThreadClose([this] { kept_.clear(); });
        // Each page is read whole and finished; a yield finishes them again all the same.
        if (yieldHandle_ < 0)
            yieldHandle_ = Database::onYield([this] {
                for (auto& [text, query] : kept_) query.finish();
            });
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (const QSqlError e = prepareStatement(q, sql); e.isValid()) {
            *error = e;
            return nullptr;
        }
        kept_.emplace_front(sql, std::move(q));
        if (kept_.size() > kKept) kept_.pop_back();
        return &kept_.front().second;
    }

private:
    static constexpr size_t kKept = 32;
    std::list<std::pair<QString, QSqlQuery>> kept_;
    int closeHandle_ = -1;
    int yieldHandle_ = -1;
    int replicaGeneration_ = -1;
};

}  // namespace

KeysetQuery::KeysetQuery(const TableDef& def) : def_(def) {
    if (def_.primaryKey >= 0) setKeyOrder(def_.primaryKey);
}

void KeysetQuery::setKeyOrder(int keyIndex) {
    const KeyDef& key = def_.keys.at(keyIndex);
    std::vector<OrderTerm> terms;
    for (size_t i = 0; i < key.columns.size(); ++i)
        terms.push_back({key.columns[i], key.descending[i], false});
    setOrder(std::move(terms));
}

void KeysetQuery::setOrder(std::vector<OrderTerm> terms) {
    for (const OrderTerm& t : terms) (void)def_.columns.at(t.column);
    if (def_.primaryKey >= 0)
        for (int c : def_.primary().columns) {
            // A column compared by its upper-case value does not tell "a" from "A".
            const bool present = std::any_of(terms.begin(), terms.end(), [c](const OrderTerm& t) {
                return t.column == c && !t.upper;
            });
            if (!present) terms.push_back({c, false, false});
        }
    order_ = std::move(terms);
}

bool KeysetQuery::setOrderText(const QString& text) {
    static const QRegularExpression termPattern(
        QStringLiteral(R"(^\s*([+-])\s*(?:(UPPER)\s*\(\s*([\w:.]+)\s*\)|([\w:.]+))\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<OrderTerm> terms;
    for (const QString& part : text.split(',')) {
        const QRegularExpressionMatch m = termPattern.match(part);
        if (!m.hasMatch()) return false;
        const bool upper = !m.captured(2).isEmpty();
        QString name = upper ? m.captured(3) : m.captured(4);
        const qsizetype sep = name.indexOf(QRegularExpression(QStringLiteral("[:.]")));
        if (sep >= 0) {
            if (name.left(sep).compare(def_.name, Qt::CaseInsensitive) != 0) return false;
            name = name.mid(sep + 1);
        }
        const int column = def_.columnIndex(name);
        if (column < 0) return false;
        if (upper && def_.columns[column].isNumeric()) return false;
        terms.push_back({column, m.captured(1) == QLatin1String("-"), upper});
    }
    setOrder(std::move(terms));
    return true;
}

void KeysetQuery::setRange(std::vector<std::pair<int, QVariant>> equalities) {
    for (const auto& [column, value] : equalities) (void)def_.columns.at(column);
    range_ = std::move(equalities);
}

void KeysetQuery::setFilter(const QString& condition) { filter_ = condition.trimmed(); }

std::vector<RawRow> KeysetQuery::first(int count) { return read({}, false, count); }

std::vector<RawRow> KeysetQuery::last(int count) { return read({}, true, count); }

std::vector<RawRow> KeysetQuery::after(const RawRow& row, int count) {
    if (row.size() != def_.columns.size()) {
        error_ = QStringLiteral("%1: the row does not have the table's columns").arg(def_.name);
        return {};
    }
    return read(afterRow(row, false), false, count);
}

std::vector<RawRow> KeysetQuery::before(const RawRow& row, int count) {
    if (row.size() != def_.columns.size()) {
        error_ = QStringLiteral("%1: the row does not have the table's columns").arg(def_.name);
        return {};
    }
    return read(afterRow(row, true), true, count);
}

std::vector<RawRow> KeysetQuery::from(const QVariant& value, int count) {
    return read(fromValue(value), false, count);
}

namespace {

// The value as the column's parameter, as every statement binds it.
QVariant sqlValue(const ColumnDef& column, const QVariant& value) {
    return Database::dialect().bindValue(column.type, value);
}

// What the order compares of a term, and the matching parameter.
QString termExpr(const TableDef& def, const OrderTerm& t) {
    const QString& name = def.columns[t.column].name;
    return t.upper ? QStringLiteral("UPPER(%1)").arg(name) : name;
}

QString termParam(const OrderTerm& t) {
    return t.upper ? QStringLiteral("UPPER(?)") : QStringLiteral("?");
}

}  // namespace

bool KeysetQuery::fixedByRange(int column) const {
    return std::any_of(range_.begin(), range_.end(),
                       [column](const auto& eq) { return eq.first == column; });
}

std::vector<OrderTerm> KeysetQuery::freeTerms() const {
    std::vector<OrderTerm> terms;
    for (const OrderTerm& t : order_)
        if (!fixedByRange(t.column)) terms.push_back(t);
    return terms;
}

// Expanded form, one OR term per order term, each with its own direction:
//   (a > ?) OR (a = ? AND b < ?) OR (a = ? AND b = ? AND c > ?)
// NULL (only dates hold it) sorts below every value: first ascending, last descending.
// Terms the range fixes are equal on every row of the view and are left out. A bound implied by
// the condition is ANDed in front so the engine can start an index range there.
KeysetQuery::Condition KeysetQuery::afterRow(const RawRow& row, bool backwards) const {
    const std::vector<OrderTerm> terms = freeTerms();
    QString hint;
    std::vector<QVariant> hintBinds;
    QStringList ors;
    std::vector<QVariant> orBinds;
    QStringList equal;  // equality on the terms before the current one
    std::vector<QVariant> equalBinds;
    for (size_t i = 0; i < terms.size(); ++i) {
        const OrderTerm& t = terms[i];
        const ColumnDef& column = def_.columns[t.column];
        const bool nullable = column.type == ColumnType::Date;
        const bool ascending = t.descending == backwards;
        const QVariant value = sqlValue(column, row[t.column]);
        const QString expr = termExpr(def_, t);
        const QString param = termParam(t);

        QString beyond;
        std::vector<QVariant> beyondBinds;
        if (value.isNull()) {
            if (ascending) beyond = column.name + QStringLiteral(" IS NOT NULL");
            // Descending, nothing comes after NULL.
        } else {
            beyond = expr + (ascending ? QStringLiteral(" > ") : QStringLiteral(" < ")) + param;
            if (!ascending && nullable)
                beyond = '(' + beyond + QStringLiteral(" OR ") + column.name +
                         QStringLiteral(" IS NULL)");
            beyondBinds.push_back(value);
        }
        if (!beyond.isEmpty()) {
            QStringList ands = equal;
            ands << beyond;
            ors << '(' + ands.join(QStringLiteral(" AND ")) + ')';
            orBinds.insert(orBinds.end(), equalBinds.begin(), equalBinds.end());
            orBinds.insert(orBinds.end(), beyondBinds.begin(), beyondBinds.end());
        }
        if (i == 0 && !value.isNull() && (ascending || !nullable)) {
            hint = expr + (ascending ? QStringLiteral(" >= ") : QStringLiteral(" <= ")) + param;
            hintBinds.push_back(value);
        }
        if (value.isNull()) {
            equal << column.name + QStringLiteral(" IS NULL");
        } else {
            equal << expr + QStringLiteral(" = ") + param;
            equalBinds.push_back(value);
        }
    }
    if (ors.isEmpty()) {
        // Nothing lies beyond the row: no free term, or every one is at its end.
        return {QStringLiteral("1 = 0"), {}};
    }
    // Plain columns leading in one direction bound the index range together, as a row value:
    // the engines use it as a range over several index columns, which a bound on the first
    // column alone would not be when that column has few values.
    QStringList run;
    std::vector<QVariant> runBinds;
    for (const OrderTerm& t : terms) {
        const ColumnDef& column = def_.columns[t.column];
        const QVariant value = sqlValue(column, row[t.column]);
        if (t.upper || column.type == ColumnType::Date || t.descending != terms[0].descending ||
            value.isNull())
            break;
        run << column.name;
        runBinds.push_back(value);
    }
    if (run.size() > 1) {
        const bool ascending = terms[0].descending == backwards;
        QStringList marks;
        for (qsizetype i = 0; i < run.size(); ++i) marks << QStringLiteral("?");
        hint = '(' + run.join(QStringLiteral(", ")) +
               (ascending ? QStringLiteral(") >= (") : QStringLiteral(") <= (")) +
               marks.join(QStringLiteral(", ")) + ')';
        hintBinds = std::move(runBinds);
    }
    Condition cond;
    if (!hint.isEmpty()) {
        cond.sql = hint + QStringLiteral(" AND ");
        cond.binds = std::move(hintBinds);
    }
    cond.sql += '(' + ors.join(QStringLiteral(" OR ")) + ')';
    cond.binds.insert(cond.binds.end(), orBinds.begin(), orBinds.end());
    return cond;
}

KeysetQuery::Condition KeysetQuery::fromValue(const QVariant& value) const {
    const std::vector<OrderTerm> terms = freeTerms();
    if (terms.empty()) return {};
    const OrderTerm& t = terms.front();
    const ColumnDef& column = def_.columns[t.column];
    const QVariant v = sqlValue(column, value);
    if (v.isNull())  // NULL is the lowest value
        return t.descending ? Condition{column.name + QStringLiteral(" IS NULL"), {}} : Condition{};
    QString sql = termExpr(def_, t) +
                  (t.descending ? QStringLiteral(" <= ") : QStringLiteral(" >= ")) + termParam(t);
    if (t.descending && column.type == ColumnType::Date)
        sql = '(' + sql + QStringLiteral(" OR ") + column.name + QStringLiteral(" IS NULL)");
    return {sql, {v}};
}

std::vector<RawRow> KeysetQuery::read(const Condition& keyset, bool backwards, int count) {
    error_.clear();
    if (count <= 0) return {};

    QStringList where;
    std::vector<QVariant> binds;
    for (const auto& [column, value] : range_) {
        const ColumnDef& def = def_.columns[column];
        const QVariant v = sqlValue(def, value);
        if (v.isNull() && def.type == ColumnType::Date) {
            where << def.name + QStringLiteral(" IS NULL");
        } else {
            where << def.name + QStringLiteral(" = ?");
            binds.push_back(v);
        }
    }
    if (!filter_.isEmpty()) where << '(' + filter_ + ')';
    if (!keyset.sql.isEmpty()) {
        where << keyset.sql;
        binds.insert(binds.end(), keyset.binds.begin(), keyset.binds.end());
    }

    QStringList columns;
    for (const ColumnDef& c : def_.columns) columns << c.name;
    QStringList orderBy;
    for (const OrderTerm& t : order_) {
        const bool descending = t.descending != backwards;
        QString part =
            termExpr(def_, t) + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        // Only dates hold NULLs. Naming the NULL place on a NOT NULL column would change
        // nothing, and would keep PostgreSQL from reading the order off a plain index.
        if (def_.columns[t.column].type == ColumnType::Date)
            part += descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
        orderBy << part;
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM ") + def_.name;
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", "));
    sql += QStringLiteral(" LIMIT ?");
    binds.push_back(count);
    lastSql_ = sql;

    QSqlDatabase& db = Database::connection();
    if (!db.isOpen()) {
        error_ = failureText(db.lastError());
        if (error_.isEmpty()) error_ = QStringLiteral("la base de datos no está abierta");
        return {};
    }
    // A page goes to the standby when one serves (outside a transaction, caught up with the
    // host's writes); when the standby fails it, the primary reads it once more.
    thread_local PageStatements statements;
    thread_local PageStatements standbyStatements;
    QSqlDatabase* standby = ReadReplica::readConnection();
    QSqlQuery* prepared = nullptr;
    for (;;) {
        QSqlError e;
        prepared = standby ? standbyStatements.prepared(*standby, sql, &e)
                           : statements.prepared(db, sql, &e);
        if (prepared) {
            for (const QVariant& v : binds) prepared->addBindValue(v);
            e = standby ? ReadReplica::run(*prepared) : runStatement(*prepared);
            if (!e.isValid()) break;
        }
        if (standby && ReadReplica::retryOnPrimary(e)) {
            standby = nullptr;
            continue;
        }
        error_ = failureText(e);
        if (error_.isEmpty())
            error_ = prepared ? QStringLiteral("%1: the page query failed").arg(def_.name)
                              : QStringLiteral("%1: the page query was refused").arg(def_.name);
        return {};
    }
    QSqlQuery& q = *prepared;
    std::vector<RawRow> rows;
    rows.reserve(static_cast<size_t>(count));
    const int n = static_cast<int>(def_.columns.size());
    while (q.next()) {
        RawRow row(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row[static_cast<size_t>(i)] = q.value(i);
        rows.push_back(std::move(row));
    }
    // A statement kept with a row left to read would hold SQLite's read snapshot.
    q.finish();
    if (backwards) std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace norva
