// Every table of the data model, in declaration order, for whoever must visit them all.
#pragma once

#include <vector>

#include "platform/core/table.h"
#include "suite/export.h"

namespace suite {

struct TableEntry {
    const char* name;
    const norva::TableDef& (*definition)();
    norva::Table& (*buffer)();  ///< the running context's buffer
};

/// The tables in the data library's declaration order.
VANDU55_API const std::vector<TableEntry>& tables();
/// The entry of a table by name (case-insensitive), or null.
VANDU55_API const TableEntry* findTable(const QString& name);

}  // namespace suite
