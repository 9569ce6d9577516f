// Reports of a failed pass-through statement, in the four forms the windows use.
#pragma once

#include <QString>

#include "platform/core/table.h"

namespace norva::shell {

/// Standard form: when the table's last statement failed, copies it to the clipboard and stops
/// with the runtime's error text, the statement and the server's message. True when it succeeded.
bool statementSucceeded(Table& table, const QString& statement);
/// Short stop: error code, the separator and the server's message; no statement, no clipboard.
bool statementSucceededShort(Table& table, const QString& separator);
/// Notice: the server's message in an information box, the statement to the clipboard and
/// shown in a second box; the caller goes on either way.
bool statementSucceededNotice(Table& table, const QString& statement);
/// Bare stop: the server's message alone.
bool statementSucceededBare(Table& table);

}  // namespace norva::shell
