// The process's database choice, each thread's connection, the SQL dialects and transactions.
#include "platform/core/database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QAtomicInt>
#include <QSqlDriver>
#include <QUrl>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/interaction.h"

namespace norva {

namespace {

std::mutex configMutex;
DatabaseConfig sharedConfig;
bool configured = false;
int configGeneration = 0;
QAtomicInt connectionCounter;

// SQLite's own UPPER changes ASCII letters only; this one changes every letter, as
// PostgreSQL's does, so both engines sort and compare text alike.
void unicodeUpper(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray upper =
        QString::fromUtf8(text, sqlite3_value_bytes(argv[0])).toUpper().toUtf8();
    sqlite3_result_text(ctx, upper.constData(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
}

struct ThreadConnection {
    QString name;
    int generation = -1;
    int transactionDepth = 0;
    bool transactionAborted = false;  // an inner scope rolled back: the outer one must not commit
    QString failure;                  // why the open transaction can no longer commit
    bool suspended = false;           // rolled back while the user is asked; scopes still open
    quint64 serial = 0;               // counts the transactions begun, savepoints belong to one
    std::vector<bool> savepoints;     // open savepoints: whether a statement inside failed
    int nextHandle = 1;
    std::map<int, std::function<void()>> closeHooks;
    std::map<QString, Statement> cached;
    QSqlDatabase db;

    ~ThreadConnection();

    void close() {
        // Copy first: a hook may unregister itself.
        auto hooks = closeHooks;
        for (auto& [handle, fn] : hooks) fn();
        cached.clear();
        resetTransaction();
        if (!name.isEmpty()) {
            if (db.isOpen()) db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            name.clear();
        }
    }

    void resetTransaction() {
        transactionDepth = 0;
        transactionAborted = false;
        failure.clear();
        suspended = false;
        savepoints.clear();
    }

    /// Notes a failed statement in the innermost open scope.
    void noteFailure(const QSqlError& error) {
        if (transactionDepth == 0) return;
        if (!savepoints.empty()) {
            savepoints.back() = true;
        } else if (failure.isEmpty()) {
            QString text = error.databaseText().trimmed();
            if (text.isEmpty()) text = error.text().trimmed();
            failure = QStringLiteral("a statement inside the transaction failed: ") + text;
        }
    }
};

thread_local ThreadConnection threadConnection;
// Set once the thread's connection is destroyed at thread exit: record buffers destroyed after
// it (a thread whose first touch was a buffer) must not reach into it. Trivially destructible,
// so it stays readable to the end of the thread.
thread_local bool connectionGone = false;

ThreadConnection::~ThreadConnection() {
    close();
    connectionGone = true;
}

/// Runs a statement of the transaction machinery itself (BEGIN, COMMIT, savepoints).
QSqlError control(const QString& sql) {
    QSqlQuery q(threadConnection.db);
    if (q.exec(sql)) return {};
    QSqlError e = q.lastError();
    if (!e.isValid()) e = QSqlError(sql, QStringLiteral("failed"), QSqlError::UnknownError);
    return e;
}

void rollBackOnHalt() {
    if (connectionGone) return;
    ThreadConnection& tc = threadConnection;
    if (tc.transactionDepth > 0 && !tc.suspended && tc.db.isOpen())
        control(QStringLiteral("ROLLBACK"));
    tc.resetTransaction();
}

bool openConnection(ThreadConnection& tc, QString* error) {
    DatabaseConfig cfg;
    int generation;
    {
        std::lock_guard lock(configMutex);
        cfg = sharedConfig;
        generation = configGeneration;
    }
    static std::once_flag haltStep;
    std::call_once(haltStep, [] { addHaltStep(rollBackOnHalt); });
    tc.close();
    tc.generation = generation;
    tc.name = QStringLiteral("norva-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    const Dialect dialect(cfg.engine);
    tc.db = QSqlDatabase::addDatabase(dialect.driverName(), tc.name);
    dialect.configureConnection(tc.db, cfg);
    if (!tc.db.open()) {
        if (error) *error = tc.db.lastError().text();
        return false;
    }
    return dialect.setUpSession(tc.db, error);
}

}  // namespace

QString Dialect::dateLiteral(Date day) const {
    if (day <= 0) return QStringLiteral("NULL");
    const QString iso = dayToDate(day).toString(Qt::ISODate);
    return engine_ == Engine::PostgreSQL ? QStringLiteral("DATE '%1'").arg(iso)
                                         : QStringLiteral("'%1'").arg(iso);
}

QString Dialect::textLiteral(const QString& text) const {
    QString t = text;
    const int nul = t.indexOf(QChar(0));
    if (nul >= 0) t.truncate(nul);
    t.replace('\'', QStringLiteral("''"));
    return '\'' + t + '\'';
}

QString Dialect::caselessLike(const QString& expression, const QString& patternLiteral) const {
    if (engine_ == Engine::PostgreSQL)
        return expression + QStringLiteral(" ILIKE ") + patternLiteral +
               QStringLiteral(" ESCAPE ''");
    return expression + QStringLiteral(" LIKE ") + patternLiteral;
}

QString Dialect::beginWrite() const {
    return engine_ == Engine::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

Date Dialect::dayFromSql(const QVariant& value) const {
    if (value.isNull()) return 0;
    QDate d = value.typeId() == QMetaType::QDate
                  ? value.toDate()
                  : QDate::fromString(value.toString().left(10), Qt::ISODate);
    return dateToDay(d);
}

QVariant Dialect::dayToSql(Date day) const {
    if (day <= 0)
        return QVariant(engine_ == Engine::PostgreSQL ? QMetaType(QMetaType::QDate)
                                                      : QMetaType(QMetaType::QString));
    const QDate d = dayToDate(day);
    if (engine_ == Engine::PostgreSQL) return d;
    return d.toString(Qt::ISODate);
}

QVariant Dialect::bindValue(ColumnType type, const QVariant& value) const {
    switch (type) {
        case ColumnType::CString:
        case ColumnType::String: {
            // Qt binds a null QString as NULL, and `col >= NULL` finds nothing.
            QString text = value.isNull() ? QString() : value.toString();
            if (text.isNull()) text = QStringLiteral("");
            return text;
        }
        case ColumnType::Date:
            if (value.isNull()) return dayToSql(0);
            if (value.typeId() == QMetaType::QDate) return dayToSql(dateToDay(value.toDate()));
            if (value.typeId() == QMetaType::QString) return value;  // as the engine stores it
            return dayToSql(static_cast<Date>(value.toLongLong()));
        case ColumnType::Real:
            return value.toDouble();
        case ColumnType::Long:
        case ColumnType::Short:
        case ColumnType::Byte:
            return value.toInt();
    }
    return value;
}

QString Dialect::columnType(const ColumnDef& column) const {
    // Text and numbers are NOT NULL with a default, so a row inserted naming a few columns
    // never holds a NULL there; dates stay nullable (NULL is "no date").
    const bool pg = engine_ == Engine::PostgreSQL;
    switch (column.type) {
        case ColumnType::CString:
        case ColumnType::String:
            return QStringLiteral("VARCHAR(%1) NOT NULL DEFAULT ''").arg(column.size);
        case ColumnType::Real:
            return pg ? QStringLiteral("DOUBLE PRECISION NOT NULL DEFAULT 0")
                      : QStringLiteral("REAL NOT NULL DEFAULT 0");
        case ColumnType::Long:
        case ColumnType::Short:
        case ColumnType::Byte:
            return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
        case ColumnType::Date:
            // ISO yyyy-mm-dd text on SQLite sorts as the dates do.
            return pg ? QStringLiteral("DATE") : QStringLiteral("TEXT");
    }
    return {};
}

QString Dialect::quietNotices() const {
    return engine_ == Engine::PostgreSQL ? QStringLiteral("SET LOCAL client_min_messages = WARNING")
                                         : QString();
}

QString Dialect::tableCountQuery() const {
    // A catalog query rather than a probe of the table itself: a failing probe would abort an
    // open PostgreSQL transaction.
    if (engine_ == Engine::PostgreSQL)
        return QStringLiteral(
            "SELECT COUNT(*) FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relname = ? AND n.nspname = current_schema()");
    return QStringLiteral(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
}

QString Dialect::catalogName(const QString& table) const {
    // PostgreSQL folds the unquoted names of the DDL to lower case.
    return engine_ == Engine::PostgreSQL ? table.toLower() : table;
}

bool Dialect::isDuplicateKey(const QSqlError& e) const {
    const QString code = e.nativeErrorCode();
    if (engine_ == Engine::PostgreSQL) return code == QLatin1String("23505");  // unique_violation
    // SQLITE_CONSTRAINT_PRIMARYKEY and SQLITE_CONSTRAINT_UNIQUE; older drivers give the text only.
    return code == QLatin1String("1555") || code == QLatin1String("2067") ||
           e.databaseText().contains(QLatin1String("UNIQUE constraint failed"));
}

bool Dialect::isBusy(const QSqlError& e) const {
    const QString code = e.nativeErrorCode();
    if (engine_ == Engine::SQLite && (code == QLatin1String("5") || code == QLatin1String("6")))
        return true;  // SQLITE_BUSY, SQLITE_LOCKED
    if (engine_ == Engine::PostgreSQL && code == QLatin1String("55P03"))
        return true;  // lock_not_available (PostgreSQL waits for a lock unless told not to)
    return isBusy(e.text());
}

bool Dialect::isBusy(const QString& message) const {
    return message.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("busy"), Qt::CaseInsensitive);
}

QString Dialect::driverName() const {
    return engine_ == Engine::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

void Dialect::configureConnection(QSqlDatabase& db, const DatabaseConfig& config) const {
    if (engine_ == Engine::SQLite && config.readOnly) {
        // Immutable: SQLite takes no lock and makes no journal or shared-memory file, and the
        // journal-mode pragma of the session cannot change the file.
        db.setDatabaseName(QUrl::fromLocalFile(config.path).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else if (engine_ == Engine::SQLite) {
        db.setDatabaseName(config.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    } else {
        // Qt hands the connect options to libpq as they stand, so a full connection string or a
        // service name works, and passwords come from libpq's own password and service files.
        db.setConnectOptions(config.conninfo);
    }
}

bool Dialect::setUpSession(QSqlDatabase& db, QString* error) const {
    QSqlQuery q(db);
    if (engine_ == Engine::SQLite) {
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        registerUnicodeUpper(db);
        return true;
    }
    if (!q.exec(QStringLiteral("SET standard_conforming_strings = on"))) {
        if (error) *error = q.lastError().text();
        return false;
    }
    return true;
}

void Dialect::registerUnicodeUpper(QSqlDatabase& db) const {
    if (engine_ != Engine::SQLite) return;
    QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        sqlite3* h = *static_cast<sqlite3**>(handle.data());
        sqlite3_create_function_v2(h, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   unicodeUpper, nullptr, nullptr, nullptr);
    }
}

bool Dialect::isDatabaseFailure(const QString& nativeCode) const {
    if (engine_ == Engine::SQLite) {
        bool number = false;
        const int code = nativeCode.toInt(&number) & 0xff;  // the primary code of an extended one
        if (!number) return false;
        switch (code) {
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
            case SQLITE_NOMEM:
            case SQLITE_READONLY:
            case SQLITE_IOERR:
            case SQLITE_CORRUPT:
            case SQLITE_FULL:
            case SQLITE_CANTOPEN:
            case SQLITE_NOTADB:
                return true;
            default:
                return false;
        }
    }
    if (nativeCode.isEmpty()) {
        const QVariant h = Database::connection().driver()->handle();
        // Qt names the handle's type after libpq's struct.
        if (!h.isValid() ||
            (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
            return true;
        PGconn* conn = *static_cast<PGconn* const*>(h.constData());
        return !conn || PQstatus(conn) != CONNECTION_OK;
    }
    // Connection, resources (disk full), operator intervention (shutdown, statement or lock
    // timeout), system and internal errors, and a server that only reads.
    for (const char* cls : {"08", "53", "57", "58", "XX", "55P03", "25006"})
        if (nativeCode.startsWith(QLatin1String(cls))) return true;
    return false;
}

void Database::configure(const DatabaseConfig& config) {
    closeThread();
    std::lock_guard lock(configMutex);
    sharedConfig = config;
    configured = true;
    ++configGeneration;
}

const DatabaseConfig& Database::config() { return sharedConfig; }

bool Database::isConfigured() {
    std::lock_guard lock(configMutex);
    return configured;
}

Dialect Database::dialect() { return Dialect(sharedConfig.engine); }

bool Database::open(QString* error) {
    if (connectionGone) {
        if (error) *error = QStringLiteral("the thread is ending");
        return false;
    }
    ThreadConnection& tc = threadConnection;
    int generation;
    {
        std::lock_guard lock(configMutex);
        generation = configGeneration;
    }
    if (!tc.name.isEmpty() && tc.generation == generation && tc.db.isOpen()) return true;
    return openConnection(tc, error);
}

QSqlDatabase& Database::connection() {
    if (connectionGone) {
        thread_local QSqlDatabase none;  // an invalid connection: every statement on it fails
        return none;
    }
    open(nullptr);
    return threadConnection.db;
}

void Database::closeThread() {
    if (!connectionGone) threadConnection.close();
}

int Database::onClose(std::function<void()> fn) {
    if (connectionGone) return -1;
    const int handle = threadConnection.nextHandle++;
    threadConnection.closeHooks.emplace(handle, std::move(fn));
    return handle;
}

void Database::removeOnClose(int handle) {
    if (!connectionGone) threadConnection.closeHooks.erase(handle);
}

QSqlError runStatement(QSqlQuery& query, const QString& sql) {
    ThreadConnection& tc = threadConnection;
    if (tc.suspended) {
        // The transaction could not begin again after the user was asked: nothing may run
        // outside it while its scopes are open.
        const QSqlError refused(QStringLiteral("the transaction was rolled back"), tc.failure,
                                QSqlError::TransactionError);
        tc.noteFailure(refused);
        return refused;
    }
    const bool ok = sql.isEmpty() ? query.exec() : query.exec(sql);
    if (ok) return {};
    QSqlError e = query.lastError();
    if (!e.isValid()) e = QSqlError(QString(), QStringLiteral("the statement failed"));
    tc.noteFailure(e);
    return e;
}

QSqlError prepareStatement(QSqlQuery& query, const QString& sql) {
    if (query.prepare(sql)) return {};
    QSqlError e = query.lastError();
    if (!e.isValid()) e = QSqlError(QString(), QStringLiteral("the statement was refused"));
    threadConnection.noteFailure(e);
    return e;
}

Statement::Statement(const QSqlDatabase& db) : query_(db) { query_.setForwardOnly(true); }

bool Statement::prepare(const QString& sql) {
    error_ = prepareStatement(query_, sql);
    return !error_.isValid();
}

bool Statement::exec() {
    error_ = runStatement(query_);
    return !error_.isValid();
}

Statement& cachedQuery(const QString& sql) {
    QSqlDatabase& db = Database::connection();
    ThreadConnection& tc = threadConnection;
    auto it = tc.cached.find(sql);
    if (it == tc.cached.end()) {
        it = tc.cached.emplace(sql, Statement(db)).first;
        it->second.prepare(sql);
    }
    return it->second;
}

Transaction::Transaction() {
    ThreadConnection& tc = threadConnection;
    if (tc.transactionDepth > 0) {
        ++tc.transactionDepth;
        ok_ = true;
        return;
    }
    QSqlDatabase& db = Database::connection();
    if (!db.isOpen()) {
        error_ = db.lastError().text();
        return;
    }
    const QSqlError e = control(Database::dialect().beginWrite());
    if (e.isValid()) {
        error_ = e.text();
        return;
    }
    tc.resetTransaction();
    ++tc.serial;
    outer_ = true;
    ok_ = true;
    tc.transactionDepth = 1;
}

Transaction::~Transaction() {
    if (ok_ && !done_) rollback();
}

bool Transaction::commit() {
    if (!ok_ || done_) return false;
    ThreadConnection& tc = threadConnection;
    const bool failed = tc.transactionAborted || !tc.failure.isEmpty();
    if (failed)
        error_ = tc.failure.isEmpty()
                     ? QStringLiteral("an inner part of the transaction was rolled back")
                     : tc.failure;
    finish(!failed);
    if (failed) return false;
    return error_.isEmpty();
}

void Transaction::rollback() {
    if (!ok_ || done_) return;
    // An inner scope cannot undo alone: the outer one rolls back the whole transaction.
    if (!outer_) threadConnection.transactionAborted = true;
    finish(false);
}

void Transaction::finish(bool commit) {
    done_ = true;
    ThreadConnection& tc = threadConnection;
    if (!outer_) {
        --tc.transactionDepth;
        return;
    }
    const bool suspended = tc.suspended;
    tc.resetTransaction();
    if (commit) {
        const QSqlError e = control(QStringLiteral("COMMIT"));
        if (e.isValid()) {
            error_ = e.text();
            control(QStringLiteral("ROLLBACK"));
        }
    } else if (!suspended) {
        control(QStringLiteral("ROLLBACK"));
    }
    // Messages raised inside show now that no lock is held.
    showDeferredMessages();
}

bool Transaction::active() {
    // While the user is asked, the transaction's scopes are open but no transaction is.
    return !connectionGone && threadConnection.transactionDepth > 0 && !threadConnection.suspended;
}

void Transaction::suspendForAsking() {
    ThreadConnection& tc = threadConnection;
    if (connectionGone || tc.transactionDepth == 0 || tc.suspended) return;
    control(QStringLiteral("ROLLBACK"));
    tc.suspended = true;
    tc.savepoints.clear();
    ++tc.serial;  // the savepoints of the rolled back transaction are gone
    tc.failure = QStringLiteral("the transaction was rolled back before the user was asked");
}

void Transaction::resumeAfterAsking() {
    ThreadConnection& tc = threadConnection;
    if (connectionGone || tc.transactionDepth == 0 || !tc.suspended) return;
    // What the chain writes after the question runs in a transaction that will be rolled back.
    if (!control(Database::dialect().beginWrite()).isValid()) tc.suspended = false;
}

Savepoint::Savepoint() {
    ThreadConnection& tc = threadConnection;
    if (!Transaction::active()) {
        ok_ = !tc.suspended;
        return;
    }
    level_ = static_cast<int>(tc.savepoints.size());
    const QSqlError e = control(QStringLiteral("SAVEPOINT norva_sp%1").arg(level_));
    if (e.isValid()) {
        tc.noteFailure(e);
        level_ = -1;
        return;
    }
    tc.savepoints.push_back(false);
    serial_ = tc.serial;
    ok_ = true;
}

Savepoint::~Savepoint() {
    if (!done_) rollback();
}

bool Savepoint::release() {
    if (done_) return false;
    ThreadConnection& tc = threadConnection;
    if (level_ < 0 || serial_ != tc.serial || level_ >= static_cast<int>(tc.savepoints.size())) {
        done_ = true;
        return ok_;
    }
    if (tc.savepoints[level_]) {
        rollback();
        return false;
    }
    done_ = true;
    tc.savepoints.resize(level_);
    const QSqlError e = control(QStringLiteral("RELEASE SAVEPOINT norva_sp%1").arg(level_));
    if (e.isValid()) {
        tc.noteFailure(e);
        return false;
    }
    return true;
}

void Savepoint::rollback() {
    if (done_) return;
    done_ = true;
    ThreadConnection& tc = threadConnection;
    if (level_ < 0 || connectionGone || serial_ != tc.serial ||
        level_ >= static_cast<int>(tc.savepoints.size()))
        return;
    tc.savepoints.resize(level_);
    const QString name = QStringLiteral("norva_sp%1").arg(level_);
    QSqlError e = control(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    if (!e.isValid()) e = control(QStringLiteral("RELEASE SAVEPOINT ") + name);
    if (e.isValid()) tc.noteFailure(e);
}

}  // namespace norva
