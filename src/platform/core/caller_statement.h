// A statement that comes from outside the program, run so that the engine itself keeps it from
// writing: a connection of its own, read-only, one statement, a deadline and a row cap.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/core/export.h"

namespace norva {

struct CallerStatementLimits {
    int timeoutMs = 60000;  ///< the statement is cancelled after this long
    int rowCap = 1000000;   ///< a statement returning more rows is refused
};

/// Why a caller's statement was not run to the end.
enum class CallerRefusal {
    None,
    Empty,              ///< nothing but blanks and comments
    NotASelect,         ///< does not start with SELECT or WITH
    SeveralStatements,  ///< more than one statement
    NoKeyColumn,        ///< the rows do not carry the key column
    Writes,             ///< the engine refused a write or an operation other than reading
    Timeout,            ///< still running at the deadline
    TooManyRows,        ///< more rows than the cap
    CannotConnect,      ///< its connection could not be opened
    Failed,             ///< the server refused it otherwise (syntax, unknown table, ...)
};

struct CallerStatementResult {
    CallerRefusal refusal = CallerRefusal::None;
    QString serverMessage;  ///< the engine's message, when it gave one
    QStringList keys;       ///< the key column of every row, in the order returned
};

/// Runs `statement` on a connection opened for it alone (and closed after, so that any session
/// setting it changes dies with it) to the database the process is configured for, and returns
/// the values of `keyColumn` (matched ignoring case). PostgreSQL: the session is read-only with
/// a statement timeout, and the text goes through the extended query protocol, which takes one
/// statement only. SQLite: the file is opened read-only, an authorizer allows reading and
/// functions only (no pragma, ATTACH, VACUUM or extension), and a progress handler enforces the
/// deadline.
NORVA_CORE_API CallerStatementResult runCallerStatement(const QString& statement,
                                                        const QString& keyColumn,
                                                        const CallerStatementLimits& limits);

/// The first keyword of a statement, upper-cased, after blanks and comments; empty when there
/// is none.
NORVA_CORE_API QString leadingKeyword(const QString& statement);

}  // namespace norva
