// Opening the order browse over 1,000,000 orders of the working warehouse, half of them with
// something received (which the list skips): the order list's first page with each row's
// supplier name against the raw query of the rows shown, one SELECT with the same condition and
// order joined to PRO for the supplier's name, limited to one page of 40 rows. The list's time
// is the first page's reading less the reading of the two lists that follow it (the selected
// order's items and imputations, timed again on their own); the whole reading and the window's
// start are printed too. Warm cache, median of 5 runs. SQLite always, PostgreSQL when
// NORVA_BENCH_PG holds a connection string (a schema of its own).
//
//   order_browse_bench [orders]   (default 1000000)
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "bench_support.h"
#include "norva/orders/order_browse.h"
#include "platform/core/interaction.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"

namespace {

constexpr int kPage = 40;
constexpr int kRuns = 5;
constexpr int kSuppliers = 1000;

using bench::run;

/// The orders, written by the server itself: numbers in order, suppliers and buyers in turn,
/// states blank to '3' with a few '9', and every other order received in part.
bool prepare(const norva::DatabaseConfig& config, int orders) {
    if (!bench::freshDatabase(config)) return false;
    const bool pg = config.engine == norva::Engine::PostgreSQL;
    const QString series =
        pg ? QStringLiteral("FROM generate_series(0, %1) AS n(i)").arg(orders - 1)
           : QStringLiteral(
                 "FROM (WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                 "WHERE i < %1) SELECT i FROM n)")
                 .arg(orders - 1);
    const auto padded = [pg](const QString& expr, int width) {
        return pg ? QStringLiteral("lpad((%1)::text, %2, '0')").arg(expr).arg(width)
                  : "printf('%0" + QString::number(width) + "d', " + expr + ")";
    };
    norva::Transaction t;
    const bool written =
        run(QStringLiteral("INSERT INTO PRO (IDTERCERO, RAZONSOCIAL) SELECT 'P' || %1, "
                           "'Proveedor número ' || %1 %2")
                .arg(padded("i", 4),
                     pg ? QStringLiteral("FROM generate_series(0, %1) AS n(i)").arg(kSuppliers - 1)
                        : QStringLiteral("FROM (WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT "
                                         "i + 1 FROM n WHERE i < %1) SELECT i FROM n)")
                              .arg(kSuppliers - 1))) &&
        run(QStringLiteral(
                "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, TRAMITE, COMPRADOR, "
                "QT_OC, QT_RECIBIDA, TIPO_REQ, CARGOD, USUARIO, OBSERVACIONES) SELECT "
                "'010101' || %1, '01', '01', 'OC-' || %2, 'P' || %3, CASE WHEN i % 50 = 7 THEN "
                "'9' WHEN i % 4 = 0 THEN '' ELSE '' || (i % 4) END, 'COMP' || (i % 7), 10, "
                "CASE WHEN i % 2 = 1 THEN 5 ELSE 0 END, 'S', '1', 'bench', 'Entrega en bodega "
                "principal' %4")
                .arg(padded("(CAST(i AS BIGINT) * 7919) % " + QString::number(orders), 8),
                     padded("i", 8), padded("i % " + QString::number(kSuppliers), 4), series)) &&
        run(QStringLiteral(
            "INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, Q_OC, PCIO_UNT) SELECT "
            "CNSOCP, '0001', 'ART-1', 10, 100 FROM OCP WHERE NRO_OC < 'OC-00000100'"));
    if (!written || !t.commit()) return false;
    return run(QStringLiteral("ANALYZE OCP")) && run(QStringLiteral("ANALYZE PRO")) &&
           run(QStringLiteral("ANALYZE OCPI"));
}

/// The raw query of the rows the list shows.
double rawFirstPage(int* rows) {
    QSqlQuery q(norva::Database::connection());
    q.setForwardOnly(true);
    QElapsedTimer timer;
    timer.start();
    q.prepare(
        "SELECT OCP.*, PRO.RAZONSOCIAL FROM OCP LEFT JOIN PRO ON PRO.IDTERCERO = OCP.IDTERCERO "
        "WHERE OCP.COMPANIA = ? AND OCP.BODEGA = ? AND OCP.TRAMITE <= '3' AND OCP.QT_RECIBIDA <= "
        "0 ORDER BY OCP.NRO_OC, OCP.CNSOCP LIMIT ?");
    *rows = bench::readAll(q, {QStringLiteral("01"), QStringLiteral("01"), kPage});
    return timer.nsecsElapsed() / 1e3;
}

/// The window without its event loop: its start (access gate, parameters, filter), then its
/// first showing's reading: the order list's first page, which the item and imputation lists of
/// the selected order follow.
class OpenedBrowse : public norva::orders::OrderBrowse {
public:
    struct Times {
        double start = 0;     ///< Init
        double page = 0;      ///< the order list's page with its names, and the two child lists
        double children = 0;  ///< the two child lists read again on their own
    };
    bool open(Times* t) {
        QElapsedTimer timer;
        timer.start();
        if (!Init()) return false;
        t->start = timer.nsecsElapsed() / 1e3;
        orders().setPageSize(kPage);
        timer.restart();
        orders().resetToStart();
        t->page = timer.nsecsElapsed() / 1e3;
        timer.restart();
        items().resetToStart();
        imputations().resetToStart();
        t->children = timer.nsecsElapsed() / 1e3;
        return true;
    }
};

void measure(const char* engine, const norva::DatabaseConfig& config, int orders) {
    QElapsedTimer load;
    load.start();
    if (!prepare(config, orders)) return;
    const double loaded = load.elapsed() / 1e3;
    pelmo::addUser("BENCH", "ADM", "bench");
    suite::PELMO.USUARIO = "BENCH";
    int shown = 0, rawRows = 0;
    QString first;
    const auto runs = bench::warmRuns(kRuns, [&]() -> std::vector<double> {
        OpenedBrowse window;
        OpenedBrowse::Times t;
        if (!window.open(&t)) return {};
        shown = window.orders().rowCount();
        first = window.orders().cellText(0, 0);
        const double r = rawFirstPage(&rawRows);
        return {t.page - t.children, t.page, t.start, r};
    });
    if (runs.empty()) return;
    const double l = bench::median(runs[0]), w = bench::median(runs[1]), r = bench::median(runs[3]);
    std::printf(
        "%-10s %d orders (loaded in %.0f s), %d rows shown from %s (raw query %d):\n"
        "  order list page %.0f us, raw query %.0f us, ratio %.2f\n"
        "  with the items and imputations of the selected order %.0f us, ratio %.2f\n"
        "  window start before the first page (gate, parameters) %.0f us\n"
        "  (medians of %d runs)\n",
        engine, orders, loaded, shown, qPrintable(first), rawRows, l, r, l / r, w, w / r,
        bench::median(runs[2]), kRuns);
    norva::Database::closeThread();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int orders = argc > 1 ? std::atoi(argv[1]) : 1000000;
    norva::ScriptedInteraction quiet;
    norva::Interaction::install(&quiet);
    suite::GLO.CIAUSR = "01";
    suite::GLO.BODEGA = "01";
    suite::PELMO.APLICACION = "NORVA";

    bench::onEngines({"orders"}, [orders](const bench::Engine& engine) {
        measure(engine.name, engine.database("orders"), orders);
    });
    norva::Interaction::install(nullptr);
    return 0;
}
