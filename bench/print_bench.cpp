// The order report against its floor: 1,000 orders of five lines printed to a PDF and to the
// export file, in-process from the call of RPTOCP to the closed file, against the statements of
// the report's data pass (the count, the orders, their items and every look-up of every item)
// as bare prepared statements reading every row; and one order of 100 lines to a PDF. SQLite
// always; PostgreSQL when NORVA_BENCH_PG holds a connection string (a schema of its own).
//
//   print_bench [orders]   (default 1000)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "bench_support.h"
#include "norva/printing/order_report.h"
#include "norva/shell/module.h"
#include "platform/core/interaction.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"

namespace {

// Fills a fresh database with invented orders, prints them through RPTOCP and sets the times
// against the bare SQL statements of floorLoop. For each engine, main runs measure and then
// measureOneOrder, each on a database of its own that prepare fills. The keys prepare writes and
// the constants floorLoop binds have to change together, or the floor would read fewer rows than
// the report. The output device, the session globals and the thread's connection are shared state:
// they are set before a run, and the connection is closed after each measurement.
constexpr int kArticles = 20;

using bench::readAll;
using bench::run;

/// Orders in state '1' from direct-charge requisitions, `lines` lines each, and the reference
/// rows their look-ups read.
bool prepare(const norva::DatabaseConfig& config, int orders, int lines) {
    if (!bench::freshDatabase(config)) return false;
    // One transaction spans the whole load, so thousands of inserts share a single commit.
    norva::Transaction t;
    run("INSERT INTO EPR (COMPANIA, NOMBRE, NIT, DIRECCION, TELEFONO, MUNICIPIO) VALUES ('01', "
        "'Compania de Prueba', '900', 'Calle 1', '444', '05001')");
    run("INSERT INTO CIU (MUNICIPIO, NOMBRE) VALUES ('05001', 'Medellin'), ('11001', 'Bogota')");
    run("INSERT INTO BDG (COMPANIA, BODEGA, DESCRIPCION) VALUES ('', '01', 'Bodega Principal')");
    run("INSERT INTO FUN (CODIGO, NOMBRE, APELLIDOS) VALUES ('COMP1', 'Ana', 'Perez')");
    run("INSERT INTO ANX (ANEXO, DESCRIPCION, TEXTO) VALUES ('02', 'Pago', 'Pago a 30 dias')");
    run("INSERT INTO VSV (IDVARIABLE, VALOR) VALUES ('Rpt:Logo', ''), ('NORVA:REDONDEO', '1')");
    run("INSERT INTO UNC (COMPANIA, BODEGA, UNIDAD, UNDCIAL) VALUES ('01', '01', 'UND', 'UND')");
    // Suppliers P0 to P9. Orders take theirs by o % 10 and ship to P0, so both party look-ups of
    // an item find a row.
    for (int p = 0; p < 10; ++p)
        run(QStringLiteral("INSERT INTO PRO (IDTERCERO, RAZONSOCIAL, NIT, DIRECCION, TELEFONOS, "
                           "CIUDAD) VALUES ('P%1', 'Proveedor %1', 'N%1', 'Calle %1', '555', "
                           "'11001')")
                .arg(p));
    // Articles ART0 to ART19 share the imputation G19, which is why floorLoop can bind G19 as a
    // constant when it reads the rates.
    for (int a = 0; a < kArticles; ++a) {
        run(QStringLiteral("INSERT INTO ART (COMPANIA, BODEGA, ARTICULO, IMPUTACION) VALUES ('01', "
                           "'01', 'ART%1', 'G19')")
                .arg(a));
    }
    run("INSERT INTO IPF (COMPANIA, IMPUTACION, CODIGO, TASA, DESCRIPCION) VALUES ('01', 'G19', "
        "'IVA19', 19, 'IVA 19')");
    QSqlDatabase& db = norva::Database::connection();
    // Each insert is prepared once and executed again with new values. The values are bound by
    // position, so the addBindValue calls below must keep the order of the question marks.
    QSqlQuery rq(db), rqi(db), oc(db), oci(db), occ(db);
    rq.prepare(
        "INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, CARGOD, ESTADO, F_REQUERIDA) "
        "VALUES (?, '01', '01', ?, '1', '3', ?)");
    rqi.prepare("INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA) VALUES (?, ?, ?, ?)");
    oc.prepare(
        "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, DESPACHAR, TRAMITE, "
        "COMPRADOR, ANX2, CARGOD, PORC_DSCTO, F_EMISION, OBSERVACIONES) VALUES (?, '01', "
        "'01', ?, ?, 'P0', '1', 'COMP1', '02', '1', 2, ?, 'Entregar en la bodega')");
    oci.prepare(
        "INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, DESCRIPCION, Q_OC, UNDCIAL, "
        "PCIO_UNT, MONEDA, CNSCTZ, CCOSTO) VALUES (?, ?, ?, 'Articulo de prueba', ?, "
        "'UND', ?, 'COP', ?, '1101')");
    occ.prepare(
        "INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO) VALUES (?, '1', "
        "'IVA19', ?)");
    const QVariant day = norva::Database::dialect().dayToSql(norva::today());
    for (int o = 0; o < orders; ++o) {
        // Numbers are padded to eight digits so that their text order is their numeric order:
        // order 12 gets RQ00000012, OC00000012 and N00000012.
        const QString rqu = QStringLiteral("RQ%1").arg(o, 8, 10, QChar('0'));
        const QString ocp = QStringLiteral("OC%1").arg(o, 8, 10, QChar('0'));
        rq.addBindValue(rqu);
        rq.addBindValue(rqu);
        rq.addBindValue(day);
        rq.exec();
        oc.addBindValue(ocp);
        oc.addBindValue(QStringLiteral("N%1").arg(o, 8, 10, QChar('0')));
        oc.addBindValue(QStringLiteral("P%1").arg(o % 10));
        oc.addBindValue(day);
        oc.exec();
        for (int i = 1; i <= lines; ++i) {
            const QString item = QStringLiteral("%1").arg(i, 4, 10, QChar('0'));
            const QString article = QStringLiteral("ART%1").arg((o + i) % kArticles);
            rqi.addBindValue(rqu);
            rqi.addBindValue(item);
            rqi.addBindValue(article);
            rqi.addBindValue(double(i));
            rqi.exec();
            oci.addBindValue(ocp);
            oci.addBindValue(item);
            oci.addBindValue(article);
            oci.addBindValue(double(i));
            oci.addBindValue(1000.0 + i);
            // The order line keeps its requisition's number in CNSCTZ. floorLoop follows this
            // value from the item to the RQUI and RQU rows, so it has to equal the CNSRQU inserted
            // above.
            oci.addBindValue(rqu);
            oci.exec();
        }
        // Each order gets a single imputation row, whatever its number of lines, and its code
        // IVA19 matches the IPF row inserted earlier.
        occ.addBindValue(ocp);
        occ.addBindValue(190.0);
        occ.exec();
    }
    return t.commit();
}

/// The report from the call of RPTOCP to its closed file; seconds.
double report(
    const QString& destination, const QString& file,
    norva::printing::OrderReportRun::Reads reads = norva::printing::OrderReportRun::Reads::Cached) {
    // RPTOCP takes no destination, so the device and the file are set here before the timer
    // starts.
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{destination, file});
    // Set again before each report, so that no run depends on a value left by the one before.
    norva::module::GLO.TIPIMPR = 0;
    QElapsedTimer timer;
    timer.start();
    norva::printing::RPTOCP(reads);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A report that printed nothing would look very fast. The warning tells the reader of the
    // figures that this time does not count, though it is still returned.
    if (norva::printing::lastReportOutcome().ordersPrinted == 0)
        std::fprintf(stderr, "the report printed nothing\n");
    return seconds;
}

