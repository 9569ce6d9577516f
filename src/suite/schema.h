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
/// The users and rights tables (users, rights, processes with rules, control and field rules):
/// a statement that comes from outside the program never reads them.
VANDU55_API QStringList usersAndRightsTables();
/// The tables a requisition statement from outside the program may read: every table of the
/// model but the users and rights tables, in declaration order.
VANDU55_API QStringList callerReadableTables();
/// The statements that let the PostgreSQL role `role` read those tables of the schema `schema`
/// and nothing more: USAGE on the schema and SELECT on each table (names are taken as they are:
/// plain identifiers of the administrator's choice).
VANDU55_API QStringList callerReadGrants(const QString& schema, const QString& role);
/// Loads the demo data set (two companies, suppliers, requisitions, orders, ...).
VANDU55_API bool loadDemoData(QString* error);

}  // namespace suite
