// Creating the table model in a database, and the demo data set.
#pragma once

#include <QString>

#include "platform/core/database.h"
#include "platform/core/table.h"
#include "suite/export.h"

namespace suite {

/// CREATE TABLE and CREATE INDEX statements of one table for an engine.
VANDU55_API QStringList ddlFor(const norva::TableDef& def, norva::Engine engine);
/// Creates every table of the model on this thread's connection (in one transaction).
VANDU55_API bool createSchema(QString* error);
/// Whether the model's tables exist in the database (the main ones are probed).
VANDU55_API bool schemaExists();
/// Loads the demo data set (two companies, suppliers, requisitions, orders, ...).
VANDU55_API bool loadDemoData(QString* error);

}  // namespace suite
