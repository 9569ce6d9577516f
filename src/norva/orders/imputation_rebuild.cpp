// The imputation rebuild: totals read first, then one short transaction of writes.
#include "norva/orders/imputation_rebuild.h"

#include <QSet>
#include <vector>

#include "norva/orders/bound_statement.h"
#include "platform/core/context.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "suite/tables.h"

namespace norva::orders {

using namespace suite;

namespace {

constexpr int kRowsBetweenYields = 100;

struct LineValue {
    QString article;
    double value;  ///< price by quantity
};

}  // namespace

ImputationRebuild::ImputationRebuild(Order order)
    : order_(std::move(order)), yield_([] { Context::yield(); }) {}

void ImputationRebuild::yieldIfDue() {
    // Only between reads: a statement left open across the yield would be reset under the read
    // (and on SQLite would hold its snapshot while the others write).
    if (rows_ < kRowsBetweenYields) return;
    rows_ = 0;
    if (yield_) yield_();
}

bool ImputationRebuild::computeTotals(QString* error) {
    totals_.clear();
    rows_ = 0;
    // Through the thread's OCPI, ART, IPF and OCPC buffers, which hold the rows read and written
    // last afterwards. The lines are read whole first: the article and imputation reads of each
    // line then never meet the lines' open result set.
    if (!send(OCPI,
              {QStringLiteral("SELECT * FROM OCPI  WHERE  OCPI.CNSOCP =  ? ORDER BY OCPI.CNSOCP "),
               {order_.consecutive}},
              error))
        return false;
    std::vector<LineValue> values;
    while (OCPI.next() == 0) {
        values.push_back({OCPI.ARTICULO.str(), OCPI.PCIO_UNT * OCPI.Q_OC});
        countRow();
    }
    OCPI.access().close();
    yieldIfDue();

    // The imputation lines of the order's company only: every company has rows of its own for
    // the same groups.
    const QString lineStatement = QStringLiteral(
        "SELECT * FROM IPF  WHERE  IPF.IMPUTACION =  ? AND  IPF.COMPANIA =  ? ORDER BY "
        "IPF.IMPUTACION ");
    for (const LineValue& line : values) {
        ART.clear();
        ART.COMPANIA = order_.company;
        ART.BODEGA = order_.warehouse;
        ART.ARTICULO = line.article;
        const int found = ART.tryFetch(ARTTable::ARTLLAVE);
        if (found == errc::RecordNotFound) continue;  // a missing article adds nothing
        if (found != errc::NoError) {
            *error = rowFailure(ART);
            return false;
        }
        if (!send(IPF, {lineStatement, {ART.IMPUTACION.str(), order_.company}}, error))
            return false;
        while (IPF.next() == 0) {
            // The code as the imputation row holds it, so that the rows written are the rows the
            // next rebuild deletes.
            const QString code = cutCString(IPF.CODIGO, decltype(OCPCTable::IMPUTACION)::size);
            totals_[code] += IPF.TASA / 100.0 * line.value;
            countRow();
        }
        IPF.access().close();
        yieldIfDue();
    }
    return true;
}

bool ImputationRebuild::write(QString* error) {
    refused_ = false;
    if (totals_.empty()) return true;
    Transaction transaction;
    if (!transaction.ok()) {
        *error = transaction.error();
        return false;
    }
    // The numbers the order's other imputations hold stay theirs, "1" and "0001" alike; every
    // number is chosen before anything is written, so that one the column cannot hold refuses
    // the whole rebuild.
    QSet<int> taken;
    QSet<QString> takenTexts;
    if (!send(OCPC,
              {QStringLiteral("SELECT * FROM OCPC  WHERE  OCPC.CNSOCP =  ?"), {order_.consecutive}},
              error))
        return false;
    while (OCPC.next() == 0) {
        if (totals_.count(OCPC.IMPUTACION.str())) continue;  // replaced below
        bool number = false;
        const int n = OCPC.ITEM_OCPC.str().trimmed().toInt(&number);
        if (number)
            taken.insert(n);
        else
            takenTexts.insert(OCPC.ITEM_OCPC.str().trimmed());
    }
    OCPC.access().close();
    constexpr int kLargest = 9999;  // what the four characters of OCPC:ITEM_OCPC hold
    std::vector<int> numbers;
    int n = 0;
    for (size_t i = 0; i < totals_.size(); ++i) {
        int number = ++n;
        while (taken.contains(number) || takenTexts.contains(QString::number(number))) ++number;
        if (number > kLargest) {
            refused_ = true;
            *error = QStringLiteral(
                         "La orden tendría más de %1 imputaciones, más de las que numera su "
                         "número de cuatro cifras: no se cambió ninguna")
                         .arg(kLargest);
            return false;
        }
        taken.insert(number);
        numbers.push_back(number);
    }
    for (const auto& [code, total] : totals_) {
        if (!send(OCPC,
                  {QStringLiteral(
                       "DELETE FROM OCPC  WHERE  OCPC.CNSOCP =  ? AND  OCPC.IMPUTACION =  ?"),
                   {order_.consecutive, code}},
                  error))
            return false;
    }
    size_t next = 0;
    for (const auto& [code, total] : totals_) {
        OCPC.clear();
        OCPC.CNSOCP = order_.consecutive;
        OCPC.ITEM_OCPC = QString::number(numbers[next++]);
        OCPC.IMPUTACION = code;
        OCPC.COSTO = total;
        OCPC.NATURALEZA = "DB";
        OCPC.IDTERCERO = order_.supplier;
        if (OCPC.tryAdd() != errc::NoError) {
            *error = rowFailure(OCPC);
            return false;
        }
    }
    if (!transaction.commit()) {
        *error = transaction.error();
        return false;
    }
    return true;
}

}  // namespace norva::orders