/// The floor: the statements of the data pass for every order and item, bare.
double floorLoop() {
    QSqlDatabase& db = norva::Database::connection();
    auto prepared = [&db](const char* sql) {
        QSqlQuery q(db);
        // Forward-only has to be set before the statement runs; it spares Qt from caching rows
        // that are read once, in order.
        q.setForwardOnly(true);
        q.prepare(QString::fromLatin1(sql));
        return q;
    };
    QSqlQuery count = prepared(
        "SELECT COUNT(*) FROM OCP WHERE OCP.COMPANIA = ? AND OCP.BODEGA = ? "
        "AND OCP.TRAMITE = ?");
    QSqlQuery orders = prepared(
        "SELECT * FROM OCP WHERE OCP.COMPANIA = ? AND OCP.BODEGA = ? AND "
        "OCP.TRAMITE = ? ORDER BY OCP.COMPANIA, OCP.NRO_OC, OCP.CNSOCP");
    QSqlQuery buyer = prepared("SELECT * FROM FUN WHERE CODIGO = ?");
    QSqlQuery store = prepared("SELECT * FROM BDG WHERE COMPANIA = ? AND BODEGA = ?");
    QSqlQuery items = prepared(
        "SELECT * FROM OCPI WHERE OCPI.CNSOCP = ? ORDER BY OCPI.CNSOCP, "
        "OCPI.ITEM_OC");
    QSqlQuery party = prepared("SELECT * FROM PRO WHERE PRO.IDTERCERO = ?");
    QSqlQuery city = prepared("SELECT * FROM CIU WHERE MUNICIPIO = ?");
    QSqlQuery unit = prepared(
        "SELECT * FROM UNC WHERE UNC.COMPANIA = ? AND UNC.BODEGA = ? AND "
        "UNC.UNDCIAL = ?");
    QSqlQuery article = prepared(
        "SELECT * FROM ART WHERE ART.ARTICULO = ? AND ART.COMPANIA = ? AND ART.BODEGA = ? "
        "ORDER BY ART.ARTICULO");
    QSqlQuery rates = prepared(
        "SELECT * FROM IPF WHERE IPF.IMPUTACION = ? AND IPF.COMPANIA = ? ORDER BY "
        "IPF.IMPUTACION");
    QSqlQuery annex = prepared("SELECT * FROM ANX WHERE ANX.ANEXO = ?");
    QSqlQuery requisitionItems = prepared(
        "SELECT * FROM RQUI WHERE RQUI.CNSRQU = ? ORDER BY "
        "RQUI.CNSRQU");
    QSqlQuery requisition = prepared("SELECT * FROM RQU WHERE RQU.CNSRQU = ? ORDER BY RQU.CNSRQU");
    QSqlQuery imputations = prepared(
        "SELECT * FROM OCPC WHERE OCPC.CNSOCP = ? ORDER BY "
        "OCPC.CNSOCP");
    QSqlQuery imputation = prepared("SELECT * FROM IPF WHERE COMPANIA = ? AND CODIGO = ?");

    // The clock starts once all the statements are prepared, so the floor holds their execution
    // and reading but not their preparation.
    QElapsedTimer timer;
    timer.start();
    readAll(count, {"01", "01", "1"});
    // Read whole first, as the report's order statement is read on both engines.
    struct Order {
        QString cns, supplier, shipTo, buyer, annex;
    };
    std::vector<Order> list;
    orders.addBindValue("01");
    orders.addBindValue("01");
    orders.addBindValue("1");
    orders.exec();
    const QSqlRecord rec = orders.record();
    while (orders.next()) {
        // Every column is fetched and dropped, so that the floor pays for whole rows and not just
        // for the five fields kept below.
        for (int c = 0; c < rec.count(); ++c) (void)orders.value(c);
        list.push_back({orders.value("CNSOCP").toString(), orders.value("IDTERCERO").toString(),
                        orders.value("DESPACHAR").toString(), orders.value("COMPRADOR").toString(),
                        orders.value("ANX2").toString()});
    }
    // Releases the result before the look-ups of the orders begin; the list already holds what
    // they need.
    orders.finish();
    for (const Order& o : list) {
        readAll(buyer, {o.buyer});
        readAll(store, {"", "01"});
        items.addBindValue(o.cns);
        items.exec();
        // Holds the keys of an item's look-ups, so that the item rows are read to the end before
        // other statements run.
        struct Item {
            QString unit, article, source;
        };
        std::vector<Item> lines;
        const QSqlRecord irec = items.record();
        while (items.next()) {
            for (int c = 0; c < irec.count(); ++c) (void)items.value(c);
            lines.push_back({items.value("UNDCIAL").toString(), items.value("ARTICULO").toString(),
                             items.value("CNSCTZ").toString()});
        }
        items.finish();
        for (const Item& i : lines) {
            // Two parties, each with its city, make four reads per item, or 20 for an order of
            // five lines. Nothing is remembered between items, even when the supplier is the same.
            for (const QString& p : {o.supplier, o.shipTo}) {
                readAll(party, {p});
                readAll(city, {"11001"});
            }
            readAll(unit, {"01", "01", i.unit});
            // The rates are read when the article was found, since they hang on its imputation.
            if (readAll(article, {i.article, "01", "01"}) > 0) readAll(rates, {"G19", "01"});
            readAll(annex, {o.annex});
            // The requisition is read once for each of its lines. With five lines in the order and
            // in its requisition, that is five reads per item and 25 per order.
            const int requisitionLines = readAll(requisitionItems, {i.source});
            for (int r = 0; r < requisitionLines; ++r) readAll(requisition, {i.source});
        }
        if (readAll(imputations, {o.cns}) > 0) readAll(imputation, {"01", "IVA19"});
    }
    return timer.nsecsElapsed() / 1e9;
}

