// Order generation from requisitions, shared by the selection window and the window-less run.
#include "norva/requisitions/order_generator.h"

#include <QSqlQuery>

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

/// While it lives, SQLite keeps the journal of savepoints and statements in memory rather than
/// in a temporary file: each order's savepoint copies there the pages its writes change first,
/// which on a file costs a write to the disk each. Made and ended outside a transaction.
class JournalInMemory {
public:
    JournalInMemory() {
        if (Database::dialect().engine() != Engine::SQLite || Transaction::active()) return;
        QSqlQuery q(Database::connection());
        if (!q.exec(QStringLiteral("PRAGMA temp_store")) || !q.next()) return;
        previous_ = q.value(0).toInt();
        q.finish();
        set_ = previous_ != 2 && q.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    }
    ~JournalInMemory() {
        if (!set_ || Transaction::active()) return;
        QSqlQuery q(Database::connection());
        q.exec(QStringLiteral("PRAGMA temp_store=%1").arg(previous_));
    }
    JournalInMemory(const JournalInMemory&) = delete;
    JournalInMemory& operator=(const JournalInMemory&) = delete;

private:
    int previous_ = 0;
    bool set_ = false;
};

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
    const JournalInMemory journal;
    if (style_.window() && !parametersRead_) readParameters();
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
                    const Outcome outcome = generateOne(candidates, next, groupEnd, &reason);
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
        read_.clear();
        orderOpen_ = false;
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

