// The process's database choice, each thread's connection, the SQL dialects and transactions.
#include "platform/core/database.h"

#include <sqlite3.h>

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <map>
#include <mutex>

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
    int nextHandle = 1;
    std::map<int, std::function<void()>> closeHooks;
    std::map<QString, QSqlQuery> cached;
    QSqlDatabase db;

    ~ThreadConnection() { close(); }

    void close() {
        // Copy first: a hook may unregister itself.
        auto hooks = closeHooks;
        for (auto& [handle, fn] : hooks) fn();
        cached.clear();
        transactionDepth = 0;
        transactionAborted = false;
        if (!name.isEmpty()) {
            if (db.isOpen()) db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            name.clear();
        }
    }
};

thread_local ThreadConnection threadConnection;

bool openConnection(ThreadConnection& tc, QString* error) {
    DatabaseConfig cfg;
    int generation;
    {
        std::lock_guard lock(configMutex);
        cfg = sharedConfig;
        generation = configGeneration;
    }
    tc.close();
    tc.generation = generation;
    tc.name = QStringLiteral("norva-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    if (cfg.engine == Engine::SQLite) {
        tc.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), tc.name);
        if (cfg.readOnly) {
            tc.db.setDatabaseName(QUrl::fromLocalFile(cfg.path).toString(QUrl::FullyEncoded) +
                                  QStringLiteral("?immutable=1"));
            tc.db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        } else {
            tc.db.setDatabaseName(cfg.path);
            tc.db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        }
    } else {
        tc.db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), tc.name);
        // Qt hands the connect options to libpq as they stand, so a full connection string or a
        // service name works, and passwords come from libpq's own password and service files.
        tc.db.setConnectOptions(cfg.conninfo);
    }
    if (!tc.db.open()) {
        if (error) *error = tc.db.lastError().text();
        return false;
    }
    QSqlQuery q(tc.db);
    if (cfg.engine == Engine::SQLite) {
        if (!cfg.readOnly) q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        QVariant handle = tc.db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            sqlite3* h = *static_cast<sqlite3**>(handle.data());
            sqlite3_create_function_v2(h, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       unicodeUpper, nullptr, nullptr, nullptr);
        }
    } else {
        if (!q.exec(QStringLiteral("SET standard_conforming_strings = on"))) {
            if (error) *error = q.lastError().text();
            return false;
        }
    }
    return true;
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

QString Dialect::beginWrite() const {
    return engine_ == Engine::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

Date Dialect::dayFromSql(const QVariant& value) const {
    if (value.isNull()) return 0;
    QDate d = value.typeId() == QMetaType::QDate ? value.toDate()
                                                 : QDate::fromString(value.toString().left(10),
                                                                     Qt::ISODate);
    return dateToDay(d);
}

QVariant Dialect::dayToSql(Date day) const {
    if (day <= 0) return QVariant(engine_ == Engine::PostgreSQL ? QMetaType(QMetaType::QDate)
                                                                : QMetaType(QMetaType::QString));
    const QDate d = dayToDate(day);
    if (engine_ == Engine::PostgreSQL) return d;
    return d.toString(Qt::ISODate);
}

void Database::configure(const DatabaseConfig& config) {
    threadConnection.close();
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
    open(nullptr);
    return threadConnection.db;
}

void Database::closeThread() { threadConnection.close(); }

int Database::onClose(std::function<void()> fn) {
    const int handle = threadConnection.nextHandle++;
    threadConnection.closeHooks.emplace(handle, std::move(fn));
    return handle;
}

void Database::removeOnClose(int handle) { threadConnection.closeHooks.erase(handle); }

QSqlQuery& cachedQuery(const QString& sql) {
    QSqlDatabase& db = Database::connection();
    ThreadConnection& tc = threadConnection;
    auto it = tc.cached.find(sql);
    if (it == tc.cached.end()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        it = tc.cached.emplace(sql, std::move(q)).first;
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
    QSqlQuery q(db);
    if (!db.isOpen()) {
        error_ = db.lastError().text();
        return;
    }
    if (!q.exec(Database::dialect().beginWrite())) {
        error_ = q.lastError().text();
        return;
    }
    outer_ = true;
    ok_ = true;
    tc.transactionDepth = 1;
}

Transaction::~Transaction() {
    if (ok_ && !done_) rollback();
}

bool Transaction::commit() {
    if (!ok_ || done_) return false;
    done_ = true;
    ThreadConnection& tc = threadConnection;
    if (!outer_) {
        --tc.transactionDepth;
        return !tc.transactionAborted;
    }
    tc.transactionDepth = 0;
    QSqlQuery q(Database::connection());
    if (tc.transactionAborted) {
        tc.transactionAborted = false;
        error_ = QStringLiteral("an inner part of the transaction was rolled back");
        q.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    if (q.exec(QStringLiteral("COMMIT"))) return true;
    error_ = q.lastError().text();
    QSqlQuery(Database::connection()).exec(QStringLiteral("ROLLBACK"));
    return false;
}

void Transaction::rollback() {
    if (!ok_ || done_) return;
    done_ = true;
    ThreadConnection& tc = threadConnection;
    if (!outer_) {
        // An inner scope cannot undo alone: the outer one rolls back the whole transaction.
        --tc.transactionDepth;
        tc.transactionAborted = true;
        return;
    }
    tc.transactionDepth = 0;
    tc.transactionAborted = false;
    QSqlQuery(Database::connection()).exec(QStringLiteral("ROLLBACK"));
}

bool Transaction::active() { return threadConnection.transactionDepth > 0; }

}  // namespace norva
