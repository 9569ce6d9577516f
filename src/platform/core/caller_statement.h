// A statement that comes from outside the program, run so that the engine itself keeps it from
// writing: a connection of its own (on PostgreSQL, of a login role of its own), one read-only
// transaction that always ends with ROLLBACK, one statement, a deadline and a row cap.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/core/export.h"

namespace norva {

struct CallerStatementLimits {
    int timeoutMs = 60000;  ///< the statement is cancelled after this long
    int rowCap = 1000000;   ///< a statement returning more rows is refused
    int keyMaxLength = 0;   ///< a key of more characters is refused at once; 0: no limit
    /// Tables the statement may never read (the users and rights tables). SQLite: refused by
    /// the authorizer. PostgreSQL: the statement's role must not be able to read any of them.
    QStringList hiddenTables;
    /// PostgreSQL: the connection string of the statement's own login role, which is not the
    /// program's role nor a member of it. Without it no statement runs on PostgreSQL.
    QString readerConninfo;
};

/// Why a caller's statement was not run to the end.
enum class CallerRefusal {
    None,
    Empty,              ///< nothing but blanks and comments
    NotASelect,         ///< does not start with SELECT or WITH
    SeveralStatements,  ///< more than one statement
    NoKeyColumn,        ///< the rows do not carry the key column
    KeyTooLong,         ///< a key longer than keyMaxLength
    Writes,             ///< the engine refused a write or an operation other than reading
    Forbidden,          ///< it reads a table or calls a function its role may not
    Timeout,            ///< still running at the deadline
    TooManyRows,        ///< more rows than the cap
    NoReaderRole,       ///< PostgreSQL without the statement's own role configured
    UnsafeReaderRole,   ///< the configured role could do more than reading (see detail)
    CannotConnect,      ///< its connection could not be opened
    Failed,             ///< the server refused it otherwise (syntax, unknown table, ...)
};

struct CallerStatementResult {
    CallerRefusal refusal = CallerRefusal::None;
    /// The engine's code of a refusal: PostgreSQL's SQLSTATE, or SQLite's result code name and
    /// number. The server's message is never kept: it may quote the data the statement read.
    QString code;
    /// The program's own explanation of UnsafeReaderRole and CannotConnect.
    QString detail;
    QStringList keys;  ///< the key column of every row, in the order returned
};

/// Runs `statement` on a connection opened for it alone (and closed after, so that any session
/// setting it changes dies with it) to the database the process is configured for, inside one
/// read-only transaction that is rolled back whatever happens, and returns the values of
/// `keyColumn` (matched ignoring case). PostgreSQL: the connection is of the role
/// `limits.readerConninfo` names, checked first (no superuser, not the program's role nor a
/// member of it nor of the server's predefined roles that read files or others' sessions, no
/// read right on a hidden table, no password in the setting); the statement has a statement
/// timeout and goes through the extended query protocol, which takes one statement only.
/// SQLite: the file is opened read-only, an authorizer allows reading and functions only (no
/// pragma, ATTACH, VACUUM, extension or hidden table), and a watchdog interrupts the statement
/// at the deadline.
NORVA_CORE_API CallerStatementResult runCallerStatement(const QString& statement,
                                                        const QString& keyColumn,
                                                        const CallerStatementLimits& limits);

/// The first keyword of a statement, upper-cased, after blanks and comments; empty when there
/// is none.
NORVA_CORE_API QString leadingKeyword(const QString& statement);

}  // namespace norva
