// A consistent copy of the SQLite database while other connections keep working.
#pragma once

#include <QString>

#include "platform/core/export.h"

namespace norva {

/// Copies this thread's SQLite database to `target` as one consistent state, through SQLite's
/// online backup: the copy is read in one read transaction, so in WAL mode the other
/// connections go on writing meanwhile and none of their changes is half in it. The copy is
/// written to a temporary file beside the target, which takes the target's name only once it is
/// complete and synced; the target is refused as any output is (the database itself and its
/// companion files included, by whatever name). Empty when done, otherwise the message.
NORVA_CORE_API QString backupDatabase(const QString& target);

}  // namespace norva
