// Order generation from requisitions, shared by the selection window and the window-less run.
#include "norva/requisitions/order_generator.h"

#include "norva/shell/module.h"
#include "norva/shell/order_numbering.h"
#include "norva/shell/sql_report.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/picture.h"
#include "platform/core/statement_runner.h"
#include "services/ruska/ruska.h"
#include "suite/generation_events.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::requisitions {

using namespace suite;

namespace {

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
        const auto pair = [&](const void* requisition, const void* order) {
            pairs.emplace_back(RQUI.columnOf(requisition), OCPI.columnOf(order));
        };
        pair(&RQUI.AREA, &OCPI.AREA);
        pair(&RQUI.DPTO, &OCPI.DPTO);
        pair(&RQUI.CCOSTO, &OCPI.CCOSTO);
        pair(&RQUI.PROYECTO, &OCPI.PROYECTO);
        pair(&RQUI.SECCION, &OCPI.SECCION);
        pair(&RQUI.SUCURSAL, &OCPI.SUCURSAL);
        pair(&RQUI.UBICACION, &OCPI.UBICACION);
        pair(&RQUI.GRUPO, &OCPI.GRUPO);
        pair(&RQUI.SUBGRUPO, &OCPI.SUBGRUPO);
        pair(&RQUI.PRODUCTO, &OCPI.PRODUCTO);
        return pairs;
    }();
    return columns;
}

void showSeriesWarning() {
    message(QStringLiteral("Revise Consecutivos para Prefijo ") + clip(GLO.PREFIJOCNS),
            QStringLiteral(" Revise GCSP"), Icon::Information, button::Ok, button::Ok);
}

QString lastFileCode() { return ErrorStatus::current().fileErrorCode; }

int groupSetting(const char* key, int fallback) {
    const IniManager* ini = module::iniInUse();
    if (!ini) return fallback;
    bool number = false;
    const int value = ini->fetch(QStringLiteral("Generacion"), QLatin1String(key)).toInt(&number);
    return number && value > 0 ? value : fallback;
}

}  // namespace

OrderGenerator::OrderGenerator(GenerationStyle style)
    : style_(style),
      numbering_(
          style.window() ? shell::ConsecutiveStyle::Joined : shell::ConsecutiveStyle::Separated,
          shell::OrderNumbering::Counts::GoOn) {}

void OrderGenerator::startRun() {
    runCount_ = 0;
    databaseFailed_ = false;
    unknownKeys_ = 0;
    leftOpen_.clear();
    generated_.clear();
    parametersRead_ = false;
    fallbacksUsed_.clear();
    numbering_.restart();
    pending_.clear();
    setGroupLimits(groupSetting("OrdenesPorGrupo", kDefaultGroupOrders),
                   groupSetting("MilisegundosPorGrupo", kDefaultGroupMs));
}

void OrderGenerator::setGroupLimits(int orders, int milliseconds) {
    groupOrders_ = std::max(orders, 1);
    groupMs_ = std::max(milliseconds, 0);
}

QString OrderGenerator::itemStatement(const QString& value) const {
    const QString literal = value.isNull() ? ruska::FNSQLFMT(RQU.CNSRQU) : value;
    if (style_.window())
        return QStringLiteral(" SELECT * FROM RQUI  WHERE  RQUI.CNSRQU  = ") + literal;
    return QStringLiteral("select * FROM RQUI  WHERE RQUI.CNSRQU  = ") + literal;
}

OrderGenerator::Outcome OrderGenerator::failure(const QString& message, const QString& nativeCode,
                                                QString* reason) const {
    *reason = message.trimmed().isEmpty() ? QStringLiteral("el servidor rechazó la escritura")
                                          : message.trimmed();
    return Database::dialect().isDatabaseFailure(nativeCode) ? Outcome::DatabaseFailed
                                                             : Outcome::Failed;
}

bool OrderGenerator::readStatement(const QString& statement, std::vector<RawRow>* rows) {
    RQU.sql(clip(statement));
    if (!shell::statementSucceededShort(RQU, QStringLiteral(" "))) return false;
    // Every requisition is read before the first order is written, so the writes never meet
    // the open result set and each group's transaction starts from a finished read.
    while (RQU.next() == 0) rows->push_back(snapshot(RQU));
    return true;
}

bool OrderGenerator::processStatement(const QString& statement) {
    std::vector<RawRow> requisitions;
    lastRead_ = 0;
    if (!readStatement(statement, &requisitions)) return false;
    lastRead_ = static_cast<int>(requisitions.size());
    processRequisitions(requisitions);
    return true;
}

