// Running a statement from outside the program with the engine refusing anything but reading.
#include "platform/core/caller_statement.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QAtomicInt>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "platform/core/database.h"
#include "platform/core/values.h"

namespace norva {

namespace {

// Filters a statement by its first keyword, then runs it on a new connection of the configured
// engine and collects one column's values. Both engine paths open and restrict the connection
// before the text reaches it, find the key column by name, and gather rows up to the cap. A
// refusal empties the keys, so the result holds either the complete list or a reason. This counter
// gives each connection its own name, since Qt's connection registry is shared by the whole
// process.
QAtomicInt connectionCounter;

/// What the SQLite authorizer lets through, and whether it refused a hidden table.
struct ReadGuard {
    QSet<QString> hidden;  ///< upper-case table names
    bool hiddenRead = false;
};

// Reading and calling functions only: every pragma, ATTACH (which VACUUM INTO uses too), write,
// schema change, transaction statement and VACUUM is denied when the statement is prepared, and
// so is reading a hidden table, through a view or not.
int readOnlyAuthorizer(void* data, int action, const char* table, const char*, const char*,
                       const char*) {
    auto* guard = static_cast<ReadGuard*>(data);
    switch (action) {
        case SQLITE_READ:
            if (table && guard->hidden.contains(QString::fromUtf8(table).toUpper())) {
                guard->hiddenRead = true;
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        case SQLITE_SELECT:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

/// Interrupts the connection's statement when the deadline passes, from a thread of its own:
/// SQLite notices an interrupt between two steps of its program, however long one function call
/// in a step takes the next one is not started.
class Watchdog {
public:
    Watchdog(sqlite3* handle, int ms)
        : thread_([this, handle, ms] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; }))
                  sqlite3_interrupt(handle);
          }) {}
    ~Watchdog() { stop(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    /// Called once the statement has ended: no interrupt comes after it returns.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the members it uses exist
};

/// A connection of its own for one statement, removed when it goes out of scope.
class OwnConnection {
public:
    explicit OwnConnection(const QString& driver)
        : name_(QStringLiteral("norva-caller-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {
        db_ = QSqlDatabase::addDatabase(driver, name_);
    }
    ~OwnConnection() {
        if (db_.isOpen()) db_.close();
        // Qt expects no QSqlDatabase object to refer to a connection that is being removed, so the
        // member is emptied before removeDatabase is called.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }
    /// The driver's handle when its type is one of `typeNames`.
    template <typename T>
    T handle(std::initializer_list<const char*> typeNames) {
        // The cast below is valid only if the variant really holds a T, hence the comparison of
        // type names first. A null return is treated by both callers as CannotConnect.
        const QVariant h = db_.driver()->handle();
        if (!h.isValid()) return nullptr;
        for (const char* name : typeNames)
            if (qstrcmp(h.typeName(), name) == 0) return *static_cast<const T*>(h.constData());
        return nullptr;
    }

private:
    QString name_;
    QSqlDatabase db_;
};

// Takes the name lookup as a function so that both engines' column calls fit. The first match wins
// when names repeat, and -1 means that none matched.
int columnIndex(int count, const std::function<const char*(int)>& name, const QString& wanted) {
    for (int i = 0; i < count; ++i)
        if (QString::fromUtf8(name(i)).compare(wanted, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

/// Whether a key of `bytes` UTF-8 bytes has more characters than the limit, decoding it only
/// when its size leaves the question open.
bool keyTooLong(const char* data, qsizetype bytes, int maxLength) {
    if (maxLength <= 0 || bytes <= maxLength) return false;
    if (bytes > 4 * static_cast<qsizetype>(maxLength)) return true;
    return characterCount(QString::fromUtf8(data, bytes)) > maxLength;
}

CallerStatementResult runOnSqlite(const QByteArray& text, const QString& keyColumn,
                                  const CallerStatementLimits& limits) {
    CallerStatementResult result;
    OwnConnection own(QStringLiteral("QSQLITE"));
    own.db().setDatabaseName(Database::config().path);
    own.db().setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(limits.timeoutMs));
    auto* h = own.db().open() ? own.handle<sqlite3*>({"sqlite3*"}) : nullptr;
    if (!h) {
        result.refusal = CallerRefusal::CannotConnect;
        result.detail = own.db().lastError().text();
        return result;
    }
    // The caller's statement compares text as every other statement does.
    Database::dialect().registerUnicodeUpper(own.db());
    // The statement runs inside a transaction of its own that is always rolled back; it is
    // begun and ended before and after the authorizer, which refuses transaction statements.
    // Reading the schema starts the transaction's snapshot and loads the schema before the
    // statement is prepared (a statement failing to parse against a schema not yet loaded is
    // told as a schema change).
    if (sqlite3_exec(h, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        result.refusal = CallerRefusal::CannotConnect;
        result.detail = QString::fromUtf8(sqlite3_errstr(sqlite3_extended_errcode(h)));
        return result;
    }
    ReadGuard guard;
    for (const QString& table : limits.hiddenTables) guard.hidden.insert(table.toUpper());
    // The virtual tables that read the file's raw pages would show every table's bytes.
    if (!guard.hidden.isEmpty())
        guard.hidden << QStringLiteral("SQLITE_DBPAGE") << QStringLiteral("DBSTAT");
    sqlite3_set_authorizer(h, readOnlyAuthorizer, &guard);
    sqlite3_stmt* stmt = nullptr;
    Watchdog watchdog(h, limits.timeoutMs);

    auto refuse = [&](int code) {
        const int extended = sqlite3_extended_errcode(h);
        if (code == SQLITE_AUTH)
            result.refusal = guard.hiddenRead ? CallerRefusal::Forbidden : CallerRefusal::Writes;
        else if (code == SQLITE_INTERRUPT)
            result.refusal = CallerRefusal::Timeout;
        else
            result.refusal = CallerRefusal::Failed;
        result.code = QString::number((extended & 0xff) == code ? extended : code);
    };
    auto run = [&] {
        const char* tail = nullptr;
        int rc =
            sqlite3_prepare_v2(h, text.constData(), static_cast<int>(text.size()), &stmt, &tail);
        if (rc != SQLITE_OK) return refuse(rc);
        if (!stmt) {
            result.refusal = CallerRefusal::Empty;
            return;
        }
        // Whatever follows the first statement must prepare to nothing (blanks and comments).
        const char* end = text.constData() + text.size();
        if (tail && tail < end) {
            sqlite3_stmt* second = nullptr;
            const int more =
                sqlite3_prepare_v2(h, tail, static_cast<int>(end - tail), &second, nullptr);
            sqlite3_finalize(second);
            if (more != SQLITE_OK || second) {
                result.refusal = CallerRefusal::SeveralStatements;
                return;
            }
        }
        const int key = columnIndex(
            sqlite3_column_count(stmt), [&](int i) { return sqlite3_column_name(stmt, i); },
            keyColumn);
        if (key < 0 || !sqlite3_stmt_readonly(stmt)) {
            result.refusal = key < 0 ? CallerRefusal::NoKeyColumn : CallerRefusal::Writes;
            return;
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (result.keys.size() >= limits.rowCap) {
                result.refusal = CallerRefusal::TooManyRows;
                return;
            }
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, key));
            const int bytes = sqlite3_column_bytes(stmt, key);
            if (keyTooLong(value, bytes, limits.keyMaxLength)) {
                result.refusal = CallerRefusal::KeyTooLong;
                return;
            }
            result.keys << QString::fromUtf8(value, bytes);
        }
        if (rc != SQLITE_DONE) refuse(rc);
    };
    run();
    watchdog.stop();
    sqlite3_finalize(stmt);
    sqlite3_set_authorizer(h, nullptr, nullptr);
    // An interrupt may have rolled the transaction back already.
    if (!sqlite3_get_autocommit(h)) sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    if (result.refusal != CallerRefusal::None) result.keys.clear();
    return result;
}

CallerRefusal refusalForState(const QByteArray& state, const QString& message) {
    if (state == "25006") return CallerRefusal::Writes;
    if (state == "42501") return CallerRefusal::Forbidden;
    if (state == "57014") return CallerRefusal::Timeout;
    // The extended protocol's answer to a text holding more than one statement.
    if (state == "42601" && message.contains(QLatin1String("multiple commands")))
        return CallerRefusal::SeveralStatements;
    return CallerRefusal::Failed;
}

/// The value of `keyword` in a connection string, or a null text when it is not there.
QString conninfoValue(const QString& conninfo, const char* keyword, bool* parsed) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (error) PQfreemem(error);
    *parsed = options != nullptr;
    QString value;
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, keyword) == 0 && o->val) value = QString::fromUtf8(o->val);
    if (options) PQconninfoFree(options);
    return value;
}

/// Runs one of the program's own statements on the statement's connection; false with the
/// SQLSTATE in `state` when it fails.
bool runOwn(PGconn* conn, const char* sql, QByteArray* state,
            const std::vector<QByteArray>& values = {}, PGresult** rows = nullptr) {
    std::vector<const char*> params;
    for (const QByteArray& v : values) params.push_back(v.constData());
    PGresult* r = PQexecParams(conn, sql, static_cast<int>(params.size()), nullptr, params.data(),
                               nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    if (ok && rows)
        *rows = r;
    else
        PQclear(r);
    return ok;
}

/// Why the role of the statement's connection could do more than read what it may, or an empty
/// text when it cannot. `program` holds the program's own current and session roles.
QString unsafeRole(PGconn* conn, const QStringList& program, const QStringList& hidden,
                   QByteArray* state) {
    // The server's predefined roles that read or write its files, run its programs, read every
    // table, see every session's statement or signal other sessions.
    static const char* const sql =
        "SELECT r.rolsuper OR r.rolbypassrls, "
        "  current_user = $1 OR current_user = $2 "
        "    OR pg_has_role(current_user, $1, 'MEMBER') OR pg_has_role(current_user, $2, "
        "'MEMBER'), "
        "  (SELECT count(*) FROM pg_roles s WHERE s.rolname IN ('pg_read_server_files', "
        "    'pg_write_server_files', 'pg_execute_server_program', 'pg_read_all_data', "
        "    'pg_write_all_data', 'pg_read_all_stats', 'pg_signal_backend', 'pg_monitor') "
        "    AND pg_has_role(current_user, s.oid, 'MEMBER')) > 0, "
        "  (SELECT count(*) FROM pg_class c WHERE upper(c.relname) = ANY ($3::text[]) "
        "    AND c.relkind IN ('r', 'p', 'v', 'm', 'f') "
        "    AND has_any_column_privilege(c.oid, 'SELECT')) > 0, "
        "  current_user "
        "FROM pg_roles r WHERE r.rolname = current_user";
    QStringList quoted;
    for (const QString& t : hidden) quoted << QLatin1Char('"') + t.toUpper() + QLatin1Char('"');
    PGresult* r = nullptr;
    if (!runOwn(conn, sql, state,
                {program.value(0).toUtf8(), program.value(1).toUtf8(),
                 (QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}')).toUtf8()},
                &r))
        return QStringLiteral("no se pudieron revisar sus permisos");
    QString why;
    const QString role = QString::fromUtf8(PQgetvalue(r, 0, 4));
    auto yes = [r](int column) { return std::strcmp(PQgetvalue(r, 0, column), "t") == 0; };
    if (PQntuples(r) != 1)
        why = QStringLiteral("no se encontró su rol");
    else if (yes(0))
        why = QStringLiteral("el rol %1 es superusuario o salta la seguridad de filas").arg(role);
    else if (yes(1))
        why = QStringLiteral("el rol %1 es el de NORVA o es miembro de él").arg(role);
    else if (yes(2))
        why = QStringLiteral(
                  "el rol %1 es miembro de un rol del servidor que lee archivos, todas las "
                  "tablas o las sesiones de otros")
                  .arg(role);
    else if (yes(3))
        why = QStringLiteral("el rol %1 puede leer las tablas de usuarios o de derechos").arg(role);
    PQclear(r);
    return why;
}

CallerStatementResult runOnPostgres(const QByteArray& text, const QString& keyColumn,
                                    const CallerStatementLimits& limits) {
    CallerStatementResult result;
    if (limits.readerConninfo.trimmed().isEmpty()) {
        result.refusal = CallerRefusal::NoReaderRole;
        return result;
    }
    bool parsed = false;
    const QString password = conninfoValue(limits.readerConninfo, "password", &parsed);
    if (!parsed || !password.isEmpty()) {
        result.refusal = CallerRefusal::UnsafeReaderRole;
        result.detail = parsed ? QStringLiteral(
                                     "su cadena de conexión guarda una contraseña; póngala en "
                                     "el archivo de contraseñas de PostgreSQL (~/.pgpass)")
                               : QStringLiteral("su cadena de conexión no se puede leer");
        return result;
    }
    // The program's own roles, which the statement's role must neither be nor belong to.
    QStringList program;
    {
        QSqlQuery q(Database::connection());
        if (q.exec(QStringLiteral("SELECT current_user, session_user")) && q.next())
            program << q.value(0).toString() << q.value(1).toString();
    }
    if (program.size() != 2) {
        result.refusal = CallerRefusal::CannotConnect;
        result.detail = QStringLiteral("no se pudo leer el rol de NORVA");
        return result;
    }

    OwnConnection own(QStringLiteral("QPSQL"));
    // The statement's own role, with the waits of NORVA's connection.
    DatabaseConfig reader = Database::config();
    reader.engine = Engine::PostgreSQL;
    reader.conninfo = limits.readerConninfo;
    QString error;
    auto* conn = openOwnConnection(own.db(), reader, &error)
                     ? own.handle<PGconn*>({"PGconn*", "pg_conn*"})
                     : nullptr;
    if (!conn) {
        result.refusal = CallerRefusal::CannotConnect;
        result.detail = error;
        return result;
    }
    QByteArray state;
    // Set with SET rather than in the connection string's options, which would replace a
    // search_path the configured connection string sets.
    const QByteArray settings = "SET default_transaction_read_only = on; SET statement_timeout = " +
                                QByteArray::number(limits.timeoutMs);
    PGresult* set = PQexec(conn, settings.constData());
    const bool settled = PQresultStatus(set) == PGRES_COMMAND_OK;
    if (!settled) result.code = PQresultErrorField(set, PG_DIAG_SQLSTATE);
    PQclear(set);
    if (!settled) {
        result.refusal = CallerRefusal::CannotConnect;
        result.detail = QStringLiteral("no se pudo preparar su sesión");
        return result;
    }
    const QString why = unsafeRole(conn, program, limits.hiddenTables, &state);
    if (!why.isEmpty()) {
        result.refusal = CallerRefusal::UnsafeReaderRole;
        result.detail = why;
        result.code = QString::fromUtf8(state);
        return result;
    }
    // One read-only transaction, rolled back at the end whatever the statement did: a write
    // the engine lets through (a large object, a sequence) goes with it.
    if (!runOwn(conn, "BEGIN TRANSACTION READ ONLY", &state)) {
        result.refusal = CallerRefusal::CannotConnect;
        result.detail = QStringLiteral("no se pudo empezar su transacción");
        result.code = QString::fromUtf8(state);
        return result;
    }

    // The extended query protocol takes exactly one statement; rows arrive one at a time so
    // that the cap and the key's length are applied as they come.
    if (!PQsendQueryParams(conn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(conn))
        result.refusal = CallerRefusal::Failed;
    int key = -2;  // not looked up yet
    bool cancelled = false;
    // The server ends the statement at its timeout; a frozen server does not, and the client
    // gives up on it a moment later.
    AnswerDeadline deadline(own.db(), limits.timeoutMs + 2000);
    while (PGresult* r = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if ((status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) && key == -2)
            key = columnIndex(
                PQnfields(r), [r](int i) { return PQfname(r, i); }, keyColumn);
        if (result.refusal != CallerRefusal::None) {
            // Draining what was sent before the refusal or the cancel.
        } else if (status == PGRES_SINGLE_TUPLE) {
            if (key < 0) {
                result.refusal = CallerRefusal::NoKeyColumn;
            } else if (result.keys.size() >= limits.rowCap) {
                result.refusal = CallerRefusal::TooManyRows;
            } else if (keyTooLong(PQgetvalue(r, 0, key), PQgetlength(r, 0, key),
                                  limits.keyMaxLength)) {
                result.refusal = CallerRefusal::KeyTooLong;
            } else {
                result.keys << QString::fromUtf8(PQgetvalue(r, 0, key), PQgetlength(r, 0, key));
            }
            if (result.refusal != CallerRefusal::None && !cancelled) {
                if (PGcancel* cancel = PQgetCancel(conn)) {
                    char error[256];
                    PQcancel(cancel, error, sizeof error);
                    PQfreeCancel(cancel);
                }
                cancelled = true;
            }
        } else if (status == PGRES_TUPLES_OK) {
            if (key < 0) result.refusal = CallerRefusal::NoKeyColumn;
        } else if (status == PGRES_EMPTY_QUERY) {
            result.refusal = CallerRefusal::Empty;
        } else if (status == PGRES_COMMAND_OK) {
            result.refusal = CallerRefusal::NotASelect;
        } else {
            // Only the code is kept: the message may quote what the statement read.
            const QByteArray code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            result.refusal = refusalForState(
                code, QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)));
            result.code = QString::fromUtf8(code);
        }
        PQclear(r);
    }
    // Whatever happened, nothing the statement did is kept; the connection closes after.
    runOwn(conn, "ROLLBACK", &state);
    if (deadline.end()) result.refusal = CallerRefusal::Timeout;
    if (result.refusal != CallerRefusal::None) result.keys.clear();
    return result;
}

/// Where the statement's text starts after blanks and comments (its size when nothing is left).
int textStart(const QString& statement) {
    const int n = statement.size();
    int i = 0;
    while (i < n) {
        if (statement[i].isSpace()) {
            ++i;
        } else if (statement.mid(i, 2) == QLatin1String("--")) {
            while (i < n && statement[i] != QLatin1Char('\n')) ++i;
        } else if (statement.mid(i, 2) == QLatin1String("/*")) {
            // PostgreSQL nests block comments.
            int depth = 0;
            do {
                if (statement.mid(i, 2) == QLatin1String("/*"))
                    ++depth, i += 2;
                else if (statement.mid(i, 2) == QLatin1String("*/"))
                    --depth, i += 2;
                else
                    ++i;
            } while (i < n && depth > 0);
        } else {
            break;
        }
    }
    return std::min(i, static_cast<int>(n));
}

}  // namespace

// "-- x", a line break and "select 1" give "SELECT"; "(SELECT 1)" gives an empty string, because a
// parenthesis is not a letter, and runCallerStatement then refuses it as NotASelect.
QString leadingKeyword(const QString& statement) {
    const int start = textStart(statement);
    int end = start;
    while (end < statement.size() &&
           (statement[end].isLetter() || statement[end] == QLatin1Char('_')))
        ++end;
    return statement.mid(start, end - start).toUpper();
}

CallerStatementResult runCallerStatement(const QString& statement, const QString& keyColumn,
                                         const CallerStatementLimits& limits) {
    const QString keyword = leadingKeyword(statement);
    // This sorts out the plain cases without opening a connection. WITH can also introduce an
    // INSERT, UPDATE or DELETE, so the keyword alone does not show that a statement only reads;
    // the engine's own refusals deal with that.
    if (keyword != QLatin1String("SELECT") && keyword != QLatin1String("WITH")) {
        CallerStatementResult refused;
        refused.refusal = textStart(statement) == statement.size() ? CallerRefusal::Empty
                                                                   : CallerRefusal::NotASelect;
        return refused;
    }
    const QByteArray text = statement.toUtf8();
    return Database::config().engine == Engine::PostgreSQL ? runOnPostgres(text, keyColumn, limits)
                                                           : runOnSqlite(text, keyColumn, limits);
}

}  // namespace norva
