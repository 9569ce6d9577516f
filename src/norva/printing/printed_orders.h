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

struct MarkedOrders {
    int marked = 0;
    QStringList failed;  ///< "OC-1002: the server's message", one per order not written
};

/// Moves every order of the queue (by its CNSOCP) that is still at most '1' to '2', one order at
/// a time, each re-read by key; an order no longer found is skipped. Empties the queue.
MarkedOrders markCollectedAsPrinted(std::vector<suite::QtxEntry>& queue);

/// Binds the names the print filters use: "GLO:BODEGA", "GLO:CIAUSR" and "glo:status".
void bindPrintNames();

}  // namespace norva::printing
