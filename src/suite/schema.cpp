// DDL of the table model for SQLite and PostgreSQL, schema creation and the schema probe.
#include "suite/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "suite/registry.h"

namespace suite {

namespace {

using norva::ColumnType;
using norva::Engine;

// Text and numbers are NOT NULL with a default, so a row inserted naming a few columns never
// holds a NULL there; dates stay nullable (NULL is "no date").
QString columnSql(const norva::ColumnDef& column, Engine engine) {
    switch (column.type) {
        case ColumnType::CString:
        case ColumnType::String:
            return QStringLiteral("VARCHAR(%1) NOT NULL DEFAULT ''").arg(column.size);
        case ColumnType::Real:
            return engine == Engine::PostgreSQL
                       ? QStringLiteral("DOUBLE PRECISION NOT NULL DEFAULT 0")
                       : QStringLiteral("REAL NOT NULL DEFAULT 0");
        case ColumnType::Long:
        case ColumnType::Short:
        case ColumnType::Byte:
            return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
        case ColumnType::Date:
            // ISO yyyy-mm-dd text on SQLite sorts as the dates do.
            return engine == Engine::PostgreSQL ? QStringLiteral("DATE") : QStringLiteral("TEXT");
    }
    return {};
}

QString keyColumns(const norva::TableDef& def, const norva::KeyDef& key, bool withOrder) {
    QStringList parts;
    for (size_t i = 0; i < key.columns.size(); ++i) {
        QString part = def.columns[key.columns[i]].name;
        if (withOrder && key.descending[i]) part += QStringLiteral(" DESC");
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

bool tableExists(QSqlDatabase& db, const QString& table) {
    QSqlQuery q(db);
    // A catalog query rather than a probe of the table itself: a failing probe would abort an
    // open PostgreSQL transaction.
    if (db.driverName() == QLatin1String("QPSQL"))
        q.prepare(
            QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_class c "
                           "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                           "WHERE c.relname = ? AND n.nspname = current_schema()"));
    else
        q.prepare(QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    // PostgreSQL folds the unquoted names of the DDL to lower case.
    q.addBindValue(db.driverName() == QLatin1String("QPSQL") ? table.toLower() : table);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

}  // namespace

QStringList ddlFor(const norva::TableDef& def, Engine engine) {
    QStringList parts;
    for (const norva::ColumnDef& column : def.columns)
        parts << column.name + QLatin1Char(' ') + columnSql(column, engine);
    if (def.primaryKey >= 0)
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(keyColumns(def, def.primary(), false));

    QStringList statements;
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                      .arg(def.name, parts.join(QStringLiteral(", ")));
    for (int i = 0; i < static_cast<int>(def.keys.size()); ++i) {
        if (i == def.primaryKey) continue;
        const norva::KeyDef& key = def.keys[i];
        statements << QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2_%3 ON %2 (%4)")
                          .arg(key.unique ? QStringLiteral("UNIQUE ") : QString(), def.name,
                               key.name, keyColumns(def, key, true));
    }
    return statements;
}

bool createSchema(QString* error) {
    QSqlDatabase& db = norva::Database::connection();
    if (!db.isOpen()) {
        if (error) *error = db.lastError().text();
        return false;
    }
    const Engine engine = norva::Database::dialect().engine();
    norva::Transaction transaction;
    if (!transaction.ok()) {
        if (error) *error = transaction.error();
        return false;
    }
    QSqlQuery q(db);
    // Quiet PostgreSQL's notice for every object that already exists.
    if (engine == Engine::PostgreSQL)
        q.exec(QStringLiteral("SET LOCAL client_min_messages = WARNING"));
    for (const TableEntry& entry : tables()) {
        for (const QString& statement : ddlFor(entry.definition(), engine)) {
            if (!q.exec(statement)) {
                if (error) *error = statement + QStringLiteral(": ") + q.lastError().text();
                return false;
            }
        }
    }
    if (!transaction.commit()) {
        if (error) *error = transaction.error();
        return false;
    }
    return true;
}

bool schemaExists() {
    QSqlDatabase& db = norva::Database::connection();
    if (!db.isOpen()) return false;
    for (const char* table : {"OCP", "RQU", "GCS"})
        if (!tableExists(db, QLatin1String(table))) return false;
    return true;
}

}  // namespace suite
