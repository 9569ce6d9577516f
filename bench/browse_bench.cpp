// The keyset pager and the full browse list against hand-written indexed SQL on SQLite, with
// 10,000 and 1,000,000 orders: first page, paging down and up, and an entry-locator jump. Prints
// the time of each and the ratios pager/raw and list/raw, for each table size.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_support.h"
#include "platform/core/database.h"
#include "platform/core/keyset.h"
#include "platform/ui/browse.h"
#include "platform/ui/window_manager.h"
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
    if (!bench::freshDatabase({norva::Engine::SQLite, path, {}})) return false;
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

QString key(const RawRow& row) { return row[0].toString(); }

int col(const char* name) { return ocp().columnIndex(QString::fromLatin1(name)); }

struct Figure {
    const char* label;
    double pager;
    double raw;
    double list = 0;  ///< the browse list; 0 when not measured
};

/// A window with the order list over OCP by order number, shown offscreen as the user sees it.
class OrderListWindow : public norva::WindowManager {
public:
    explicit OrderListWindow(bool withRange)
        : norva::WindowManager(QStringLiteral("Norva:BenchBrwOCP")),
          list(*this, QStringLiteral("?Browse:1"), suite::OCP) {
        setTitle(QStringLiteral("Ordenes de Compra"));
        auto* layout = new QVBoxLayout(dialog());
        auto* locator = new QLineEdit(dialog());
        add(QStringLiteral("?OCP:NRO_OC"), locator);
        layout->addWidget(locator);
        const int order = list.addSortOrder(suite::OCPTable::OCPLLAVE);
        if (withRange) {
            list.addRange(order, col("COMPANIA"), QVariant(QStringLiteral("01")));
            list.addRange(order, col("BODEGA"), QVariant(QStringLiteral("02")));
        }
        list.setEntryLocator(order, QStringLiteral("?OCP:NRO_OC"));
        list.setPageSize(kPage);
        list.addColumn(QStringLiteral("Orden de Compra"), QStringLiteral("@s16"), 60,
                       QStringLiteral("OCP:NRO_OC"));
        list.addColumn(QStringLiteral("Proveedor"), QStringLiteral("@s20"), 59,
                       QStringLiteral("OCP:IDTERCERO"));
        list.addColumn(QStringLiteral("Emisión"), QStringLiteral("@d6."), 40,
                       QStringLiteral("OCP:F_EMISION"));
        list.addColumn(QStringLiteral("Comprador"), QStringLiteral("@s20"), 60,
                       QStringLiteral("OCP:COMPRADOR"));
        list.addColumn(QStringLiteral("Ordenada"), QStringLiteral("@n14.2"), 56,
                       QStringLiteral("OCP:QT_OC"), Qt::AlignRight);
        list.addColumn(QStringLiteral("CNSOCP"), QStringLiteral("@s40"), 160,
                       QStringLiteral("OCP:CNSOCP"));
        add(list);
        layout->addWidget(list.view());
        // Fewer rows show than a page holds, as in the module's windows.
        dialog()->resize(900, 400);
    }
    norva::Browse list;
};

/// Up to a page of the rows the list holds, from its row `first` on.
std::vector<RawRow> heldPage(const norva::Browse& list, int first) {
    std::vector<RawRow> rows;
    for (int i = std::max(first, 0); i < list.rowCount() && static_cast<int>(rows.size()) < kPage;
         ++i)
        rows.push_back(list.queue()[static_cast<size_t>(i)].raw);
    return rows;
}

/// Index of a row in the list's queue, or -1.
int heldIndex(const norva::Browse& list, const RawRow& row) {
    for (int i = 0; i < list.rowCount(); ++i)
        if (key(list.queue()[static_cast<size_t>(i)].raw) == key(row)) return i;
    return -1;
}

/// Selects the list's last row, which makes it read the next page (as scrolling to the end
/// does). Returns false when nothing more came: the list is at the end of its view.
bool listPageDown(norva::Browse& list) {
    const RawRow before = list.queue().back().raw;
    list.setCurrentRow(list.rowCount() - 1);
    return key(list.queue().back().raw) != key(before);
}

/// Selects the list's first row, which makes it read the page before.
bool listPageUp(norva::Browse& list) {
    const RawRow before = list.queue().front().raw;
    list.setCurrentRow(0);
    return key(list.queue().front().raw) != key(before);
}

