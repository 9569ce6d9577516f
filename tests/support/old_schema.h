// Databases as older versions of the program made them, and what a database holds, for the
// upgrade and backup tests.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <map>

namespace testsupport {

/// Makes version 1 of the schema on this thread's connection from its DDL as it was (the tables
/// and indexes init-db made before the schema carried its version); `withRights` false leaves
/// out the users and rights tables, as in the databases made before they existed. False with
/// `error` filled when a statement fails.
bool createVersionOneSchema(bool withRights, QString* error);

/// Every row of every table of `db` but the schema's version table, as text: per table, its
/// rows (each column "NAME=value", NULL as "NULL") sorted. An empty `columns` gets the tables'
/// columns as read; a filled one limits the reading to its tables and their columns, so that
/// what a later version added does not count.
using TableRows = std::map<QString, QStringList>;
TableRows tableContents(QSqlDatabase db, std::map<QString, QStringList>* columns = nullptr);

/// The database's tables, columns (type, nullability, default) and indexes as its catalog
/// describes them, one line each, sorted.
QStringList catalogDescription(QSqlDatabase db);

/// Whether the current schema of `db` holds a table (or any relation on PostgreSQL) of the name.
bool hasTable(QSqlDatabase db, const QString& name);

/// Drops every table of the current schema of `db`.
bool dropAllTables(QSqlDatabase db, QString* error);

}  // namespace testsupport