void OrderGenerator::processRequisitions(const std::vector<RawRow>& requisitions) {
    std::vector<Candidate> candidates;
    for (const RawRow& row : requisitions) {
        restore(RQU, row);
        candidates.push_back({RQU.CNSRQU.str(), clip(RQU.ESTADO), true});
    }
    processCandidates(candidates);
}

void OrderGenerator::processKeys(const QStringList& keys) {
    std::vector<Candidate> candidates;
    candidates.reserve(keys.size());
    for (const QString& key : keys) candidates.push_back({key, QString(), false});
    processCandidates(candidates);
    if (databaseFailed_) return;
    GenerationEvent summary;
    summary.summary = true;
    summary.unknownKeys = unknownKeys_;
    reportGeneration(summary);
}

void OrderGenerator::processCandidates(const std::vector<Candidate>& candidates) {
    // A reported order survives a power cut: the group's commit reaches the disk first.
    DurableCommits durable;
    size_t next = 0;
    while (next < candidates.size()) {
        const size_t groupStart = next;
        const size_t groupEnd =
            std::min(candidates.size(), groupStart + static_cast<size_t>(groupOrders_));
        // The group's numbers are drawn before its transaction begins, so that the series row
        // is not locked while its orders are written.
        numbers_ = shell::OrderNumbering::reserveNumbers(static_cast<qint64>(groupEnd - next));
        nextNumber_ = numbers_.first;
        pending_.clear();
        QString reason;
        bool failed = false;
        bool committed = false;
        bool unknown = false;
        {
            Transaction group;
            if (!group.ok()) {
                reason = group.error();
                failed = true;
            } else {
                QElapsedTimer open;
                open.start();
                while (next < groupEnd && (next == groupStart || open.elapsed() < groupMs_)) {
                    const Outcome outcome = generateOne(candidates[next], &reason);
                    if (outcome == Outcome::DatabaseFailed) {
                        failed = true;
                        break;
                    }
                    ++next;
                    // A stop is told once the orders before it are kept.
                    if (outcome == Outcome::Stopped) break;
                }
                committed = group.commit();
                unknown = !committed && group.outcomeUnknown();
                if (!committed && !failed) {
                    reason = group.error();
                    failed = true;
                }
            }
        }  // anything not committed is rolled back here
        if (unknown) committed = groupFoundAfterLoss();
        // What the group did not use goes back to the series when nobody drew since; not over
        // a lost connection, which the user's next action opens again.
        if (!Database::connectionLost())
            shell::OrderNumbering::giveBackNumbers(numbers_,
                                                   committed ? nextNumber_ : numbers_.first);
        numbers_ = {};
        if (committed) {
            reportGroup();
        } else {
            next = groupStart;  // nothing of the group was kept
            pending_.clear();
        }
        if (!failed) continue;
        // Nothing later could be written either: one message, and the rest stays as it is.
        databaseFailed_ = true;
        stop(QStringLiteral("Falla de la base de datos: %1. Las órdenes ya grabadas se "
                            "conservan; %2 requisiciones quedaron sin procesar.")
                 .arg(reason.simplified().isEmpty() ? QStringLiteral("sin mensaje del servidor")
                                                    : reason.simplified())
                 .arg(candidates.size() - next));
        return;
    }
}

