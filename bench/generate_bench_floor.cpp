// The floor under `norva generate`: the rows the command writes, written by bare prepared
// statements on a connection opened as the host opens it, one transaction per order.
//
//   generate_bench_floor [--full] (--db PATH | --pg CONNINFO) STATEMENT
//
// --full: SQLite syncs every commit to the disk (synchronous=FULL, as `norva generate` commits),
// rather than the sessions' NORMAL; nothing changes on PostgreSQL, whose server decides.
// STATEMENT selects the requisitions (it must return CNSRQU). For each, in the order returned:
// the requisition is read again by its key (locked on PostgreSQL), a number is drawn from the
// OCP series, its lines are read, the order header and one order line per requisition line are
// inserted, the lines are marked ordered and the requisition closed, and the order commits.
// Prints the number of orders written; exits 1 on the first statement that fails.
#include <QCoreApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>
#include <optional>
#include <vector>

#include "generate_bench_database.h"
#include "platform/core/database.h"
#include "platform/core/values.h"

namespace {

struct Line {
    QVariant article, description, buyer, way, quantity, unit;
};

bool failed(const QSqlQuery& q, const char* step) {
    std::fprintf(stderr, "generate_bench_floor: %s: %s\n", step, qPrintable(q.lastError().text()));
    return false;
}

class Floor {
public:
    explicit Floor(QSqlDatabase& db)
        : control_(db),
          requisition_(db),
          draw_(db),
          lines_(db),
          header_(db),
          line_(db),
          mark_(db),
          close_(db) {}

    bool prepare() {
        const bool postgres = norva::Database::config().engine == norva::Engine::PostgreSQL;
        // SQLite takes the write lock at the start, as the host's transactions do.
        begin_ = postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
        for (QSqlQuery* q : {&requisition_, &draw_, &lines_}) q->setForwardOnly(true);
        return (requisition_.prepare(
                    QStringLiteral("SELECT ESTADO, CARGOD FROM RQU WHERE CNSRQU = ?") +
                    (postgres ? QStringLiteral(" FOR UPDATE") : QString())) ||
                failed(requisition_, "prepare")) &&
               (draw_.prepare("UPDATE GCS SET ACTUAL = ACTUAL + 1 WHERE PREFIJO = 'OCP' AND "
                              "ACTUAL < MAXIMO RETURNING ACTUAL") ||
                failed(draw_, "prepare")) &&
               (lines_.prepare("SELECT ARTICULO, DESCRIPCION, COMPRADOR, VIA, Q_SOLICITADA, "
                               "UNDCIAL FROM RQUI WHERE CNSRQU = ? ORDER BY ITEM_RQU") ||
                failed(lines_, "prepare")) &&
               (header_.prepare(
                    "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, F_EMISION, "
                    "VIA, COMPRADOR, QT_OC, CARGOD) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)") ||
                failed(header_, "prepare")) &&
               (line_.prepare("INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, DESCRIPCION, Q_OC, "
                              "UNDCIAL, CNSCTZ) VALUES (?, ?, ?, ?, ?, ?, ?)") ||
                failed(line_, "prepare")) &&
               (mark_.prepare("UPDATE RQUI SET Q_ORDENADA = Q_SOLICITADA, TRAMITE = '3' WHERE "
                              "CNSRQU = ?") ||
                failed(mark_, "prepare")) &&
               (close_.prepare("UPDATE RQU SET ESTADO = '3' WHERE CNSRQU = ? AND ESTADO = ?") ||
                failed(close_, "prepare"));
    }

