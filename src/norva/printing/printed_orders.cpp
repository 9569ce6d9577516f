// Marking collected orders as printed.
#include "norva/printing/printed_orders.h"

#include "norva/shell/module.h"
#include "platform/core/bound_names.h"
#include "platform/core/file_manager.h"
#include "suite/tables.h"

namespace norva::printing {

using namespace suite;

MarkedOrders markCollectedAsPrinted(std::vector<QtxEntry>& queue) {
    MarkedOrders result;
    for (const QtxEntry& entry : queue) {
        if (entry.TEXT.isBlank()) continue;
        OCP.CNSOCP = entry.TEXT;
        if (OCP.tryFetch(OCPTable::OCPLLAVE0) != errc::NoError) continue;
        // The states are compared as text. An order already at "2" is passed over, so one
        // collected twice is written and counted once.
        if (OCP.TRAMITE.str() > kStateToPrint) continue;
        OCP.TRAMITE = kStatePrinted;
        if (OCP.tryChange() != errc::NoError) {
            // A failed write is noted and the loop goes on with the next order. The queue is
            // emptied at the end regardless, so failed orders are not kept for another attempt.
            result.failed << clip(OCP.NRO_OC) + QStringLiteral(": ") + OCP.access().fileError();
            continue;
        }
        ++result.marked;
    }
    queue.clear();
    return result;
}

void bindPrintNames() {
    // The values are read when the name is evaluated, not when it is bound.
    bindName(QStringLiteral("GLO:BODEGA"), [] { return clip(GLO.BODEGA); });
    bindName(QStringLiteral("GLO:CIAUSR"), [] { return clip(GLO.CIAUSR); });
    bindName(QStringLiteral("glo:status"), [] { return clip(module::GLO.STATUS); });
}

}  // namespace norva::printing
