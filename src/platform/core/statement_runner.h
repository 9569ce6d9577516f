// The program's own fixed statements with bound values, for writes a file manager's row
// operations do not cover (a set of rows changed by key).
#pragma once

#include <QString>
#include <QVariantList>

#include "platform/core/export.h"

namespace norva {

struct StatementOutcome {
    bool ok = false;
    int rowsAffected = 0;
    QString error;       ///< the server's message when it failed
    QString nativeCode;  ///< the engine's error code (SQLite's number, PostgreSQL's SQLSTATE)
};

/// Runs a statement of the program's own text on this thread's connection, with `values`
/// bound to its '?' marks in order; prepared once per connection.
NORVA_CORE_API StatementOutcome runBoundStatement(const QString& sql, const QVariantList& values);

}  // namespace norva
