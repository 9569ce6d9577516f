// Order generation from requisitions, shared by the selection window and the window-less run.
#include "norva/requisitions/order_generator.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include "norva/shell/sql_report.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/picture.h"
#include "services/ruska/ruska.h"
#include "suite/generation_events.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::requisitions {

using namespace suite;

namespace {

constexpr int kMaxConsecutiveTries = 1000;

RawRow snapshot(const Table& table) {
    RawRow row(table.columnCount());
    for (int i = 0; i < table.columnCount(); ++i) row[i] = table.value(i);
    return row;
}

void restore(Table& table, const RawRow& row) {
    for (int i = 0; i < table.columnCount(); ++i) table.setValue(i, row[i]);
}

/// The ten cost dimensions as (requisition line column, order line column), in the record order
/// both tables share; resolved once.
const std::vector<std::pair<int, int>>& dimensionColumns() {
    static const std::vector<std::pair<int, int>> columns = [] {
        std::vector<std::pair<int, int>> pairs;
        for (const char* name : {"AREA", "DPTO", "CCOSTO", "PROYECTO", "SECCION", "SUCURSAL",
                                 "UBICACION", "GRUPO", "SUBGRUPO", "PRODUCTO"})
            pairs.emplace_back(RQUITable::definition().columnIndex(QLatin1String(name)),
                               OCPITable::definition().columnIndex(QLatin1String(name)));
        return pairs;
    }();
    return columns;
}

void showSeriesWarning() {
    message(QStringLiteral("Revise Consecutivos para Prefijo ") + clip(GLO.PREFIJOCNS),
            QStringLiteral(" Revise GCSP"), Icon::Information, button::Ok, button::Ok);
}

}  // namespace

OrderGenerator::OrderGenerator(GenerationStyle style) : style_(style) {}

Time OrderGenerator::nextClockReading(Time than) const {
    // Waits until the clock shows another reading (a few hundredths at most).
    Time now = clock_();
    while (now == than) {
        QThread::msleep(2);
        now = clock_();
    }
    return now;
}

void OrderGenerator::startRun() {
    runCount_ = 0;
    parametersRead_ = false;
    fallbacksUsed_.clear();
}

QString OrderGenerator::consecutiveFor(const QDate& day, Time clockReading) const {
    const QString year = QString::number(day.year()).rightJustified(4, '0');
    const QString month = QString::number(day.month()).rightJustified(2, '0');
    const QString dd = QString::number(day.day()).rightJustified(2, '0');
    QString text;
    if (style_.window()) {
        text = clip(GLO.CIAUSR) + clip(GLO.IDSEDE) + clip(GLO.BODEGA) + year + month + dd +
               QString::number(clockReading) + QString::number(runCount_);
    } else {
        const QChar h('#');
        text = clip(GLO.CIAUSR) + h + clip(GLO.IDSEDE) + h + clip(GLO.BODEGA) + h + h + year + h +
               month + h + dd + h + QString::number(clockReading);
    }
    return text.left(40);
}

QString OrderGenerator::itemStatement(const QString& value) const {
    const QString literal = value.isNull() ? ruska::FNSQLFMT(RQU.CNSRQU) : value;
    if (style_.window())
        return QStringLiteral(" SELECT * FROM RQUI  WHERE  RQUI.CNSRQU  = ") + literal;
    return QStringLiteral("select * FROM RQUI  WHERE RQUI.CNSRQU  = ") + literal;
}

bool OrderGenerator::processStatement(const QString& statement) {
    RQU.sql(clip(statement));
    if (!shell::statementSucceededShort(RQU, QStringLiteral(" "))) return false;
    // Every requisition is read before the first order is written, so the writes never meet
    // the open result set and each order's transaction starts from a finished read.
    std::vector<RawRow> requisitions;
    while (RQU.next() == 0) requisitions.push_back(snapshot(RQU));
    processRequisitions(requisitions);
    return true;
}

void OrderGenerator::processRequisitions(const std::vector<RawRow>& requisitions) {
    for (const RawRow& row : requisitions) {
        restore(RQU, row);
        QString reason;
        const Outcome outcome = generateOne(&reason);
        if (outcome == Outcome::Generated) continue;
        if (outcome == Outcome::Failed || outcome == Outcome::Stopped) {
            GenerationEvent event;
            event.cnsRqu = clip(RQU.CNSRQU);
            event.nroRqu = clip(RQU.NRO_RQU);
            event.reason = reason;
            reportGeneration(event);
        }
        if (outcome == Outcome::Stopped) return;
    }
}

