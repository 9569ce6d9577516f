// The process's database choice, each thread's connection, the SQL dialects and transactions.
#include "platform/core/database.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/read_replica.h"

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

using Clock = std::chrono::steady_clock;

// How long a cancel may take to end the statement before the connection is dropped.
constexpr auto kCancelGrace = std::chrono::seconds(2);
// How often the watchdog looks at the statements it watches.
constexpr auto kWatchStep = std::chrono::milliseconds(100);

}  // namespace

/// The answer watch of one open PostgreSQL connection: armed while a statement waits for the
/// server, read by the watchdog thread.
struct AnswerWatch {
    std::mutex mutex;
    int socket = -1;
    std::shared_ptr<PGcancel> cancel;
    int limitMs = 0;
    bool armed = false;
    int stage = 0;  // 0 waiting, 1 cancel sent, 2 connection dropped
    Clock::time_point due;
    bool passed = false;
};

namespace {

/// One thread for the process that ends the statements past their limit. It lives as long as
/// the process (never destroyed, so a statement at exit finds it whole).
class Watchdog {
public:
    static Watchdog& instance() {
        static Watchdog* dog = new Watchdog;
        return *dog;
    }

    void add(const std::shared_ptr<AnswerWatch>& watch) {
        std::lock_guard lock(mutex_);
        watches_.push_back(watch);
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
        wake_.notify_one();
    }

    void remove(const std::shared_ptr<AnswerWatch>& watch) {
        std::lock_guard lock(mutex_);
        std::erase(watches_, watch);
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (watches_.empty())
                wake_.wait(lock, [this] { return !watches_.empty(); });
            else
                wake_.wait_for(lock, kWatchStep);
            const auto now = Clock::now();
            for (const auto& watch : watches_) look(*watch, now);
        }
    }

    static void look(AnswerWatch& w, Clock::time_point now) {
        std::lock_guard lock(w.mutex);
        if (!w.armed || now < w.due) return;
        if (w.stage == 0) {
            // A cancel goes to the server on a connection of its own and waits for the server
            // to take it, which a frozen server never does: it runs on a thread of its own.
            w.passed = true;
            w.stage = 1;
            w.due = now + kCancelGrace;
            if (std::shared_ptr<PGcancel> cancel = w.cancel)
                std::thread([cancel] {
                    char error[256];
                    PQcancel(cancel.get(), error, sizeof error);
                }).detach();
        } else if (w.stage == 1) {
            // No answer to the cancel either: the waiting call returns once the socket is shut.
            w.stage = 2;
            if (w.socket >= 0) ::shutdown(w.socket, SHUT_RDWR);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<AnswerWatch>> watches_;
    bool started_ = false;
};

/// libpq's connection behind an open QPSQL connection, or null.
PGconn* pgHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver()) return nullptr;
    const QVariant h = db.driver()->handle();
    // Qt names the handle's type after libpq's struct.
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

/// Marks the errors this file makes itself: their database text is the user's message already.
const QString& ownDriverText() {
    static const QString text = QStringLiteral("NORVA");
    return text;
}

QString seconds(int ms) {
    if (ms % 1000 == 0) return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 s").arg(QString::number(ms / 1000.0, 'f', 1).replace('.', ','));
}

/// The first line of a server's message, without its severity word and without the SQLSTATE the
/// driver adds on a line of its own.
QString serverLine(const QSqlError& e) {
    QString text = e.databaseText();
    static const QRegularExpression codeLine(QStringLiteral("\\n?\\([0-9A-Z]{5}\\)\\s*$"));
    text.remove(codeLine);
    text = text.trimmed();
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (end >= 0) text.truncate(end);
    static const QRegularExpression severity(QStringLiteral("^[A-Z\\x{c1}-\\x{da}]+:\\s+"));
    text.remove(severity);
    return text.simplified();
}

QSqlError ownError(const QString& text, QSqlError::ErrorType type, const QString& code = {}) {
    return QSqlError(ownDriverText(), text, type, code);
}

/// The transaction scopes of one context on the thread's connection. The contexts of a thread
/// share its connection, and no transaction spans a yield, but a context that asks its user
/// with its transaction suspended keeps its scopes open meanwhile: another context's
/// transaction, begun and ended while it waits, is no part of them.
struct TransactionScopes {
    int depth = 0;
    bool aborted = false;          // an inner scope rolled back: the outer one must not commit
    QString failure;               // why the open transaction can no longer commit
    bool suspended = false;        // rolled back while the user is asked; scopes still open
    quint64 serial = 0;            // counts the transactions begun, savepoints belong to one
    std::vector<bool> savepoints;  // open savepoints: whether a statement inside failed

    void reset() {
        depth = 0;
        aborted = false;
        failure.clear();
        suspended = false;
        savepoints.clear();
    }

    /// Notes a failed statement in the innermost open scope.
    void noteFailure(const QSqlError& error) {
        if (depth == 0) return;
        if (!savepoints.empty()) {
            savepoints.back() = true;
        } else if (failure.isEmpty()) {
            failure = failureText(error);
            if (failure.isEmpty())
                failure = QStringLiteral("falló una instrucción de la transacción");
        }
    }
};

const ContextLocal<TransactionScopes> contextScopes;

/// The running context's scopes (the thread's own on its stack).
TransactionScopes& scopes() { return contextScopes.get(); }

struct ThreadConnection {
    QString name;
    int generation = -1;
    bool inTransaction = false;  // a BEGIN is open on the connection (one context's)
    int scopesOpen = 0;          // contexts whose transaction scopes are open, asking or not
    int nextHandle = 1;
    struct CloseHook {
        Context::Id context;  // the context that registered it (0: the thread's own stack)
        static constexpr Context::Id kThread = ~Context::Id(0);  // no context: the thread's
        std::function<void()> fn;
    };
    std::map<int, CloseHook> closeHooks;
    std::map<int, std::function<void()>> yieldHooks;
    std::unordered_set<Statement*> statements;  // every live Statement of the thread
    std::map<QString, Statement> cached;
    QSqlDatabase db;
    std::shared_ptr<AnswerWatch> watch;  // PostgreSQL
    std::vector<QSqlQuery> retired;      // freed when the open transaction ends
    bool lastFailed = false;             // the last statement through the door failed
    QSqlError lastError;
    Clock::time_point lastUse;  // the last statement or transaction end
    bool lost = false;          // found gone: the connection opened next is told to the user
    bool writeUnknown = false;  // the last write lost its connection before its answer

