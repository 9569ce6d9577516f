// The printed state of orders: the report collects the orders it printed for the first time,
// and the print request moves them from "A Impresion" to "Impresas".
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "suite/globals.h"

namespace norva::printing {

/// The order states printing tests and sets (OCP:TRAMITE).
inline const QString kStateToPrint = QStringLiteral("1");
inline const QString kStatePrinted = QStringLiteral("2");

/// The process whose change right a first print needs: it moves the orders to "Impresas".
inline const QString kPrintProcess = QStringLiteral("Norva:WinRptOCP");

/// The refusal of a first print to a user without that right (window and batch command alike).
QString firstPrintRefused();

struct MarkedOrders {
    bool ok = true;       ///< every order of the queue was written (or needed no change)
    bool locked = false;  ///< another user held the database or an order past the lock timeout
    QString message;      ///< the one message to show when not ok
};

/// Moves every order of the queue (by its CNSOCP) that is still at most '1' to '2' in one
/// transaction, one statement per order that changes that one field, so what others wrote in
/// the row meanwhile stays; an order no longer found changes nothing. On any failure nothing is
/// marked. Empties the queue.
MarkedOrders markCollectedAsPrinted(std::vector<suite::QtxEntry>& queue);

/// Binds the names the print filters use: "GLO:BODEGA", "GLO:CIAUSR" and "glo:status".
void bindPrintNames();

}  // namespace norva::printing
