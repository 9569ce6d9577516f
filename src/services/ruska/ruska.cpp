// RUSKA's services to the modules: SQL literals, suite variables, consecutive numbers, hierarchy.
#include "services/ruska/ruska.h"

#include <QStringList>
#include <QThread>
#include <algorithm>
#include <optional>

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "suite/tables.h"

namespace ruska {

namespace {

/// Attempts of a draw that found the database locked by another writer (SQLite only; each one
/// has already waited out the connection's busy timeout).
constexpr int kDrawAttempts = 4;

/// A column's name as the table model spells it (statements name only the model's identifiers).
QString columnName(const norva::TableDef& def, const char* name) {
    const int index = def.columnIndex(QLatin1String(name));
    Q_ASSERT(index >= 0);
    return def.columns.at(index).name;
}

QString drawStatement() {
    const norva::TableDef& def = suite::GCSTable::definition();
    return QStringLiteral("UPDATE %1 SET %2 = %2 + 1 WHERE %3 = ? AND %2 < %4 RETURNING %2")
        .arg(def.name, columnName(def, "ACTUAL"), columnName(def, "PREFIJO"),
             columnName(def, "MAXIMO"));
}

/// One attempt at a draw; `locked` tells whether it failed because another writer held the
/// database, so that trying again may succeed.
QString drawOnce(const QString& series, bool* locked) {
    static const QString statement = drawStatement();
    *locked = false;
    QSqlDatabase& db = norva::Database::connection();
    if (!db.isOpen()) return {};
    // Inside the caller's transaction the number is given back if the caller rolls back;
    // otherwise the draw is a transaction of its own (on SQLite it takes the write lock first).
    std::optional<norva::Transaction> own;
    if (!norva::Transaction::active()) {
        own.emplace();
        if (!own->ok()) {
            *locked = norva::Database::dialect().isBusy(own->error());
            return {};
        }
    }
    QString number;
    {
        norva::Statement& q = norva::cachedQuery(statement);
        q.addBindValue(series);
        if (!q.exec()) {
            *locked = own && norva::Database::dialect().isBusy(q.lastError());
            return {};
        }
        // No row: the series does not exist or has reached its upper bound.
        if (q.next()) number = QString::number(q.value(0).toLongLong());
        q.finish();
    }
    if (own && !own->commit()) {
        *locked = norva::Database::dialect().isBusy(own->error());
        return {};
    }
    return number.left(16);
}

}  // namespace

QString FNSQLFMT(const QString& value) { return norva::Database::dialect().textLiteral(value); }

/// The text a series writes before its numbers: the suite variable "Consecutivo:" + series
/// ("OC-" gives "OC-1008"); empty when the variable is not stored.
QString seriesText(const QString& series) {
    // Through the connection's own statements: the caller's VSV buffer is not touched.
    norva::Statement& q =
        norva::cachedQuery(QStringLiteral("SELECT VALOR FROM VSV WHERE IDVARIABLE = ?"));
    q.addBindValue(QStringLiteral("Consecutivo:") + series);
    QString text;
    if (q.exec() && q.next()) text = norva::clip(q.value(0).toString());
    q.finish();
    return text;
}

QString OGENGCSS(const QString& prefix, const QString& kind, const QString& extra) {
    const QString series =
        norva::cutCString(norva::clip(prefix), decltype(suite::GCSTable::PREFIJO)::size);
    for (int attempt = 1;; ++attempt) {
        bool locked = false;
        const QString number = drawOnce(series, &locked);
        if (!locked || attempt >= kDrawAttempts)
            return number.isEmpty() ? number : seriesText(series) + number;
        QThread::msleep(10 * attempt);
    }
}

SeriesBlock reserveSeries(const QString& prefix, qint64 count) {
    const QString series =
        norva::cutCString(norva::clip(prefix), decltype(suite::GCSTable::PREFIJO)::size);
    SeriesBlock block;
    if (count <= 0 || norva::Transaction::active()) return block;
    const norva::TableDef& def = suite::GCSTable::definition();
    // The upper bound caps the block; RETURNING gives the new value, the old one is read in the
    // same transaction first (locked on PostgreSQL; SQLite's write transaction holds it all).
    static const QString read = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?")
                                    .arg(columnName(def, "ACTUAL"), columnName(def, "MAXIMO"),
                                         def.name, columnName(def, "PREFIJO"));
    static const QString take =
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 = ?")
            .arg(def.name, columnName(def, "ACTUAL"), columnName(def, "PREFIJO"));
    for (int attempt = 1; attempt <= kDrawAttempts; ++attempt) {
        norva::Transaction own;
        if (!own.ok()) {
            if (!norva::Database::dialect().isBusy(own.error())) return block;
            QThread::msleep(10 * attempt);
            continue;
        }
        qint64 actual = 0, upper = 0;
        {
            norva::Statement& q = norva::cachedQuery(read + norva::Database::dialect().lockRows());
            q.addBindValue(series);
            if (!q.exec() || !q.next()) return block;
            actual = q.value(0).toLongLong();
            upper = q.value(1).toLongLong();
            q.finish();
        }
        const qint64 last = std::min(actual + count, upper);
        if (last <= actual) return block;
        norva::Statement& q = norva::cachedQuery(take);
        q.addBindValue(last);
        q.addBindValue(series);
        q.addBindValue(actual);
        if (!q.exec() || q.numRowsAffected() != 1) return block;
        if (own.commit()) return {actual + 1, last, seriesText(series)};
        if (!norva::Database::dialect().isBusy(own.error())) return block;
        QThread::msleep(10 * attempt);
    }
    return block;
}

void giveBackSeries(const QString& prefix, const SeriesBlock& block, qint64 from) {
    if (block.empty() || from > block.last || norva::Transaction::active()) return;
    const QString series =
        norva::cutCString(norva::clip(prefix), decltype(suite::GCSTable::PREFIJO)::size);
    const norva::TableDef& def = suite::GCSTable::definition();
    static const QString back =
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 = ?")
            .arg(def.name, columnName(def, "ACTUAL"), columnName(def, "PREFIJO"));
    norva::Transaction own;
    if (!own.ok()) return;
    norva::Statement& q = norva::cachedQuery(back);
    q.addBindValue(std::max(from, block.first) - 1);
    q.addBindValue(series);
    q.addBindValue(block.last);
    if (q.exec()) own.commit();
}

QString LEERVSV(const QString& name, const QString& description, const QString& type,
                const QString& defaultValue, const QString& extra1, const QString& extra2) {
    // A buffer of its own, so that the caller's VSV buffer (a report over VSV) is not touched.
    suite::VSVTable row;
    row.IDVARIABLE = norva::clip(name);
    if (row.fetch(suite::VSVTable::VSVLLAVE) == norva::errc::NoError) return row.VALOR.str();
    if (row.access().errorCode() != norva::errc::RecordNotFound) return defaultValue;

    // Not stored yet: create it. Another thread may create it at the same moment; the insert
    // then does nothing and the value stored first is read back.
    const QString id = row.IDVARIABLE.str();
    row.clear();
    row.IDVARIABLE = id;
    row.DESCRIPCION = description;
    row.TIPO = type;
    row.VALOR = defaultValue;
    const norva::TableDef& def = suite::VSVTable::definition();
    const QString key = columnName(def, "IDVARIABLE");
    const QStringList columns = {key, columnName(def, "DESCRIPCION"), columnName(def, "TIPO"),
                                 columnName(def, "VALOR")};
    row.sql(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3, %4, %5, %6) ON CONFLICT (%7) DO NOTHING")
            .arg(def.name, columns.join(QStringLiteral(", ")), FNSQLFMT(row.IDVARIABLE),
                 FNSQLFMT(row.DESCRIPCION), FNSQLFMT(row.TIPO), FNSQLFMT(row.VALOR), key));
    if (row.access().errorCode() != norva::errc::NoError) return defaultValue;
    if (row.fetch(suite::VSVTable::VSVLLAVE) == norva::errc::NoError) return row.VALOR.str();
    return defaultValue;
}

QString VERDTR(const QString& index) {
    suite::DTR.clear();
    suite::DTR.INDICE = norva::clip(index);
    if (suite::DTR.fetch(suite::DTRTable::DTRLLAVE) != norva::errc::NoError) {
        suite::DTR.clear();
        return {};
    }
    return norva::clip(suite::DTR.CODIGO.str());
}

norva::Long ODRIVERPEGAR(const QString& text) {
    const bool ready = norva::Database::isConfigured() && norva::Database::open();
    return ready ? norva::errc::NoError : norva::errc::FileNotOpen;
}

}  // namespace ruska
