// The database arguments (--db PATH | --pg CONNINFO) and the fixed session values shared by the
// benchmark's seeding and floor programs.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

#include "platform/core/database.h"

namespace bench {

/// The session every run of the benchmark works in; generate_bench.sh passes the same values.
inline const QString kCompany = QStringLiteral("01");
inline const QString kWarehouse = QStringLiteral("01");
inline const QString kSite = QStringLiteral("S1");

/// Takes "--db PATH" or "--pg CONNINFO" from the front of `args`; false when neither is there.
inline bool takeDatabase(QStringList& args, norva::DatabaseConfig* config) {
    if (args.size() < 2) return false;
    if (args[0] == QLatin1String("--db"))
        *config = {norva::Engine::SQLite, args[1], {}};
    else if (args[0] == QLatin1String("--pg"))
        *config = {norva::Engine::PostgreSQL, {}, args[1]};
    else
        return false;
    args.remove(0, 2);
    return true;
}

/// Opens the calling thread's connection with the settings the host uses; reports a failure.
inline bool openDatabase(const norva::DatabaseConfig& config) {
    norva::Database::configure(config);
    QString error;
    if (!norva::Database::open(&error)) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

}  // namespace bench
