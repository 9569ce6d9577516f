// The deletion cascade: sources an order's lines no longer name given back, an order without
// lines deleted.
#include "norva/orders/cascade.h"

#include "norva/orders/bound_statement.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "suite/tables.h"

namespace norva::orders {

using namespace suite;

namespace {

// Keeps the order of first appearance. Blank values are dropped, so a line without a source never
// leads to a statement with a blank key.
void addOnce(QStringList& list, const QString& value) {
    if (!clip(value).isEmpty() && !list.contains(value)) list << value;
}

}  // namespace

// The code is clipped before the comparison, so "1" with trailing blanks still means a
// requisition. Anything else, blank included, falls to Quotation.
DeletionCascade::Kind DeletionCascade::kindOf(const QString& cargod) {
    return clip(cargod) == QLatin1String("1") ? Kind::Requisition : Kind::Quotation;
}

DeletionCascade::DeletionCascade(Kind kind, DeletedLine line)
    : kind_(kind), line_(std::move(line)) {
    // The line's own order number stands in when no selected order was given; every later
    // statement on the order uses this one field.
    if (line_.order.isEmpty()) line_.order = line_.cnsOcp;
}

bool DeletionCascade::lockOrder(QString* error) {
    // A line saved meanwhile waits for this transaction, and then finds the order gone or sees
    // its line counted.
    OCPTable order;
    if (!send(order,
              {QStringLiteral("SELECT * FROM OCP  WHERE  OCP.CNSOCP =  ?") +
                   Database::dialect().lockRows(),
               {line_.order}},
              error))
        return false;
    // The rows are read to the end only to finish the statement. Their values are not used,
    // because the lock is all that is wanted.
    while (order.next() == 0) {
    }
    order.access().close();
    return true;
}

// Counts every line but collects only distinct, non-blank sources, so the two can differ: lines
// naming A, A and blank give a count of 3 and the list [A]. The count, not the list, tells whether
// the order is empty.
bool DeletionCascade::readSources(QStringList* sources, int* lines, QString* error) {
    // Read whole before anything is written; the statements that follow never meet its result.
    OCPITable line;
    if (!send(line,
              {QStringLiteral("SELECT * FROM OCPI  WHERE  OCPI.CNSOCP =  ? ORDER BY OCPI.CNSOCP "),
               {line_.order}},
              error))
        return false;
    *lines = 0;
    while (line.next() == 0) {
        ++*lines;
        addOnce(*sources, line.CNSCTZ.str());
    }
    line.access().close();
    return true;
}

// Must run while the row still exists, so that its source is among those remembered. The line
// count is discarded here because cascade() counts again after the deletion. If either step fails,
// prepared_ stays false.
bool DeletionCascade::prepare(QString* error) {
    before_.clear();
    int lines = 0;
    prepared_ = lockOrder(error) && readSources(&before_, &lines, error);
    return prepared_;
}

// The results are cleared at the start and again on each failure after that, so the accessors
// never report work that was rolled back.
bool DeletionCascade::run(QString* error) {
    orderDeleted_ = false;
    requisitions_.clear();
    quotations_.clear();
    Transaction transaction;
    if (!transaction.ok()) {
        *error = transaction.error();
        return false;
    }
    // Sources handled before the failing statement have already been recorded, hence the clearing
    // here.
    if (!cascade(error)) {
        orderDeleted_ = false;
        requisitions_.clear();
        quotations_.clear();
        return false;  // the scope's end rolls the whole transaction back
    }
    if (!transaction.commit()) {
        *error = transaction.error();
        orderDeleted_ = false;
        requisitions_.clear();
        quotations_.clear();
        return false;
    }
    return true;
}

// Compares the sources named before the deletion with those still named after it. Without
// prepare() the order is locked here first, so the lines cannot be read ahead of the lock.
bool DeletionCascade::cascade(QString* error) {
    if (!prepared_ && !lockOrder(error)) return false;
    QStringList remaining;
    int lines = 0;
    if (!readSources(&remaining, &lines, error)) return false;
    QStringList before = before_;
    // Since the remaining sources are skipped below, this fallback can give back only the deleted
    // line's own source, and only if no other line names it.
    if (!prepared_) {
        before = remaining;
        addOnce(before, line_.source);
    }
    // With A and B before and only B remaining, A is given back and B is left alone. The first
    // failure ends the loop and makes run() roll back.
    for (const QString& source : before) {
        if (remaining.contains(source)) continue;
        const bool done =
            kind_ == Kind::Requisition ? giveBack(source, error) : giveBackQuotation(source, error);
        if (!done) return false;
    }
    // While lines remain, the condition is already true and deleteOrder() is not called.
    return lines > 0 || deleteOrder(error);
}

// The lines are unmarked before the header is set open, and the requisition is recorded only when
// both updates succeeded. It may run twice for one requisition that two quotations share;
// addOnce() still lists it once.
bool DeletionCascade::giveBack(const QString& requisition, QString* error) {
    if (!send(RQUI,
              {QStringLiteral("UPDATE RQUI SET TRAMITE = ? WHERE  RQUI.CNSRQU =  ?"),
               {QString(""), requisition}},
              error))
        return false;
    if (!send(RQU,
              {QStringLiteral("UPDATE RQU SET ESTADO = ? WHERE  RQU.CNSRQU =  ?"),
               {QStringLiteral("1"), requisition}},
              error))
        return false;
    addOnce(requisitions_, requisition);
    return true;
}

// The requisitions can only be found through the quotation's items and links, so both are
// collected before the deletes remove them.
bool DeletionCascade::giveBackQuotation(const QString& quotation, QString* error) {
    // The requisitions its items answer and those its links name, read before anything of the
    // quotation goes: a quotation without items still gives back what its links name.
    QStringList requisitions;
    CTZITable item;
    if (!send(item,
              {QStringLiteral("SELECT * FROM CTZI  WHERE  CTZI.CNSCTZ =  ? ORDER BY CTZI.CNSCTZ "),
               {quotation}},
              error))
        return false;
    while (item.next() == 0) addOnce(requisitions, item.CNSRQU.str());
    item.access().close();
    RQUZTable link;
    if (!send(link,
              {QStringLiteral("SELECT * FROM RQUZ  WHERE  RQUZ.CNSCTZ =  ? ORDER BY RQUZ.CNSCTZ "),
               {quotation}},
              error))
        return false;
    while (link.next() == 0) addOnce(requisitions, link.CNSRQU.str());
    link.access().close();

    // The chain stops at the first refused statement; deletes already done are undone by the
    // rollback in run().
    if (!send(CTZ, {QStringLiteral("DELETE FROM CTZ  WHERE  CTZ.CNSCTZ =  ?"), {quotation}},
              error) ||
        !send(CTZI, {QStringLiteral("DELETE FROM CTZI  WHERE  CTZI.CNSCTZ =  ?"), {quotation}},
              error) ||
        !send(CTZC, {QStringLiteral("DELETE FROM CTZC  WHERE  CTZC.CNSCTZ =  ?"), {quotation}},
              error))
        return false;
    // The list holds no repeats: items naming R1, R1 and R2 with a link naming R2 lead to two
    // calls, not four.
    for (const QString& requisition : requisitions)
        if (!giveBack(requisition, error)) return false;
    if (!send(RQUZ, {QStringLiteral("DELETE FROM RQUZ  WHERE  RQUZ.CNSCTZ =  ?"), {quotation}},
              error))
        return false;
    addOnce(quotations_, quotation);
    return true;
}

// The imputations are deleted by the same order number as the header, and the flag is raised only
// after both statements succeed.
bool DeletionCascade::deleteOrder(QString* error) {
    if (!send(OCP, {QStringLiteral("DELETE FROM OCP  WHERE  OCP.CNSOCP =  ?"), {line_.order}},
              error))
        return false;
    if (!send(OCPC, {QStringLiteral("DELETE FROM OCPC  WHERE  OCPC.CNSOCP =  ?"), {line_.order}},
              error))
        return false;
    orderDeleted_ = true;
    return true;
}

}  // namespace norva::orders
