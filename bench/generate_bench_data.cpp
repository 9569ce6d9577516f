// The data side of generate_bench.sh: seeds requisitions through the table model, checks after a
// run that every order was written, and makes the PostgreSQL schemas each run works in.
//
//   generate_bench_data (--db PATH | --pg CONNINFO) seed REQUISITIONS LINES
//   generate_bench_data (--db PATH | --pg CONNINFO) check REQUISITIONS LINES
//   generate_bench_data --pg CONNINFO (reset-schema | drop-schema) NAME
//   generate_bench_data --pg CONNINFO grant-reader SCHEMA ROLE
//
// check exits 1 naming every count that is off, and prints one line per column of the tables a
// run writes: how many rows hold a value there and a digest of the values, so that two runs can
// be compared (the order consecutive is counted only; each writer composes its own).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "generate_bench_database.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/values.h"
#include "suite/schema.h"
#include "suite/tables.h"

namespace {

QString requisitionKey(int r) { return QStringLiteral("RQ%1").arg(r, 8, 10, QChar('0')); }

bool fail(const QString& what) {
    std::fprintf(stderr, "generate_bench_data: %s\n", qPrintable(what));
    return false;
}

bool exec(const QString& sql) {
    QSqlQuery q(norva::Database::connection());
    return q.exec(sql) || fail(sql + ": " + q.lastError().text());
}

/// The series the orders draw from, then `count` open direct-charge requisitions of `lines` lines
/// each, in one transaction, written by the table model as the suite writes them.
bool seed(int count, int lines) {
    norva::Transaction transaction;
    if (!transaction.ok()) return fail(transaction.error());
    suite::GCSTable series;
    series.clear();
    series.PREFIJO = QStringLiteral("OCP");
    series.ACTUAL = 0;
    series.MAXIMO = 999999999;
    series.DESCRIPCION = QStringLiteral("Órdenes de compra");
    if (series.tryAdd() != 0) return fail("GCS: " + series.access().fileError());

    // The session's company and warehouse, which generate takes only when they exist.
    suite::EPRTable company;
    company.clear();
    company.COMPANIA = bench::kCompany;
    company.NOMBRE = QStringLiteral("Compañía de prueba");
    if (company.tryAdd() != 0) return fail("EPR: " + company.access().fileError());
    suite::BDGTable warehouse;
    warehouse.clear();
    warehouse.COMPANIA = bench::kCompany;
    warehouse.BODEGA = bench::kWarehouse;
    warehouse.DESCRIPCION = QStringLiteral("Bodega de prueba");
    if (warehouse.tryAdd() != 0) return fail("BDG: " + warehouse.access().fileError());

    suite::RQUTable rqu;
    suite::RQUITable rqui;
    const norva::Date day = norva::today();
    for (int r = 0; r < count; ++r) {
        rqu.clear();
        rqu.CNSRQU = requisitionKey(r);
        rqu.COMPANIA = bench::kCompany;
        rqu.BODEGA = bench::kWarehouse;
        rqu.NRO_RQU = QString::number(r + 1);
        rqu.TIPO_REQ = QStringLiteral("S");
        rqu.CARGOD = QStringLiteral("1");
        rqu.F_SOLICITUD = day;
        rqu.F_REQUERIDA = day + 7;
        rqu.ESTADO = QStringLiteral("1");
        rqu.SOLICITANTE = QStringLiteral("BENCH");
        if (rqu.tryAdd() != 0) return fail("RQU: " + rqu.access().fileError());
        for (int i = 1; i <= lines; ++i) {
            rqui.clear();
            rqui.CNSRQU = rqu.CNSRQU;
            rqui.ITEM_RQU = QString::number(i).rightJustified(4, '0');
            rqui.ARTICULO = QStringLiteral("ART%1").arg(i, 4, 10, QChar('0'));
            rqui.DESCRIPCION = QStringLiteral("Artículo de prueba %1").arg(i);
            rqui.COMPRADOR = QStringLiteral("COMP%1").arg(r % 7);
            rqui.VIA = QStringLiteral("T");
            rqui.Q_SOLICITADA = 2.5 * i;
            rqui.UNDCIAL = QStringLiteral("UND");
            rqui.AREA = QStringLiteral("ADM");
            rqui.DPTO = QStringLiteral("CONT");
            rqui.CCOSTO = QStringLiteral("CC01");
            if (rqui.tryAdd() != 0) return fail("RQUI: " + rqui.access().fileError());
        }
    }
    if (!transaction.commit()) return fail(transaction.error());
    // Fresh statistics, so that both sides of a comparison start with the same plans.
    for (const norva::TableDef* def :
         {&suite::RQUTable::definition(), &suite::RQUITable::definition(),
          &suite::GCSTable::definition(), &suite::OCPTable::definition(),
          &suite::OCPITable::definition()})
        if (!exec("ANALYZE " + def->name)) return false;
    return true;
}

bool scalar(const QString& sql, long long* value) {
    QSqlQuery q(norva::Database::connection());
    if (!q.exec(sql) || !q.next()) return fail(sql + ": " + q.lastError().text());
    *value = q.value(0).toLongLong();
    return true;
}

/// Whether a stored value is what the column holds when nothing was written to it.
bool isBlank(const QVariant& v, norva::ColumnType type) {
    if (v.isNull()) return true;
    switch (type) {
        case norva::ColumnType::CString:
        case norva::ColumnType::String:
        case norva::ColumnType::Date:
            return v.toString().trimmed().isEmpty();
        default:
            return v.toDouble() == 0;
    }
}

/// One line per column: "TABLE.COLUMN rows-with-a-value digest-of-the-sorted-values".
bool printColumns(const norva::TableDef& def) {
    QStringList names;
    for (const norva::ColumnDef& c : def.columns) names << c.name;
    QSqlQuery q(norva::Database::connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(names.join(", "), def.name)))
        return fail(def.name + ": " + q.lastError().text());
    std::vector<QStringList> values(def.columns.size());
    std::vector<long long> filled(def.columns.size(), 0);
    while (q.next())
        for (size_t c = 0; c < def.columns.size(); ++c) {
            const QVariant v = q.value(static_cast<int>(c));
            if (!isBlank(v, def.columns[c].type)) ++filled[c];
            values[c] << v.toString();
        }
    for (size_t c = 0; c < def.columns.size(); ++c) {
        QString digest = QStringLiteral("-");
        if (def.columns[c].name != QLatin1String("CNSOCP")) {
            std::sort(values[c].begin(), values[c].end());
            digest = QString::fromLatin1(QCryptographicHash::hash(values[c].join(QChar(0)).toUtf8(),
                                                                  QCryptographicHash::Sha1)
                                             .toHex());
        }
        std::printf("%s.%s %lld %s\n", qPrintable(def.name), qPrintable(def.columns[c].name),
                    filled[c], qPrintable(digest));
    }
    return true;
}

