// Creating the table model in a database, and the demo data set.
#pragma once

#include <QString>

#include "platform/core/database.h"
#include "platform/core/table.h"
#include "suite/export.h"

namespace suite {

/// CREATE TABLE and CREATE INDEX statements of one table for an engine.
VANDU55_API QStringList ddlFor(const norva::TableDef& def, norva::Engine engine);
/// The version of the schema this program makes and works on. A database made before the schema
/// carried its version is version 1.
inline constexpr int kSchemaVersion = 2;
/// The table that holds the schema's version, in one row.
inline constexpr const char* kVersionTable = "ESQUEMA";

/// Creates every table of the model on this thread's connection and records the schema's
/// version (in one transaction). A database that holds the tables of an older version is
/// refused: it is upgraded by upgradeSchema(), never made over.
VANDU55_API bool createSchema(QString* error);
/// The schema version of this thread's database: what its version table holds; 1 when the
/// model's tables are there without a version table; 0 when the model's tables are not there;
/// -1 with `error` filled when the version cannot be read.
VANDU55_API int schemaVersion(QString* error);
/// Brings an older schema up to kSchemaVersion, one migration per version, each in a
/// transaction of its own that records the version it reached; the last one also checks that
/// every table of the model holds every column. `reached` gets the version the database is at
/// afterwards (the one it had when a migration failed). False with `error` filled when a
/// migration failed or the database's version cannot be upgraded.
VANDU55_API bool upgradeSchema(int* reached, QString* error);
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