QString OrderGenerator::fallbackNumber() {
    // Day number and clock reading, as the runtime writes them; never the same twice in a run.
    Time reading = clock_();
    QString number;
    for (;;) {
        number = (QString::number(today()) + QString::number(reading)).left(16);
        if (!fallbacksUsed_.contains(number)) break;
        reading = nextClockReading(reading);
    }
    fallbacksUsed_.insert(number);
    return number;
}

QString OrderGenerator::drawOrderNumber(bool* seriesFailed) {
    GLO.PREFIJOCNS = "OCP";
    QString number = ruska::OGENGCSS(clip(GLO.PREFIJOCNS), QStringLiteral("1"), QString()).left(16);
    *seriesFailed = clip(number).isEmpty();
    if (*seriesFailed) number = fallbackNumber();
    return number;
}

bool OrderGenerator::insertHeader(QString* consecutive) {
    // Two orders must never share a consecutive: when the primary key is taken (the same
    // hundredth of a second, or another host), take a fresh clock reading and try again.
    Time reading = clock_();
    for (int attempt = 0; attempt < kMaxConsecutiveTries; ++attempt) {
        *consecutive = consecutiveFor(QDate::currentDate(), reading);
        OCP.CNSOCP = *consecutive;
        const int code = OCP.tryAddIfAbsent();
        if (code == 0) return true;
        if (code != errc::DuplicateKey) return false;
        reading = nextClockReading(reading);
    }
    return false;
}

OrderGenerator::Outcome OrderGenerator::generateOne(QString* reason) {
    const RawRow requisition = snapshot(RQU);
    ++runCount_;
    Draft draft;
    Outcome outcome;
    {
        Transaction transaction;
        if (!transaction.ok()) {
            *reason = transaction.error();
            outcome = Outcome::Failed;
        } else {
            outcome = writeOrder(requisition, &draft, reason);
            if (outcome == Outcome::Generated && !transaction.commit()) {
                *reason = transaction.error();
                outcome = Outcome::Failed;
            }
        }
    }  // anything not committed is rolled back here

    // Messages wait until the transaction has ended, so no lock is held while they show.
    if (draft.seriesFailed && outcome != Outcome::Skipped) showSeriesWarning();
    restore(RQU, requisition);
    switch (outcome) {
        case Outcome::Stopped:
            stop(*reason);
            break;
        case Outcome::Failed:
            if (style_.window())
                message(QStringLiteral("Ocurrio un error en el proceso "),
                        QStringLiteral("Proceso no Continuado"), Icon::Question, button::Ok,
                        button::Ok);
            break;
        case Outcome::Skipped:
            break;
        case Outcome::Generated: {
            GenerationEvent event;
            event.generated = true;
            event.nroOc = clip(draft.number);
            event.cnsOcp = draft.consecutive;
            event.items = draft.lines;
            event.cnsRqu = clip(RQU.CNSRQU);
            event.nroRqu = clip(RQU.NRO_RQU);
            reportGeneration(event);
            break;
        }
    }
    return outcome;
}

