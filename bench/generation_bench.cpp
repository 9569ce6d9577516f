// Order generation throughput against its floor: the same rows written by a bare loop of prepared
// statements, one transaction per order, on the same engine. SQLite always; PostgreSQL when
// NORVA_BENCH_PG holds a connection string (each run gets a schema of its own).
//
//   generation_bench [requisitions]   (default 10000, five lines each)
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <cstdio>

#include "bench_support.h"
#include "norva/requisitions/order_generator.h"
#include "platform/core/interaction.h"
#include "suite/globals.h"

namespace {

// Times order generation on each engine against hand-written statements and prints both rates.
// Within measure, prepare seeds one database and generate runs the real generator on it, then
// prepare seeds a second one and floorLoop does the work directly. Neither timed function takes a
// database: each works on the connection the preceding prepare opened, so the pairs must stay
// together. The seeded keys and codes, the generator's selection and the floor's literals agree by
// hand, so a change to one must be carried to the others.
constexpr int kLines = 5;

using bench::run;

/// A fresh database with `count` open direct-charge requisitions of five lines each.
bool prepare(const norva::DatabaseConfig& config, int count) {
    if (!bench::freshDatabase(config)) return false;
    // One transaction holds the whole load; otherwise each insert would commit on its own and
    // seeding thousands of requisitions would be far slower.
    norva::Transaction t;
    // The series starts at 0 and the floor adds one before reading it, so its first order gets
    // number 1.
    run("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 0, 999999999)");
    run("INSERT INTO VCO (COMPANIA, MONEDA) VALUES ('', 'COP')");
    QSqlQuery rq(norva::Database::connection()), iq(norva::Database::connection());
    rq.prepare(
        "INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, TIPO_REQ, CARGOD, ESTADO) "
        "VALUES (?, '01', '01', ?, 'S', '1', '1')");
    iq.prepare(
        "INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, DESCRIPCION, COMPRADOR, VIA, "
        "Q_SOLICITADA, UNDCIAL, AREA, DPTO, CCOSTO) VALUES (?, ?, ?, 'Articulo de prueba', "
        "'COMP1', 'T', ?, 'UND', 'ADM', 'CONT', 'CC01')");
    for (int r = 0; r < count; ++r) {
        // Padded to eight digits, so r = 42 gives RQ00000042; floorLoop rebuilds the same key from
        // the same r.
        const QString cns = QStringLiteral("RQ%1").arg(r, 8, 10, QChar('0'));
        rq.addBindValue(cns);
        rq.addBindValue(QString::number(r));
        rq.exec();
        for (int i = 1; i <= kLines; ++i) {
            iq.addBindValue(cns);
            iq.addBindValue(QStringLiteral("%1").arg(i, 4, 10, QChar('0')));
            iq.addBindValue(QStringLiteral("ART%1").arg(i));
            iq.addBindValue(double(i));
            iq.exec();
        }
    }
    return t.commit();
}

// Returns the seconds spent in processStatement alone; building the generator and starting its run
// stay off the clock. The condition matches every seeded requisition: company and warehouse '01',
// direct charge '1', and state '1', which is within <= '2'.
double generate() {
    norva::requisitions::OrderGenerator generator(
        norva::requisitions::GenerationStyle::selectionWindow());
    generator.startRun();
    QElapsedTimer timer;
    timer.start();
    generator.processStatement(
        " SELECT * FROM RQU  WHERE  RQU.COMPANIA = '01' AND  RQU.BODEGA   = '01' AND  RQU.CARGOD "
        " = '1' AND  RQU.ESTADO  <= '2'");
    return timer.nsecsElapsed() / 1e9;
}

/// The floor: the rows the generator writes (the series row, the order, its lines, the marks and
/// the requisition), by prepared statements, a transaction per order.
double floorLoop(int count) {
    QSqlDatabase& db = norva::Database::connection();
    QSqlQuery series(db), header(db), line(db), mark(db), state(db);
    series.prepare("UPDATE GCS SET ACTUAL = ACTUAL + 1 WHERE PREFIJO = 'OCP' RETURNING ACTUAL");
    header.prepare(
        "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, F_EMISION, COMPRADOR, VIA, "
        "QT_OC, TIPO_REQ, CARGOD) VALUES (?, '01', '01', ?, ?, 'COMP1', 'T', ?, 'S', '1')");
    line.prepare(
        "INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, DESCRIPCION, Q_OC, UNDCIAL, MONEDA, "
        "CNSCTZ, AREA, DPTO, CCOSTO) VALUES (?, ?, ?, 'Articulo de prueba', ?, 'UND', "
        "'COP', ?, 'ADM', 'CONT', 'CC01')");
    mark.prepare(
        "UPDATE RQUI SET Q_ORDENADA = Q_SOLICITADA, TRAMITE = '3' WHERE CNSRQU = ? AND "
        "ITEM_RQU = ?");
    state.prepare("UPDATE RQU SET ESTADO = '3' WHERE CNSRQU = ?");
    // The day, like the prepared statements, is ready before the clock starts, so only work
    // repeated for each order is timed.
    const QVariant day = norva::Database::dialect().dayToSql(norva::today());
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < count; ++r) {
        const QString rqu = QStringLiteral("RQ%1").arg(r, 8, 10, QChar('0'));
        // A consecutive of the generator's shape and length: company, site, warehouse, date,
        // clock reading and run count.
        const QString ocp = QStringLiteral("0101S1") + QDate::currentDate().toString("yyyyMMdd") +
                            QString::number(6000000 + r) + QString::number(r + 1);
        norva::Transaction t;
        series.exec();
        series.next();
        const QString number = series.value(0).toString();
        // Ends the one-row RETURNING result, so the statement is no longer active when the order
        // commits.
        series.finish();
        header.addBindValue(ocp);
        header.addBindValue(number);
        header.addBindValue(day);
        // Sum of the seeded quantities, 1 + 2 + 3 + 4 + 5 = 15; changing kLines means changing
        // this too.
        header.addBindValue(15.0);
        header.exec();
        for (int i = 1; i <= kLines; ++i) {
            const QString item = QStringLiteral("%1").arg(i, 4, 10, QChar('0'));
            line.addBindValue(ocp);
            line.addBindValue(item);
            line.addBindValue(QStringLiteral("ART%1").arg(i));
            line.addBindValue(double(i));
            line.addBindValue(rqu);
            line.exec();
            mark.addBindValue(rqu);
            mark.addBindValue(item);
            mark.exec();
        }
        state.addBindValue(rqu);
        state.exec();
        t.commit();
    }
    return timer.nsecsElapsed() / 1e9;
}

