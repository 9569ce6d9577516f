// What the benchmarks share: a fresh database with the table model, statements run bare with
// their failure printed, every column of a statement's rows read, the median of a figure over
// warm runs, and the engines a benchmark measures on.
#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

#include "platform/core/database.h"

namespace bench {

/// Runs one statement on the current connection; false, with the statement and the error
/// printed to standard error, when it fails.
bool run(const QString& sql);

/// Configures `config`, opens it and makes the table model in it; false, with the reason
/// printed, when not.
bool freshDatabase(const norva::DatabaseConfig& config);

/// Runs a prepared statement with `values` and reads every column of every row; the rows read,
/// or 0 with the error printed when the statement fails.
int readAll(QSqlQuery& q, const QVariantList& values = {});

/// The median of a figure's runs.
double median(std::vector<double> runs);

/// Calls `once` to warm the cache and then `runs` times more, each call giving the figures of
/// one run (or none, which stops the runs). The answer holds each figure's counted runs:
/// `[figure][run]`; it is empty when a call stopped.
std::vector<std::vector<double>> warmRuns(int runs,
                                          const std::function<std::vector<double>()>& once);

/// One engine a benchmark measures on.
struct Engine {
    const char* name;  ///< "SQLite" or "PostgreSQL", the label of the figures' lines
    QString folder;    ///< a temporary folder for the run's files (and SQLite's databases)
    QString server;    ///< PostgreSQL: the connection string; empty on SQLite
    QString stem;      ///< PostgreSQL: the start of the names of this run's schemas

    /// The database called `name`: a file of the folder on SQLite, a schema of this run's own
    /// on PostgreSQL (one of those `onEngines` was given).
    norva::DatabaseConfig database(const QString& name) const;
};

/// Calls `measure` on SQLite, and again on PostgreSQL when NORVA_BENCH_PG holds a connection
/// string. There each of `databases` is a schema made before the call and dropped, with all it
/// holds, after it.
void onEngines(const QStringList& databases, const std::function<void(const Engine&)>& measure);

}  // namespace bench