/// Best time of `fn` after an untimed `setup`, over several repetitions, in microseconds.
double bestMicros(const std::function<void()>& setup, const std::function<void()>& fn,
                  int repetitions) {
    double best = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        setup();
        const auto start = std::chrono::steady_clock::now();
        fn();
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    return best;
}

/// Best time of one run of `fn` over several repetitions, in microseconds.
double bestMicros(const std::function<void()>& fn, int repetitions) {
    return bestMicros([] {}, fn, repetitions);
}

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

    // The list shows the same pages: first, next after the last row selected, and located.
    OrderListWindow window(withRange);
    norva::Browse& list = window.list;
    window.dialog()->show();
    QApplication::processEvents();
    list.resetToStart();
    bool listOk = list.currentRow() == 0 && same(heldPage(list, 0), top);
    const RawRow lastHeld = list.queue().back().raw;
    listOk = listOk && listPageDown(list) &&
             same(heldPage(list, heldIndex(list, lastHeld) + 1), raw(afterSql, rowBinds(lastHeld)));
    list.locate(middle);
    listOk = listOk && same(heldPage(list, list.currentRow()), mid);
    if (!listOk) {
        std::fprintf(stderr, "the list's pages and the raw SQL disagree (%d rows held)\n",
                     list.rowCount());
        *ok = false;
    }
    // A hundred pages through the list; at the end of the view it starts over.
    auto listDown = [&](bool fromTop) {
        for (int i = 0; i < kSteps; ++i)
            if (!listPageDown(list)) fromTop ? list.resetToStart() : list.locate(middle);
    };
    auto listUp = [&] {
        for (int i = 0; i < kSteps; ++i)
            if (!listPageUp(list)) list.locate(middle);
    };

    const int reps = 20;
    std::vector<Figure> figures;
    figures.push_back({"first page", bestMicros([&] { pager.first(kPage); }, reps * 10),
                       bestMicros([&] { raw(firstSql, fixed); }, reps * 10),
                       bestMicros([&] { list.resetToStart(); }, reps * 10)});
    figures.push_back({"first page, new window", 0, bestMicros([&] { raw(firstSql, fixed); }, reps),
                       bestMicros(
                           [&] {
                               OrderListWindow w(withRange);
                               w.list.resetToStart();
                           },
                           reps)});
    figures.push_back({"100 pages down from the top",
                       bestMicros([&] { pageDown(top, true); }, reps),
                       bestMicros([&] { pageDown(top, false); }, reps),
                       bestMicros([&] { list.resetToStart(); }, [&] { listDown(true); }, reps)});
    figures.push_back({"100 pages down from the middle",
                       bestMicros([&] { pageDown(mid, true); }, reps),
                       bestMicros([&] { pageDown(mid, false); }, reps),
                       bestMicros([&] { list.locate(middle); }, [&] { listDown(false); }, reps)});
    figures.push_back({"100 pages up from the middle", bestMicros([&] { pageUp(mid, true); }, reps),
                       bestMicros([&] { pageUp(mid, false); }, reps),
                       bestMicros([&] { list.locate(middle); }, listUp, reps)});
    figures.push_back({"entry-locator jump",
                       bestMicros([&] { pager.from(middle, kPage); }, reps * 10),
                       bestMicros([&] { raw(fromSql, fromBinds); }, reps * 10),
                       bestMicros([&] { list.locate(middle); }, reps * 10)});
    window.dialog()->hide();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
            std::printf("  %-32s %12s %12s %8s %12s %8s\n", "", "pager (us)", "raw (us)", "ratio",
                        "list (us)", "ratio");
            for (const Figure& f : figures) {
                std::printf("  %-32s", f.label);
                if (f.pager > 0)
                    std::printf(" %12.1f", f.pager);
                else
                    std::printf(" %12s", "");
                std::printf(" %12.1f", f.raw);
                if (f.pager > 0)
                    std::printf(" %8.2f", f.pager / f.raw);
                else
                    std::printf(" %8s", "");
                std::printf(" %12.1f %8.2f\n", f.list, f.list / f.raw);
            }
        }
        norva::Database::closeThread();
    }
    return 0;
}
