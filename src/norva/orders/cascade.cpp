// The two deletion cascades: an order from a requisition, an order from a quotation.
#include "norva/orders/cascade.h"

#include <vector>

#include "norva/orders/bound_statement.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "suite/tables.h"

namespace norva::orders {

using namespace suite;

namespace {

/// A quotation as read before anything of it is deleted: its key and the requisitions its items
/// answer, one per item.
struct ReadQuotation {
    QString key;
    QStringList itemRequisitions;
};

}  // namespace

DeletionCascade::Kind DeletionCascade::kindOf(const QString& cargod) {
    return clip(cargod) == QLatin1String("1") ? Kind::Requisition : Kind::Quotation;
}

DeletionCascade::DeletionCascade(Kind kind, DeletedLine line)
    : kind_(kind), line_(std::move(line)) {}

bool DeletionCascade::run(QString* error) {
    orderDeleted_ = false;
    requisitions_.clear();
    Transaction transaction;
    if (!transaction.ok()) {
        *error = transaction.error();
        return false;
    }
    const bool done = kind_ == Kind::Requisition ? runRequisition(error) : runQuotation(error);
    if (!done) {
        orderDeleted_ = false;
        requisitions_.clear();
        return false;  // the scope's end rolls the whole transaction back
    }
    if (!transaction.commit()) {
        *error = transaction.error();
        orderDeleted_ = false;
        requisitions_.clear();
        return false;
    }
    return true;
}

bool DeletionCascade::linesLeft(int* count, QString* error) {
    // Read through the work table; a count that could not be read is a failure, never zero.
    if (!send(WDUM,
              {QStringLiteral("SELECT COUNT(*) FROM OCPI  WHERE  OCPI.CNSOCP =  ?"), {line_.order}},
              error))
        return false;
    bool read = false;
    while (WDUM.next() == 0) {
        *count = clip(WDUM.VALOR).toInt(&read);
        if (!read) break;
    }
    if (!read) {
        *error = QStringLiteral("No se pudo contar los items de la orden ") + line_.order;
        return false;
    }
    return true;
}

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
    if (!requisitions_.contains(requisition)) requisitions_ << requisition;
    return true;
}

bool DeletionCascade::deleteOrder(QString* error) {
    if (!send(OCP, {QStringLiteral("DELETE FROM OCP  WHERE  OCP.CNSOCP =  ?"), {line_.cnsOcp}},
              error))
        return false;
    if (!send(OCPC, {QStringLiteral("DELETE FROM OCPC  WHERE  OCPC.CNSOCP =  ?"), {line_.cnsOcp}},
              error))
        return false;
    orderDeleted_ = true;
    return true;
}

bool DeletionCascade::runRequisition(QString* error) {
    int count = -1;
    if (!linesLeft(&count, error)) return false;
    if (count != 0) return true;
    if (!giveBack(line_.source, error)) return false;
    return deleteOrder(error);
}

bool DeletionCascade::runQuotation(QString* error) {
    int count = -1;
    if (!linesLeft(&count, error)) return false;
    if (count != 0) return true;

    // Everything is read before the first deletion, so every item of every quotation row is
    // given back (a deletion sent through the table being read would end its reading).
    std::vector<ReadQuotation> quotations;
    if (!send(CTZ,
              {QStringLiteral("SELECT * FROM CTZ  WHERE  CTZ.CNSCTZ =  ? ORDER BY CTZ.CNSCTZ "),
               {line_.source}},
              error))
        return false;
    while (CTZ.next() == 0) quotations.push_back({CTZ.CNSCTZ.str(), {}});
    for (ReadQuotation& read : quotations) {
        if (!send(CTZI,
                  {QStringLiteral(
                       "SELECT * FROM CTZI  WHERE  CTZI.CNSCTZ =  ? ORDER BY CTZI.CNSCTZ "),
                   {read.key}},
                  error))
            return false;
        while (CTZI.next() == 0) read.itemRequisitions << CTZI.CNSRQU.str();
    }

    for (const ReadQuotation& read : quotations) {
        if (!send(CTZ, {QStringLiteral("DELETE FROM CTZ  WHERE  CTZ.CNSCTZ =  ?"), {line_.source}},
                  error))
            return false;
        for (const QString& requisition : read.itemRequisitions) {
            if (!send(CTZI,
                      {QStringLiteral("DELETE FROM CTZI  WHERE  CTZI.CNSCTZ =  ?"), {read.key}},
                      error) ||
                !send(CTZC,
                      {QStringLiteral("DELETE FROM CTZC  WHERE  CTZC.CNSCTZ =  ?"), {read.key}},
                      error) ||
                !giveBack(requisition, error) ||
                !send(RQU,
                      {QStringLiteral("DELETE FROM RQUZ  WHERE  RQUZ.CNSCTZ =  ?"), {read.key}},
                      error) ||
                !deleteOrder(error))
                return false;
        }
    }
    return true;
}

}  // namespace norva::orders
