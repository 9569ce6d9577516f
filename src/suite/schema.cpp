// DDL of the table model for SQLite and PostgreSQL, schema creation and the schema probe.
#include "suite/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "suite/registry.h"

namespace suite {

namespace {

using norva::Engine;

// Turns a key's column indexes into a comma-separated list of names. `key.descending` runs
// parallel to `key.columns`: indexes {0, 2} with flags {false, true} over columns A, B, C give "A,
// C DESC". The order is left out for a PRIMARY KEY clause, where PostgreSQL does not accept DESC.
QString keyColumns(const norva::TableDef& def, const norva::KeyDef& key, bool withOrder) {
    QStringList parts;
    for (size_t i = 0; i < key.columns.size(); ++i) {
        QString part = def.columns[key.columns[i]].name;
        if (withOrder && key.descending[i]) part += QStringLiteral(" DESC");
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

// Asks the engine's catalogue, with the name in the form the dialect's `catalogName` gives. A
// query that cannot be prepared or run answers false, the same as a table that is not there.
bool tableExists(QSqlDatabase& db, const QString& table) {
    const norva::Dialect dialect = norva::Database::dialect();
    QSqlQuery q(db);
    if (norva::prepareStatement(q, dialect.tableCountQuery()).isValid()) return false;
    q.addBindValue(dialect.catalogName(table));
    return !norva::runStatement(q).isValid() && q.next() && q.value(0).toInt() > 0;
}

QString versionTable() { return QLatin1String(kVersionTable); }

/// The version table: one row (ID 1) with the version.
QString versionTableDdl() {
    // The CHECK and the primary key together allow a single row, which is why the version is read
    // and updated elsewhere without a WHERE.
    return QStringLiteral(
               "CREATE TABLE IF NOT EXISTS %1 (ID INTEGER NOT NULL DEFAULT 1 CHECK (ID = 1), "
               "VERSION INTEGER NOT NULL, PRIMARY KEY (ID))")
        .arg(versionTable());
}

/// Version 2: the schema carries its version. Databases of version 1 made before the users and
/// rights tables existed get them here, as they stood in version 2 (the same text on both
/// engines); the other tables of version 1 are those of version 2.
QStringList migrationTo2() {
    // The order matters: the version table has to exist before its row is inserted. The row starts
    // at 1, the version the database is still at, and `migrate` raises it to 2 once all of these
    // have run.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS SUSR (USUARIO VARCHAR(31) NOT NULL DEFAULT '', "
                       "NOMBRE VARCHAR(61) NOT NULL DEFAULT '', GRUPO VARCHAR(5) NOT NULL DEFAULT "
                       "'', CLAVE VARCHAR(256) NOT NULL DEFAULT '', ACTIVO INTEGER NOT NULL "
                       "DEFAULT 0, PRIMARY KEY (USUARIO))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS SDER (USUARIO VARCHAR(31) NOT NULL DEFAULT '', "
                       "APLICACION VARCHAR(13) NOT NULL DEFAULT '', PROCESO VARCHAR(26) NOT NULL "
                       "DEFAULT '', A_ADI INTEGER NOT NULL DEFAULT 0, A_MOD INTEGER NOT NULL "
                       "DEFAULT 0, A_BOR INTEGER NOT NULL DEFAULT 0, A_VERONLY INTEGER NOT NULL "
                       "DEFAULT 0, SINACCESO INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (USUARIO, "
                       "APLICACION, PROCESO))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS SPRC (APLICACION VARCHAR(13) NOT NULL DEFAULT "
                       "'', PROCESO VARCHAR(26) NOT NULL DEFAULT '', REGLAS INTEGER NOT NULL "
                       "DEFAULT 0, PRIMARY KEY (APLICACION, PROCESO))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS SSCC (APLICACION VARCHAR(13) NOT NULL DEFAULT "
                       "'', PROCESO VARCHAR(26) NOT NULL DEFAULT '', GRUPO VARCHAR(5) NOT NULL "
                       "DEFAULT '', CONTROL VARCHAR(42) NOT NULL DEFAULT '', TIPO VARCHAR(2) NOT "
                       "NULL DEFAULT '', LETRA VARCHAR(2) NOT NULL DEFAULT '', PRIMARY KEY "
                       "(APLICACION, PROCESO, GRUPO, CONTROL))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS SSFL (ARCHIVO VARCHAR(42) NOT NULL DEFAULT '', "
                       "REGLAS INTEGER NOT NULL DEFAULT 0, PORGRUPO INTEGER NOT NULL DEFAULT 0, "
                       "BLOQUEADO INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (ARCHIVO))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS SSFC (ARCHIVO VARCHAR(42) NOT NULL DEFAULT '', "
                       "GRUPO VARCHAR(5) NOT NULL DEFAULT '', CAMPO VARCHAR(42) NOT NULL DEFAULT "
                       "'', PROMPT VARCHAR(21) NOT NULL DEFAULT '', DESHABILITA INTEGER NOT NULL "
                       "DEFAULT 0, OPCIONAL INTEGER NOT NULL DEFAULT 0, REQUERIDO INTEGER NOT NULL "
                       "DEFAULT 0, OCULTA INTEGER NOT NULL DEFAULT 0, DESHABILITA_MOD INTEGER NOT "
                       "NULL DEFAULT 0, PRIMARY KEY (ARCHIVO, GRUPO, CAMPO))"),
        versionTableDdl(),
        QStringLiteral("INSERT INTO %1 (ID, VERSION) VALUES (1, 1)").arg(versionTable()),
    };
}

/// The statements that take a schema of version `to` - 1 to version `to` (the version itself is
/// written after them).
QStringList migrationTo(int to) {
    // Each rise of `kSchemaVersion` needs its case here. With an empty list `migrate` would change
    // no table and still go on to write the new version number.
    switch (to) {
        case 2:
            return migrationTo2();
        default:
            return {};
    }
}

/// Reads the version inside the open transaction: what schemaVersion() answers.
int readVersion(QString* error) {
    // Answers -1 on failure, 0 when there is neither a version table nor the schema's tables, and
    // 1 when the tables stand without a version table, since version 1 did not record its number.
    // Otherwise the stored number is the answer.
    QSqlDatabase& db = norva::Database::connection();
    if (!tableExists(db, versionTable())) return schemaExists() ? 1 : 0;
    QSqlQuery q(db);
    if (const QSqlError e =
            norva::runStatement(q, QStringLiteral("SELECT VERSION FROM %1").arg(versionTable()));
        e.isValid()) {
        if (error) *error = norva::failureText(e);
        return -1;
    }
    // A version table without its row is a failure, not version 0 or 1: taking it for either would
    // let a caller act on a guess.
    if (!q.next()) {
        if (error)
            *error =
                QStringLiteral("la tabla %1 no tiene la versión del esquema").arg(versionTable());
        return -1;
    }
    return q.value(0).toInt();
}

/// Whether every table of the model holds every column of the model; false with `error` naming
/// the first one that does not. A failed probe fails the open transaction, which then rolls
/// back.
bool modelColumnsPresent(QString* error) {
    // The condition 1 = 0 returns no rows, yet the engine must still resolve each column name, so
    // a missing table or column shows up as an error whatever the table's size. Columns the
    // database has beyond the model go unnoticed.
    QSqlQuery q(norva::Database::connection());
    for (const TableEntry& entry : tables()) {
        const norva::TableDef& def = entry.definition();
        QStringList columns;
        for (const norva::ColumnDef& column : def.columns) columns << column.name;
        const QString probe =
            QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(columns.join(", "), def.name);
        if (const QSqlError e = norva::runStatement(q, probe); e.isValid()) {
            if (error)
                *error = QStringLiteral("la tabla %1 no tiene las columnas del modelo: %2")
                             .arg(def.name, norva::failureText(e));
            return false;
        }
    }
    return true;
}

/// Runs the migration to `to` in a transaction of its own, when the database is still below it
/// once the transaction holds the database (another upgrade may have run meanwhile).
bool migrate(int to, QString* error) {
    // The lock, the version check, the statements and the new version number share one
    // transaction, and every failing path returns before the commit. A database is thus left
    // either wholly at the old version or wholly at `to`.
    const norva::Dialect dialect = norva::Database::dialect();
    norva::Transaction transaction;
    if (!transaction.ok()) {
        if (error) *error = transaction.error();
        return false;
    }
    QSqlQuery q(norva::Database::connection());
    auto run = [&](const QString& statement) {
        const QSqlError e = norva::runStatement(q, statement);
        if (e.isValid() && error) *error = statement + QStringLiteral(": ") + norva::failureText(e);
        return !e.isValid();
    };
    // SQLite's write transaction holds the whole database already; on PostgreSQL two upgrades
    // take turns on a lock of the transaction.
    if (dialect.engine() == norva::Engine::PostgreSQL &&
        !run(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(0x4e4f5256)))
        return false;
    // Read again here because the number `upgradeSchema` saw was taken before this transaction
    // held the database. If another upgrade got there first, the version is already `to` or higher
    // and there is nothing left to do, which counts as success.
    const int version = readVersion(error);
    if (version < 0) return false;
    if (version >= to) return transaction.commit();
    // Steps cannot be skipped: the statements for `to` expect the tables exactly as version `to` -
    // 1 left them. With `to` = 2, a version of 0 is refused here.
    if (version != to - 1) {
        if (error)
            *error =
                QStringLiteral("la versión %1 del esquema no se puede actualizar").arg(version);
        return false;
    }
    if (const QString quiet = dialect.quietNotices(); !quiet.isEmpty()) run(quiet);
    for (const QString& statement : migrationTo(to))
        if (!run(statement)) return false;
    // Comes after the statements because the version row may itself be created by them, as in the
    // step to version 2.
    if (!run(QStringLiteral("UPDATE %1 SET VERSION = %2").arg(versionTable()).arg(to)))
        return false;
    // Only the last step is compared with the model, since the model describes the newest version
    // and an intermediate one may rightly lack some of its columns.
    if (to == kSchemaVersion && !modelColumnsPresent(error)) return false;
    if (!transaction.commit()) {
        if (error) *error = transaction.error();
        return false;
    }
    return true;
}

}  // namespace

// Gives the CREATE TABLE first and then one CREATE INDEX for each key other than the primary, so
// the statements must run in that order. All carry IF NOT EXISTS and can be run again, but a table
// that already exists keeps the columns it has.
QStringList ddlFor(const norva::TableDef& def, Engine engine) {
    const norva::Dialect dialect(engine);
    QStringList parts;
    for (const norva::ColumnDef& column : def.columns)
        parts << column.name + QLatin1Char(' ') + dialect.columnType(column);
    // A negative `primaryKey` means the table has none, and the clause is left out.
    if (def.primaryKey >= 0)
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(keyColumns(def, def.primary(), false));

    QStringList statements;
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                      .arg(def.name, parts.join(QStringLiteral(", ")));
    // The primary key is skipped because its clause in the table already makes the engine enforce
    // it. Index names carry the table's name as a prefix: a unique key K1 of table T becomes
    // "CREATE UNIQUE INDEX IF NOT EXISTS T_K1 ON T (...)".
    for (int i = 0; i < static_cast<int>(def.keys.size()); ++i) {
        if (i == def.primaryKey) continue;
        const norva::KeyDef& key = def.keys[i];
        statements << QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2_%3 ON %2 (%4)")
                          .arg(key.unique ? QStringLiteral("UNIQUE ") : QString(), def.name,
                               key.name, keyColumns(def, key, true));
    }
    return statements;
}

// Creates everything in one transaction, so a failing statement leaves no partial schema. On a
// database that already has its version table, it adds the tables and indexes that are missing and
// leaves the stored version alone.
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
    // Must be taken before the statements run, because they create the version table and the
    // answer would then be true for a new database too.
    const bool versioned = tableExists(db, versionTable());
    // Tables without a version table mean version 1. Going on would stamp them with the current
    // version although no migration had run on them.
    if (!versioned && schemaExists()) {
        if (error)
            *error = QStringLiteral(
                "la base de datos tiene la versión 1 del esquema: se actualiza, no se crea");
        return false;
    }
    QSqlQuery q(db);
    // Quiet the notice for every object that already exists.
    if (const QString quiet = dialect.quietNotices(); !quiet.isEmpty())
        norva::runStatement(q, quiet);
    QStringList statements;
    for (const TableEntry& entry : tables())
        statements << ddlFor(entry.definition(), dialect.engine());
    statements << versionTableDdl();
    // Only a database that had no version table gets the row; a second row with ID 1 would violate
    // the primary key and undo the whole creation.
    if (!versioned)
        statements << QStringLiteral("INSERT INTO %1 (ID, VERSION) VALUES (1, %2)")
                          .arg(versionTable())
                          .arg(kSchemaVersion);
    for (const QString& statement : statements) {
        if (const QSqlError e = norva::runStatement(q, statement); e.isValid()) {
            if (error) *error = statement + QStringLiteral(": ") + norva::failureText(e);
            return false;
        }
    }
    if (!transaction.commit()) {
        if (error) *error = transaction.error();
        return false;
    }
    return true;
}