    ~ThreadConnection();

    void close(bool gone = false) {
        if (watch) {
            Watchdog::instance().remove(watch);
            watch.reset();
        }
        // On a PostgreSQL connection that is gone, the driver goes first: its prepared
        // statements then free nothing on the server, where each attempt would only log a
        // failure.
        if (PGconn* conn = pgHandle(db); conn && (gone || PQstatus(conn) != CONNECTION_OK))
            dropDriver();
        // Copy first: a hook may unregister itself.
        auto hooks = closeHooks;
        for (auto& [handle, hook] : hooks) hook.fn();
        cached.clear();
        retired.clear();
        // The transaction, if one was open, ended with the connection; the scopes of the
        // contexts find that out when they end.
        inTransaction = false;
        lastFailed = false;
        lastError = QSqlError();
        dropDriver();
    }

    void dropDriver() {
        if (name.isEmpty()) return;
        if (db.isOpen()) db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        name.clear();
    }
};

thread_local ThreadConnection threadConnection;
// Set while the close hooks of a connection found lost run.
thread_local bool closingLostConnection = false;
// Set once the thread's connection is destroyed at thread exit: record buffers destroyed after
// it (a thread whose first touch was a buffer) must not reach into it. Trivially destructible,
// so it stays readable to the end of the thread.
thread_local bool connectionGone = false;

ThreadConnection::~ThreadConnection() {
    close();
    connectionGone = true;
}

/// The error for a statement on a connection that is closed or gone: nothing is sent (the driver
/// would only log that it is not open).
QSqlError closedError(const QSqlQuery& query) {
    const QSqlDriver* driver = query.driver();
    if (driver && driver->isOpen() && !driver->isOpenError()) return {};
    if (driver && driver->dbmsType() == QSqlDriver::PostgreSQL)
        return ownError(QString::fromUtf8(failure::kConnectionLost), QSqlError::ConnectionError,
                        QStringLiteral("08006"));
    return ownError(QStringLiteral("La base de datos no está abierta"), QSqlError::ConnectionError);
}

/// Runs a statement of the transaction machinery itself (BEGIN, COMMIT, savepoints).
QSqlError control(const QString& sql) {
    threadConnection.lastUse = Clock::now();
    QSqlQuery q(threadConnection.db);
    if (const QSqlError closed = closedError(q); closed.isValid()) return closed;
    AnswerDeadline deadline;
    const bool ok = q.exec(sql);
    if (deadline.end()) return deadline.error();
    if (ok) return {};
    QSqlError e = q.lastError();
    if (!e.isValid())
        e = ownError(QStringLiteral("falló la instrucción %1").arg(sql), QSqlError::UnknownError);
    return e;
}

void rollBackOnHalt() {
    if (connectionGone) return;
    ThreadConnection& tc = threadConnection;
    if (tc.inTransaction && tc.db.isOpen()) control(QStringLiteral("ROLLBACK"));
    tc.inTransaction = false;
    TransactionScopes& open = scopes();
    if (open.depth > 0 && tc.scopesOpen > 0) --tc.scopesOpen;
    open.reset();
}

/// Why a connection could not be opened, in Spanish: libpq's reasons that users meet, and the
/// server's own line for the rest.
QString openFailureText(const QSqlError& e, const DatabaseConfig& cfg) {
    if (cfg.engine == Engine::SQLite) {
        const QString text = failureText(e);
        return text.isEmpty() ? QStringLiteral("no se pudo abrir el archivo") : text;
    }
    const QString message = e.databaseText();
    auto quoted = [&](const char* pattern) {
        const QRegularExpressionMatch m = QRegularExpression(QLatin1String(pattern)).match(message);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    QString server;
    const QRegularExpressionMatch at =
        QRegularExpression(QStringLiteral("server at \"([^\"]*)\"(?: \\([^)]*\\))?, port (\\d+)"))
            .match(message);
    if (at.hasMatch())
        server = QStringLiteral("%1, puerto %2").arg(at.captured(1), at.captured(2));
    else
        server = quoted("server on socket \"([^\"]*)\"");
    const QString where = server.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(server);
    const auto has = [&](const char* text) { return message.contains(QLatin1String(text)); };
    if (has("timeout expired"))
        return QStringLiteral("el servidor de la base de datos no respondió en %1%2")
            .arg(seconds(std::max(cfg.connectTimeoutS, 2) * 1000), where);
    if (has("Connection refused"))
        return QStringLiteral(
                   "el servidor de la base de datos no acepta conexiones%1; ¿está en "
                   "marcha?")
            .arg(where);
    if (has("No such file or directory") && !server.isEmpty())
        return QStringLiteral("no hay servidor de la base de datos en %1; ¿está en marcha?")
            .arg(server);
    if (const QString host = quoted("could not translate host name \"([^\"]*)\""); !host.isEmpty())
        return QStringLiteral("no se encuentra el servidor \"%1\"").arg(host);
    if (has("Network is unreachable") || has("No route to host"))
        return QStringLiteral("no se llega al servidor de la base de datos%1").arg(where);
    if (const QString db = quoted("database \"([^\"]*)\" does not exist"); !db.isEmpty())
        return QStringLiteral("el servidor no tiene la base de datos \"%1\"").arg(db);
    if (const QString role = quoted("role \"([^\"]*)\" does not exist"); !role.isEmpty())
        return QStringLiteral("el servidor no tiene el usuario \"%1\"").arg(role);
    if (const QString user = quoted("authentication failed for user \"([^\"]*)\""); !user.isEmpty())
        return QStringLiteral("el servidor rechazó la contraseña del usuario \"%1\"").arg(user);
    if (has("no password supplied"))
        return QStringLiteral(
            "el servidor pide una contraseña: póngala en ~/.pgpass o en un pg_service.conf");
    if (const QString service = quoted("definition of service \"([^\"]*)\" not found");
        !service.isEmpty())
        return QStringLiteral("no se encuentra el servicio \"%1\" en pg_service.conf").arg(service);
    if ((has("no pg_hba.conf entry") || has("pg_hba.conf rejects connection")) &&
        has("no encryption"))
        return QStringLiteral(
            "el servidor solo admite conexiones cifradas de este equipo o usuario: use "
            "sslmode=verify-full");
    if (has("no pg_hba.conf entry") || has("pg_hba.conf rejects connection"))
        return QStringLiteral(
            "el servidor no admite conexiones de este equipo o usuario (pg_hba.conf)");
    if (has("starting up") || has("shutting down") || has("in recovery mode"))
        return QStringLiteral("el servidor de la base de datos se está iniciando o deteniendo");
    // sslmode=verify-full (or verify-ca): the server's certificate did not pass.
    if (const QString host = quoted("does not match host name \"([^\"]*)\""); !host.isEmpty())
        return QStringLiteral(
                   "el certificado del servidor de la base de datos no es de \"%1\": se rechazó "
                   "la conexión")
            .arg(host);
    if (has("certificate verify failed"))
        return QStringLiteral(
            "el certificado del servidor de la base de datos no lo firmó una autoridad de "
            "confianza (~/.postgresql/root.crt): se rechazó la conexión");
    if (has("root certificate file"))
        return QStringLiteral(
            "falta el certificado raíz con que verificar el servidor: póngalo en "
            "~/.postgresql/root.crt o indíquelo con sslrootcert=");
    if (has("server does not support SSL"))
        return QStringLiteral(
                   "el servidor de la base de datos no admite conexiones cifradas (SSL)%1")
            .arg(where);
    if (has("too many clients") || has("connection slots are reserved"))
        return QStringLiteral("el servidor de la base de datos no admite más conexiones");
    if (has("server closed the connection unexpectedly"))
        return QString::fromUtf8(failure::kConnectionLost);
    const QString line = serverLine(e);
    return line.isEmpty() ? QStringLiteral("el servidor rechazó la conexión")
                          : QStringLiteral("el servidor rechazó la conexión: ") + line;
}

// The main thread's connection is given back after a while without statements or an open
// transaction (a pooler in session mode then serves another host with it); the next statement
// opens a new one, and the close hooks have dropped every statement prepared on the old one.
QPointer<QTimer> idleTimer;
int idleLimitMs = 0;

void releaseIfIdle() {
    if (connectionGone) return;
    ThreadConnection& tc = threadConnection;
    if (tc.name.isEmpty()) {
        if (idleTimer) idleTimer->stop();
        return;
    }
    // Never inside a transaction, nor while a context with one open is asking.
    if (tc.inTransaction || tc.scopesOpen > 0) return;
    if (Clock::now() - tc.lastUse < std::chrono::milliseconds(idleLimitMs)) return;
    tc.close();
    if (idleTimer) idleTimer->stop();
}

void watchIdle(int limitMs) {
    QCoreApplication* app = QCoreApplication::instance();
    if (limitMs <= 0 || !app || QThread::currentThread() != app->thread()) return;
    idleLimitMs = limitMs;
    if (!idleTimer) {
        idleTimer = new QTimer(app);
        QObject::connect(idleTimer.data(), &QTimer::timeout, app, releaseIfIdle);
    }
    idleTimer->start(std::clamp(limitMs / 4, 10, 30000));
}

/// Whether this thread's idle PostgreSQL connection is gone: libpq found it broken, or the
/// server closed it since the last answer (it stopped, or a failover ended it). Looked at only
/// outside a transaction, where no answer is due: anything that came since is the server's
/// last word (an error while idle is always fatal) or the end of the stream. Over TLS only the
/// end of the stream tells.
bool pgConnectionGone(ThreadConnection& tc) {
    PGconn* conn = pgHandle(tc.db);
    if (!conn) return false;
    if (PQstatus(conn) != CONNECTION_OK) return true;
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) return false;
    const int socket = PQsocket(conn);
    if (socket < 0) return true;
    char first = 0;
    const ssize_t n = ::recv(socket, &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    return first == 'E' && !PQsslInUse(conn);
}

/// Tells the user once that the lost connection was opened again, and on which server (a
/// multi-host connection string may have reached another one). Only the application's thread
/// talks to the user; another thread just goes on.
void tellReconnected(ThreadConnection& tc) {
    tc.lost = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) return;
    PGconn* conn = pgHandle(tc.db);
    if (!conn) return;
    const QString server = QStringLiteral("%1:%2").arg(QString::fromUtf8(PQhost(conn)),
                                                       QString::fromUtf8(PQport(conn)));
    message(QStringLiteral("Se perdió la conexión con el servidor; se reconectó con ") + server,
            QStringLiteral("Norva"), Icon::Information, button::Ok, button::Ok);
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
    if (!dialect.configureConnection(tc.db, cfg, error)) return false;
    if (!tc.db.open()) {
        if (error) *error = openFailureText(tc.db.lastError(), cfg);
        return false;
    }
    if (PGconn* conn = pgHandle(tc.db)) {
        auto watch = std::make_shared<AnswerWatch>();
        watch->socket = PQsocket(conn);
        watch->cancel = std::shared_ptr<PGcancel>(PQgetCancel(conn), PQfreeCancel);
        watch->limitMs = cfg.responseTimeoutMs;
        tc.watch = watch;
        if (cfg.responseTimeoutMs > 0) Watchdog::instance().add(watch);
    }
    tc.lastUse = Clock::now();
    watchIdle(cfg.idleReleaseMs);
    return dialect.setUpSession(tc.db, error, cfg.lockTimeoutMs);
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
           message.contains(QLatin1String("busy"), Qt::CaseInsensitive) ||
           message.contains(QString::fromUtf8(failure::kLocked));
}

QString Dialect::driverName() const {
    return engine_ == Engine::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

namespace {

/// A value as libpq's key=value syntax takes it: quoted, with quotes and backslashes escaped.
QString conninfoValue(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

}  // namespace

bool Dialect::configureConnection(QSqlDatabase& db, const DatabaseConfig& config,
                                  QString* error) const {
    if (engine_ == Engine::SQLite && config.readOnly) {
        // Immutable: SQLite takes no lock and makes no journal or shared-memory file, and the
        // journal-mode pragma of the session cannot change the file.
        db.setDatabaseName(QUrl::fromLocalFile(config.path).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        return true;
    }
    if (engine_ == Engine::SQLite) {
        db.setDatabaseName(config.path);
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(config.lockTimeoutMs, 0)));
        return true;
    }
    // libpq reads the connection string (pairs or a URI, which Qt's driver would refuse); the
    // driver gets it back as quoted pairs. Host, port, database, user and password go through
    // the driver's own fields, which it quotes itself; the rest goes as options, where the
    // driver turns every ';' into a blank. Passwords missing here come from libpq's password
    // and service files.
    PgConnInfo info;
    if (!info.parse(config.conninfo, error)) return false;
    QStringList options;
    for (const auto& [key, value] : info.pairs) {
        bool number = false;
        const int port = value.toInt(&number);
        if (key == QLatin1String("host")) {
            db.setHostName(value);
        } else if (key == QLatin1String("port") && number) {
            db.setPort(port);
        } else if (key == QLatin1String("dbname")) {
            db.setDatabaseName(value);
        } else if (key == QLatin1String("user")) {
            db.setUserName(value);
        } else if (key == QLatin1String("password")) {
            db.setPassword(value);
        } else if (value.contains(QLatin1Char(';'))) {
            if (error)
                *error = QStringLiteral(
                             "la cadena de conexión de PostgreSQL no puede llevar ';' en el "
                             "valor de %1")
                             .arg(key);
            return false;
        } else {
            options << key + QLatin1Char('=') + conninfoValue(value);
        }
    }
    // No wait without limit: reaching the server and logging in, and a peer that vanished.
    const auto fallback = [&](const char* key, int value) {
        if (!info.has(QLatin1String(key)))
            options << QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(value);
    };
    fallback("connect_timeout", std::max(config.connectTimeoutS, 2));
    fallback("keepalives", 1);
    fallback("keepalives_idle", std::max(config.keepaliveIdleS, 1));
    fallback("keepalives_interval", std::max(config.keepaliveIntervalS, 1));
    fallback("keepalives_count", std::max(config.keepaliveCount, 1));
    db.setConnectOptions(options.join(QLatin1Char(' ')));
    return true;
}

bool Dialect::setUpSession(QSqlDatabase& db, QString* error, int lockTimeoutMs) const {
    QSqlQuery q(db);
    if (engine_ == Engine::SQLite) {
        // The first statement that reads the file: a file that another process holds locked, or
        // that is damaged, is told as such here.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
            isDatabaseFailure(q.lastError().nativeErrorCode()) &&
            (q.lastError().nativeErrorCode().toInt() & 0xff) != SQLITE_READONLY) {
            if (error) *error = failureText(q.lastError());
            return false;
        }
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        registerUnicodeUpper(db);
        return true;
    }
    for (const QString& setting :
         {QStringLiteral("SET standard_conforming_strings = on"),
          QStringLiteral("SET lock_timeout = %1").arg(std::max(lockTimeoutMs, 0))}) {
        AnswerDeadline deadline;
        const bool ok = q.exec(setting);
        if (deadline.end()) {
            if (error) *error = failureText(deadline.error());
            return false;
        }
        if (!ok) {
            if (error) *error = failureText(q.lastError());
            return false;
        }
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
        PGconn* conn = pgHandle(Database::connection());
        return !conn || PQstatus(conn) != CONNECTION_OK;
    }
    // Connection, resources (disk full), operator intervention (shutdown, statement or lock
    // timeout), system and internal errors, a server that only reads, a deadlock, and a prepared
    // statement the server does not know (a pooler in transaction mode), which every later one
    // meets too.
    for (const char* cls : {"08", "53", "57", "58", "XX", "55P03", "25006", "40P01", "26000"})
        if (nativeCode.startsWith(QLatin1String(cls))) return true;
    return false;
}

bool openOwnConnection(QSqlDatabase& db, const DatabaseConfig& config, QString* error) {
    const Dialect dialect(config.engine);
    if (!dialect.configureConnection(db, config, error)) return false;
    if (!db.open()) {
        if (error) *error = openFailureText(db.lastError(), config);
        return false;
    }
    return true;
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
    if (!tc.name.isEmpty() && tc.generation == generation) {
        const bool gone = pgConnectionGone(tc);
        if (!gone && tc.db.isOpen()) return true;
        if (gone) {
            // Inside a transaction a lost connection stays lost: the transaction fails, and
            // nothing of it goes on, or is done again, on another connection.
            if (tc.inTransaction || scopes().depth > 0) {
                if (error) *error = QString::fromUtf8(failure::kConnectionLost);
                return false;
            }
            tc.lost = true;
            closingLostConnection = true;
            tc.close(true);
            closingLostConnection = false;
        }
    }
    if (!openConnection(tc, error)) return false;
    if (tc.lost) tellReconnected(tc);
    return true;
}

bool Database::closingLost() { return closingLostConnection; }

bool Database::connectionLost() {
    if (connectionGone) return false;
    ThreadConnection& tc = threadConnection;
    return tc.lost || pgConnectionGone(tc);
}

bool Database::lastWriteUnknown() { return !connectionGone && threadConnection.writeUnknown; }

bool Database::reopenAfterLoss(QString* error) {
    if (connectionGone) return open(error);
    const auto deadline = Clock::now() + std::chrono::milliseconds(config().failoverWaitMs);
    for (;;) {
        QString why;
        if (open(&why)) return true;
        if (Clock::now() >= deadline) {
            if (error) *error = why;
            return false;
        }
        // The connection string's servers are tried again until one of them takes writes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

QSqlDatabase& Database::connection() {
    if (connectionGone) {
        thread_local QSqlDatabase none;  // an invalid connection: every statement on it fails
        return none;
    }
    open(nullptr);
    threadConnection.lastUse = Clock::now();
    return threadConnection.db;
}

QSqlDatabase& Database::currentConnection() {
    if (connectionGone || !Transaction::active()) return connection();
    threadConnection.lastUse = Clock::now();
    return threadConnection.db;
}

void Database::closeThread() {
    if (connectionGone) return;
    // Closed on purpose: the connection opened next is no reconnection to tell.
    threadConnection.lost = false;
    threadConnection.close();
}

int Database::onClose(std::function<void()> fn) {
    if (connectionGone) return -1;
    const int handle = threadConnection.nextHandle++;
    threadConnection.closeHooks.emplace(
        handle, ThreadConnection::CloseHook{Context::current(), std::move(fn)});
    return handle;
}

int Database::onThreadClose(std::function<void()> fn) {
    if (connectionGone) return -1;
    const int handle = threadConnection.nextHandle++;
    threadConnection.closeHooks.emplace(
        handle, ThreadConnection::CloseHook{ThreadConnection::CloseHook::kThread, std::move(fn)});
    return handle;
}

void Database::removeOnClose(int handle) {
    if (!connectionGone) threadConnection.closeHooks.erase(handle);
}

void Database::closeContext() {
    if (connectionGone) return;
    const Context::Id context = Context::current();
    std::vector<std::function<void()>> hooks;
    for (auto& [handle, hook] : threadConnection.closeHooks)
        if (hook.context == context) hooks.push_back(hook.fn);
    for (auto& fn : hooks) fn();
}

int Database::onYield(std::function<void()> fn) {
    if (connectionGone) return -1;
    const int handle = threadConnection.nextHandle++;
    threadConnection.yieldHooks.emplace(handle, std::move(fn));
    return handle;
}

void Database::removeOnYield(int handle) {
    if (!connectionGone) threadConnection.yieldHooks.erase(handle);
}

namespace {

/// Whether a query runs on this thread's connection, whose answers are watched.
bool onThreadConnection(const QSqlQuery& query) {
    return !connectionGone && threadConnection.watch && query.driver() &&
           query.driver() == threadConnection.db.driver();
}

void noteOutcome(ThreadConnection& tc, const QSqlError& e) {
    tc.lastFailed = e.isValid();
    if (!tc.lastFailed) return;
    tc.lastError = e;
    scopes().noteFailure(e);
}

}  // namespace

QSqlError runStatement(QSqlQuery& query, const QString& sql) {
    ThreadConnection& tc = threadConnection;
    tc.lastUse = Clock::now();
    if (const TransactionScopes& open = scopes(); open.suspended) {
        // The transaction could not begin again after the user was asked: nothing may run
        // outside it while its scopes are open.
        const QSqlError refused = ownError(open.failure, QSqlError::TransactionError);
        noteOutcome(tc, refused);
        return refused;
    }
    if (const QSqlError closed = closedError(query); closed.isValid()) {
        noteOutcome(tc, closed);
        return closed;
    }
    std::optional<AnswerDeadline> deadline;
    if (onThreadConnection(query)) deadline.emplace();
    const bool ok = sql.isEmpty() ? query.exec() : query.exec(sql);
    const bool late = deadline && deadline->end();
    // A statement outside a transaction commits by itself: without an answer, on a connection
    // now gone, whether it took effect is unknown.
    if (!tc.inTransaction && onThreadConnection(query)) {
        PGconn* conn = pgHandle(tc.db);
        tc.writeUnknown = !ok && conn && PQstatus(conn) != CONNECTION_OK;
    }
    if (ok) {
        tc.lastFailed = false;
        // A write outside a transaction commits at once: a standby must replay it first.
        if (!tc.inTransaction && !query.isSelect() && onThreadConnection(query))
            ReadReplica::noteWrite();
        return {};
    }
    QSqlError e = late ? deadline->error() : query.lastError();
    if (!e.isValid())
        e = ownError(QStringLiteral("la instrucción falló sin mensaje del servidor"),
                     QSqlError::StatementError);
    noteOutcome(tc, e);
    return e;
}

QSqlError prepareStatement(QSqlQuery& query, const QString& sql) {
    ThreadConnection& tc = threadConnection;
    tc.lastUse = Clock::now();
    if (const QSqlError closed = closedError(query); closed.isValid()) {
        noteOutcome(tc, closed);
        return closed;
    }
    std::optional<AnswerDeadline> deadline;
    if (onThreadConnection(query)) deadline.emplace();
    const bool ok = query.prepare(sql);
    const bool late = deadline && deadline->end();
    if (ok) {
        tc.lastFailed = false;
        return {};
    }
    QSqlError e = late ? deadline->error() : query.lastError();
    if (!e.isValid())
        e = ownError(QStringLiteral("la base de datos rechazó la instrucción"),
                     QSqlError::StatementError);
    noteOutcome(tc, e);
    return e;
}

void dropStatement(QSqlQuery&& query) {
    if (connectionGone) return;
    ThreadConnection& tc = threadConnection;
    if (tc.inTransaction && pgHandle(tc.db)) {
        tc.retired.push_back(std::move(query));
        return;
    }
    QSqlQuery dropped(std::move(query));
}

QSqlError lastStatementError() {
    if (connectionGone || !threadConnection.lastFailed) return {};
    return threadConnection.lastError;
}

AnswerDeadline::AnswerDeadline() {
    if (connectionGone) return;
    const std::shared_ptr<AnswerWatch>& watch = threadConnection.watch;
    if (!watch || watch->limitMs <= 0) return;
    watch_ = watch;
    arm();
}

AnswerDeadline::AnswerDeadline(const QSqlDatabase& db, int limitMs) {
    PGconn* conn = pgHandle(db);
    if (!conn || limitMs <= 0) return;
    watch_ = std::make_shared<AnswerWatch>();
    watch_->socket = PQsocket(conn);
    watch_->cancel = std::shared_ptr<PGcancel>(PQgetCancel(conn), PQfreeCancel);
    watch_->limitMs = limitMs;
    own_ = true;
    arm();
    Watchdog::instance().add(watch_);
}

void AnswerDeadline::arm() {
    std::lock_guard lock(watch_->mutex);
    watch_->armed = true;
    watch_->stage = 0;
    watch_->passed = false;
    watch_->due = Clock::now() + std::chrono::milliseconds(watch_->limitMs);
}

bool AnswerDeadline::end() {
    if (!watch_) return passed_;
    if (own_) Watchdog::instance().remove(watch_);
    {
        std::lock_guard lock(watch_->mutex);
        watch_->armed = false;
        passed_ = watch_->passed;
        limitMs_ = watch_->limitMs;
    }
    watch_.reset();
    return passed_;
}

QSqlError AnswerDeadline::error() const {
    // Cancelled, the connection still serves; dropped, it is gone.
    PGconn* conn = connectionGone ? nullptr : pgHandle(threadConnection.db);
    const bool lost = !conn || PQstatus(conn) != CONNECTION_OK;
    return ownError(QStringLiteral("La base de datos no respondió en %1").arg(seconds(limitMs_)),
                    QSqlError::ConnectionError,
                    lost ? QStringLiteral("08006") : QStringLiteral("57014"));
}

namespace {

void track(Statement* statement) {
    if (!connectionGone) threadConnection.statements.insert(statement);
}

void untrack(Statement* statement) {
    if (!connectionGone) threadConnection.statements.erase(statement);
}

}  // namespace

Statement::Statement(const QSqlDatabase& db) : query_(db) {
    query_.setForwardOnly(true);
    track(this);
}

Statement::Statement(Statement&& other) noexcept
    : query_(std::move(other.query_)), error_(std::move(other.error_)), prepared_(other.prepared_) {
    track(this);
}

Statement& Statement::operator=(Statement&& other) noexcept = default;

Statement::~Statement() { untrack(this); }

bool Statement::prepare(const QString& sql) {
    error_ = prepareStatement(query_, sql);
    prepared_ = !error_.isValid();
    return prepared_;
}

bool Statement::exec() {
    // A statement that was not prepared fails with the prepare's error, sending nothing.
    if (!prepared_) {
        if (!error_.isValid())
            error_ = ownError(QStringLiteral("la instrucción no está preparada"),
                              QSqlError::StatementError);
        scopes().noteFailure(error_);
        return false;
    }
    error_ = runStatement(query_);
    return !error_.isValid();
}

bool Statement::next() {
    // Rows read one by one may wait for the server too.
    if (!connectionGone) threadConnection.lastUse = Clock::now();
    AnswerDeadline deadline;
    return query_.next();
}

Statement& cachedQuery(const QString& sql) {
    QSqlDatabase& db = Database::connection();
    ThreadConnection& tc = threadConnection;
    auto it = tc.cached.find(sql);
    if (it != tc.cached.end()) return it->second;
    Statement statement(db);
    if (statement.prepare(sql)) return tc.cached.emplace(sql, std::move(statement)).first->second;
    // A statement the server refused is not kept: its runs would all fail, where preparing it
    // again (once the transaction that refused it has ended, say) may succeed. The caller gets
    // it to read the failure from; it lives until the next refused prepare of this thread.
    thread_local std::optional<Statement> refused;
    refused.reset();
    refused.emplace(std::move(statement));
    return *refused;
}

Transaction::Transaction() {
    ThreadConnection& tc = threadConnection;
    TransactionScopes& open = scopes();
    if (open.depth > 0) {
        ++open.depth;
        ok_ = true;
        return;
    }
    if (tc.inTransaction)
        qFatal(
            "Transaction: another procedure context's transaction is open on this thread's "
            "connection; a context switched away from a transaction without ending it");
    QSqlDatabase& db = Database::connection();
    if (!db.isOpen()) {
        error_ = failureText(db.lastError());
        if (error_.isEmpty()) error_ = QStringLiteral("la base de datos no está abierta");
        return;
    }
    const QSqlError e = control(Database::dialect().beginWrite());
    if (e.isValid()) {
        error_ = failureText(e);
        return;
    }
    open.reset();
    ++open.serial;
    outer_ = true;
    ok_ = true;
    open.depth = 1;
    tc.inTransaction = true;
    ++tc.scopesOpen;
    tc.writeUnknown = false;
}

Transaction::~Transaction() {
    if (ok_ && !done_) rollback();
}

bool Transaction::commit() {
    if (!ok_ || done_) return false;
    const TransactionScopes& open = scopes();
    const bool failed = open.aborted || !open.failure.isEmpty();
    if (failed)
        error_ = open.failure.isEmpty() ? QStringLiteral("se deshizo una parte de la transacción")
                                        : open.failure;
    finish(!failed);
    if (failed) return false;
    return error_.isEmpty();
}

void Transaction::rollback() {
    if (!ok_ || done_) return;
    // An inner scope cannot undo alone: the outer one rolls back the whole transaction.
    if (!outer_) scopes().aborted = true;
    finish(false);
}

void Transaction::finish(bool commit) {
    done_ = true;
    ThreadConnection& tc = threadConnection;
    TransactionScopes& open = scopes();
    if (!outer_) {
        --open.depth;
        return;
    }
    const bool suspended = open.suspended;
    if (tc.scopesOpen > 0) --tc.scopesOpen;
    open.reset();
    if (commit) {
        const QSqlError e = control(QStringLiteral("COMMIT"));
        if (e.isValid()) {
            error_ = failureText(e);
            // No answer to the COMMIT on a connection now gone: the server may have committed.
            PGconn* conn = pgHandle(tc.db);
            unknown_ = conn && PQstatus(conn) != CONNECTION_OK;
            tc.writeUnknown = unknown_;
            if (unknown_) {
                // The driver goes first, so that the statements freed below and at the next
                // opening send nothing to a server that is gone.
                tc.lost = true;
                if (tc.watch) {
                    Watchdog::instance().remove(tc.watch);
                    tc.watch.reset();
                }
                tc.dropDriver();
            } else {
                control(QStringLiteral("ROLLBACK"));
            }
        } else {
            ReadReplica::noteWrite();
        }
    } else if (!suspended) {
        control(QStringLiteral("ROLLBACK"));
    }
    tc.inTransaction = false;
    tc.retired.clear();
    tc.lastUse = Clock::now();
    // Messages raised inside show now that no lock is held.
    showDeferredMessages();
}

bool Transaction::active() {
    // While the user is asked, the transaction's scopes are open but no transaction is.
    if (connectionGone) return false;
    const TransactionScopes& open = scopes();
    return open.depth > 0 && !open.suspended;
}

void Transaction::markFailed(const QString& reason) {
    TransactionScopes& open = scopes();
    if (connectionGone || open.depth == 0 || !open.failure.isEmpty()) return;
    open.failure =
        reason.isEmpty() ? QStringLiteral("falló una instrucción de la transacción") : reason;
}

void Transaction::suspendForAsking() {
    ThreadConnection& tc = threadConnection;
    if (connectionGone) return;
    TransactionScopes& open = scopes();
    if (open.depth == 0 || open.suspended) return;
    control(QStringLiteral("ROLLBACK"));
    tc.inTransaction = false;
    tc.retired.clear();
    open.suspended = true;
    open.savepoints.clear();
    ++open.serial;  // the savepoints of the rolled back transaction are gone
    open.failure = QStringLiteral("la transacción se deshizo antes de preguntar al usuario");
}

void Transaction::resumeAfterAsking() {
    ThreadConnection& tc = threadConnection;
    if (connectionGone) return;
    TransactionScopes& open = scopes();
    if (open.depth == 0 || !open.suspended) return;
    // What the chain writes after the question runs in a transaction that will be rolled back.
    if (!control(Database::dialect().beginWrite()).isValid()) {
        open.suspended = false;
        tc.inTransaction = true;
    }
}

Savepoint::Savepoint() {
    TransactionScopes& open = scopes();
    if (!Transaction::active()) {
        ok_ = !open.suspended;
        return;
    }
    level_ = static_cast<int>(open.savepoints.size());
    const QSqlError e = control(QStringLiteral("SAVEPOINT norva_sp%1").arg(level_));
    if (e.isValid()) {
        open.noteFailure(e);
        level_ = -1;
        return;
    }
    open.savepoints.push_back(false);
    serial_ = open.serial;
    ok_ = true;
}

Savepoint::~Savepoint() {
    if (!done_) rollback();
}

bool Savepoint::release() {
    if (done_) return false;
    TransactionScopes& open = scopes();
    if (level_ < 0 || serial_ != open.serial ||
        level_ >= static_cast<int>(open.savepoints.size())) {
        done_ = true;
        return ok_;
    }
    if (open.savepoints[level_]) {
        rollback();
        return false;
    }
    done_ = true;
    open.savepoints.resize(level_);
    const QSqlError e = control(QStringLiteral("RELEASE SAVEPOINT norva_sp%1").arg(level_));
    if (e.isValid()) {
        open.noteFailure(e);
        return false;
    }
    return true;
}

void Savepoint::rollback() {
    if (done_) return;
    done_ = true;
    if (level_ < 0 || connectionGone) return;
    TransactionScopes& open = scopes();
    if (serial_ != open.serial || level_ >= static_cast<int>(open.savepoints.size())) return;
    open.savepoints.resize(level_);
    const QString name = QStringLiteral("norva_sp%1").arg(level_);
    QSqlError e = control(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    if (!e.isValid()) e = control(QStringLiteral("RELEASE SAVEPOINT ") + name);
    if (e.isValid()) open.noteFailure(e);
}

DurableCommits::DurableCommits() {
    if (Database::config().engine != Engine::SQLite || Transaction::active()) return;
    QSqlDatabase& db = Database::connection();
    if (!db.isOpen()) return;
    QSqlQuery q(db);
    set_ = q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

DurableCommits::~DurableCommits() {
    if (!set_ || connectionGone) return;
    QSqlDatabase& db = Database::connection();
    if (!db.isOpen()) return;
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

namespace failure {
const char* const kLocked = "La base de datos está bloqueada por otro proceso";
const char* const kDamaged = "La base de datos está dañada";
const char* const kServerStopped = "El servidor de la base de datos terminó la conexión";
const char* const kConnectionLost = "Se perdió la conexión con el servidor de la base de datos";
const char* const kSessionPoolingNeeded =
    "El servidor no conoce una instrucción que NORVA acaba de preparar: NORVA necesita un "
    "agrupador de conexiones en modo de sesión (pool_mode = session), no de transacción";
}  // namespace failure

QString failureText(const QSqlError& e) {
    if (!e.isValid()) return {};
    if (e.driverText() == ownDriverText()) return e.databaseText();
    const QString code = e.nativeErrorCode();
    const auto text = [](const char* t) { return QString::fromUtf8(t); };
    if (Database::dialect().engine() == Engine::SQLite) {
        bool number = false;
        switch (code.toInt(&number) & 0xff) {
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                return text(failure::kLocked);
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:
                return text(failure::kDamaged);
            case SQLITE_FULL:
                return QStringLiteral("El disco de la base de datos está lleno");
            case SQLITE_READONLY:
                return QStringLiteral("La base de datos es de solo lectura");
            case SQLITE_IOERR:
                return QStringLiteral(
                    "Falló la lectura o la escritura del archivo de la base de datos");
            case SQLITE_CANTOPEN:
                return QStringLiteral("No se pudo abrir el archivo de la base de datos");
            case SQLITE_NOMEM:
                return QStringLiteral("No hay memoria suficiente para la base de datos");
            default:
                break;
        }
    } else {
        if (code == QLatin1String("55P03")) return text(failure::kLocked);
        if (code == QLatin1String("XX001") || code == QLatin1String("XX002"))
            return text(failure::kDamaged);
        if (code == QLatin1String("57P01") || code == QLatin1String("57P02"))
            return text(failure::kServerStopped);
        if (code == QLatin1String("57P03"))
            return QStringLiteral("El servidor de la base de datos no admite conexiones ahora");
        if (code == QLatin1String("57014"))
            return QStringLiteral("La base de datos canceló la instrucción");
        if (code.startsWith(QLatin1String("08"))) return text(failure::kConnectionLost);
        if (code == QLatin1String("53100"))
            return QStringLiteral("El disco del servidor de la base de datos está lleno");
        if (code == QLatin1String("53200"))
            return QStringLiteral("El servidor de la base de datos no tiene memoria suficiente");
        if (code == QLatin1String("53300"))
            return QStringLiteral("El servidor de la base de datos no admite más conexiones");
        if (code == QLatin1String("25006"))
            return QStringLiteral("La base de datos es de solo lectura");
        // Qt's driver prepares by name (PREPARE, then EXECUTE): a pooler that hands each
        // transaction to any server connection runs the EXECUTE where the name is unknown.
        if (code == QLatin1String("26000")) return text(failure::kSessionPoolingNeeded);
        if (code == QLatin1String("40P01"))
            return QStringLiteral("Otro proceso esperaba los mismos datos; vuelva a intentarlo");
        if (code == QLatin1String("40001"))
            return QStringLiteral(
                "Otro proceso cambió los mismos datos a la vez; vuelva a intentarlo");
        if (code.isEmpty() && !connectionGone && threadConnection.db.isValid()) {
            PGconn* conn = pgHandle(threadConnection.db);
            if (!conn || PQstatus(conn) != CONNECTION_OK) return text(failure::kConnectionLost);
        }
    }
    const QString line = serverLine(e);
    return line.isEmpty() ? QStringLiteral("La base de datos rechazó la instrucción") : line;
}

bool PgConnInfo::parse(const QString& conninfo, QString* error) {
    pairs.clear();
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &message);
    // libpq's message quotes the text it could not read, which may hold the password.
    if (message) PQfreemem(message);
    if (!options) {
        if (error)
            *error = QStringLiteral(
                "la cadena de conexión de PostgreSQL no se puede leer: se esperan pares "
                "clave=valor o una dirección postgresql://");
        return false;
    }
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val) pairs.emplace_back(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    PQconninfoFree(options);
    return true;
}

QString PgConnInfo::value(const QString& key) const {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return {};
}

bool PgConnInfo::has(const QString& key) const {
    for (const auto& pair : pairs)
        if (pair.first == key) return true;
    return false;
}

QString PgConnInfo::withoutPassword() const {
    static const QRegularExpression plain(QStringLiteral("^[^\\s'\\\\=]+$"));
    QStringList parts;
    for (const auto& [key, value] : pairs) {
        if (key == QLatin1String("password")) continue;
        parts << key + QLatin1Char('=') +
                     (plain.match(value).hasMatch() ? value : conninfoValue(value));
    }
    return parts.join(QLatin1Char(' '));
}

void readWaitSettings(const IniManager& ini, DatabaseConfig* config) {
    const QString section = QStringLiteral("BaseDatos");
    const auto read = [&](const char* key, double scale, int* value) {
        bool number = false;
        const double v = ini.fetch(section, QLatin1String(key)).toDouble(&number);
        if (number && v > 0 && v * scale < 2e9) *value = static_cast<int>(std::ceil(v * scale));
    };
    read("TiempoConexion", 1, &config->connectTimeoutS);
    read("TiempoBloqueo", 1000, &config->lockTimeoutMs);
    read("TiempoRespuesta", 1000, &config->responseTimeoutMs);
    read("KeepAliveInactividad", 1, &config->keepaliveIdleS);
    read("KeepAliveIntervalo", 1, &config->keepaliveIntervalS);
    read("KeepAliveIntentos", 1, &config->keepaliveCount);
    read("TiempoInactividad", 1000, &config->idleReleaseMs);
    read("EsperaConmutacion", 1000, &config->failoverWaitMs);
}

namespace {

/// Before a procedure context gives the thread back: no transaction may stay open (the other
/// contexts of the thread share its connection, and would write inside it or wait on its locks),
/// and every statement still reading is reset, so that it holds no read snapshot meanwhile.
void settleBeforeYield() {
    if (Transaction::active() || (!connectionGone && threadConnection.inTransaction))
        qFatal(
            "A procedure context yielded with a database transaction open. End the transaction "
            "(commit or roll back) before the context waits for anything: a message, a dialog, "
            "another window's answer or a yield. Questions asked inside a transaction go "
            "through message(), which rolls it back first.");
    if (connectionGone) return;
    ThreadConnection& tc = threadConnection;
    // Finishing makes and drops nothing, and the hooks only settle reads: neither list changes
    // on the way, and a yield copies nothing.
    for (Statement* statement : tc.statements) statement->finish();
    for (auto& [handle, fn] : tc.yieldHooks) fn();
}

/// A context's start and end are a thread's: its error status is made first (so it is destroyed
/// last), and at its end its files and views close before its buffers go; the connection, which
/// the thread's contexts share, stays open.
struct ContextHooks {
    ContextHooks() {
        Context::addStartHook([] { ErrorStatus::current(); });
        Context::addYieldHook(settleBeforeYield);
        Context::addEndHook([] { Database::closeContext(); });
    }
};

const ContextHooks contextHooks;

}  // namespace

}  // namespace norva
