// Turning requisitions into purchase orders: one order per requisition, one order line per
// requisition line, each order written whole or not at all. Orders are committed in groups (a
// savepoint each inside the group's transaction) and reported only once their group committed.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "norva/shell/order_numbering.h"
#include "platform/core/keyset.h"
#include "platform/core/statement_batch.h"
#include "platform/core/values.h"
#include "services/ruska/ruska.h"
#include "suite/generation_events.h"

namespace norva::requisitions {

/// The two callers differ only in these choices.
struct GenerationStyle {
    /// Selection window: consecutive with the run count and no separators, lines with the
    /// default currency and the cost dimensions, the order keeps the requisition type, and a
    /// failed order is told to the user. Window-less: '#'-separated consecutive, bare lines,
    /// failures only reported to the generation listener.
    enum class Caller { SelectionWindow, WindowLess } caller = Caller::SelectionWindow;

    static GenerationStyle selectionWindow() { return {Caller::SelectionWindow}; }
    static GenerationStyle windowLess() { return {Caller::WindowLess}; }
    bool window() const { return caller == Caller::SelectionWindow; }
};

class OrderGenerator {
public:
    explicit OrderGenerator(GenerationStyle style);

    /// Starts a run: the run count goes back to 0.
    void startRun();
    /// Sends one of the window's requisition statements through RQU and orders every
    /// requisition it returns. False when the server refused the statement (after the stop).
    bool processStatement(const QString& statement);
    /// Sends one such statement and adds the requisitions it returns to `rows`, ordering none;
    /// false when the server refused it (after the stop).
    bool readStatement(const QString& statement, std::vector<RawRow>* rows);
    /// Orders requisitions read already (rows of RQU): each only while its stored state is
    /// still the state read.
    void processRequisitions(const std::vector<RawRow>& requisitions);
    /// Orders the requisitions with these keys, each decided on its stored row alone.
    void processKeys(const QStringList& keys);

    int runCount() const { return runCount_; }
    /// Whether a failure of the database itself ended the run (nothing after it was tried).
    bool databaseFailed() const { return databaseFailed_; }
    /// Keys of the run that named no stored requisition.
    int unknownKeys() const { return unknownKeys_; }
    /// The requisitions the run left open on purpose, each as "number: reason".
    const QStringList& leftOpen() const { return leftOpen_; }
    /// The orders the run made, each as "order number (requisición number)", in order.
    const QStringList& generated() const { return generated_; }
    /// Requisitions the last statement read (0 also after a refused one).
    int lastRead() const { return lastRead_; }
    /// Adds a requisition the caller leaves open, as "number: reason".
    void leaveOpen(const QString& number, const QString& reason) {
        leftOpen_ << number + QStringLiteral(": ") + reason;
    }

    /// Replaces the clock each order's date and time are read from (tests pin it).
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    /// How many requisitions one commit covers at most, and how long a group stays open at most
    /// (milliseconds); startRun() reads them from "Norva.INI", section "Generacion", keys
    /// "OrdenesPorGrupo" and "MilisegundosPorGrupo".
    static constexpr int kDefaultGroupOrders = 300;
    static constexpr int kDefaultGroupMs = 250;
    void setGroupLimits(int orders, int milliseconds);

private:
    /// A requisition to order: its key and, when it was read by the window, its state then.
    struct Candidate {
        QString key;
        QString stateAsRead;
        bool stateKnown = false;
    };
    enum class Outcome { Generated, LeftOpen, Unknown, Failed, Stopped, DatabaseFailed };
    /// The one reading of the date and clock an order is made with.
    struct Moment {
        QDate date;
        Date day = 0;
        Time clock = 0;
    };
    /// What one order got while it was written.
    struct Draft {
        QString number;
        QString consecutive;
        int lines = 0;
        bool seriesFailed = false;
    };

    /// What one requisition came to, kept until its group has committed.
    struct Pending {
        Outcome outcome = Outcome::Generated;
        bool seriesFailed = false;
        suite::GenerationEvent event;
    };

