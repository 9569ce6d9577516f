// "Calcular Iva" over an order of 1,000 lines whose articles have three imputation codes each,
// against its floor: the same reads and writes as bare prepared statements (the lines, each
// line's article and imputation lines, then one transaction deleting each code's rows, reading
// the numbers held and adding one row per code). Median of 9 runs of each, warm; SQLite always,
// PostgreSQL when NORVA_BENCH_PG holds a connection string (a schema of its own).
//
//   imputation_rebuild_bench [lines]   (default 1000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QSqlError>
#include <cstdio>
#include <map>

#include "bench_support.h"
#include "norva/orders/imputation_rebuild.h"
#include "platform/core/interaction.h"

namespace {

// Compares ImputationRebuild with the same work done by bare statements, both on order C1 in one
// database. After prepare seeds the articles, rates and order lines, each pass times rebuild and
// then Floor::run, and measure prints the medians. The two take turns on the same OCPC rows, so
// each starts from what the other left; deleting a code's rows before adding them again keeps the
// passes repeatable. The identifiers C1, 01 and P1 are repeated in the seed, the rebuild and the
// floor and must agree.
constexpr int kArticles = 60;
constexpr int kGroups = 12;
constexpr int kRuns = 9;

using bench::run;

bool failed(const QSqlQuery& q) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(q.lastQuery()), qPrintable(q.lastError().text()));
    return false;
}

/// An order of `lines` lines over 60 articles in 12 imputation groups of three codes each (a code
/// belongs to one group: 36 in all), and the other company's lines for the same groups.
bool prepare(const norva::DatabaseConfig& config, int lines) {
    if (!bench::freshDatabase(config)) return false;
    norva::Transaction t;
    QSqlDatabase& db = norva::Database::connection();
    QSqlQuery art(db), ipf(db), line(db);
    art.prepare(
        "INSERT INTO ART (COMPANIA, BODEGA, ARTICULO, IMPUTACION) VALUES ('01', '01', ?, "
        "?)");
    for (int a = 0; a < kArticles; ++a) {
        art.addBindValue(QStringLiteral("ART-%1").arg(a, 4, 10, QChar('0')));
        // Articles share groups in turn, five to each: article 20 falls in group 20 % 12 = 8, G08.
        art.addBindValue(QStringLiteral("G%1").arg(a % kGroups, 2, 10, QChar('0')));
        if (!art.exec()) return failed(art);
    }
    ipf.prepare("INSERT INTO IPF (COMPANIA, IMPUTACION, CODIGO, TASA) VALUES (?, ?, ?, ?)");
    // Company 02 gets the same groups and codes, so a read that forgot the company condition would
    // double every total.
    for (const char* company : {"01", "02"})
        for (int g = 0; g < kGroups; ++g)
            for (int k = 0; k < 3; ++k) {
                ipf.addBindValue(QString::fromLatin1(company));
                ipf.addBindValue(QStringLiteral("G%1").arg(g, 2, 10, QChar('0')));
                ipf.addBindValue(QStringLiteral("G%1-%2").arg(g, 2, 10, QChar('0')).arg(k));
                ipf.addBindValue(1.0 + k);
                if (!ipf.exec()) return failed(ipf);
            }
    run("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, IDTERCERO) VALUES ('C1', '01', '01', 'P1')");
    // RETE belongs to no group, so the floor never deletes it, and it keeps number 1 occupied when
    // the floor numbers its rows.
    run("INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO) VALUES ('C1', '1', 'RETE', -1)");
    line.prepare(
        "INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, Q_OC, PCIO_UNT) VALUES ('C1', ?, ?, "
        "?, ?)");
    for (int i = 0; i < lines; ++i) {
        line.addBindValue(QStringLiteral("%1").arg(i + 1, 4, 10, QChar('0')));
        line.addBindValue(QStringLiteral("ART-%1").arg(i % kArticles, 4, 10, QChar('0')));
        // Quantities cycle through 1 to 7 and prices through 100 to 112: i = 20 gives 7 at 107,
        // worth 749.
        line.addBindValue(1.0 + i % 7);
        line.addBindValue(100.0 + i % 13);
        if (!line.exec()) return failed(line);
    }
    return t.commit();
}

// Returns milliseconds for run alone, with construction off the clock. A failure is reported on
// stderr but its time is still returned.
double rebuild() {
    norva::orders::ImputationRebuild r({"C1", "01", "01", "P1"});
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!r.run(&error)) std::fprintf(stderr, "rebuild: %s\n", qPrintable(error));
    return timer.nsecsElapsed() / 1e6;
}