OrderGenerator::Outcome OrderGenerator::generateOne(const std::vector<Candidate>& candidates,
                                                    size_t index, size_t groupEnd,
                                                    QString* reason) {
    ++runCount_;
    const Candidate& candidate = candidates[index];
    if (!read_.contains(candidate.key)) readAhead(candidates, index, groupEnd);
    // Taken out: a key named twice is read again, after its first order.
    Read read = std::move(read_[candidate.key]);
    read_.erase(candidate.key);
    if (!read.requisition.empty()) {
        restore(RQU, read.requisition);
    } else {
        RQU.clear();
        RQU.CNSRQU = candidate.key;
    }
    if (read.screened && !style_.window()) GLO.FILTRADO = itemStatement();
    Draft draft;
    Outcome outcome = read.outcome;
    *reason = read.reason;
    const qint64 numberBefore = nextNumber_;
    if (!read.decided) outcome = writeOrder(candidate, read, &draft, reason);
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

void OrderGenerator::readAhead(const std::vector<Candidate>& candidates, size_t from, size_t to) {
    const Candidate& first = candidates[from];
    const auto decide = [&](const Candidate& candidate, Outcome outcome, const QString& reason) {
        Read& read = read_[candidate.key];
        read = Read{};
        read.decided = true;
        read.outcome = outcome;
        read.reason = reason;
    };
    QString reason;
    if (!settleOrder(&reason)) {
        decide(first, Outcome::DatabaseFailed, reason);
        return;
    }
    std::vector<size_t> range;
    QStringList keys;
    {
        QSet<QString> seen;
        for (size_t i = from; i < to; ++i) {
            const QString& key = candidates[i].key;
            if (read_.contains(key) || seen.contains(key)) continue;
            seen.insert(key);
            range.push_back(i);
            keys << key;
        }
    }
    // A few hundred keys a statement keeps within every engine's limit of bound values.
    constexpr qsizetype kChunk = 200;
    const auto marks = [](qsizetype n) {
        return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "));
    };
    const QString lock = Database::dialect().lockRows();
    // The decision rests on the stored rows, read by their keys inside this transaction:
    // locked on PostgreSQL; SQLite's write transaction holds the whole database already.
    Savepoint reads;
    if (!reads.ok()) {
        const QSqlError error = lastStatementError();
        decide(first, failure(failureText(error), error.nativeErrorCode(), &reason), reason);
        return;
    }
    std::map<QString, RawRow> stored;
    for (qsizetype at = 0; at < keys.size(); at += kChunk) {
        const QStringList chunk = keys.mid(at, kChunk);
        RQU.access().sql(QStringLiteral("SELECT * FROM RQU WHERE CNSRQU IN (") +
                             marks(chunk.size()) + QStringLiteral(") ORDER BY CNSRQU") + lock,
                         QVariantList(chunk.begin(), chunk.end()));
        if (!clip(RQU.access().errorText()).isEmpty()) {
            decide(first, failure(RQU.access().fileError(), lastFileCode(), &reason), reason);
            return;
        }
        // Read to the end: a prepared statement left with a row to read would keep SQLite's
        // read snapshot open past the commit.
        while (RQU.next() == 0) stored[RQU.CNSRQU.str()] = snapshot(RQU);
    }
    QStringList toOrder;
    for (const size_t i : range) {
        const Candidate& candidate = candidates[i];
        const auto row = stored.find(candidate.key);
        if (row == stored.end()) {
            if (candidate.stateKnown)
                decide(candidate, Outcome::LeftOpen, QStringLiteral("ya no existe"));
            else
                decide(candidate, Outcome::Unknown, QString());
            continue;
        }
        restore(RQU, row->second);
        QString why;
        const bool orderIt = screen(candidate, &why);
        Read& read = read_[candidate.key];
        read = Read{};
        read.requisition = row->second;
        if (!orderIt) {
            read.decided = true;
            read.reason = why;
            continue;
        }
        read.screened = true;
        toOrder << candidate.key;
    }
    // The lines, read whole before anything is written; locked on PostgreSQL, so that a line
    // read can be neither changed nor deleted before the commit.
    // Only the columns an order takes from its lines are read; the others stay blank in the
    // rows read.
    QString columns = QStringLiteral(
        "CNSRQU, ITEM_RQU, ARTICULO, DESCRIPCION, COMPRADOR, VIA, Q_SOLICITADA, UNDCIAL");
    if (style_.window())
        for (const auto& [from, to] : dimensionColumns())
            columns += QStringLiteral(", ") + RQUI.def().columns[static_cast<size_t>(from)].name;
    RQUI.clear();
    for (qsizetype at = 0; at < toOrder.size(); at += kChunk) {
        const QStringList chunk = toOrder.mid(at, kChunk);
        RQUI.access().sql(QStringLiteral("SELECT ") + columns +
                              QStringLiteral(" FROM RQUI WHERE CNSRQU IN (") + marks(chunk.size()) +
                              QStringLiteral(") ORDER BY CNSRQU, ITEM_RQU") + lock,
                          QVariantList(chunk.begin(), chunk.end()));
        if (!clip(RQUI.access().errorText()).isEmpty()) {
            // The first requisition that needed them stops; the later ones are read again
            // when their turn comes.
            reason = QString::number(RQUI.access().errorCode()) + ' ' + RQUI.access().fileError();
            const Outcome outcome = Database::dialect().isDatabaseFailure(lastFileCode())
                                        ? Outcome::DatabaseFailed
                                        : Outcome::Stopped;
            Read& read = read_[toOrder.front()];
            read.decided = true;
            read.outcome = outcome;
            read.reason = reason;
            for (qsizetype k = 1; k < toOrder.size(); ++k) read_.erase(toOrder[k]);
            return;
        }
        while (RQUI.next() == 0) read_[RQUI.CNSRQU.str()].lines.push_back(snapshot(RQUI));
    }
    for (const QString& key : toOrder) {
        Read& read = read_[key];
        if (!read.lines.empty()) continue;
        read.decided = true;
        read.reason = QStringLiteral("no tiene líneas");
    }
    if (!reads.release()) {
        const QSqlError error = lastStatementError();
        for (const size_t i : range) read_.erase(candidates[i].key);
        decide(first, failure(failureText(error), error.nativeErrorCode(), &reason), reason);
    }
}

bool OrderGenerator::screen(const Candidate& candidate, QString* reason) const {
    const QString state = clip(RQU.ESTADO);
    if (state >= QLatin1String("3")) {
        *reason = QStringLiteral("ya fue ordenada (estado %1)").arg(state);
        return false;
    }
    if (candidate.stateKnown && state != candidate.stateAsRead) {
        *reason = QStringLiteral("cambió de estado desde que se leyó (de '%1' a '%2')")
                      .arg(candidate.stateAsRead, state);
        return false;
    }
    if (clip(RQU.COMPANIA) != clip(GLO.CIAUSR)) {
        *reason = QStringLiteral("es de la compañía %1, no de la compañía de trabajo %2")
                      .arg(clip(RQU.COMPANIA), clip(GLO.CIAUSR));
        return false;
    }
    // The order is of the working warehouse: the goods go where the requisition asked for them.
    if (clip(RQU.BODEGA) != clip(GLO.BODEGA)) {
        *reason = QStringLiteral("es de la bodega %1, no de la bodega de trabajo %2")
                      .arg(clip(RQU.BODEGA), clip(GLO.BODEGA));
        return false;
    }
    // Only a direct-charge requisition becomes an order; the others go through quotations.
    if (clip(RQU.CARGOD) != QLatin1String("1")) {
        *reason = QStringLiteral("no es de cargo directo (CARGOD '%1')").arg(clip(RQU.CARGOD));
        return false;
    }
    return true;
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

OrderGenerator::Outcome OrderGenerator::writeOrder(const Candidate& candidate, const Read& read,
                                                   Draft* draft, QString* reason) {
    // One reading of the date and clock for the order's date, its consecutive and a fallback
    // number, so that they never name different days.
    const QDateTime now = now_();
    const Moment moment{now.date(), dateToDay(now.date()), timeToClock(now.time())};
    draft->number = drawOrderNumber(moment, &draft->seriesFailed);

    // The header's values are known once the lines are read (the RQU buffer holds the
    // requisition). Others see nothing until the commit.
    fillHeader(read.lines, draft->number, moment);
    const Outcome outcome = writeBatched(candidate, read.lines, moment, draft, reason);
    if (outcome == Outcome::Generated) draft->lines = static_cast<int>(read.lines.size());
    return outcome;
}

OrderGenerator::Outcome OrderGenerator::writeBatched(const Candidate& candidate,
                                                     const std::vector<RawRow>& lines,
                                                     const Moment& moment, Draft* draft,
                                                     QString* reason) {
    // Two orders never share a consecutive: a text held already gets '#' and a count. Orders
    // of one run made within the same hundredth go on from the count used last.
    const shell::ConsecutiveParts parts{clip(GLO.CIAUSR), clip(GLO.IDSEDE), clip(GLO.BODEGA),
                                        moment.date,      moment.clock,     runCount_};
    const QString consecutive = numbering_.firstConsecutive(parts);
    OCP.CNSOCP = consecutive;
    const std::vector<RowImage> lineImages = lineRows(lines, consecutive);
    batch_.clear();
    // The savepoint of the order kept before this one is released first, in the same trip.
    const bool releasing = orderOpen_;
    if (releasing) batch_.add(QStringLiteral("RELEASE SAVEPOINT norva_order"));
    const int begin = batch_.add(QStringLiteral("SAVEPOINT norva_order"));
    // The header first: a consecutive taken already is found before any line is written.
    const int header = batch_.add(OCP.access().insertStatements({OCP.image()}).front());
    for (const BoundStatement& rows : OCPI.access().insertStatements(lineImages)) batch_.add(rows);
    // Exactly the lines read are marked ordered, by their keys: a line another user added
    // since stays open for a later order. Then the requisition is closed by its key.
    constexpr size_t kChunk = 200;
    const int itemColumn = RQUI.columnOf(&RQUI.ITEM_RQU);
    std::vector<int> markings;
    for (size_t first = 0; first < lines.size(); first += kChunk) {
        const size_t n = std::min(kChunk, lines.size() - first);
        QVariantList values{candidate.key};
        for (size_t i = first; i < first + n; ++i) values << lines[i][itemColumn];
        markings.push_back(batch_.add(
            QStringLiteral("UPDATE RQUI SET Q_ORDENADA = Q_SOLICITADA, TRAMITE = '3' WHERE "
                           "CNSRQU = ? AND ITEM_RQU IN (") +
                QStringList(static_cast<qsizetype>(n), QStringLiteral("?"))
                    .join(QStringLiteral(", ")) +
                ')',
            values));
    }
    const int stored =
        batch_.add(QStringLiteral("SELECT COUNT(*) FROM RQUI WHERE CNSRQU = ?"), {candidate.key});
    const int closed =
        batch_.add(QStringLiteral("UPDATE RQU SET ESTADO = '3' WHERE CNSRQU = ? AND ESTADO = ?"),
                   {candidate.key, RQU.ESTADO.str()});

    const bool ran = batch_.run();
    if (releasing && batch_.result(0).ran && !batch_.result(0).error.isValid()) orderOpen_ = false;
    if (!ran) {
        const int at = batch_.failedAt();
        const QSqlError error = batch_.error();
        const Outcome outcome = failure(failureText(error), error.nativeErrorCode(), reason);
        if (at <= begin) {
            // The savepoints themselves failed: nothing of the group can be kept.
            Transaction::markFailed(*reason);
            return Outcome::DatabaseFailed;
        }
        // A failure of the database itself keeps its own reason when the rollback fails too.
        QString rollbackReason;
        if (!rollBackOrder(&rollbackReason)) {
            if (outcome != Outcome::DatabaseFailed) *reason = rollbackReason;
            return Outcome::DatabaseFailed;
        }
        if (at == header && Database::dialect().isDuplicateKey(error))
            return writeOneByOne(candidate, lines, moment, draft, reason);
        return outcome;
    }
    // A line read and gone, or a line added meanwhile, which the closed requisition would leave
    // in no order: the whole requisition stays open for a later run.
    qint64 marked = 0;
    for (const int marking : markings) marked += batch_.result(marking).rowsAffected;
    const qint64 count = batch_.result(stored).firstValue.toLongLong();
    const bool closedIt = batch_.result(closed).rowsAffected > 0;
    if (marked != static_cast<qint64>(lines.size()) || count != marked) {
        if (!rollBackOrder(reason)) return Outcome::DatabaseFailed;
        *reason = QStringLiteral("sus líneas cambiaron mientras se generaba su orden");
        return Outcome::LeftOpen;
    }
    if (!closedIt) {
        if (!rollBackOrder(reason)) return Outcome::DatabaseFailed;
        *reason = QStringLiteral("cambió de estado mientras se generaba su orden");
        return Outcome::LeftOpen;
    }
    numbering_.tookFirst(parts);
    draft->consecutive = consecutive;
    orderOpen_ = true;
    return Outcome::Generated;
}

bool OrderGenerator::settleOrder(QString* reason) {
    if (!orderOpen_) return true;
    orderOpen_ = false;
    batch_.clear();
    batch_.add(QStringLiteral("RELEASE SAVEPOINT norva_order"));
    if (batch_.run()) return true;
    const QSqlError error = batch_.error();
    failure(failureText(error), error.nativeErrorCode(), reason);
    Transaction::markFailed(*reason);
    return false;
}

bool OrderGenerator::rollBackOrder(QString* reason) {
    batch_.clear();
    batch_.add(QStringLiteral("ROLLBACK TO SAVEPOINT norva_order"));
    batch_.add(QStringLiteral("RELEASE SAVEPOINT norva_order"));
    if (batch_.run()) return true;
    // The transaction cannot be brought back to before the order: none of the group is kept.
    const QSqlError error = batch_.error();
    failure(failureText(error), error.nativeErrorCode(), reason);
    Transaction::markFailed(*reason);
    return false;
}

OrderGenerator::Outcome OrderGenerator::writeOneByOne(const Candidate& candidate,
                                                      const std::vector<RawRow>& lines,
                                                      const Moment& moment, Draft* draft,
                                                      QString* reason) {
    Savepoint order;
    if (!order.ok()) {
        const QSqlError error = lastStatementError();
        return failure(failureText(error), error.nativeErrorCode(), reason);
    }
    Outcome outcome = insertHeader(moment, &draft->consecutive, reason);
    if (outcome != Outcome::Generated) return outcome;
    if (OCPI.access().tryAddRows(lineRows(lines, draft->consecutive)) != 0)
        return failure(OCPI.access().fileError(), lastFileCode(), reason);
    outcome = markLinesOrdered(lines, reason);
    if (outcome != Outcome::Generated) return outcome;
    const StatementOutcome closed = runBoundStatement(
        QStringLiteral("UPDATE RQU SET ESTADO = '3' WHERE CNSRQU = ? AND ESTADO = ?"),
        {candidate.key, RQU.ESTADO.str()});
    if (!closed.ok) return failure(closed.error, closed.nativeCode, reason);
    if (closed.rowsAffected == 0) {
        *reason = QStringLiteral("cambió de estado mientras se generaba su orden");
        return Outcome::LeftOpen;
    }
    if (!order.release()) {
        const QSqlError error = lastStatementError();
        return failure(failureText(error), error.nativeErrorCode(), reason);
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
    static const int quantity = RQUI.columnOf(&RQUI.Q_SOLICITADA);
    double total = 0;
    for (const RawRow& line : lines) total += line[quantity].toDouble();
    restore(RQUI, lines.back());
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

void OrderGenerator::readParameters() {
    // The purchasing parameters (the lines' default currency) are read once a run.
    VCO.clear();
    if (VCO.fetch(VCO.VCOLLAVE) != 0) VCO.clear();
    currency_ = VCO.MONEDA.str();
    parametersRead_ = true;
}

std::vector<RowImage> OrderGenerator::lineRows(const std::vector<RawRow>& lines,
                                               const QString& consecutive) {
    std::vector<RowImage> rows;
    rows.reserve(lines.size());
    // The requisition line's columns each order line takes, as (line column, order line
    // column); the line's values go in by column, without loading the whole line.
    static const std::vector<std::pair<int, int>> copied = [] {
        std::vector<std::pair<int, int>> pairs;
        const auto pair = [&](const void* requisition, const void* order) {
            pairs.emplace_back(RQUI.columnOf(requisition), OCPI.columnOf(order));
        };
        pair(&RQUI.ARTICULO, &OCPI.ARTICULO);
        pair(&RQUI.DESCRIPCION, &OCPI.DESCRIPCION);
        pair(&RQUI.UNDCIAL, &OCPI.UNDCIAL);
        pair(&RQUI.Q_SOLICITADA, &OCPI.Q_OC);
        pair(&RQUI.CNSRQU, &OCPI.CNSCTZ);
        return pairs;
    }();
    static const int item = OCPI.columnOf(&OCPI.ITEM_OC);
    // Every line starts from the same blank row under the order's consecutive; the columns it
    // takes go through the buffer, which gives them the order line's width and type.
    OCPI.clear();
    OCPI.CNSOCP = consecutive;
    if (style_.window()) OCPI.MONEDA = currency_;
    const RowImage blank = OCPI.image();
    const auto take = [&](RowImage& row, int column, const QVariant& value) {
        OCPI.setValue(column, value);
        row[static_cast<size_t>(column)] = OCPI.value(column);
    };
    int itemNumber = 1;
    for (const RawRow& line : lines) {
        RowImage row = blank;
        take(row, item, format(itemNumber++, u"@n04"));
        for (const auto& [from, to] : copied) take(row, to, line[from]);
        if (style_.window())
            for (const auto& [from, to] : dimensionColumns()) take(row, to, line[from]);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace norva::requisitions
