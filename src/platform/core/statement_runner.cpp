// The program's own statements with bound values.
#include "platform/core/statement_runner.h"

#include <QSqlError>

#include "platform/core/database.h"

namespace norva {

// Binds the values to the cached statement, runs it and copies the row count or the error into the
// outcome before finish() releases the statement for its next use; on failure rowsAffected stays
// 0.
StatementOutcome runBoundStatement(const QString& sql, const QVariantList& values) {
    Statement& statement = cachedQuery(sql);
    for (const QVariant& value : values) statement.addBindValue(value);
    StatementOutcome outcome;
    outcome.ok = statement.exec();
    if (outcome.ok) {
        outcome.rowsAffected = statement.numRowsAffected();
    } else {
        const QSqlError e = statement.lastError();
        outcome.error = failureText(e);
        outcome.nativeCode = e.nativeErrorCode();
    }
    statement.finish();
    return outcome;
}

}  // namespace norva
