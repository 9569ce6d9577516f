// The requisition selection list over 100,000 requisitions of which 1% qualify: time to the first
// page of the window's list against the single raw query that returns the same page (SQLite).
//
//   requisition_list_bench [requisitions]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_support.h"
#include "norva/requisitions/requisition_selection.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"

namespace {

// Writes everything in one transaction and returns whether the commit succeeded. With the default
// 100,000 requisitions, 1,000 qualify, far more than one page.
bool fill(int count) {
    norva::Transaction t;
    QSqlQuery rq(norva::Database::connection()), iq(norva::Database::connection());
    rq.prepare(
        "INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, CARGOD, ESTADO) VALUES (?, "
        "'01', '01', ?, ?, ?)");
    iq.prepare(
        "INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA) VALUES (?, '0001', "
        "'A', 1)");
    for (int r = 0; r < count; ++r) {
        // One in a hundred qualifies; of the others some are closed, some not direct charge and
        // some have no lines, so that each condition rejects rows.
        const bool qualifies = r % 100 == 0;
        // Zero padding makes text order equal numeric order, which matters because the page is
        // sorted by NRO_RQU.
        const QString cns = QStringLiteral("R%1").arg(r, 7, 10, QChar('0'));
        rq.addBindValue(cns);
        rq.addBindValue(QStringLiteral("N%1").arg(r, 7, 10, QChar('0')));
        // The condition groups as (qualifies || r % 3), so 300 is direct charge because it
        // qualifies, although it divides by three, while 303 is not.
        rq.addBindValue(qualifies || r % 3 ? QStringLiteral("1") : QStringLiteral("0"));
        // The raw query wants a state below '2', so '1' passes and the '3' of all other rows does
        // not.
        rq.addBindValue(qualifies ? QStringLiteral("1") : QStringLiteral("3"));
        if (!rq.exec()) return false;
        // Even numbers that do not qualify stay without lines: 200 gets one, 201 gets one, 202
        // gets none.
        if (qualifies || r % 2) {
            iq.addBindValue(cns);
            iq.exec();
        }
    }
    return t.commit();
}

// Returns microseconds, and includes building and preparing the query as well as reading its rows.
// CNSRQU settles ties in the sort, so the page is well defined.
double rawFirstPage(int rows) {
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q(norva::Database::connection());
    q.setForwardOnly(true);
    q.prepare(
        "SELECT * FROM RQU WHERE COMPANIA = ? AND BODEGA = ? AND CARGOD = '1' AND ESTADO < "
        "'2' AND EXISTS (SELECT 1 FROM RQUI WHERE RQUI.CNSRQU = RQU.CNSRQU) ORDER BY "
        "NRO_RQU, CNSRQU LIMIT ?");
    bench::readAll(q, {QStringLiteral("01"), QStringLiteral("01"), rows});
    return timer.nsecsElapsed() / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    if (!bench::freshDatabase({norva::Engine::SQLite, dir.filePath("rqu.sqlite"), {}})) return 1;
    if (!fill(count)) {
        std::fprintf(stderr, "setup: the requisitions could not be written\n");
        return 1;
    }
    // Must agree with the company and store that fill writes and rawFirstPage binds, so that both
    // sides look at the same requisitions.
    suite::GLO.CIAUSR = "01";
    suite::GLO.BODEGA = "01";
    suite::PELMO.APLICACION = "NORVA";
    suite::PELMO.USUARIO = "BENCH";
    pelmo::addUser("BENCH", "ADM", "bench");

    std::vector<double> list, raw;
    int shown = 0;
    // List and raw query take turns within each round, so a slow spell of the machine falls on
    // both.
    for (int i = 0; i < 15; ++i) {
        norva::requisitions::RequisitionSelection window;
        // Set before the reset, so the first page is loaded at the same 40 rows the raw query is
        // limited to. Building the window is not timed.
        window.requisitions().setPageSize(40);
        QElapsedTimer timer;
        timer.start();
        window.requisitions().resetToStart();
        list.push_back(timer.nsecsElapsed() / 1e3);
        shown = window.requisitions().rowCount();
        raw.push_back(rawFirstPage(40));
    }
    // Medians keep a slow first round, when caches are still cold, from distorting the ratio.
    const double l = bench::median(list), r = bench::median(raw);
    std::printf(
        "%d requisitions, %d rows on the first page: list %.0f us, raw query %.0f us, "
        "ratio %.2f (median of %zu)\n",
        count, shown, l, r, l / r, list.size());
    return 0;
}