    /// A requisition of the open group as read for it: its stored row and lines, or, when it
    /// is not to be ordered (or could not be read), what it came to.
    struct Read {
        bool decided = false;   ///< outcome and reason tell what it came to; nothing is written
        bool screened = false;  ///< stored, and its row allows an order: its lines were read
        Outcome outcome = Outcome::LeftOpen;
        QString reason;
        RawRow requisition;
        std::vector<RawRow> lines;
    };

    void processCandidates(const std::vector<Candidate>& candidates);
    /// Reads the requisitions candidates[from, to) name, and the lines of those to be ordered,
    /// locked on PostgreSQL, in a few statements for the whole group.
    void readAhead(const std::vector<Candidate>& candidates, size_t from, size_t to);
    /// Whether the stored requisition in the RQU buffer may become an order; the reason when not.
    bool screen(const Candidate& candidate, QString* reason) const;
    /// One requisition's order in a savepoint of its own inside the group's transaction.
    Outcome generateOne(const std::vector<Candidate>& candidates, size_t index, size_t groupEnd,
                        QString* reason);
    /// Tells what the group's requisitions came to, now that it has committed.
    void reportGroup();
    /// The writes of one order read already, inside the open transaction.
    Outcome writeOrder(const Candidate& candidate, const Read& read, Draft* draft, QString* reason);
    /// The order's writes sent together (one round trip on PostgreSQL), with the checks on
    /// their answers; a consecutive held already sends it again through writeOneByOne().
    Outcome writeBatched(const Candidate& candidate, const std::vector<RawRow>& lines,
                         const Moment& moment, Draft* draft, QString* reason);
    /// The same writes one statement after another, the header under the first free
    /// consecutive.
    Outcome writeOneByOne(const Candidate& candidate, const std::vector<RawRow>& lines,
                          const Moment& moment, Draft* draft, QString* reason);
    /// Releases the savepoint of the order kept last, if it is still open; false when the
    /// transaction cannot go on (the reason then tells why).
    bool settleOrder(QString* reason);
    /// Undoes the order whose writes were sent last; false as settleOrder().
    bool rollBackOrder(QString* reason);
    void readParameters();
    /// The group's commit lost its connection before the server answered: looks for its orders
    /// on the server the connection reaches again; true when they are there. The orders not
    /// found (or not to be looked for) are told not made, their requisitions open.
    bool groupFoundAfterLoss();
    void fillHeader(const std::vector<RawRow>& lines, const QString& number, const Moment& moment);
    /// The order's lines as rows of OCPI under the consecutive.
    std::vector<RowImage> lineRows(const std::vector<RawRow>& lines, const QString& consecutive);
    /// Marks exactly these lines of the requisition in the buffer ordered; LeftOpen when one of
    /// them is no longer stored.
    Outcome markLinesOrdered(const std::vector<RawRow>& lines, QString* reason);
    QString drawOrderNumber(const Moment& moment, bool* seriesFailed);
    Outcome insertHeader(const Moment& moment, QString* consecutive, QString* reason);
    /// The lines' statement for the requisition in the buffer; `value` replaces the formatted
    /// consecutive ("?" for a bound value).
    QString itemStatement(const QString& value = QString()) const;
    /// Failed, or DatabaseFailed when the thread's last operation failed in the database itself.
    Outcome failure(const QString& message, const QString& nativeCode, QString* reason) const;

    GenerationStyle style_;
    int runCount_ = 0;
    bool databaseFailed_ = false;
    int unknownKeys_ = 0;
    QStringList leftOpen_;
    QStringList generated_;
    int lastRead_ = 0;
    QSet<QString> fallbacksUsed_;
    shell::OrderNumbering numbering_;
    int groupOrders_ = kDefaultGroupOrders;
    int groupMs_ = kDefaultGroupMs;
    /// The numbers drawn for the open group, and the next one to hand out.
    ruska::SeriesBlock numbers_;
    qint64 nextNumber_ = 1;
    std::vector<Pending> pending_;
    /// The open group's requisitions read ahead and not yet ordered, by key.
    std::map<QString, Read> read_;
    StatementBatch batch_;
    /// The savepoint of the order kept last is still open (the next order's writes release it,
    /// or the group's commit does).
    bool orderOpen_ = false;
    bool parametersRead_ = false;
    QString currency_;
    std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTime(); };
};

}  // namespace norva::requisitions