/// After a run over `count` requisitions of `lines` lines: one order per requisition, one line
/// per requisition line, every requisition and line marked, one number drawn per order.
bool check(int count, int lines) {
    struct Expectation {
        const char* what;
        QString sql;
        long long expected;
    };
    const long long all = static_cast<long long>(count) * lines;
    const std::vector<Expectation> expectations = {
        {"requisitions", QStringLiteral("SELECT COUNT(*) FROM RQU"), count},
        {"orders", QStringLiteral("SELECT COUNT(*) FROM OCP"), count},
        {"order lines", QStringLiteral("SELECT COUNT(*) FROM OCPI"), all},
        {"order lines without their order",
         QStringLiteral("SELECT COUNT(*) FROM OCPI WHERE NOT EXISTS (SELECT 1 FROM OCP WHERE "
                        "OCP.CNSOCP = OCPI.CNSOCP)"),
         0},
        {"requisitions whose lines were ordered",
         QStringLiteral("SELECT COUNT(DISTINCT CNSCTZ) FROM OCPI"), lines > 0 ? count : 0},
        {"requisitions closed", QStringLiteral("SELECT COUNT(*) FROM RQU WHERE ESTADO = '3'"),
         count},
        {"requisition lines marked ordered",
         QStringLiteral("SELECT COUNT(*) FROM RQUI WHERE TRAMITE = '3' AND Q_ORDENADA = "
                        "Q_SOLICITADA"),
         all},
        {"numbers drawn", QStringLiteral("SELECT ACTUAL FROM GCS WHERE PREFIJO = 'OCP'"), count},
    };
    bool ok = true;
    for (const Expectation& e : expectations) {
        long long value = 0;
        if (!scalar(e.sql, &value)) return false;
        if (value != e.expected)
            ok = fail(QStringLiteral("%1: %2, expected %3").arg(e.what).arg(value).arg(e.expected));
    }
    if (!ok) return false;
    for (const norva::TableDef* def :
         {&suite::OCPTable::definition(), &suite::OCPITable::definition(),
          &suite::RQUTable::definition(), &suite::RQUITable::definition(),
          &suite::GCSTable::definition()})
        if (!printColumns(*def)) return false;
    return true;
}

