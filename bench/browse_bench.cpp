// The keyset pager against hand-written indexed SQL on SQLite, with 10,000 and 1,000,000 orders:
// first page, paging down and up, and an entry-locator jump. Prints the time of each and the
// ratio pager/raw, for each table size.
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/core/database.h"
#include "platform/core/keyset.h"
#include "suite/schema.h"
#include "suite/tables.h"

namespace {

using norva::KeysetQuery;
using norva::RawRow;

constexpr int kPage = 30;
constexpr int kSteps = 100;
constexpr int kGroups = 6;  // company x warehouse

const norva::TableDef& ocp() { return suite::OCPTable::definition(); }

QString columnList() {
    QStringList names;
    for (const norva::ColumnDef& c : ocp().columns) names << c.name;
    return names.join(QStringLiteral(", "));
}

// Orders spread over two companies and three warehouses; each order number appears twice in
// its warehouse, and primary keys do not follow order numbers, so the tie-breaker matters.
bool build(const QString& path, int rows) {
    norva::DatabaseConfig config;
    config.engine = norva::Engine::SQLite;
    config.path = path;
    norva::Database::configure(config);
    QString error;
    if (!norva::Database::open(&error) || !suite::createSchema(&error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return false;
    }
    const QStringList buyers = {"ana", "Bernardo", "ñandú", "CAMILA", "zoe", "Óscar"};
    const norva::Dialect dialect = norva::Database::dialect();
    const norva::Date base = norva::dateToDay(QDate(2023, 1, 1));
    norva::Transaction t;
    QSqlQuery q(norva::Database::connection());
    q.prepare(QStringLiteral(
        "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, F_EMISION, COMPRADOR, "
        "FORMAPAGO, QT_OC, USUARIO, OBSERVACIONES) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        const int group = i % kGroups;
        const long long scrambled = (static_cast<long long>(i) * 7919) % rows;
        q.addBindValue(QStringLiteral("OC-%1").arg(scrambled, 8, 10, QChar('0')));
        q.addBindValue(group < 3 ? QStringLiteral("01") : QStringLiteral("02"));
        q.addBindValue(QStringLiteral("%1").arg(group % 3 + 1, 2, 10, QChar('0')));
        q.addBindValue(QStringLiteral("%1").arg(i / kGroups / 2, 8, 10, QChar('0')));
        q.addBindValue(QStringLiteral("9001%1").arg(i % 500));
        q.addBindValue(dialect.dayToSql(i % 10 == 0 ? 0 : base + i % 365));
        q.addBindValue(buyers[i % buyers.size()]);
        q.addBindValue(QStringLiteral("30D"));
        q.addBindValue(12.5 * (i % 1000));
        q.addBindValue(QStringLiteral("bench"));
        q.addBindValue(QStringLiteral("Entrega en bodega principal, horario de 8 a 12"));
        if (!q.exec()) {
            std::fprintf(stderr, "insert: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    if (!t.commit()) return false;
    QSqlQuery(norva::Database::connection()).exec(QStringLiteral("ANALYZE"));
    return true;
}

/// One hand-written query, prepared, bound and read whole, as a caller would write it.
std::vector<RawRow> raw(const QString& sql, const std::vector<QVariant>& binds) {
    QSqlQuery q(norva::Database::connection());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : binds) q.addBindValue(v);
    std::vector<RawRow> rows;
    if (!q.exec()) {
        std::fprintf(stderr, "raw: %s\n", qPrintable(q.lastError().text()));
        return rows;
    }
    const int n = static_cast<int>(ocp().columns.size());
    while (q.next()) {
        RawRow row(n);
        for (int i = 0; i < n; ++i) row[i] = q.value(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

/// Best time of one run of `fn` over several repetitions, in microseconds.
double bestMicros(const std::function<void()>& fn, int repetitions) {
    double best = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    return best;
}

QString key(const RawRow& row) { return row[0].toString(); }

int col(const char* name) { return ocp().columnIndex(QString::fromLatin1(name)); }

struct Figure {
    const char* label;
    double pager;
    double raw;
};

// Pages of a view through the pager and through the raw SQL must hold the same rows.
bool same(const std::vector<RawRow>& a, const std::vector<RawRow>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (key(a[i]) != key(b[i])) return false;
    return true;
}

/// The figures of one view: `range` fixes company and warehouse, or nothing (whole table).
std::vector<Figure> measure(bool withRange, int rows, bool* ok) {
    const QString cols = columnList();
    KeysetQuery pager(ocp());
    pager.setKeyOrder(ocp().keyIndex(QStringLiteral("OCPLLAVE")));
    QString where;
    std::vector<QVariant> fixed;
    QString order = QStringLiteral("COMPANIA, BODEGA, NRO_OC, CNSOCP");
    QString rowValue = QStringLiteral("(COMPANIA, BODEGA, NRO_OC, CNSOCP)");
    if (withRange) {
        pager.setRange(
            {{col("COMPANIA"), QStringLiteral("01")}, {col("BODEGA"), QStringLiteral("02")}});
        where = QStringLiteral("COMPANIA = ? AND BODEGA = ? AND ");
        fixed = {QStringLiteral("01"), QStringLiteral("02")};
        order = QStringLiteral("NRO_OC, CNSOCP");
        rowValue = QStringLiteral("(NRO_OC, CNSOCP)");
    }
    const QString orderDesc =
        QString(order).replace(QStringLiteral(","), QStringLiteral(" DESC,")) +
        QStringLiteral(" DESC");
    const QString firstSql =
        QStringLiteral("SELECT %1 FROM OCP %2 ORDER BY %3 LIMIT %4")
            .arg(cols, withRange ? QStringLiteral("WHERE COMPANIA = ? AND BODEGA = ?") : QString(),
                 order)
            .arg(kPage);
    const QString afterSql =
        QStringLiteral("SELECT %1 FROM OCP WHERE %2%3 > (%4) ORDER BY %5 LIMIT %6")
            .arg(cols, where, rowValue,
                 withRange ? QStringLiteral("?, ?") : QStringLiteral("?, ?, ?, ?"), order)
            .arg(kPage);
    const QString beforeSql =
        QStringLiteral("SELECT %1 FROM OCP WHERE %2%3 < (%4) ORDER BY %5 LIMIT %6")
            .arg(cols, where, rowValue,
                 withRange ? QStringLiteral("?, ?") : QStringLiteral("?, ?, ?, ?"), orderDesc)
            .arg(kPage);
    const QString locatorColumn = withRange ? QStringLiteral("NRO_OC") : QStringLiteral("COMPANIA");
    const QString fromSql =
        QStringLiteral("SELECT %1 FROM OCP WHERE %2%3 >= ? ORDER BY %4 LIMIT %5")
            .arg(cols, where, locatorColumn, order)
            .arg(kPage);
    auto rowBinds = [&](const RawRow& row) {
        std::vector<QVariant> binds = fixed;
        if (!withRange) {
            binds.push_back(row[col("COMPANIA")]);
            binds.push_back(row[col("BODEGA")]);
        }
        binds.push_back(row[col("NRO_OC")]);
        binds.push_back(row[col("CNSOCP")]);
        return binds;
    };
    // The locator aims at the middle of the view.
    const QVariant middle =
        withRange ? QVariant(QStringLiteral("%1").arg(rows / kGroups / 4, 8, 10, QChar('0')))
                  : QVariant(QStringLiteral("02"));
    std::vector<QVariant> fromBinds = fixed;
    fromBinds.push_back(middle);

    // The same pages both ways, before any timing.
    *ok = same(pager.first(kPage), raw(firstSql, fixed)) &&
          same(pager.from(middle, kPage), raw(fromSql, fromBinds));
    const std::vector<RawRow> mid = pager.from(middle, kPage);
    *ok = *ok && same(pager.after(mid.back(), kPage), raw(afterSql, rowBinds(mid.back()))) &&
          same(pager.before(mid.front(), kPage), [&] {
              auto page = raw(beforeSql, rowBinds(mid.front()));
              std::reverse(page.begin(), page.end());
              return page;
          }());
    if (!*ok)
        std::fprintf(stderr, "pager and raw SQL disagree; pager SQL: %s\n",
                     qPrintable(pager.lastSql()));

    // A hundred reads in a row; at the end of the view the walk starts over from `start`.
    auto pageDown = [&](const std::vector<RawRow>& start, bool usePager) {
        RawRow last = start.back();
        for (int i = 0; i < kSteps; ++i) {
            const std::vector<RawRow> page =
                usePager ? pager.after(last, kPage) : raw(afterSql, rowBinds(last));
            last = static_cast<int>(page.size()) == kPage ? page.back() : start.back();
        }
    };
    auto pageUp = [&](const std::vector<RawRow>& start, bool usePager) {
        RawRow firstRow = start.front();
        for (int i = 0; i < kSteps; ++i) {
            // The raw query reads backwards: its last row is the page's first.
            const std::vector<RawRow> page =
                usePager ? pager.before(firstRow, kPage) : raw(beforeSql, rowBinds(firstRow));
            if (static_cast<int>(page.size()) != kPage)
                firstRow = start.front();
            else
                firstRow = usePager ? page.front() : page.back();
        }
    };
    const std::vector<RawRow> top = pager.first(kPage);
    const int reps = 20;
    std::vector<Figure> figures;
    figures.push_back({"first page", bestMicros([&] { pager.first(kPage); }, reps * 10),
                       bestMicros([&] { raw(firstSql, fixed); }, reps * 10)});
    figures.push_back({"100 pages down from the top",
                       bestMicros([&] { pageDown(top, true); }, reps),
                       bestMicros([&] { pageDown(top, false); }, reps)});
    figures.push_back({"100 pages down from the middle",
                       bestMicros([&] { pageDown(mid, true); }, reps),
                       bestMicros([&] { pageDown(mid, false); }, reps)});
    figures.push_back({"100 pages up from the middle", bestMicros([&] { pageUp(mid, true); }, reps),
                       bestMicros([&] { pageUp(mid, false); }, reps)});
    figures.push_back({"entry-locator jump",
                       bestMicros([&] { pager.from(middle, kPage); }, reps * 10),
                       bestMicros([&] { raw(fromSql, fromBinds); }, reps * 10)});
    return figures;
}

}  // namespace

int main() {
    for (int rows : {10000, 1000000}) {
        QTemporaryDir dir;
        if (!dir.isValid()) return 1;
        QElapsedTimer timer;
        timer.start();
        if (!build(dir.filePath(QStringLiteral("browse.sqlite")), rows)) return 1;
        std::printf("\n%d orders (built in %.1f s), pages of %d rows, best of repeated runs\n",
                    rows, timer.elapsed() / 1000.0, kPage);
        for (bool withRange : {true, false}) {
            bool ok = false;
            const std::vector<Figure> figures = measure(withRange, rows, &ok);
            if (!ok) return 1;
            std::printf("  %s\n", withRange
                                      ? "by order number in one company and warehouse"
                                      : "by company, warehouse and order number, whole table");
            std::printf("  %-32s %12s %12s %8s\n", "", "pager (us)", "raw (us)", "ratio");
            for (const Figure& f : figures)
                std::printf("  %-32s %12.1f %12.1f %8.2f\n", f.label, f.pager, f.raw,
                            f.pager / f.raw);
        }
        norva::Database::closeThread();
    }
    return 0;
}
