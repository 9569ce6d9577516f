// The registry of every table of the model, in declaration order.
#include "suite/registry.h"

#include "suite/tables.h"

namespace suite {

#define SUITE_TABLE_ENTRY(T) \
    TableEntry{#T, &T##Table::definition, []() -> norva::Table& { return T##Table::current(); }},

const std::vector<TableEntry>& tables() {
    static const std::vector<TableEntry> entries{SUITE_TABLES(SUITE_TABLE_ENTRY)};
    return entries;
}

#undef SUITE_TABLE_ENTRY

const TableEntry* findTable(const QString& name) {
    for (const TableEntry& entry : tables())
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) return &entry;
    return nullptr;
}

}  // namespace suite