// Runs the destinations one after another on the same loaded orders and prints each time with its
// ratio to the floor. A database that could not be prepared is left out without a line of results.
void measure(const char* engine, const norva::DatabaseConfig& config, int orders,
             const QString& folder) {
    if (!prepare(config, orders, 5)) return;
    suite::PELMO.APLICACION = "NORVA";
    suite::PELMO.USUARIO = "ADMIN";
    pelmo::addUser("ADMIN", "ADM", "bench");
    // Warm-up, then one run each.
    report("Archivo", folder + "/warm");
    const double pdf = report("Disco", folder + "/ordenes.pdf");
    const double file = report("Archivo", folder + "/ordenes");
    // The same export as the run before, but with Reads::EveryItem in place of the default
    // Reads::Cached; the gap between the two times is what caching the look-ups saves.
    const double everyItem =
        report("Archivo", folder + "/cada", norva::printing::OrderReportRun::Reads::EveryItem);
    const double images = report("MetaFile", folder + "/paginas");
    // Measured after the reports, when the database's pages have already been read several times,
    // so the floor does not carry the cost of a cold cache.
    const double floor = floorLoop();
    std::printf("%-10s %5d orders x 5 lines: page images (.wmf and their list) %.3f s (%.2fx)\n",
                engine, orders, images, images / floor);
    std::printf(
        "%-10s %5d orders x 5 lines: PDF %.3f s (%.2fx), export file %.3f s (%.2fx), "
        "floor %.3f s; %lld bytes of PDF; export file with every look-up read for every "
        "item %.3f s (%.2fx)\n",
        engine, orders, pdf, pdf / floor, file, file / floor, floor,
        static_cast<long long>(QFile(folder + "/ordenes.pdf").size()), everyItem,
        everyItem / floor);
    norva::Database::closeThread();
}

