// SQLite's online backup of this thread's connection into a whole output file.
#include "platform/core/database_backup.h"

#include <sqlite3.h>

#include <QFile>
#include <QSqlDriver>

#include "platform/core/database.h"
#include "platform/core/output_file.h"

namespace norva {

namespace {

QString copyFailed(const QString& target, const QString& why) {
    return QStringLiteral("No se pudo copiar la base de datos a %1: %2").arg(target, why);
}

/// Copies the database of `source` into the empty file `file`; empty when done, else why not.
QString copyInto(sqlite3* source, const QString& file) {
    sqlite3* copy = nullptr;
    int rc =
        sqlite3_open_v2(QFile::encodeName(file).constData(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    QString why;
    if (rc == SQLITE_OK) {
        // The copy is a temporary until it is complete: it needs no journal of its own.
        sqlite3_exec(copy, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
        if (!backup) {
            why = QString::fromUtf8(sqlite3_errmsg(copy));
        } else {
            // All pages in one step, under one read transaction of the source: one state of the
            // database. The source's busy timeout covers a writer that holds it briefly.
            rc = sqlite3_backup_step(backup, -1);
            const int finished = sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                why = QString::fromUtf8(sqlite3_errstr(rc));
            else if (finished != SQLITE_OK)
                why = QString::fromUtf8(sqlite3_errstr(finished));
        }
    } else {
        why = QString::fromUtf8(copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc));
    }
    if (sqlite3_close(copy) != SQLITE_OK && why.isEmpty())
        why = QString::fromUtf8(sqlite3_errmsg(copy));
    return why;
}

}  // namespace

QString backupDatabase(const QString& target) {
    if (Database::dialect().engine() != Engine::SQLite)
        return copyFailed(target, QStringLiteral("solo se copia una base de datos SQLite"));
    QSqlDatabase& db = Database::connection();
    if (!db.isOpen()) return copyFailed(target, db.lastError().text().simplified());
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return copyFailed(target, QStringLiteral("el controlador no da la conexión SQLite"));
    sqlite3* source = *static_cast<sqlite3* const*>(handle.constData());

    QString error;
    const QString temporary = temporaryBeside(target, &error);
    if (temporary.isEmpty()) return error;
    const QString why = copyInto(source, temporary);
    if (!why.isEmpty()) {
        QFile::remove(temporary);
        return copyFailed(target, why);
    }
    return putFileInPlace(temporary, target);
}

}  // namespace norva
