// The SQL pass-through layer against raw Qt SQL on SQLite, statement for statement: fetch by
// primary key, add a row, and read a 10,000-row SELECT into the record buffer. Prints the
// per-row cost ratio layer/raw of each after the benchmarks ran.
#include <benchmark/benchmark.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "suite/schema.h"
#include "suite/tables.h"

namespace {

// Rows seeded into OCP. The fetch benchmarks wrap their counter with this number, so it has to
// equal the length of orderKeys.
constexpr int kOrders = 10000;
constexpr int kReadRows = 10000;
// The 10,000 read rows therefore spread over ten order keys, READ-0 to READ-9, with items 0001 to
// 1000 in each. A larger value would outgrow the four-digit padding and break the text order of
// ITEM_OC.
constexpr int kItemsPerOrder = 1000;  // item numbers have four digits
const QString kReadPrefix = QStringLiteral("READ-");

// Key of each seeded order at its own index, filled by setUpDatabase and then cycled through by
// both fetch benchmarks.
std::vector<QString> orderKeys;
// Shared by both add benchmarks and not reset between calls. The library may call a benchmark
// function several times while it settles the iteration count, and a running number keeps each new
// key distinct.
int addCounter = 0;

// Joins the names in definition order, which is what lets readColumns and the bound values of
// BM_AddRaw work by position.
QString columnList(const norva::TableDef& def) {
    QStringList names;
    for (const norva::ColumnDef& c : def.columns) names << c.name;
    return names.join(',');
}

// Both read benchmarks take their SQL from here, so they select the same rows in the same order.
// The dialect quotes the LIKE pattern, the prefix followed by a percent sign.
QString readStatement() {
    return "SELECT * FROM OCPI  WHERE  OCPI.CNSOCP LIKE " +
           norva::Database::dialect().textLiteral(kReadPrefix + '%') +
           " ORDER BY OCPI.CNSOCP, OCPI.ITEM_OC ";
}

// Loads the shared OCP record without writing it. orderKeys[i] must exist already, so
// setUpDatabase appends the key first. For i = 4 the number is 100004 and QT_OC is 50.
void fillOrder(int i) {
    suite::OCP.clear();
    suite::OCP.CNSOCP = orderKeys[i];
    suite::OCP.COMPANIA = "01";
    suite::OCP.BODEGA = "01";
    suite::OCP.NRO_OC = QString::number(100000 + i);
    suite::OCP.IDTERCERO = "900123456";
    suite::OCP.F_EMISION = norva::today();
    suite::OCP.TRAMITE = "1";
    suite::OCP.COMPRADOR = "COMPRADOR1";
    suite::OCP.FORMAPAGO = "30D";
    suite::OCP.QT_OC = 12.5 * i;
    suite::OCP.TIPO_REQ = "S";
    suite::OCP.USUARIO = "bench";
    suite::OCP.OBSERVACIONES = "Entrega en bodega principal, horario de 8 a 12";
}

bool setUpDatabase(QTemporaryDir& dir) {
    norva::DatabaseConfig config;
    config.engine = norva::Engine::SQLite;
    config.path = dir.filePath(QStringLiteral("bench.sqlite"));
    norva::Database::configure(config);
    QString error;
    if (!norva::Database::open(&error) || !suite::createSchema(&error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return false;
    }
    // One transaction spans both seeding loops, so the 20,000 inserts are not committed one by
    // one. The function reports success only if the final commit succeeds.
    norva::Transaction t;
    if (!t.ok()) {
        std::fprintf(stderr, "transaction: %s\n", qPrintable(t.error()));
        return false;
    }
    for (int i = 0; i < kOrders; ++i) {
        // Pads the number to six digits, so i = 42 gives OC-000042.
        orderKeys.push_back(QStringLiteral("OC-%1").arg(i, 6, 10, QChar('0')));
        fillOrder(i);
        if (suite::OCP.add() != 0) {
            std::fprintf(stderr, "OCP: %s\n", qPrintable(suite::OCP.access().fileError()));
            return false;
        }
    }
    for (int i = 0; i < kReadRows; ++i) {
        suite::OCPI.clear();
        // Integer division picks the order and the remainder picks the item: i = 2500 becomes
        // READ-2 with item 0501.
        suite::OCPI.CNSOCP = kReadPrefix + QString::number(i / kItemsPerOrder);
        suite::OCPI.ITEM_OC = QStringLiteral("%1").arg(i % kItemsPerOrder + 1, 4, 10, QChar('0'));
        suite::OCPI.ARTICULO = "ART-" + QString::number(i);
        suite::OCPI.DESCRIPCION = "Tornillo hexagonal galvanizado 3/8 x 2";
        suite::OCPI.Q_OC = i;
        suite::OCPI.PCIO_UNT = 1250.75;
        suite::OCPI.UNDCIAL = "UND";
        suite::OCPI.MONEDA = "COP";
        suite::OCPI.DIAS_ENTR = 15;
        suite::OCPI.CCOSTO = "CC-100";
        suite::OCPI.AREA = "PRODUCCION";
        if (suite::OCPI.add() != 0) {
            std::fprintf(stderr, "OCPI: %s\n", qPrintable(suite::OCPI.access().fileError()));
            return false;
        }
    }
    return t.commit();
}

// Where the raw loops put every column value, as a caller would into its own variables.
struct Locals {
    QString texts[64];
    double reals[64];
    int ints[64];
};

// Relies on result column c being def.columns[c]. BM_FetchRaw ensures this by naming the columns
// through columnList; BM_ReadRaw selects * and so depends on the table having the order of its
// definition.
void readColumns(const QSqlQuery& q, const norva::TableDef& def, Locals& out) {
    const int n = static_cast<int>(def.columns.size());
    for (int c = 0; c < n; ++c) {
        switch (def.columns[c].type) {
            case norva::ColumnType::CString:
            case norva::ColumnType::String:
            case norva::ColumnType::Date:
                out.texts[c] = q.value(c).toString();
                break;
            case norva::ColumnType::Real:
                out.reals[c] = q.value(c).toDouble();
                break;
            // Whatever is neither text, date nor real is read as an integer.
            default:
                out.ints[c] = q.value(c).toInt();
                break;
        }
    }
    // Makes the compiler treat the stored values as used; otherwise it could drop conversions
    // whose results nobody reads.
    benchmark::DoNotOptimize(out);
}

void BM_FetchLayer(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        // The key goes into the shared record before the call, because fetch is told only which
        // index to use. Zero means the row was found.
        suite::OCP.CNSOCP = orderKeys[i++ % kOrders];
        if (suite::OCP.fetch(suite::OCPTable::OCPLLAVE0) != 0) state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(suite::OCP.QT_OC);
    }
}

void BM_FetchRaw(benchmark::State& state) {
    const norva::TableDef& def = suite::OCPTable::definition();
    QSqlQuery q(norva::Database::connection());
    q.setForwardOnly(true);
    // Prepared once outside the loop, so an iteration pays for binding, executing, stepping to the
    // row and converting its columns, but not for parsing the SQL.
    q.prepare("SELECT " + columnList(def) + " FROM OCP WHERE CNSOCP = ? LIMIT 1");
    Locals locals;
    int i = 0;
    for (auto _ : state) {
        q.addBindValue(orderKeys[i++ % kOrders]);
        if (!q.exec() || !q.next()) state.SkipWithError("fetch failed");
        readColumns(q, def, locals);
        // Ends the active result so that the statement holds no open cursor when the next key is
        // bound.
        q.finish();
    }
}

// Takes the added rows out again so that later benchmarks meet the table at its seeded size. The
// prefix must match no seeded key, and these start with OC-.
void removeAdded(const QString& prefix) {
    QSqlQuery(norva::Database::connection())
        .exec("DELETE FROM OCP WHERE CNSOCP LIKE " +
              norva::Database::dialect().textLiteral(prefix + '%'));
}

void BM_AddLayer(benchmark::State& state) {
    fillOrder(0);
    // Opened before the timed loop and committed after it, so the figure is the cost of an insert
    // inside a running transaction, without the commit. BM_AddRaw does the same.
    norva::Transaction t;
    for (auto _ : state) {
        // Only the key changes from row to row; the other fields keep what fillOrder(0) put in the
        // record.
        suite::OCP.CNSOCP = "ADD-L-" + QString::number(addCounter++);
        if (suite::OCP.add() != 0) state.SkipWithError("add failed");
    }
    t.commit();
    removeAdded("ADD-L-");  // after the timed loop
}

void BM_AddRaw(benchmark::State& state) {
    const norva::TableDef& def = suite::OCPTable::definition();
    fillOrder(0);
    // The same values, held in the caller's own variables.
    std::vector<QVariant> values;
    // Takes the values from the record that fillOrder(0) has just loaded, in column order to match
    // the placeholders. This conversion happens once, ahead of the timed loop.
    for (int c = 0; c < suite::OCP.columnCount(); ++c) {
        const norva::ColumnType type = def.columns[c].type;
        // The record gives a date as a day number, which the dialect turns into the form the
        // database stores.
        if (type == norva::ColumnType::Date)
            values.push_back(norva::Database::dialect().dayToSql(suite::OCP.value(c).toInt()));
        else if (type == norva::ColumnType::Real || suite::OCP.value(c).toString() != "")
            values.push_back(suite::OCP.value(c));
        else
            values.push_back(QStringLiteral(""));  // blank texts are empty, not NULL
    }
    QStringList marks;
    for (size_t c = 0; c < def.columns.size(); ++c) marks << QStringLiteral("?");
    QSqlQuery q(norva::Database::connection());
    q.prepare("INSERT INTO OCP (" + columnList(def) + ") VALUES (" + marks.join(',') + ")");
    norva::Transaction t;
    for (auto _ : state) {
        // Overwrites the first column, so CNSOCP has to stay first in the definition for the keys
        // to be unique and for removeAdded to find them.
        values[0] = "ADD-R-" + QString::number(addCounter++);
        // Qt restarts positional binding after each exec, so the full list is bound again for
        // every row.
        for (const QVariant& v : values) q.addBindValue(v);
        if (!q.exec()) state.SkipWithError("add failed");
    }
    t.commit();
    removeAdded("ADD-R-");  // after the timed loop
}

void BM_ReadLayer(benchmark::State& state) {
    const QString statement = readStatement();
    for (auto _ : state) {
        // Running the statement is part of the timed work, as it is in the raw loop; next then
        // returns 0 for each row it delivers into the record.
        suite::OCPI.sql(statement);
        int rows = 0;
        while (suite::OCPI.next() == 0) ++rows;
        // A short or long result would make the per-row figure meaningless, so it is reported as
        // an error, and SummaryReporter leaves such runs out.
        if (rows != kReadRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(suite::OCPI.Q_OC);
    }
    state.SetItemsProcessed(state.iterations() * kReadRows);
}

void BM_ReadRaw(benchmark::State& state) {
    const norva::TableDef& def = suite::OCPITable::definition();
    const QString statement = readStatement().trimmed();
    Locals locals;
    for (auto _ : state) {
        // The query is built and executed as plain text in each iteration, so the cost of
        // preparing the statement is spread over the 10,000 rows.
        QSqlQuery q(norva::Database::connection());
        q.setForwardOnly(true);
        q.exec(statement);
        int rows = 0;
        while (q.next()) {
            readColumns(q, def, locals);
            ++rows;
        }
        if (rows != kReadRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kReadRows);
}

BENCHMARK(BM_FetchLayer);
BENCHMARK(BM_FetchRaw);
BENCHMARK(BM_AddLayer);
BENCHMARK(BM_AddRaw);
// The unit affects only the console table; the summary calculates from seconds.
BENCHMARK(BM_ReadLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMillisecond);

/// The console report, keeping the best seconds per iteration of each benchmark.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as the mean and median;
            // only measured runs count here. The check on iterations also keeps the division below
            // from dividing by zero.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            const double perIteration = run.real_accumulated_time / run.iterations;
            const std::string name = run.run_name.function_name;
            auto [it, inserted] = best_.emplace(name, perIteration);
            // Repetitions of one benchmark share a function name, so the fastest replaces slower
            // ones: 2.0, 1.8 and 1.9 microseconds leave 1.8.
            if (!inserted) it->second = std::min(it->second, perIteration);
        }
    }
    // A benchmark left out by a filter or dropped for an error gives NaN, which carries through
    // the arithmetic in main and shows up as nan instead of a false ratio.
    double best(const std::string& name) const {
        auto it = best_.find(name);
        return it == best_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
    }

private:
    std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    if (!dir.isValid() || !setUpDatabase(dir)) return 1;
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so whatever is left is a mistake and ends
    // the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The names are looked up as text in the reporter, so they must match the registered functions
    // exactly. The row count divides an iteration that handles many rows.
    const struct {
        const char* label;
        const char* layer;
        const char* raw;
        int rows;
    } pairs[] = {
        {"fetch by primary key", "BM_FetchLayer", "BM_FetchRaw", 1},
        {"add one row", "BM_AddLayer", "BM_AddRaw", 1},
        {"read 10,000-row SELECT", "BM_ReadLayer", "BM_ReadRaw", kReadRows},
    };
    std::printf("\n%-24s %14s %14s %8s\n", "per row", "layer (ns)", "raw (ns)", "ratio");
    for (const auto& p : pairs) {
        // Seconds per iteration become nanoseconds per row: 0.02 s for 10,000 rows is 2000 ns.
        const double layer = reporter.best(p.layer) / p.rows * 1e9;
        const double raw = reporter.best(p.raw) / p.rows * 1e9;
        std::printf("%-24s %14.0f %14.0f %8.2f\n", p.label, layer, raw, layer / raw);
    }
    // Closes the connection while the temporary folder still exists; the folder is deleted when
    // dir goes out of scope.
    norva::Database::closeThread();
    return 0;
}