// The same six tables that `migrationTo2` creates. `callerReadableTables` leaves out exactly
// these, so a new table of this kind must be added here or it becomes readable to callers.
QStringList usersAndRightsTables() {
    return {QStringLiteral("SUSR"), QStringLiteral("SDER"), QStringLiteral("SPRC"),
            QStringLiteral("SSCC"), QStringLiteral("SSFL"), QStringLiteral("SSFC")};
}

// Works by exclusion: any table added to the registry is readable unless it is listed as hidden.
// The result keeps the registry's order.
QStringList callerReadableTables() {
    const QStringList hidden = usersAndRightsTables();
    QStringList readable;
    for (const TableEntry& t : tables())
        if (!hidden.contains(QLatin1String(t.name), Qt::CaseInsensitive))
            readable << QString::fromLatin1(t.name);
    return readable;
}

// Only builds the statements; running them is up to the caller. Both are needed, as PostgreSQL
// does not let a role reach a table without USAGE on its schema. The schema and role names go into
// the text unquoted, so they must be valid SQL names as they stand.
QStringList callerReadGrants(const QString& schema, const QString& role) {
    QStringList tables;
    for (const QString& table : callerReadableTables()) tables << schema + '.' + table;
    return {
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, role),
        QStringLiteral("GRANT SELECT ON %1 TO %2").arg(tables.join(QStringLiteral(", ")), role)};
}