// Rates divide by the requisitions asked for, not by the orders found, so the printed order count
// shows whether the generator covered them all. The ratio is time over time: 2.00 means the
// generator took twice as long as the floor.
void measure(const char* engine, const norva::DatabaseConfig& generatorDb,
             const norva::DatabaseConfig& floorDb, int count) {
    if (!prepare(generatorDb, count)) return;
    const double g = generate();
    QSqlQuery q(norva::Database::connection());
    // Counted before the floor's database is prepared, while the connection still reaches the
    // generator's orders.
    const int orders = q.exec("SELECT COUNT(*) FROM OCP") && q.next() ? q.value(0).toInt() : 0;
    q.finish();
    if (!prepare(floorDb, count)) return;
    const double f = floorLoop(count);
    std::printf("%-10s %6d orders: generator %8.0f req/s, floor %8.0f req/s, ratio %.2f\n", engine,
                orders, count / g, count / f, g / f);
    norva::Database::closeThread();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    norva::ScriptedInteraction quiet;
    norva::Interaction::install(&quiet);
    // These match the company and warehouse that prepare writes and the codes in the floor's
    // consecutive.
    suite::GLO.CIAUSR = "01";
    suite::GLO.BODEGA = "01";
    suite::GLO.IDSEDE = "S1";

    bench::onEngines({"gen", "floor"}, [count](const bench::Engine& engine) {
        measure(engine.name, engine.database("gen"), engine.database("floor"), count);
    });
    // Uninstalled while the local object it points to still exists.
    norva::Interaction::install(nullptr);
    return 0;
}
