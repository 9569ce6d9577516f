// Row access and SQL pass-through for one table on the thread's connection.
#include "platform/core/file_manager.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "platform/core/context.h"
#include "platform/core/database.h"
#include "platform/core/errors.h"
#include "platform/core/read_replica.h"

namespace norva {

namespace {

// Runs the SQL behind one table buffer: keyed fetch, insert, update and delete, an ordered scan
// after set(), and statements handed to sql(). The row operations build their text from the table
// definition, bind values from the buffer and finish by recording a status, which is also copied
// to the thread's own status. Single-row statements are prepared at first use and kept until the
// connection closes. An object has at most one result set open: set() and sql() close the earlier
// one, and next() reads from whichever is there. A scan fetches pages of up to 200 rows.
constexpr int kPageRows = 200;

// Guards tableErrors, which all threads share. It covers the map only: report() calls the manager
// it found after the lock is released.
std::mutex errorsMutex;
// Keyed by the address of the definition, so a copy of a TableDef would not find its manager. The
// managers are not owned here.
std::map<const TableDef*, ErrorManager*> tableErrors;

// The status of the last file operation, the running context's own.
const ContextLocal<ErrorStatus> contextStatus;
// The innermost HeldReports of the running context.
struct HeldTop {
    HeldReports* top = nullptr;
};
const ContextLocal<HeldTop> contextHeld;

// Condition "row after (or at) the given key values" for a key with per-column directions:
// (a > ?) OR (a = ? AND b > ?) OR ... — row values cannot mix directions.
QString keysetCondition(const TableDef& def, const KeyDef& key, bool backwards, bool inclusive) {
    // For a key (a, b), both ascending, read forwards from (5, 7), the result means (a > 5) OR (a
    // = 5 AND b > 7). The marks stand for a, a, b, so the caller has to bind the leading values
    // again for each alternative.
    QStringList ors;
    const int n = static_cast<int>(key.columns.size());
    for (int i = 0; i < n; ++i) {
        QStringList ands;
        for (int j = 0; j < i; ++j)
            ands << def.columns[key.columns[j]].name + QStringLiteral(" = ?");
        // An ascending column read forwards and a descending one read backwards both look for
        // larger values; the other two pairings look for smaller ones.
        const bool asc = key.descending[i] == backwards;
        QString op = asc ? QStringLiteral(" > ?") : QStringLiteral(" < ?");
        // Equality is allowed only in the last alternative, where all earlier columns already
        // match. Allowing it sooner would let in a = 5 with b = 3 when the start is (5, 7).
        if (inclusive && i == n - 1) op = asc ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?");
        ands << def.columns[key.columns[i]].name + op;
        ors << '(' + ands.join(QStringLiteral(" AND ")) + ')';
    }
    return ors.join(QStringLiteral(" OR "));
}

// Nulls rank below every value in both directions. The backward order is therefore the exact
// mirror of the forward one, whatever the engine's default place for nulls.
QString keyOrder(const TableDef& def, const KeyDef& key, bool backwards) {
    QStringList parts;
    for (size_t i = 0; i < key.columns.size(); ++i) {
        // Reading backwards flips each column: a DESC, b ASC becomes a ASC, b DESC.
        const bool desc = key.descending[i] != backwards;
        parts << def.columns[key.columns[i]].name + (desc ? QStringLiteral(" DESC NULLS LAST")
                                                          : QStringLiteral(" ASC NULLS FIRST"));
    }
    return parts.join(',');
}

// A key that is not unique gets the primary key's columns as tie-breakers, so every row has
// one place in its order.
KeyDef withTieBreakers(const TableDef& def, const KeyDef& key) {
    // For a non-unique key on column 2 and a primary key on columns 0 and 2, the order becomes 2,
    // 0: a column already present is not repeated.
    KeyDef order = key;
    if (!key.unique && def.primaryKey >= 0)
        for (int c : def.primary().columns)
            if (std::find(order.columns.begin(), order.columns.end(), c) == order.columns.end()) {
                // columns and descending are read by the same index, so they must grow together.
                order.columns.push_back(c);
                order.descending.push_back(false);
            }
    return order;
}

/// The server's message as the user reads it: one line, in Spanish for a failing database.
QString serverMessage(const QSqlError& e) { return failureText(e); }

}  // namespace

QString errorTextFor(int code) {
    switch (code) {
        case errc::NoError:
            return {};
        case errc::RecordNotAvailable:
            return QStringLiteral("Record Not Available");
        case errc::RecordNotFound:
            return QStringLiteral("Record Not Found");
        case errc::FileNotOpen:
            return QStringLiteral("File Not Open");
        case errc::DuplicateKey:
            return QStringLiteral("Creates Duplicate Key");
        case errc::RecordChanged:
            return QStringLiteral("Record Changed By Another Station");
        case errc::FileSystemError:
            return QStringLiteral("File System Error");
    }
    return QStringLiteral("Error %1").arg(code);
}

ErrorStatus& ErrorStatus::current() { return contextStatus.get(); }

/// An open result set: either a pass-through query read as it comes, or a key-order scan
/// read page by page (so it never holds a whole table and survives other statements).
struct FileManager::Reader {
    // Pass-through
    std::optional<QSqlQuery> query;
    std::vector<int> map;  // result column -> buffer column (-1: not mapped)
    // The rest of a pass-through result, read into memory when the context yielded mid-read.
    bool settled = false;
    std::deque<std::vector<QVariant>> rest;
    // Key scan: where it stands, and the page read in one direction from there.
    enum class Place { AtStart, OnRow, PastEnd, BeforeFirst };
    int key = -1;
    std::vector<QVariant> start;  // the key's values given to set(), as bound
    Place place = Place::AtStart;
    std::vector<QVariant> current;  // full order's values of the row read last (OnRow)
    std::vector<std::vector<QVariant>> page;
    size_t pos = 0;
    bool pageBackwards = false;
    bool pageIsLast = false;  // no row lies beyond the page in its direction
};

FileManager::FileManager(Table& buffer) : buffer_(buffer) {
    fetchQueries_.resize(buffer.def().keys.size());
    closeHandle_ = Database::onClose([this] { releaseQueries(); });
    yieldHandle_ = Database::onYield([this] { settleRead(); });
}

FileManager::~FileManager() {
    Database::removeOnYield(yieldHandle_);
    Database::removeOnClose(closeHandle_);
    releaseQueries();
}

// A later call for the same table replaces the manager, and a null one leaves the table without
// reports.
void FileManager::bindErrors(const TableDef& table, ErrorManager* errors) {
    std::lock_guard lock(errorsMutex);
    tableErrors[&table] = errors;
}

ErrorManager* FileManager::errorsFor(const TableDef& table) {
    std::lock_guard lock(errorsMutex);
    auto it = tableErrors.find(&table);
    return it == tableErrors.end() ? nullptr : it->second;
}

void FileManager::releaseQueries() {
    if (reader_) scanLost_ = Database::closingLost();
    reader_.reset();
    // Prepared statements go through the connection, which frees them once an open
    // transaction has ended.
    const auto drop = [](std::optional<QSqlQuery>& q) {
        if (q) dropStatement(std::move(*q));
        q.reset();
    };
    for (auto& q : fetchQueries_) drop(q);
    for (auto& [shape, q] : inserts_) dropStatement(std::move(q));
    inserts_.clear();
    for (auto& [text, q] : rowInserts_) dropStatement(std::move(q));
    rowInserts_.clear();
    for (auto& [text, q] : passThrough_) dropStatement(std::move(q));
    passThrough_.clear();
    drop(updateQuery_);
    drop(deleteQuery_);
    drop(rereadQuery_);
    for (auto& [columns, q] : columnUpdates_) dropStatement(std::move(q));
    columnUpdates_.clear();
}

void FileManager::setStatus(int code, const QString& fileError, const QString& fileCode) {
    status_.code = code;
    status_.text = errorTextFor(code);
    status_.fileError = fileError;
    status_.fileErrorCode = fileCode;
    contextStatus.get() = status_;
}

// The dialect tells a duplicate key from other refusals, since engines signal it differently. The
// server's message and native code are kept in both cases.
void FileManager::setFromError(const QSqlError& e) {
    setStatus(Database::dialect().isDuplicateKey(e) ? errc::DuplicateKey : errc::FileSystemError,
              serverMessage(e), e.nativeErrorCode());
}

void FileManager::report(const QString& operation) {
    if (quiet_) return;
    ErrorManager* errors = errorsFor(buffer_.def());
    if (!errors) return;
    if (HeldReports* held = contextHeld->top) {
        held->held_.push_back([errors, table = buffer_.name(), operation, status = status_] {
            errors->throwFile(table, operation, status.code, status.text, status.fileError);
        });
        return;
    }
    errors->throwFile(buffer_.name(), operation, status_.code, status_.text, status_.fileError);
}

HeldReports::HeldReports() : outer_(contextHeld->top) { contextHeld->top = this; }

HeldReports::~HeldReports() {
    contextHeld->top = outer_;
    for (const auto& report : held_) report();
}

bool FileManager::prepare(std::optional<QSqlQuery>& q, const QString& text) {
    QSqlDatabase& db = Database::connection();
    if (!db.isOpen()) {
        setStatus(errc::FileNotOpen, failureText(db.lastError()));
        return false;
    }
    if (q) return true;
    q.emplace(db);
    // These statements return at most the one row read at once: forward-only spares the
    // driver's row cache, which it would otherwise set up again on every exec.
    q->setForwardOnly(true);
    if (const QSqlError e = prepareStatement(*q, text); e.isValid()) {
        setFromError(e);
        q.reset();
        return false;
    }
    return true;
}

// The definition's order is what lets fetch() and readNext() treat result position i as column i.
static QString columnList(const TableDef& def) {
    QStringList names;
    for (const ColumnDef& c : def.columns) names << c.name;
    return names.join(',');
}

QVariant FileManager::bindable(int column) const {
    return Database::dialect().bindValue(buffer_.def().columns[column].type, buffer_.value(column));
}

void FileManager::bindColumn(QSqlQuery& q, int column) { q.addBindValue(bindable(column)); }

template <class Value>
void FileManager::loadValues(const Value& value, const std::vector<int>& map) {
    const TableDef& def = buffer_.def();
    const Dialect dialect = Database::dialect();
    for (int i = 0; i < static_cast<int>(map.size()); ++i) {
        const int column = map[i];
        if (column < 0) continue;
        const QVariant v = value(i);
        if (def.columns[column].type == ColumnType::Date)
            buffer_.setValue(column, dialect.dayFromSql(v));
        else if (v.isNull())
            buffer_.clearColumn(column);
        else
            buffer_.setValue(column, v);
    }
}

int FileManager::fetch(Key key) {
    // A connection found lost is opened again first; its statements are then prepared anew.
    Database::connection();
    const TableDef& def = buffer_.def();
    const KeyDef& k = def.keys.at(key.index);
    auto& q = fetchQueries_[key.index];
    if (!q) {
        QStringList where;
        for (int c : k.columns) where << def.columns[c].name + QStringLiteral(" = ?");
        // On a key that allows duplicates the row taken is the first in the key's order, then
        // the primary key's, on either engine.
        const QString order =
            k.unique ? QString()
                     : QStringLiteral(" ORDER BY ") + keyOrder(def, withTieBreakers(def, k), false);
        const QString text =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3%4 LIMIT 1")
                .arg(columnList(def), def.name, where.join(QStringLiteral(" AND ")), order);
        if (!prepare(q, text)) {
            report(QStringLiteral("Fetch"));
            return status_.code;
        }
    }
    for (int c : k.columns) bindColumn(*q, c);
    if (const QSqlError e = runStatement(*q); e.isValid()) {
        setFromError(e);
        report(QStringLiteral("Fetch"));
        return status_.code;
    }
    if (!q->next()) {
        q->finish();
        setStatus(errc::RecordNotFound);
        return status_.code;
    }
    std::vector<int> map(def.columns.size());
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<int>(i);
    loadValues([&q](int i) { return q->value(i); }, map);
    q->finish();
    setStatus(errc::NoError);
    return 0;
}

int FileManager::insertRow(bool ifAbsent) {
    Database::connection();
    // The statement names the primary key and the columns that hold a value; every other
    // column takes its default, which is the same value ('', 0 or no date). One
    // prepared statement per set of columns, so a loop of like rows prepares once.
    const TableDef& def = buffer_.def();
    const int n = buffer_.columnCount();
    QByteArray shape(n + 1, '0');
    shape[n] = ifAbsent ? 'i' : 'a';
    for (int c = 0; c < n; ++c)
        if (!buffer_.holdsDefault(c)) shape[c] = '1';
    if (def.primaryKey >= 0)
        for (int c : def.primary().columns) shape[c] = '1';
    auto it = inserts_.find(shape);
    if (it == inserts_.end()) {
        QStringList names, marks, key;
        for (int c = 0; c < n; ++c)
            if (shape[c] == '1') {
                names << def.columns[c].name;
                marks << QStringLiteral("?");
            }
        if (names.isEmpty()) {  // a table without a key and a blank buffer
            names << def.columns[0].name;
            marks << QStringLiteral("?");
            shape[0] = '1';
        }
        QString text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(def.name, names.join(','), marks.join(','));
        if (ifAbsent) {
            for (int c : def.primary().columns) key << def.columns[c].name;
            text += QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(key.join(','));
        }
        std::optional<QSqlQuery> q;
        if (!prepare(q, text)) {
            if (!ifAbsent) report(QStringLiteral("Add"));
            return status_.code;
        }
        it = inserts_.emplace(shape, std::move(*q)).first;
    }
    QSqlQuery& q = it->second;
    for (int c = 0; c < n; ++c)
        if (shape[c] == '1') bindColumn(q, c);
    if (const QSqlError e = runStatement(q); e.isValid()) {
        setFromError(e);
        if (!ifAbsent) report(QStringLiteral("Add"));
        return status_.code;
    }
    if (ifAbsent && q.numRowsAffected() == 0) {
        setStatus(errc::DuplicateKey);
        return status_.code;
    }
    setStatus(errc::NoError);
    return 0;
}

int FileManager::add() { return insertRow(false); }

namespace {

/// Whether an image's value is what the column's default holds, as Table::holdsDefault() tells
/// of a buffer's.
bool defaultValue(const ColumnDef& column, const QVariant& value) {
    switch (column.type) {
        case ColumnType::CString:
            return value.typeId() == QMetaType::QString
                       ? static_cast<const QString*>(value.constData())->isEmpty()
                       : value.toString().isEmpty();
        case ColumnType::String:
            return false;
        default:
            return value.toDouble() == 0;
    }
}

}  // namespace

std::vector<BoundStatement> FileManager::insertStatements(const std::vector<RowImage>& rows) const {
    const TableDef& def = buffer_.def();
    const int n = static_cast<int>(def.columns.size());
    const Dialect dialect = Database::dialect();
    std::vector<bool> named(static_cast<size_t>(n), false);
    for (const RowImage& row : rows)
        for (int c = 0; c < n && c < static_cast<int>(row.size()); ++c)
            if (!defaultValue(def.columns[c], row[c])) named[c] = true;
    if (def.primaryKey >= 0)
        for (int c : def.primary().columns) named[c] = true;
    std::vector<int> columns;
    for (int c = 0; c < n; ++c)
        if (named[c]) columns.push_back(c);
    if (columns.empty()) columns.push_back(0);  // a table without a key and blank rows
    QStringList names;
    for (int c : columns) names << def.columns[c].name;
    const QString rowMarks =
        '(' + QStringList(static_cast<qsizetype>(columns.size()), QStringLiteral("?")).join(',') +
        ')';
    // At most 900 bound values a statement (SQLite before 3.32 took 999), and at most 100 rows,
    // so that a few statement texts serve every order.
    constexpr size_t kMaxValues = 900;
    constexpr size_t kMaxRows = 100;
    const size_t perStatement = std::clamp<size_t>(kMaxValues / columns.size(), 1, kMaxRows);
    std::vector<BoundStatement> statements;
    for (size_t first = 0; first < rows.size(); first += perStatement) {
        const size_t count = std::min(perStatement, rows.size() - first);
        BoundStatement s;
        s.text = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(def.name, names.join(',')) +
                 QStringList(static_cast<qsizetype>(count), rowMarks).join(',');
        s.values.reserve(static_cast<qsizetype>(count * columns.size()));
        for (size_t r = first; r < first + count; ++r)
            for (int c : columns)
                s.values << dialect.bindValue(
                    def.columns[c].type,
                    c < static_cast<int>(rows[r].size()) ? rows[r][c] : QVariant());
        statements.push_back(std::move(s));
    }
    return statements;
}

int FileManager::tryAddRows(const std::vector<RowImage>& rows) {
    for (const BoundStatement& s : insertStatements(rows)) {
        auto it = rowInserts_.find(s.text);
        if (it == rowInserts_.end()) {
            std::optional<QSqlQuery> q;
            if (!prepare(q, s.text)) return status_.code;
            it = rowInserts_.emplace(s.text, std::move(*q)).first;
        }
        QSqlQuery& q = it->second;
        for (const QVariant& v : s.values) q.addBindValue(v);
        if (const QSqlError e = runStatement(q); e.isValid()) {
            setFromError(e);
            return status_.code;
        }
    }
    setStatus(errc::NoError);
    return 0;
}

int FileManager::change() {
    Database::connection();
    const TableDef& def = buffer_.def();
    if (def.primaryKey < 0) {
        setStatus(errc::RecordNotAvailable);
        return status_.code;
    }
    const KeyDef& pk = def.primary();
    if (!updateQuery_) {
        QStringList sets, where;
        for (const ColumnDef& c : def.columns) sets << c.name + QStringLiteral(" = ?");
        for (int c : pk.columns) where << def.columns[c].name + QStringLiteral(" = ?");
        const QString text =
            QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                .arg(def.name, sets.join(','), where.join(QStringLiteral(" AND ")));
        if (!prepare(updateQuery_, text)) {
            report(QStringLiteral("Put"));
            return status_.code;
        }
    }
    for (int c = 0; c < buffer_.columnCount(); ++c) bindColumn(*updateQuery_, c);
    for (int c : pk.columns) bindColumn(*updateQuery_, c);
    if (const QSqlError e = runStatement(*updateQuery_); e.isValid()) {
        setFromError(e);
        report(QStringLiteral("Put"));
        return status_.code;
    }
    if (updateQuery_->numRowsAffected() == 0) {
        setStatus(errc::RecordNotFound);
        report(QStringLiteral("Put"));
        return status_.code;
    }
    setStatus(errc::NoError);
    return 0;
}

int FileManager::changeAsRead(const RowImage& asRead) {
    const TableDef& def = buffer_.def();
    const int n = buffer_.columnCount();
    if (def.primaryKey < 0 || static_cast<int>(asRead.size()) != n) {
        setStatus(errc::RecordNotAvailable);
        return status_.code;
    }
    const KeyDef& pk = def.primary();
    const Dialect dialect = Database::dialect();
    const auto bindAsRead = [&](QSqlQuery& q) {
        for (int c : pk.columns) q.addBindValue(dialect.bindValue(def.columns[c].type, asRead[c]));
    };
    const auto fail = [&](const QSqlError& e) {
        setFromError(e);
        report(QStringLiteral("Put"));
        return status_.code;
    };

    Transaction transaction;
    if (!transaction.ok()) {
        setStatus(errc::FileSystemError, transaction.error());
        report(QStringLiteral("Put"));
        return status_.code;
    }
    // The row as it stands now, locked until the write ends.
    if (!rereadQuery_) {
        QStringList where;
        for (int c : pk.columns) where << def.columns[c].name + QStringLiteral(" = ?");
        const QString text = QStringLiteral("SELECT %1 FROM %2 WHERE %3%4")
                                 .arg(columnList(def), def.name,
                                      where.join(QStringLiteral(" AND ")), dialect.lockRows());
        if (!prepare(rereadQuery_, text)) {
            report(QStringLiteral("Put"));
            return status_.code;
        }
    }
    bindAsRead(*rereadQuery_);
    if (const QSqlError e = runStatement(*rereadQuery_); e.isValid()) return fail(e);
    if (!rereadQuery_->next()) {
        rereadQuery_->finish();
        setStatus(errc::RecordNotFound);
        return status_.code;
    }
    // Read into the buffer, so that it is compared as the buffer holds values, then the edited
    // values go back.
    const RowImage edited = buffer_.image();
    std::vector<int> map(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) map[static_cast<size_t>(i)] = i;
    loadValues([this](int i) { return rereadQuery_->value(i); }, map);
    rereadQuery_->finish();
    const RowImage now = buffer_.image();
    for (int c = 0; c < n; ++c) buffer_.setValue(c, edited[static_cast<size_t>(c)]);
    if (now != asRead) {
        setStatus(errc::RecordChanged);
        return status_.code;
    }

    QByteArray shape(n, '0');
    for (int c = 0; c < n; ++c)
        if (edited[static_cast<size_t>(c)] != asRead[static_cast<size_t>(c)]) shape[c] = '1';
    if (shape.contains('1')) {
        auto it = columnUpdates_.find(shape);
        if (it == columnUpdates_.end()) {
            QStringList sets, where;
            for (int c = 0; c < n; ++c)
                if (shape[c] == '1') sets << def.columns[c].name + QStringLiteral(" = ?");
            for (int c : pk.columns) where << def.columns[c].name + QStringLiteral(" = ?");
            const QString text =
                QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                    .arg(def.name, sets.join(','), where.join(QStringLiteral(" AND ")));
            std::optional<QSqlQuery> q;
            if (!prepare(q, text)) {
                report(QStringLiteral("Put"));
                return status_.code;
            }
            it = columnUpdates_.emplace(shape, std::move(*q)).first;
        }
        QSqlQuery& q = it->second;
        for (int c = 0; c < n; ++c)
            if (shape[c] == '1') bindColumn(q, c);
        bindAsRead(q);
        if (const QSqlError e = runStatement(q); e.isValid()) return fail(e);
    }
    if (!transaction.commit()) {
        setStatus(errc::FileSystemError, transaction.error());
        report(QStringLiteral("Put"));
        return status_.code;
    }
    setStatus(errc::NoError);
    return 0;
}

int FileManager::remove() {
    Database::connection();
    const TableDef& def = buffer_.def();
    if (def.primaryKey < 0) {
        setStatus(errc::RecordNotAvailable);
        return status_.code;
    }
    const KeyDef& pk = def.primary();
    if (!deleteQuery_) {
        QStringList where;
        for (int c : pk.columns) where << def.columns[c].name + QStringLiteral(" = ?");
        const QString text = QStringLiteral("DELETE FROM %1 WHERE %2")
                                 .arg(def.name, where.join(QStringLiteral(" AND ")));
        if (!prepare(deleteQuery_, text)) {
            report(QStringLiteral("Delete"));
            return status_.code;
        }
    }
    for (int c : pk.columns) bindColumn(*deleteQuery_, c);
    if (const QSqlError e = runStatement(*deleteQuery_); e.isValid()) {
        setFromError(e);
        report(QStringLiteral("Delete"));
        return status_.code;
    }
    if (deleteQuery_->numRowsAffected() == 0) {
        setStatus(errc::RecordNotFound);
        return status_.code;
    }
    setStatus(errc::NoError);
    return 0;
}

namespace {
// Clearing the flag in the destructor covers each return path of the wrapped call. The flag ends
// as false whatever it was before, so one scope is not to be opened inside another.
struct QuietScope {
    explicit QuietScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~QuietScope() { flag_ = false; }
    bool& flag_;
};
}  // namespace

int FileManager::tryAdd() {
    QuietScope quiet(quiet_);
    return add();
}

int FileManager::tryAddIfAbsent() {
    // ON CONFLICT needs key columns to name, so a table without a primary key gets an ordinary
    // quiet insert.
    if (buffer_.def().primaryKey < 0) return tryAdd();
    return insertRow(true);
}

int FileManager::tryChange() {
    QuietScope quiet(quiet_);
    return change();
}

int FileManager::tryFetch(Key key) {
    QuietScope quiet(quiet_);
    return fetch(key);
}

int FileManager::tryRemove() {
    QuietScope quiet(quiet_);
    return remove();
}

void FileManager::sql(const QString& statement) { sql(statement, {}); }

namespace {

/// Whether a pass-through statement only reads, and so may go to a standby: a SELECT (or WITH)
/// that locks nothing. Anything else, or a doubt, goes to the primary.
bool plainRead(const QString& text) {
    static const QRegularExpression read(QStringLiteral("^\\s*\\(*\\s*(SELECT|WITH)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression writes(
        QStringLiteral("\\b(FOR\\s+(UPDATE|SHARE|NO\\s+KEY|KEY)|INSERT|UPDATE|DELETE|INTO|"
                       "NEXTVAL|SETVAL|LOCK)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return read.match(text).hasMatch() && !writes.match(text).hasMatch();
}

}  // namespace

void FileManager::sql(const QString& statement, const QVariantList& values) {
    close();
    QString text = statement;
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    QSqlDatabase& primary = Database::connection();
    if (!primary.isOpen()) {
        setStatus(errc::FileNotOpen, failureText(primary.lastError()));
        return;
    }
    // The consultations' and the report's reads go to a standby when one serves; one it fails
    // (a replication conflict, the standby lost) is sent to the primary once, unannounced.
    QSqlDatabase* standby =
        ReplicaReads::active() && plainRead(text) ? ReadReplica::readConnection() : nullptr;
    std::unique_ptr<Reader> reader;
    for (;;) {
        QSqlDatabase& db = standby ? *standby : primary;
        reader = std::make_unique<Reader>();
        QSqlError e;
        if (values.isEmpty()) {
            reader->query.emplace(db);
            reader->query->setForwardOnly(Database::dialect().forwardOnlyResults());
            e = standby ? ReadReplica::run(*reader->query, text)
                        : runStatement(*reader->query, text);
        } else {
            // Statements with bound values are prepared once and sent again with new values;
            // a standby's are kept apart, per connection opened.
            const QString key =
                standby ? QStringLiteral("\x01%1\x01").arg(ReadReplica::generation()) + text : text;
            auto it = passThrough_.find(key);
            if (it == passThrough_.end()) {
                QSqlQuery q(db);
                q.setForwardOnly(Database::dialect().forwardOnlyResults());
                e = prepareStatement(q, text);
                if (!e.isValid()) it = passThrough_.emplace(key, std::move(q)).first;
            }
            if (!e.isValid()) {
                // A null text binds as the empty text here too.
                for (const QVariant& v : values)
                    it->second.addBindValue(v.typeId() == QMetaType::QString && v.isNull()
                                                ? QVariant(QStringLiteral(""))
                                                : v);
                e = standby ? ReadReplica::run(it->second) : runStatement(it->second);
                if (!e.isValid())
                    reader->query.emplace(it->second);  // shares its result
                else if (standby)
                    passThrough_.erase(it);
            }
        }
        if (!e.isValid()) break;
        if (standby && ReadReplica::retryOnPrimary(e)) {
            standby = nullptr;
            continue;
        }
        setFromError(e);
        return;
    }
    setStatus(errc::NoError);
    QSqlQuery& q = *reader->query;
    if (!q.isSelect()) return;
    const TableDef& def = buffer_.def();
    const QSqlRecord rec = q.record();
    bool anyNamed = false;
    reader->map.assign(rec.count(), -1);
    for (int i = 0; i < rec.count(); ++i) {
        reader->map[i] = def.columnIndex(rec.fieldName(i));
        anyNamed = anyNamed || reader->map[i] >= 0;
    }
    // A result that names none of the table's columns (an aggregate) fills the buffer by place.
    if (!anyNamed)
        for (int i = 0; i < rec.count(); ++i) reader->map[i] = i < buffer_.columnCount() ? i : -1;
    reader_ = std::move(reader);
}

// Sends nothing to the server; the first next() or previous() does the reading.
void FileManager::set(Key key) {
    close();
    reader_ = std::make_unique<Reader>();
    reader_->key = key.index;
    // The values are copied now because reading rows overwrites the buffer, and the start must not
    // move with it.
    for (int c : buffer_.def().keys.at(key.index).columns) reader_->start.push_back(bindable(c));
    setStatus(errc::NoError);
}

int FileManager::readNext(bool backwards) {
    // Opened again before the scan's state is read: a scan of a lost connection is lost.
    Database::connection();
    if (!reader_) return lostScan();
    Reader& r = *reader_;
    const TableDef& def = buffer_.def();
    const KeyDef order = withTieBreakers(def, def.keys[r.key]);
    const bool samePage = !r.page.empty() && r.pageBackwards == backwards;
    if (samePage && r.pos < r.page.size()) {
        const std::vector<QVariant>& row = r.page[r.pos++];
        const Dialect dialect = Database::dialect();
        for (size_t c = 0; c < row.size(); ++c) {
            if (def.columns[c].type == ColumnType::Date)
                buffer_.setValue(static_cast<int>(c), dialect.dayFromSql(row[c]));
            else if (row[c].isNull())
                buffer_.clearColumn(static_cast<int>(c));
            else
                buffer_.setValue(static_cast<int>(c), row[c]);
        }
        r.place = Reader::Place::OnRow;
        r.current.clear();
        for (int c : order.columns)
            r.current.push_back(dialect.bindValue(def.columns[c].type, row[c]));
        setStatus(errc::NoError);
        return 0;
    }
    const auto atEnd = [&] {
        r.page.clear();
        r.place = backwards ? Reader::Place::BeforeFirst : Reader::Place::PastEnd;
        setStatus(errc::RecordNotAvailable);
        return status_.code;
    };
    if (samePage && r.pageIsLast) return atEnd();
    // Past the end a step back starts from the last row, and before the first a step forward
    // from the first; a step further on finds nothing.
    if (r.place == (backwards ? Reader::Place::BeforeFirst : Reader::Place::PastEnd))
        return atEnd();

    // The next page in this direction from where the scan stands.
    const std::vector<QVariant>* from = nullptr;
    KeyDef cond = order;
    bool inclusive = false;
    if (r.place == Reader::Place::OnRow) {
        from = &r.current;
    } else if (r.place == Reader::Place::AtStart) {
        from = &r.start;  // the key's own columns, the start row included
        cond = def.keys[r.key];
        inclusive = true;
    }
    QString where;
    if (from) where = QStringLiteral(" WHERE ") + keysetCondition(def, cond, backwards, inclusive);
    const QString text = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5")
                             .arg(columnList(def), def.name, where, keyOrder(def, order, backwards))
                             .arg(kPageRows);
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    QSqlError e = prepareStatement(q, text);
    if (!e.isValid()) {
        if (from) {
            const int n = static_cast<int>(cond.columns.size());
            for (int i = 0; i < n; ++i)
                for (int j = 0; j <= i; ++j) q.addBindValue((*from)[j]);
        }
        e = runStatement(q);
    }
    if (e.isValid()) {
        setFromError(e);
        return status_.code;
    }
    r.page.clear();
    r.pos = 0;
    r.pageBackwards = backwards;
    const int n = static_cast<int>(def.columns.size());
    while (q.next()) {
        std::vector<QVariant> row(n);
        for (int i = 0; i < n; ++i) row[i] = q.value(i);
        r.page.push_back(std::move(row));
    }
    r.pageIsLast = static_cast<int>(r.page.size()) < kPageRows;
    if (r.page.empty()) return atEnd();
    return readNext(backwards);
}

int FileManager::lostScan() {
    scanLost_ = false;
    setStatus(errc::FileSystemError, QString::fromUtf8(failure::kConnectionLost),
              QStringLiteral("08006"));
    report(QStringLiteral("Next"));
    return status_.code;
}

int FileManager::next() {
    if (!reader_) {
        if (scanLost_) return lostScan();
        setStatus(errc::RecordNotAvailable);
        return status_.code;
    }
    if (reader_->settled) {
        if (reader_->rest.empty()) {
            setStatus(errc::RecordNotAvailable);
            return status_.code;
        }
        const std::vector<QVariant> row = std::move(reader_->rest.front());
        reader_->rest.pop_front();
        loadValues([&row](int i) { return row[static_cast<size_t>(i)]; }, reader_->map);
        setStatus(errc::NoError);
        return 0;
    }
    if (reader_->query) {
        QSqlQuery& q = *reader_->query;
        if (!q.isActive() || !q.isSelect() || !q.next()) {
            setStatus(errc::RecordNotAvailable);
            return status_.code;
        }
        loadValues([&q](int i) { return q.value(i); }, reader_->map);
        setStatus(errc::NoError);
        return 0;
    }
    return readNext(false);
}

void FileManager::settleRead() {
    if (!reader_ || !reader_->query || reader_->settled) return;
    QSqlQuery& q = *reader_->query;
    if (!q.isActive() || !q.isSelect()) return;
    const int columns = static_cast<int>(reader_->map.size());
    while (q.next()) {
        std::vector<QVariant> row(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) row[static_cast<size_t>(i)] = q.value(i);
        reader_->rest.push_back(std::move(row));
    }
    q.finish();
    reader_->settled = true;
}

void FileManager::close() {
    // A bound pass-through shares its statement with the prepared one kept for the next run:
    // finishing it ends the read now, where dropping the reader alone would leave it open.
    if (reader_ && reader_->query && reader_->query->isActive()) reader_->query->finish();
    reader_.reset();
    scanLost_ = false;
}

int FileManager::previous() {
    if (!reader_ && scanLost_) return lostScan();
    if (!reader_ || reader_->query) {
        setStatus(errc::RecordNotAvailable);
        return status_.code;
    }
    return readNext(true);
}

}  // namespace norva