// Needs a load of its own, one order with 100 lines, so it is given another database than measure.
void measureOneOrder(const char* engine, const norva::DatabaseConfig& config,
                     const QString& folder) {
    if (!prepare(config, 1, 100)) return;
    suite::PELMO.APLICACION = "NORVA";
    suite::PELMO.USUARIO = "ADMIN";
    pelmo::addUser("ADMIN", "ADM", "bench");
    // warmRuns gives one series for each value the function returns; there is a single value here,
    // so the first series holds all the times.
    const std::vector<double> runs = bench::warmRuns(
        9, [&folder] { return std::vector<double>{report("Disco", folder + "/una.pdf")}; })[0];
    std::printf("%-10s 1 order x 100 lines to PDF: median %.1f ms, best %.1f ms (goal < 100 ms)\n",
                engine, bench::median(runs) * 1000,
                *std::min_element(runs.begin(), runs.end()) * 1000);
    norva::Database::closeThread();
}

}  // namespace

int main(int argc, char** argv) {
    // Set before the QApplication is built, because Qt chooses its platform plugin there.
    // Offscreen lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The device dialog's settings go to a folder of the benchmark's own, not the user's.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    const int orders = argc > 1 ? std::atoi(argv[1]) : 1000;
    norva::ScriptedInteraction quiet;
    norva::Interaction::install(&quiet);
    suite::GLO.CIAUSR = "01";
    suite::GLO.BODEGA = "01";
    suite::GLO.EMPRESA = "Compania de Prueba";

    bench::onEngines({"a", "b"}, [orders](const bench::Engine& engine) {
        measure(engine.name, engine.database("a"), orders, engine.folder);
        measureOneOrder(engine.name, engine.database("b"), engine.folder);
    });
    // The device and the interaction are process-wide. They are reset before main returns, the
    // interaction because it points to the local object quiet.
    pelmo::setUnattendedDevice(std::nullopt);
    norva::Interaction::install(nullptr);
    return 0;
}
