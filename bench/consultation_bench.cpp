// The orders to print (SLCOCPIMPR) over 1,000,000 orders of which 0.1% are "A Impresion" with
// nothing received: time to the window's first page (the main list read, each row with its
// supplier's name, and the child lists of the first row) against the raw query of the same page,
// one SELECT with the same condition and order joined to PRO for the name. Page of 40 rows, warm
// cache (one run of each first), median of 5 runs. SQLite always; PostgreSQL when NORVA_BENCH_PG
// holds a connection string (the run works in a schema of its own).
//
//   consultation_bench [orders]   (default 1000000)
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "bench_support.h"
#include "norva/consultation/order_consultation.h"
#include "norva/shell/module.h"
#include "platform/core/interaction.h"
#include "suite/globals.h"

namespace {

constexpr int kPage = 40;
constexpr int kRuns = 5;

using bench::run;

/// A fresh database with `count` orders of one warehouse, made by the server itself. One order in
/// a thousand is to print with nothing received; the others are generated, printed, received,
/// in code 9, or to print with something received already, so that each test of the admission
/// rejects rows. Order numbers do not follow the consecutives, so the admitted rows lie spread
/// over the list's order.
bool prepare(const norva::DatabaseConfig& config, int count) {
    if (!bench::freshDatabase(config)) return false;
    const bool pg = config.engine == norva::Engine::PostgreSQL;
    const QString series =
        pg ? QStringLiteral("FROM generate_series(0, %1) AS n(i)").arg(count - 1)
           : QStringLiteral(
                 "FROM (WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s "
                 "WHERE i < %1) SELECT i FROM s) AS n")
                 .arg(count - 1);
    const QString number =
        pg ? QStringLiteral("lpad(((i::bigint * 7919) % %1)::text, 8, '0')").arg(count)
           : QStringLiteral("printf('%08d', (i * 7919) % %1)").arg(count);
    const QString supplier =
        pg ? QStringLiteral("'P' || (i % 500)::text") : QStringLiteral("'P' || (i % 500)");
    const QString consecutive = pg ? QStringLiteral("'C' || i::text") : QStringLiteral("'C' || i");
    norva::Transaction t;
    if (!run(
            QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, TRAMITE, "
                           "COMPRADOR, FORMAPAGO, QT_OC, QT_RECIBIDA, TIPO_REQ) SELECT %1, '01', "
                           "'01', 'N' || %2, %3, CASE WHEN i % 1000 = 0 THEN '1' WHEN i % 5 = 0 "
                           "THEN '' WHEN i % 5 = 1 THEN '2' WHEN i % 5 = 2 THEN '3' WHEN i % 5 = "
                           "3 THEN '9' ELSE '1' END, 'COMP1', '30DIAS', 10, CASE WHEN i % 1000 = "
                           "0 OR i % 5 = 0 THEN 0 ELSE 1 END, 'S' ")
                .arg(consecutive, number, supplier) +
            series))
        return false;
    if (!run(QStringLiteral("INSERT INTO PRO (IDTERCERO, RAZONSOCIAL) SELECT 'P' || %1, 'Proveedor "
                            "de prueba ' || %1 ")
                 .arg(pg ? QStringLiteral("i::text") : QStringLiteral("i")) +
             (pg ? QStringLiteral("FROM generate_series(0, 499) AS n(i)")
                 : QStringLiteral("FROM (WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
                                  "FROM s WHERE i < 499) SELECT i FROM s) AS n"))))
        return false;
    if (!t.commit()) return false;
    return run(QStringLiteral("ANALYZE OCP")) && run(QStringLiteral("ANALYZE PRO"));
}

/// The page as one hand-written query: the same range, condition and order, the supplier's name
/// joined, read whole.
int rawFirstPage() {
    QSqlQuery q(norva::Database::connection());
    q.setForwardOnly(true);
    q.prepare(
        "SELECT OCP.*, PRO.RAZONSOCIAL FROM OCP LEFT JOIN PRO ON PRO.IDTERCERO = "
        "OCP.IDTERCERO WHERE OCP.COMPANIA = ? AND OCP.BODEGA = ? AND OCP.QT_RECIBIDA <= 0 "
        "AND RTRIM(OCP.TRAMITE) = '1' ORDER BY OCP.COMPANIA, OCP.BODEGA, OCP.NRO_OC, "
        "OCP.CNSOCP LIMIT ?");
    return bench::readAll(q, {QStringLiteral("01"), QStringLiteral("01"), kPage});
}

void measure(const char* engine, const norva::DatabaseConfig& config, int count) {
    if (!prepare(config, count)) return;
    using norva::consultation::Member;
    using norva::consultation::OrderConsultation;
    int shown = 0, rawRows = 0;
    const auto runs = bench::warmRuns(kRuns, [&] {
        OrderConsultation window(Member::SLCOCPIMPR);
        window.orders().setPageSize(kPage);
        QElapsedTimer timer;
        timer.start();
        window.orders().resetToStart();
        const double l = timer.nsecsElapsed() / 1e3;
        shown = window.orders().rowCount();
        timer.restart();
        rawRows = rawFirstPage();
        return std::vector<double>{l, timer.nsecsElapsed() / 1e3};
    });
    const double l = bench::median(runs[0]), r = bench::median(runs[1]);
    std::printf(
        "%-10s %d orders, first page %d rows (raw %d): window %.0f us, raw query %.0f us, "
        "ratio %.2f (median of %d)\n",
        engine, count, shown, rawRows, l, r, l / r, kRuns);
    norva::Database::closeThread();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    norva::ScriptedInteraction quiet;
    norva::Interaction::install(&quiet);
    suite::GLO.CIAUSR = "01";
    suite::GLO.BODEGA = "01";
    norva::module::GLO.TIPIMPR = 0;

    bench::onEngines({"consulta"}, [count](const bench::Engine& engine) {
        measure(engine.name, engine.database("consulta"), count);
    });
    norva::Interaction::install(nullptr);
    return 0;
}