    /// One requisition's order, committed; false (rolled back) on any failure.
    bool order(const QString& key, int sequence) {
        // Transaction control cannot be prepared on PostgreSQL; it goes as plain text.
        if (!control_.exec(begin_)) return failed(control_, "begin");
        const bool ok = writeOrder(key, sequence);
        if (ok && control_.exec(QStringLiteral("COMMIT"))) return true;
        if (ok) failed(control_, "commit");
        control_.exec(QStringLiteral("ROLLBACK"));
        return false;
    }

private:
    bool writeOrder(const QString& key, int sequence) {
        requisition_.addBindValue(key);
        if (!requisition_.exec()) return failed(requisition_, "requisition");
        if (!requisition_.next()) {
            std::fprintf(stderr, "generate_bench_floor: no requisition %s\n", qPrintable(key));
            return false;
        }
        const QVariant state = requisition_.value(0), directCharge = requisition_.value(1);
        requisition_.finish();

        if (!draw_.exec() || !draw_.next()) return failed(draw_, "number");
        const QString number = draw_.value(0).toString();
        draw_.finish();

        lines_.addBindValue(key);
        if (!lines_.exec()) return failed(lines_, "lines");
        std::vector<Line> lines;
        double total = 0;
        while (lines_.next()) {
            lines.push_back({lines_.value(0), lines_.value(1), lines_.value(2), lines_.value(3),
                             lines_.value(4), lines_.value(5)});
            total += lines.back().quantity.toDouble();
        }
        lines_.finish();
        if (lines.empty()) {
            std::fprintf(stderr, "generate_bench_floor: requisition %s has no lines\n",
                         qPrintable(key));
            return false;
        }

        // A consecutive of the command's shape: company, site, warehouse, date and a count.
        const QChar h('#');
        const QString consecutive = bench::kCompany + h + bench::kSite + h + bench::kWarehouse + h +
                                    h + QDate::currentDate().toString("yyyy#MM#dd") + h +
                                    QString::number(sequence);
        header_.addBindValue(consecutive);
        header_.addBindValue(bench::kCompany);
        header_.addBindValue(bench::kWarehouse);
        header_.addBindValue(number);
        header_.addBindValue(norva::Database::dialect().dayToSql(norva::today()));
        header_.addBindValue(lines.back().way);  // buyer and way of the last line
        header_.addBindValue(lines.back().buyer);
        header_.addBindValue(total);
        header_.addBindValue(directCharge);
        if (!header_.exec()) return failed(header_, "header");

        int item = 1;
        for (const Line& l : lines) {
            line_.addBindValue(consecutive);
            line_.addBindValue(QString::number(item++).rightJustified(4, '0'));
            line_.addBindValue(l.article);
            line_.addBindValue(l.description);
            line_.addBindValue(l.quantity);
            line_.addBindValue(l.unit);
            line_.addBindValue(key);
            if (!line_.exec()) return failed(line_, "line");
        }
        mark_.addBindValue(key);
        if (!mark_.exec()) return failed(mark_, "mark");
        close_.addBindValue(key);
        close_.addBindValue(state);
        if (!close_.exec()) return failed(close_, "close");
        if (close_.numRowsAffected() != 1) {
            std::fprintf(stderr, "generate_bench_floor: requisition %s changed meanwhile\n",
                         qPrintable(key));
            return false;
        }
        return true;
    }

    QString begin_;
    QSqlQuery control_, requisition_, draw_, lines_, header_, line_, mark_, close_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    norva::DatabaseConfig config;
    const bool full = !args.isEmpty() && args[0] == QLatin1String("--full");
    if (full) args.removeFirst();
    if (!bench::takeDatabase(args, &config) || args.size() != 1) {
        std::fputs("usage: generate_bench_floor [--full] (--db PATH | --pg CONNINFO) STATEMENT\n",
                   stderr);
        return 2;
    }
    if (!bench::openDatabase(config)) return 1;
    std::optional<norva::DurableCommits> durable;
    if (full) durable.emplace();
    int written = 0;
    bool ok = false;
    {
        QSqlDatabase& db = norva::Database::connection();
        std::vector<QString> keys;
        QSqlQuery select(db);
        select.setForwardOnly(true);
        if (!select.exec(args[0])) {
            failed(select, "statement");
        } else if (const int column = select.record().indexOf(QStringLiteral("CNSRQU"));
                   column < 0) {
            std::fputs("generate_bench_floor: the statement returns no CNSRQU\n", stderr);
        } else {
            while (select.next()) keys.push_back(select.value(column).toString());
            select.finish();
            Floor floor(db);
            ok = floor.prepare();
            for (const QString& key : keys) {
                if (!ok) break;
                ok = floor.order(key, written + 1);
                if (ok) ++written;
            }
        }
    }
    durable.reset();
    norva::Database::closeThread();
    std::printf("%d orders\n", written);
    return ok ? 0 : 1;
}
