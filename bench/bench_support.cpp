/*
 * Sets up the database a benchmark measures on and turns its timings into figures. onEngines hands
 * an Engine to the callback, whose database() gives the configuration that freshDatabase opens and
 * fills with tables. The statements then go through norva::Database's current connection, so
 * configuring must come before run. warmRuns gathers the timings by figure, and median reduces one
 * figure's list to a number.
 */
#include "bench_support.h"

#include <unistd.h>

#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "suite/schema.h"

namespace bench {

bool run(const QString& sql) {
    QSqlQuery q(norva::Database::connection());
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(200)),
                     qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

bool freshDatabase(const norva::DatabaseConfig& config) {
    norva::Database::configure(config);
    QString error;
    if (!norva::Database::open(&error) || !suite::createSchema(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

int readAll(QSqlQuery& q, const QVariantList& values) {
    // Values bind by position, so their order must match the placeholders.
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(q.lastQuery().left(200)),
                     qPrintable(q.lastError().text()));
        return 0;
    }
    int rows = 0;
    const int columns = q.record().count();
    QVariant sink;
    while (q.next()) {
        for (int c = 0; c < columns; ++c) sink = q.value(c);
        ++rows;
    }
    // Ends the result set so that the caller can execute the prepared query again.
    q.finish();
    return rows;
}

double median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    // Needs at least one run; an even count gives the upper middle, so 4 runs pick index 2.
    return runs[runs.size() / 2];
}

std::vector<std::vector<double>> warmRuns(int runs,
                                          const std::function<std::vector<double>()>& once) {
    if (once().empty()) return {};
    std::vector<std::vector<double>> figures;
    for (int i = 0; i < runs; ++i) {
        const std::vector<double> run = once();
        if (run.empty()) return {};
        // The first counted run sets the size: 5 runs of 2 figures end as 2 lists of 5.
        figures.resize(run.size());
        for (std::size_t f = 0; f < run.size(); ++f) figures[f].push_back(run[f]);
    }
    return figures;
}

norva::DatabaseConfig Engine::database(const QString& name) const {
    if (server.isEmpty()) return {norva::Engine::SQLite, folder + '/' + name + ".sqlite", {}};
    // The search_path makes unqualified table names resolve to this schema.
    return {
        norva::Engine::PostgreSQL, {}, server + " options='-c search_path=" + stem + name + "'"};
}

void onEngines(const QStringList& databases, const std::function<void(const Engine&)>& measure) {
    QTemporaryDir dir;
    measure({"SQLite", dir.path(), {}, {}});

    const QString server = qEnvironmentVariable("NORVA_BENCH_PG");
    if (server.isEmpty()) return;
    const Engine postgres{"PostgreSQL", dir.path(), server,
                          QStringLiteral("bench_%1_").arg(getpid())};
    // The schemas are made and dropped through a connection to the server itself.
    norva::Database::configure({norva::Engine::PostgreSQL, {}, server});
    for (const QString& name : databases) run("CREATE SCHEMA " + postgres.stem + name);
    measure(postgres);
    // The callback may have configured another database, so the server is set again before the
    // drops.
    norva::Database::configure({norva::Engine::PostgreSQL, {}, server});
    run(QStringLiteral("SET client_min_messages TO WARNING"));  // no notice per table dropped
    for (const QString& name : databases) run("DROP SCHEMA " + postgres.stem + name + " CASCADE");
}

}  // namespace bench
