// Older schemas and catalog readings for the upgrade and backup tests.
#include "support/old_schema.h"

#include <QFile>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#include "platform/core/database.h"
#include "suite/schema.h"

namespace testsupport {

namespace {

// Builds a version 1 database from a DDL file and reads databases back as sorted text, so that
// tests can compare them before and after a change. Listing the tables is the shared first step
// for reading contents, looking up a name and dropping everything; the driver name decides which
// catalog is asked. Names are brought to upper case and results sorted, so that neither the
// engine's case folding nor its row order shows in a comparison.
bool isPostgres(const QSqlDatabase& db) { return db.driverName() == QLatin1String("QPSQL"); }

// Views and SQLite's internal tables are left out. The list is read to its end before it is
// returned, so callers may drop tables while walking it.
QStringList tableNames(QSqlDatabase db) {
    QSqlQuery q(db);
    q.exec(isPostgres(db)
               ? QStringLiteral("SELECT UPPER(table_name) FROM information_schema.tables "
                                "WHERE table_schema = current_schema() AND "
                                "table_type = 'BASE TABLE'")
               : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                "AND name NOT LIKE 'sqlite_%'"));
    QStringList names;
    while (q.next()) names << q.value(0).toString().toUpper();
    names.sort();
    return names;
}

QString text(const QVariant& value) {
    return value.isNull() ? QStringLiteral("NULL") : value.toString();
}

}  // namespace

// Reads the DDL line by line, so each statement must stand on a single line. It stops at the first
// failure and rolls nothing back: the statements before it have already run.
bool createVersionOneSchema(bool withRights, QString* error) {
    const bool pg = norva::Database::dialect().engine() == norva::Engine::PostgreSQL;
    QFile file(QStringLiteral(NORVA_SCHEMA_V1_DIR) +
               (pg ? QStringLiteral("/postgresql.sql") : QStringLiteral("/sqlite.sql")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const QStringList rights = suite::usersAndRightsTables();
    QSqlQuery q(norva::Database::connection());
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        QString statement = line.trimmed();
        if (statement.isEmpty() || statement.startsWith(QLatin1String("--"))) continue;
        if (statement.endsWith(';')) statement.chop(1);
        // Takes the table's name by its position between single spaces: word 5 in "CREATE TABLE IF
        // NOT EXISTS T (...", word 7 in "CREATE INDEX IF NOT EXISTS I ON T (...", counting from 0.
        // A space must follow the name, or it would not match an entry of `rights`. Indexes are
        // thus left out along with their tables.
        const QString table =
            statement.section(' ', statement.startsWith(QLatin1String("CREATE TABLE")) ? 5 : 7, -1)
                .section(' ', 0, 0);
        if (!withRights && rights.contains(table)) continue;
        if (!q.exec(statement)) {
            *error = statement + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
    }
    return true;
}

TableRows tableContents(QSqlDatabase db, std::map<QString, QStringList>* columns) {
    TableRows contents;
    // Settled before the loop, because the loop itself fills an empty map: tested later, the
    // second table would look like one the caller had not asked for.
    const bool filled = columns && !columns->empty();
    for (const QString& table : tableNames(db)) {
        if (table == QLatin1String(suite::kVersionTable)) continue;
        const bool given = filled && columns->count(table);
        if (filled && !given) continue;
        QSqlQuery q(db);
        q.exec(given ? QStringLiteral("SELECT %1 FROM %2").arg(columns->at(table).join(", "), table)
                     : QStringLiteral("SELECT * FROM ") + table);
        const QSqlRecord record = q.record();
        if (columns && !given) {
            QStringList names;
            for (int i = 0; i < record.count(); ++i) names << record.fieldName(i).toUpper();
            (*columns)[table] = names;
        }
        // Creates the entry even when there are no rows, so an empty table differs from a missing
        // one.
        QStringList& rows = contents[table];
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < record.count(); ++i)
                row << record.fieldName(i).toUpper() + '=' + text(q.value(i));
            rows << row.join(QStringLiteral(", "));
        }
        // The SELECT has no ORDER BY, so the order of the rows as read means nothing.
        rows.sort();
    }
    return contents;
}

QStringList catalogDescription(QSqlDatabase db) {
    QStringList lines;
    QSqlQuery q(db);
    if (isPostgres(db)) {
        // Joining with || gives NULL as soon as one part is NULL; without COALESCE a column with
        // no length or no default would lose its whole description.
        q.exec(QStringLiteral(
            "SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || "
            "COALESCE(character_maximum_length::text, '') || ' ' || is_nullable || ' ' || "
            "COALESCE(column_default, '') FROM information_schema.columns WHERE table_schema = "
            "current_schema()"));
        while (q.next()) lines << q.value(0).toString();
        q.exec(
            QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = "
                           "current_schema()"));
        while (q.next()) lines << q.value(0).toString();
        q.exec(QStringLiteral(
            "SELECT conrelid::regclass::text || ' ' || pg_get_constraintdef(oid) "
            "FROM pg_constraint WHERE connamespace = current_schema()::regnamespace"));
        while (q.next()) lines << q.value(0).toString();
    } else {
        for (const QString& table : tableNames(db)) {
            QSqlQuery info(db);
            info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
            while (info.next())
                lines << QStringLiteral("%1.%2 %3 notnull=%4 default=%5 pk=%6")
                             .arg(table, info.value(1).toString(), info.value(2).toString(),
                                  info.value(3).toString(), text(info.value(4)),
                                  info.value(5).toString());
        }
        // The indexes SQLite makes itself for PRIMARY KEY and UNIQUE have no SQL text and are
        // skipped.
        q.exec(
            QStringLiteral("SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'index' "
                           "AND sql IS NOT NULL"));
        while (q.next()) lines << q.value(0).toString();
    }
    lines.sort();
    return lines;
}

bool hasTable(QSqlDatabase db, const QString& name) {
    return tableNames(db).contains(name.toUpper());
}

// Drops in name order without CASCADE and stops at the first refusal, leaving the earlier tables
// dropped.
bool dropAllTables(QSqlDatabase db, QString* error) {
    for (const QString& table : tableNames(db)) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DROP TABLE ") + table)) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

}  // namespace testsupport