// Takes no lock, so the answer can be out of date by the time it is used; `migrate` therefore
// reads the version again for itself.
int schemaVersion(QString* error) {
    QSqlDatabase& db = norva::Database::connection();
    if (!db.isOpen()) {
        if (error) *error = db.lastError().text();
        return -1;
    }
    return readVersion(error);
}

// `reached` follows the last version known to be committed, also when the upgrade fails: it holds
// -1 if the version could not be read, and the starting version if the first step fails. A
// database already at `kSchemaVersion` skips the loop and succeeds.
bool upgradeSchema(int* reached, QString* error) {
    int version = schemaVersion(error);
    if (reached) *reached = version;
    if (version < 0) return false;
    if (version == 0) {
        if (error) *error = QStringLiteral("la base de datos no tiene el esquema de NORVA");
        return false;
    }
    if (version > kSchemaVersion) {
        if (error)
            *error =
                QStringLiteral("la versión %1 del esquema es más nueva que la %2 de este programa")
                    .arg(version)
                    .arg(kSchemaVersion);
        return false;
    }
    // Each step commits on its own, so a failure keeps the steps before it and a later call
    // resumes from there. From version 1 the first pass calls `migrate(2)`.
    for (; version < kSchemaVersion; ++version) {
        if (!migrate(version + 1, error)) return false;
        if (reached) *reached = version + 1;
    }
    return true;
}

// Three tables stand for the whole schema. The users and rights tables are not among them, because
// a version 1 database may lack those and must still be recognised. A closed connection also
// answers false.
bool schemaExists() {
    QSqlDatabase& db = norva::Database::connection();
    if (!db.isOpen()) return false;
    for (const char* table : {"OCP", "RQU", "GCS"})
        if (!tableExists(db, QLatin1String(table))) return false;
    return true;
}

}  // namespace suite