bool OrderGenerator::groupFoundAfterLoss() {
    // Nothing is told before the server says whether the commit took: an order the user reads
    // as made is there, and one read as not made has its requisition open for the next run.
    QString why;
    const bool reached = Database::reopenAfterLoss(&why);
    std::vector<bool> found(pending_.size(), false);
    bool any = false;
    if (reached) {
        Statement& look = cachedQuery(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = ?"));
        for (size_t i = 0; i < pending_.size(); ++i) {
            if (pending_[i].outcome != Outcome::Generated) continue;
            look.addBindValue(pending_[i].event.cnsOcp);
            const bool read = look.exec() && look.next();
            if (read) found[i] = look.value(0).toInt() > 0;
            look.finish();
            if (!read) {
                why = failureText(look.lastError());
                break;
            }
            any = any || found[i];
        }
    }
    if (any) {
        // Committed: what was not found is told not made; reportGroup() tells the rest.
        for (size_t i = 0; i < pending_.size(); ++i) {
            if (pending_[i].outcome != Outcome::Generated || found[i]) continue;
            pending_[i].outcome = Outcome::LeftOpen;
            pending_[i].event.generated = false;
            pending_[i].event.reason = QStringLiteral("su orden no está en el servidor");
        }
        return true;
    }
    const QString reason =
        reached && why.isEmpty()
            ? QStringLiteral("se perdió la conexión al grabar su orden, que el servidor no tiene")
            : QStringLiteral(
                  "se perdió la conexión al grabar su orden y no se pudo comprobar si quedó "
                  "grabada (%1); la próxima generación no la repite si quedó")
                  .arg(why.simplified());
    for (Pending& told : pending_) {
        if (told.outcome != Outcome::Generated) continue;
        told.event.generated = false;
        told.event.reason = reason;
        leftOpen_ << told.event.nroRqu + QStringLiteral(": ") + reason;
        reportGeneration(told.event);
    }
    return false;
}

QString OrderGenerator::drawOrderNumber(const Moment& moment, bool* seriesFailed) {
    QString number;
    if (!numbers_.empty() && nextNumber_ <= numbers_.last)
        number = shell::OrderNumbering::numberText(numbers_, nextNumber_++);
    *seriesFailed = clip(number).isEmpty();
    if (!*seriesFailed) return number;
    // Day number and clock reading, as the runtime writes them; a number given already in this
    // run gets '#' and a count.
    const QString base = (QString::number(moment.day) + QString::number(moment.clock)).left(16);
    number = base;
    for (int taken = 1; fallbacksUsed_.contains(number); ++taken)
        number = base.left(16 - 1 - QString::number(taken).size()) + '#' + QString::number(taken);
    fallbacksUsed_.insert(number);
    return number;
}

OrderGenerator::Outcome OrderGenerator::insertHeader(const Moment& moment, QString* consecutive,
                                                     QString* reason) {
    // Two orders never share a consecutive: a text held already gets '#' and a count. Orders
    // of one run made within the same hundredth go on from the count used last.
    const shell::ConsecutiveParts parts{clip(GLO.CIAUSR), clip(GLO.IDSEDE), clip(GLO.BODEGA),
                                        moment.date,      moment.clock,     runCount_};
    const shell::OrderNumbering::Insert insert = numbering_.insertHeader(parts);
    *consecutive = insert.consecutive;
    if (insert.code == errc::NoError) return Outcome::Generated;
    if (insert.code != errc::DuplicateKey)
        return failure(OCP.access().fileError(), lastFileCode(), reason);
    *reason = QStringLiteral("no quedó consecutivo libre para ") +
              shell::orderConsecutive(numbering_.style(), parts);
    return Outcome::Failed;
}

OrderGenerator::Outcome OrderGenerator::generateOne(const Candidate& candidate, QString* reason) {
    ++runCount_;
    Draft draft;
    Outcome outcome;
    const qint64 numberBefore = nextNumber_;
    {
        Savepoint order;
        if (!order.ok()) {
            const QSqlError error = lastStatementError();
            return failure(failureText(error), error.nativeErrorCode(), reason);
        }
        outcome = writeOrder(candidate, &draft, reason);
        if (outcome == Outcome::Generated && !order.release()) {
            const QSqlError error = lastStatementError();
            outcome = failure(failureText(error), error.nativeErrorCode(), reason);
        }
    }  // anything not released is rolled back here, alone
    // A number drawn for an order that was not kept goes to the next one.
    if (outcome != Outcome::Generated) nextNumber_ = numberBefore;
    if (outcome == Outcome::DatabaseFailed) return outcome;

    Pending told;
    told.outcome = outcome;
    told.seriesFailed = draft.seriesFailed;
    told.event.cnsRqu = clip(RQU.CNSRQU);
    told.event.nroRqu = clip(RQU.NRO_RQU);
    if (outcome == Outcome::Generated) {
        told.event.generated = true;
        told.event.nroOc = clip(draft.number);
        told.event.cnsOcp = draft.consecutive;
        told.event.items = draft.lines;
    } else {
        told.event.reason = *reason;
    }
    pending_.push_back(std::move(told));
    return outcome;
}

void OrderGenerator::reportGroup() {
    // Messages wait until the group's transaction has ended, so no lock is held while they show,
    // and an order is told only once it is committed.
    std::vector<Pending> group;
    group.swap(pending_);
    for (Pending& told : group) {
        if (told.seriesFailed) showSeriesWarning();
        GenerationEvent& event = told.event;
        switch (told.outcome) {
            case Outcome::Unknown:
                ++unknownKeys_;
                break;
            case Outcome::Generated:
                generated_ << QStringLiteral("%1 (requisición %2)").arg(event.nroOc, event.nroRqu);
                reportGeneration(event);
                break;
            case Outcome::LeftOpen:
                leftOpen_ << event.nroRqu + QStringLiteral(": ") + event.reason;
                reportGeneration(event);
                break;
            case Outcome::Failed:
                reportGeneration(event);
                if (style_.window())
                    message(QStringLiteral("Ocurrio un error en el proceso "),
                            QStringLiteral("Proceso no Continuado"), Icon::Question, button::Ok,
                            button::Ok);
                break;
            case Outcome::Stopped:
                // Told before the stop, which may end the program.
                reportGeneration(event);
                stop(event.reason);
                break;
            case Outcome::DatabaseFailed:
                break;
        }
    }
}

OrderGenerator::Outcome OrderGenerator::writeOrder(const Candidate& candidate, Draft* draft,
                                                   QString* reason) {
    // The decision rests on the stored row, read by its key inside this transaction: locked on
    // PostgreSQL; SQLite's write transaction holds the whole database already.
    RQU.access().sql(
        QStringLiteral("SELECT * FROM RQU WHERE CNSRQU = ?") + Database::dialect().lockRows(),
        {candidate.key});
    if (!clip(RQU.access().errorText()).isEmpty())
        return failure(RQU.access().fileError(), lastFileCode(), reason);
    // Read to the end (the key is unique): a prepared statement left with a row to read would
    // keep SQLite's read snapshot open past the commit, and the next order's write lock would
    // then be refused at once.
    bool found = false;
    RawRow requisition;
    while (RQU.next() == 0) {
        found = true;
        requisition = snapshot(RQU);
    }
    if (!found) {
        if (candidate.stateKnown) {
            *reason = QStringLiteral("ya no existe");
            return Outcome::LeftOpen;
        }
        return Outcome::Unknown;
    }
    restore(RQU, requisition);
    const QString state = clip(RQU.ESTADO);
    if (state >= QLatin1String("3")) {
        *reason = QStringLiteral("ya fue ordenada (estado %1)").arg(state);
        return Outcome::LeftOpen;
    }
    if (candidate.stateKnown && state != candidate.stateAsRead) {
        *reason = QStringLiteral("cambió de estado desde que se leyó (de '%1' a '%2')")
                      .arg(candidate.stateAsRead, state);
        return Outcome::LeftOpen;
    }
    if (clip(RQU.COMPANIA) != clip(GLO.CIAUSR)) {
        *reason = QStringLiteral("es de la compañía %1, no de la compañía de trabajo %2")
                      .arg(clip(RQU.COMPANIA), clip(GLO.CIAUSR));
        return Outcome::LeftOpen;
    }
    // The order is of the working warehouse: the goods go where the requisition asked for them.
    if (clip(RQU.BODEGA) != clip(GLO.BODEGA)) {
        *reason = QStringLiteral("es de la bodega %1, no de la bodega de trabajo %2")
                      .arg(clip(RQU.BODEGA), clip(GLO.BODEGA));
        return Outcome::LeftOpen;
    }
    // Only a direct-charge requisition becomes an order; the others go through quotations.
    if (clip(RQU.CARGOD) != QLatin1String("1")) {
        *reason = QStringLiteral("no es de cargo directo (CARGOD '%1')").arg(clip(RQU.CARGOD));
        return Outcome::LeftOpen;
    }

    // The requisition's lines, read whole before anything is written. The statement is sent
    // with the consecutive bound rather than written into it, so it is prepared once a run.
    if (!style_.window()) GLO.FILTRADO = itemStatement();
    // Locked on PostgreSQL, so that a line read can be neither changed nor deleted before the
    // commit.
    RQUI.access().sql(itemStatement(QStringLiteral("?")) + Database::dialect().lockRows(),
                      {RQU.CNSRQU.str()});
    if (!clip(RQUI.access().errorText()).isEmpty()) {
        *reason = QString::number(RQUI.access().errorCode()) + ' ' + RQUI.access().fileError();
        return Database::dialect().isDatabaseFailure(lastFileCode()) ? Outcome::DatabaseFailed
                                                                     : Outcome::Stopped;
    }
    std::vector<RawRow> lines;
    while (RQUI.next() == 0) lines.push_back(snapshot(RQUI));
    if (lines.empty()) {
        *reason = QStringLiteral("no tiene líneas");
        return Outcome::LeftOpen;
    }

    // One reading of the date and clock for the order's date, its consecutive and a fallback
    // number, so that they never name different days.
    const QDateTime now = now_();
    const Moment moment{now.date(), dateToDay(now.date()), timeToClock(now.time())};
    draft->number = drawOrderNumber(moment, &draft->seriesFailed);

    // The header first (its values are known once the lines are read): a consecutive taken
    // already is found before any line is written. Others see nothing until the commit.
    restore(RQU, requisition);
    fillHeader(lines, draft->number, moment);
    Outcome outcome = insertHeader(moment, &draft->consecutive, reason);
    if (outcome != Outcome::Generated) return outcome;
    outcome = addLines(lines, draft->consecutive, reason);
    if (outcome != Outcome::Generated) return outcome;
    draft->lines = static_cast<int>(lines.size());

    // Exactly the lines read are marked ordered, by their keys: a line another user added
    // since stays open for a later order. Then the requisition is closed by its key.
    const Outcome marked = markLinesOrdered(lines, reason);
    if (marked != Outcome::Generated) return marked;
    const StatementOutcome closed = runBoundStatement(
        QStringLiteral("UPDATE RQU SET ESTADO = '3' WHERE CNSRQU = ? AND ESTADO = ?"),
        {candidate.key, RQU.ESTADO.str()});
    if (!closed.ok) return failure(closed.error, closed.nativeCode, reason);
    restore(RQU, requisition);
    if (closed.rowsAffected == 0) {
        *reason = QStringLiteral("cambió de estado mientras se generaba su orden");
        return Outcome::LeftOpen;
    }
    return Outcome::Generated;
}

OrderGenerator::Outcome OrderGenerator::markLinesOrdered(const std::vector<RawRow>& lines,
                                                         QString* reason) {
    // A few hundred keys a statement keeps within every engine's limit of bound values; the
    // statement text is the same for every full chunk, so it is prepared once.
    constexpr size_t kChunk = 200;
    const int itemColumn = RQUI.columnOf(&RQUI.ITEM_RQU);
    int marked = 0;
    for (size_t first = 0; first < lines.size(); first += kChunk) {
        const size_t n = std::min(kChunk, lines.size() - first);
        QVariantList values{RQU.CNSRQU.str()};
        for (size_t i = first; i < first + n; ++i) values << lines[i][itemColumn];
        QStringList marks(static_cast<qsizetype>(n), QStringLiteral("?"));
        const StatementOutcome done = runBoundStatement(
            QStringLiteral("UPDATE RQUI SET Q_ORDENADA = Q_SOLICITADA, TRAMITE = '3' WHERE "
                           "CNSRQU = ? AND ITEM_RQU IN (") +
                marks.join(QStringLiteral(", ")) + ')',
            values);
        if (!done.ok) return failure(done.error, done.nativeCode, reason);
        marked += done.rowsAffected;
    }
    // A line read and gone, or a line added meanwhile, which the closed requisition would leave
    // in no order: the whole requisition stays open for a later run.
    Statement& all = cachedQuery(QStringLiteral("SELECT COUNT(*) FROM RQUI WHERE CNSRQU = ?"));
    all.addBindValue(RQU.CNSRQU.str());
    if (!all.exec() || !all.next()) {
        const QSqlError error = all.lastError();
        all.finish();
        return failure(failureText(error), error.nativeErrorCode(), reason);
    }
    const int stored = all.value(0).toInt();
    all.finish();
    if (marked != static_cast<int>(lines.size()) || stored != marked) {
        *reason = QStringLiteral("sus líneas cambiaron mientras se generaba su orden");
        return Outcome::LeftOpen;
    }
    return Outcome::Generated;
}

void OrderGenerator::fillHeader(const std::vector<RawRow>& lines, const QString& number,
                                const Moment& moment) {
    double total = 0;
    for (const RawRow& line : lines) {
        restore(RQUI, line);
        total += RQUI.Q_SOLICITADA;
    }
    OCP.clear();
    OCP.COMPANIA = GLO.CIAUSR;
    OCP.BODEGA = GLO.BODEGA;
    OCP.NRO_OC = number;
    // Buyer and way of the line read last.
    OCP.COMPRADOR = RQUI.COMPRADOR;
    OCP.VIA = RQUI.VIA;
    OCP.F_EMISION = moment.day;
    OCP.QT_OC = total;
    OCP.CARGOD = RQU.CARGOD;
    if (style_.window()) OCP.TIPO_REQ = RQU.TIPO_REQ;
}

OrderGenerator::Outcome OrderGenerator::addLines(const std::vector<RawRow>& lines,
                                                 const QString& consecutive, QString* reason) {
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
        if (OCPI.tryAdd() != 0) return failure(OCPI.access().fileError(), lastFileCode(), reason);
    }
    return Outcome::Generated;
}

}  // namespace norva::requisitions