/// The floor: the same statements, prepared once, read and written bare.
struct Floor {
    QSqlQuery lines{norva::Database::connection()}, article{norva::Database::connection()},
        imputation{norva::Database::connection()}, remove{norva::Database::connection()},
        held{norva::Database::connection()}, add{norva::Database::connection()};
    Floor() {
        const bool forwardOnly = norva::Database::dialect().forwardOnlyResults();
        // Only the four reading statements get this setting; remove and add return no rows.
        for (QSqlQuery* q : {&lines, &article, &imputation, &held}) q->setForwardOnly(forwardOnly);
        // The rows as the statements read them: every column.
        lines.prepare("SELECT * FROM OCPI WHERE CNSOCP = ? ORDER BY CNSOCP");
        article.prepare("SELECT * FROM ART WHERE COMPANIA = ? AND BODEGA = ? AND ARTICULO = ?");
        imputation.prepare(
            "SELECT * FROM IPF WHERE IMPUTACION = ? AND COMPANIA = ? ORDER BY "
            "IMPUTACION");
        remove.prepare("DELETE FROM OCPC WHERE CNSOCP = ? AND IMPUTACION = ?");
        held.prepare("SELECT ITEM_OCPC FROM OCPC WHERE CNSOCP = ?");
        add.prepare(
            "INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO, NATURALEZA, "
            "IDTERCERO) VALUES (?, ?, ?, ?, 'DB', 'P1')");
    }
    double run();
};

// Works in three steps: collect the line values, total them by code, then replace the code rows in
// one transaction. Columns are read by position from SELECT *, so a change in a table's column
// order would silently change what is computed.
double Floor::run() {
    QElapsedTimer timer;
    timer.start();
    std::vector<std::pair<QString, double>> values;
    lines.addBindValue(QStringLiteral("C1"));
    lines.exec();
    while (lines.next())
        values.emplace_back(lines.value(2).toString(),
                            lines.value(7).toDouble() * lines.value(4).toDouble());
    // The lines are all in memory and their result closed before the reads per line begin, so
    // those never run while it is open.
    lines.finish();
    std::map<QString, double> totals;
    for (const auto& [code, value] : values) {
        article.addBindValue(QStringLiteral("01"));
        article.addBindValue(QStringLiteral("01"));
        article.addBindValue(code);
        article.exec();
        // A line whose article is not found adds nothing to the totals.
        if (!article.next()) continue;
        const QString group = article.value(3).toString();
        article.finish();
        imputation.addBindValue(group);
        imputation.addBindValue(QStringLiteral("01"));
        imputation.exec();
        // Rates are percentages: a value of 749 at rate 2 adds 2 / 100 * 749 = 14.98 to its code.
        while (imputation.next())
            totals[imputation.value(2).toString()] += imputation.value(3).toDouble() / 100 * value;
        imputation.finish();
    }
    norva::Transaction t;
    for (const auto& [code, total] : totals) {
        remove.addBindValue(QStringLiteral("C1"));
        remove.addBindValue(code);
        remove.exec();
    }
    // Read after the deletes and inside the same transaction, so the numbers just freed can be
    // used again instead of climbing with each pass.
    QSet<QString> taken;
    held.addBindValue(QStringLiteral("C1"));
    held.exec();
    while (held.next()) taken.insert(held.value(0).toString());
    held.finish();
    int n = 0;
    for (const auto& [code, total] : totals) {
        // Takes the first free number from n upward. With 1 held by RETE, the first code gets 2,
        // the second finds 2 taken and gets 3, and 36 codes end at 37. The map's order makes the
        // numbering follow the codes.
        int number = ++n;
        while (taken.contains(QString::number(number))) ++number;
        taken.insert(QString::number(number));
        add.addBindValue(QStringLiteral("C1"));
        add.addBindValue(QString::number(number));
        add.addBindValue(code);
        add.addBindValue(total);
        add.exec();
    }
    t.commit();
    return timer.nsecsElapsed() / 1e6;
}

void measure(const char* engine, const norva::DatabaseConfig& config, int lines) {
    if (!prepare(config, lines)) return;
    std::vector<std::vector<double>> runs;
    {
        // Built once outside the passes, so preparing the statements is not timed; the block
        // destroys them before the connection is closed.
        Floor floor;
        runs = bench::warmRuns(kRuns, [&floor] {
            // The rebuild runs first in each pass; its time becomes runs[0] and the floor's
            // runs[1].
            const double r = rebuild();
            return std::vector<double>{r, floor.run()};
        });
    }
    QSqlQuery q(norva::Database::connection());
    // Includes the RETE row, so 36 codes show as 37 rows.
    const int rows = q.exec("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'C1'") && q.next()
                         ? q.value(0).toInt()
                         : 0;
    q.finish();
    const double r = bench::median(runs[0]), f = bench::median(runs[1]);
    std::printf(
        "%-10s %d lines, %d imputation rows: rebuild %.2f ms, floor %.2f ms, ratio %.2f "
        "(median of %d)\n",
        engine, lines, rows, r, f, r / f, kRuns);
    norva::Database::closeThread();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000;
    norva::ScriptedInteraction quiet;
    norva::Interaction::install(&quiet);

    bench::onEngines({"rebuild"}, [lines](const bench::Engine& engine) {
        measure(engine.name, engine.database("rebuild"), lines);
    });
    norva::Interaction::install(nullptr);
    return 0;
}
