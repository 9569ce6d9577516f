// A pass-through statement of the module's own text whose values are bound to its '?' marks, and
// the text the user is shown for it when it fails, each value written as its literal.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/core/table.h"

namespace norva::orders {

struct BoundStatement {
    QString sql;         ///< the statement with one '?' for each value
    QStringList values;  ///< in the order of the marks

    /// The statement as the user sees it: each '?' replaced by FNSQLFMT of its value.
    QString shown() const;
};

/// Sends a statement through a table (a SELECT then feeds the table's buffer on next()). False
/// when the server refused it: `error` then holds the standard stop's message (the runtime's
/// error text, the statement, the server's message) and the statement is on the clipboard. No
/// dialog is shown, so it may run inside a transaction.
bool send(Table& table, const BoundStatement& statement, QString* error);

/// The standard stop's message for a failed row operation of a table (no statement).
QString rowFailure(Table& table);

}  // namespace norva::orders
