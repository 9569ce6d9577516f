// DDL of the table model for SQLite and PostgreSQL, schema creation and the schema probe.
#include "suite/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "suite/registry.h"

namespace suite {

namespace {

using norva::Engine;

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
    const norva::Dialect dialect = norva::Database::dialect();
    QSqlQuery q(db);
    if (norva::prepareStatement(q, dialect.tableCountQuery()).isValid()) return false;
    q.addBindValue(dialect.catalogName(table));
    return !norva::runStatement(q).isValid() && q.next() && q.value(0).toInt() > 0;
}

}  // namespace

QStringList ddlFor(const norva::TableDef& def, Engine engine) {
    const norva::Dialect dialect(engine);
    QStringList parts;
    for (const norva::ColumnDef& column : def.columns)
        parts << column.name + QLatin1Char(' ') + dialect.columnType(column);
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
        if (error) *error = norva::failureText(db.lastError());
        return false;
    }
    const norva::Dialect dialect = norva::Database::dialect();
    norva::Transaction transaction;
    if (!transaction.ok()) {
        if (error) *error = transaction.error();
        return false;
    }
    QSqlQuery q(db);
    // Quiet the notice for every object that already exists.
    if (const QString quiet = dialect.quietNotices(); !quiet.isEmpty())
        norva::runStatement(q, quiet);
    for (const TableEntry& entry : tables()) {
        for (const QString& statement : ddlFor(entry.definition(), dialect.engine())) {
            if (const QSqlError e = norva::runStatement(q, statement); e.isValid()) {
                if (error) *error = statement + QStringLiteral(": ") + norva::failureText(e);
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

QStringList usersAndRightsTables() {
    return {QStringLiteral("SUSR"), QStringLiteral("SDER"), QStringLiteral("SPRC"),
            QStringLiteral("SSCC"), QStringLiteral("SSFL"), QStringLiteral("SSFC")};
}

QStringList callerReadableTables() {
    const QStringList hidden = usersAndRightsTables();
    QStringList readable;
    for (const TableEntry& t : tables())
        if (!hidden.contains(QLatin1String(t.name), Qt::CaseInsensitive))
            readable << QString::fromLatin1(t.name);
    return readable;
}

QStringList callerReadGrants(const QString& schema, const QString& role) {
    QStringList tables;
    for (const QString& table : callerReadableTables()) tables << schema + '.' + table;
    return {
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, role),
        QStringLiteral("GRANT SELECT ON %1 TO %2").arg(tables.join(QStringLiteral(", ")), role)};
}

bool schemaExists() {
    QSqlDatabase& db = norva::Database::connection();
    if (!db.isOpen()) return false;
    for (const char* table : {"OCP", "RQU", "GCS"})
        if (!tableExists(db, QLatin1String(table))) return false;
    return true;
}

}  // namespace suite
