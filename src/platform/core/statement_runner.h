// The program's own fixed statements with bound values, for writes a file manager's row
// operations do not cover (a set of rows changed by key), and the reading of a failure.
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

/// Whether a failure with this engine error code (the file error code after a file operation)
/// is a failure of the database itself rather than of the one statement: busy or locked past
/// its timeout, the connection lost, the disk full, a read-only file or server, an I/O error.
/// No later statement of a run would escape it. An empty code on PostgreSQL means the driver
/// got no answer; the connection is then checked.
NORVA_CORE_API bool isDatabaseFailure(const QString& nativeCode);

}  // namespace norva