// Names become part of statements, so only plain lower-case identifiers pass.
const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));

/// Lets the role that runs generate's statements read the schema's tables as an installation's
/// reader role may.
bool grantReader(const QString& schema, const QString& role) {
    if (!plainName.match(schema).hasMatch()) return fail("not a plain schema name: " + schema);
    if (!plainName.match(role).hasMatch()) return fail("not a plain role name: " + role);
    for (const QString& grant : suite::callerReadGrants(schema, role))
        if (!exec(grant)) return false;
    return true;
}

bool schemaCommand(const QString& command, const QString& name) {
    if (!plainName.match(name).hasMatch()) return fail("not a plain schema name: " + name);
    // Without the server's notices of every table the drop takes along.
    if (!exec(QStringLiteral("SET client_min_messages = warning"))) return false;
    if (!exec("DROP SCHEMA IF EXISTS " + name + " CASCADE")) return false;
    return command == QLatin1String("drop-schema") || exec("CREATE SCHEMA " + name);
}

int usage() {
    std::fputs(
        "usage: generate_bench_data (--db PATH | --pg CONNINFO) (seed | check) REQUISITIONS "
        "LINES\n"
        "       generate_bench_data --pg CONNINFO (reset-schema | drop-schema) NAME\n"
        "       generate_bench_data --pg CONNINFO grant-reader SCHEMA ROLE\n",
        stderr);
    return 2;
}

bool count(const QString& text, int* value) {
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    norva::DatabaseConfig config;
    if (!bench::takeDatabase(args, &config) || args.isEmpty()) return usage();
    const QString command = args.takeFirst();
    norva::ScriptedInteraction quiet;
    norva::Interaction::install(&quiet);

    bool ok = false;
    if (command == QLatin1String("reset-schema") || command == QLatin1String("drop-schema")) {
        if (args.size() != 1 || config.engine != norva::Engine::PostgreSQL) return usage();
        ok = bench::openDatabase(config) && schemaCommand(command, args[0]);
    } else if (command == QLatin1String("grant-reader")) {
        if (args.size() != 2 || config.engine != norva::Engine::PostgreSQL) return usage();
        ok = bench::openDatabase(config) && grantReader(args[0], args[1]);
    } else if (command == QLatin1String("seed") || command == QLatin1String("check")) {
        int requisitions = 0, lines = 0;
        if (args.size() != 2 || !count(args[0], &requisitions) || !count(args[1], &lines))
            return usage();
        ok = bench::openDatabase(config) &&
             (command == QLatin1String("seed") ? seed(requisitions, lines)
                                               : check(requisitions, lines));
    } else {
        return usage();
    }
    norva::Database::closeThread();
    norva::Interaction::install(nullptr);
    return ok ? 0 : 1;
}