OrderGenerator::Outcome OrderGenerator::writeOrder(const RawRow& requisition, Draft* draft,
                                                   QString* reason) {
    const QString stateAsRead = RQU.ESTADO.str();
    // A run that ordered the requisition meanwhile (another host, another window) has moved its
    // state on; then it is left alone. PostgreSQL locks the row and reads the state again here;
    // SQLite's write transaction holds the whole database already, and the closing update checks
    // the state on both engines.
    if (Database::dialect().engine() == Engine::PostgreSQL) {
        Statement& lock =
            cachedQuery(QStringLiteral("SELECT ESTADO FROM RQU WHERE CNSRQU = ? FOR UPDATE"));
        lock.addBindValue(RQU.CNSRQU.str());
        if (!lock.exec()) {
            *reason = lock.lastError().text();
            return Outcome::Failed;
        }
        const bool unchanged = lock.next() && lock.value(0).toString() == stateAsRead;
        lock.finish();
        if (!unchanged) return Outcome::Skipped;
    }

    draft->number = drawOrderNumber(&draft->seriesFailed);

    // The requisition's lines, read whole before anything is written. The statement is sent
    // with the consecutive bound rather than written into it, so it is prepared once a run.
    if (!style_.window()) GLO.FILTRADO = itemStatement();
    RQUI.access().sql(itemStatement(QStringLiteral("?")), {RQU.CNSRQU.str()});
    if (!clip(RQUI.access().errorText()).isEmpty()) {
        *reason = QString::number(RQUI.access().errorCode()) + ' ' + RQUI.access().fileError();
        return Outcome::Stopped;
    }
    std::vector<RawRow> lines;
    while (RQUI.next() == 0) lines.push_back(snapshot(RQUI));

    // The header first (its values are known once the lines are read): a consecutive taken
    // already is found before any line is written. Others see nothing until the commit.
    fillHeader(lines, draft->number);
    if (!insertHeader(&draft->consecutive)) {
        *reason = OCP.access().fileError();
        return Outcome::Failed;
    }
    if (!addLines(lines, draft->consecutive, reason)) return Outcome::Failed;
    draft->lines = static_cast<int>(lines.size());

    // The lines are marked ordered and the requisition closed by its key, one statement each:
    // the same rows and values as writing each record back, under this transaction's lock.
    if (!lines.empty()) {
        Statement& mark = cachedQuery(QStringLiteral(
            "UPDATE RQUI SET Q_ORDENADA = Q_SOLICITADA, TRAMITE = '3' WHERE CNSRQU = ?"));
        mark.addBindValue(RQU.CNSRQU.str());
        if (!mark.exec()) {
            *reason = mark.lastError().text();
            return Outcome::Failed;
        }
    }
    restore(RQU, requisition);
    Statement& close =
        cachedQuery(QStringLiteral("UPDATE RQU SET ESTADO = '3' WHERE CNSRQU = ? AND ESTADO = ?"));
    close.addBindValue(RQU.CNSRQU.str());
    close.addBindValue(stateAsRead);
    if (!close.exec()) {
        *reason = close.lastError().text();
        return Outcome::Failed;
    }
    return close.numRowsAffected() == 0 ? Outcome::Skipped : Outcome::Generated;
}

void OrderGenerator::fillHeader(const std::vector<RawRow>& lines, const QString& number) {
    double total = 0;
    for (const RawRow& line : lines) {
        restore(RQUI, line);
        total += RQUI.Q_SOLICITADA;
    }
    OCP.clear();
    OCP.COMPANIA = GLO.CIAUSR;
    OCP.BODEGA = GLO.BODEGA;
    OCP.NRO_OC = number;
    if (!lines.empty()) {
        // Buyer and way of the line read last.
        OCP.COMPRADOR = RQUI.COMPRADOR;
        OCP.VIA = RQUI.VIA;
    }
    OCP.F_EMISION = today();
    OCP.QT_OC = total;
    OCP.CARGOD = RQU.CARGOD;
    if (style_.window()) OCP.TIPO_REQ = RQU.TIPO_REQ;
}

bool OrderGenerator::addLines(const std::vector<RawRow>& lines, const QString& consecutive,
                              QString* reason) {
    // The purchasing parameters (the lines' default currency) are read once a run.
    if (style_.window() && !parametersRead_) {
        VCO.clear();
        if (VCO.fetch(VCO.VCOLLAVE) != 0) VCO.clear();
        currency_ = VCO.MONEDA.str();
        parametersRead_ = true;
    }
    int itemNumber = 1;
    for (const RawRow& line : lines) {
        restore(RQUI, line);
        OCPI.clear();
        OCPI.CNSOCP = consecutive;
        OCPI.ITEM_OC = format(itemNumber++, u"@n04");
        OCPI.ARTICULO = RQUI.ARTICULO;
        OCPI.DESCRIPCION = RQUI.DESCRIPCION;
        OCPI.UNDCIAL = RQUI.UNDCIAL;
        OCPI.Q_OC = RQUI.Q_SOLICITADA;
        OCPI.CNSCTZ = RQUI.CNSRQU;
        if (style_.window()) {
            OCPI.MONEDA = currency_;
            for (const auto& [from, to] : dimensionColumns()) OCPI.setValue(to, RQUI.value(from));
        }
        if (OCPI.tryAdd() != 0) {
            *reason = OCPI.access().fileError();
            return false;
        }
    }
    return true;
}

}  // namespace norva::requisitions
