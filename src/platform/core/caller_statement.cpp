// Running a statement from outside the program with the engine refusing anything but reading.
#include "platform/core/caller_statement.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <functional>
#include <initializer_list>

#include "platform/core/database.h"

namespace norva {

namespace {

QAtomicInt connectionCounter;

// Reading and calling functions only: every pragma, ATTACH (which VACUUM INTO uses too), write,
// schema change, transaction statement and VACUUM is denied when the statement is prepared.
int readOnlyAuthorizer(void*, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

struct Deadline {
    QElapsedTimer started;
    qint64 ms = 0;
};

int pastDeadline(void* data) {
    const auto* deadline = static_cast<const Deadline*>(data);
    return deadline->started.elapsed() > deadline->ms ? 1 : 0;
}

/// A connection of its own for one statement, removed when it goes out of scope.
class OwnConnection {
public:
    explicit OwnConnection(const QString& driver)
        : name_(QStringLiteral("norva-caller-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {
        db_ = QSqlDatabase::addDatabase(driver, name_);
    }
    ~OwnConnection() {
        if (db_.isOpen()) db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }
    /// The driver's handle when its type is one of `typeNames`.
    template <typename T>
    T handle(std::initializer_list<const char*> typeNames) {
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

int columnIndex(int count, const std::function<const char*(int)>& name, const QString& wanted) {
    for (int i = 0; i < count; ++i)
        if (QString::fromUtf8(name(i)).compare(wanted, Qt::CaseInsensitive) == 0) return i;
    return -1;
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
        result.serverMessage = own.db().lastError().text();
        return result;
    }
    // The caller's statement compares text as every other statement does.
    Database::dialect().registerUnicodeUpper(own.db());
    sqlite3_set_authorizer(h, readOnlyAuthorizer, nullptr);
    Deadline deadline;
    deadline.ms = limits.timeoutMs;
    deadline.started.start();
    sqlite3_progress_handler(h, 1000, pastDeadline, &deadline);

    auto refuse = [&](int code) {
        if (code == SQLITE_AUTH)
            result.refusal = CallerRefusal::Writes;
        else if (code == SQLITE_INTERRUPT)
            result.refusal = CallerRefusal::Timeout;
        else
            result.refusal = CallerRefusal::Failed;
        result.serverMessage = QString::fromUtf8(sqlite3_errmsg(h));
    };

    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(h, text.constData(), static_cast<int>(text.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        refuse(rc);
        return result;
    }
    if (!stmt) {
        result.refusal = CallerRefusal::Empty;
        return result;
    }
    // Whatever follows the first statement must prepare to nothing (blanks and comments).
    const char* end = text.constData() + text.size();
    if (tail && tail < end) {
        sqlite3_stmt* second = nullptr;
        const int more =
            sqlite3_prepare_v2(h, tail, static_cast<int>(end - tail), &second, nullptr);
        if (more != SQLITE_OK || second) {
            sqlite3_finalize(second);
            sqlite3_finalize(stmt);
            result.refusal = CallerRefusal::SeveralStatements;
            return result;
        }
    }
    const int key = columnIndex(
        sqlite3_column_count(stmt), [stmt](int i) { return sqlite3_column_name(stmt, i); },
        keyColumn);
    if (key < 0 || !sqlite3_stmt_readonly(stmt)) {
        result.refusal = key < 0 ? CallerRefusal::NoKeyColumn : CallerRefusal::Writes;
        sqlite3_finalize(stmt);
        return result;
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (result.keys.size() >= limits.rowCap) {
            result.refusal = CallerRefusal::TooManyRows;
            break;
        }
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, key));
        result.keys << QString::fromUtf8(value, sqlite3_column_bytes(stmt, key));
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) refuse(rc);
    sqlite3_finalize(stmt);
    if (result.refusal != CallerRefusal::None) result.keys.clear();
    return result;
}

CallerRefusal refusalForState(const QByteArray& state, const QString& message) {
    if (state == "25006" || state == "42501") return CallerRefusal::Writes;
    if (state == "57014") return CallerRefusal::Timeout;
    // The extended protocol's answer to a text holding more than one statement.
    if (state == "42601" && message.contains(QLatin1String("multiple commands")))
        return CallerRefusal::SeveralStatements;
    return CallerRefusal::Failed;
}

CallerStatementResult runOnPostgres(const QByteArray& text, const QString& keyColumn,
                                    const CallerStatementLimits& limits) {
    CallerStatementResult result;
    OwnConnection own(QStringLiteral("QPSQL"));
    QString error;
    auto* conn = openOwnConnection(own.db(), Database::config(), &error)
                     ? own.handle<PGconn*>({"PGconn*", "pg_conn*"})
                     : nullptr;
    if (!conn) {
        result.refusal = CallerRefusal::CannotConnect;
        result.serverMessage = error;
        return result;
    }
    // Set with SET rather than in the connection string's options, which would replace a
    // search_path the configured connection string sets.
    const QByteArray settings = "SET default_transaction_read_only = on; SET statement_timeout = " +
                                QByteArray::number(limits.timeoutMs);
    PGresult* set = PQexec(conn, settings.constData());
    const bool settled = PQresultStatus(set) == PGRES_COMMAND_OK;
    if (!settled) result.serverMessage = QString::fromUtf8(PQresultErrorMessage(set)).trimmed();
    PQclear(set);
    if (!settled) {
        result.refusal = CallerRefusal::CannotConnect;
        return result;
    }

    // The extended query protocol takes exactly one statement; rows arrive one at a time so
    // that the cap is applied as they come.
    if (!PQsendQueryParams(conn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(conn)) {
        result.refusal = CallerRefusal::Failed;
        result.serverMessage = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        return result;
    }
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
            const QString message =
                QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
            result.refusal = refusalForState(PQresultErrorField(r, PG_DIAG_SQLSTATE), message);
            result.serverMessage = message;
        }
        PQclear(r);
    }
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
