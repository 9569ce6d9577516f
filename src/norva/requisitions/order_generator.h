// Turning requisitions into purchase orders: one order per requisition, one order line per
// requisition line, each order written whole in one transaction or not at all.
#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "platform/core/keyset.h"
#include "platform/core/values.h"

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
    /// Sends a requisition statement through RQU, reads every row it returns, then generates
    /// one order per requisition. False when the server refused the statement (after the stop).
    bool processStatement(const QString& statement);
    /// Generates the orders of requisitions read already (rows of RQU as read).
    void processRequisitions(const std::vector<RawRow>& requisitions);

    int runCount() const { return runCount_; }

    /// The order consecutive for a clock reading (no counter in the window-less form).
    QString consecutiveFor(const QDate& day, Time clock) const;
    /// Replaces the clock the consecutives are made from (tests pin it).
    void setClock(std::function<Time()> clock) { clock_ = std::move(clock); }

private:
    enum class Outcome { Generated, Skipped, Failed, Stopped };
    /// What one order got while it was written.
    struct Draft {
        QString number;
        QString consecutive;
        int lines = 0;
        bool seriesFailed = false;
    };
    /// One requisition's order in its own transaction, and the messages after it.
    Outcome generateOne(QString* reason);
    /// The writes of one order, inside the open transaction.
    Outcome writeOrder(const RawRow& requisition, Draft* draft, QString* reason);
    void fillHeader(const std::vector<RawRow>& lines, const QString& number);
    bool addLines(const std::vector<RawRow>& lines, const QString& consecutive, QString* reason);
    QString drawOrderNumber(bool* seriesFailed);
    QString fallbackNumber();
    bool insertHeader(QString* consecutive);
    /// The lines' statement for the requisition in the buffer; `value` replaces the formatted
    /// consecutive ("?" for a bound value).
    QString itemStatement(const QString& value = QString()) const;
    Time nextClockReading(Time than) const;

    GenerationStyle style_;
    int runCount_ = 0;
    QSet<QString> fallbacksUsed_;
    bool parametersRead_ = false;
    QString currency_;
    std::function<Time()> clock_ = [] { return norva::clock(); };
};

}  // namespace norva::requisitions
