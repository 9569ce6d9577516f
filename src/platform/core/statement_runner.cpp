// The program's own statements with bound values, and which failures are the database's.
#include "platform/core/statement_runner.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlError>

#include "platform/core/database.h"

namespace norva {

StatementOutcome runBoundStatement(const QString& sql, const QVariantList& values) {
    Statement& statement = cachedQuery(sql);
    for (const QVariant& value : values) statement.addBindValue(value);
    StatementOutcome outcome;
    outcome.ok = statement.exec();
    if (outcome.ok) {
        outcome.rowsAffected = statement.numRowsAffected();
    } else {
        const QSqlError e = statement.lastError();
        outcome.error =
            e.databaseText().trimmed().isEmpty() ? e.text().trimmed() : e.databaseText().trimmed();
        outcome.nativeCode = e.nativeErrorCode();
    }
    statement.finish();
    return outcome;
}

bool isDatabaseFailure(const QString& nativeCode) {
    if (Database::config().engine == Engine::SQLite) {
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

}  // namespace norva
