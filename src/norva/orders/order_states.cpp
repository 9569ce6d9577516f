// The order-state moves of the print authorisation.
#include "norva/orders/order_states.h"

#include "platform/core/values.h"

namespace norva::orders {

// Moves an order between generated and to print; the comparison ignores surrounding blanks and
// case, while a state the move does not concern comes back exactly as passed in.
QString stateAfterPrintAuthorisation(const QString& state, bool authorised) {
    const QString current = clip(state).trimmed().toUpper();
    if (authorised)
        return current == tramite::kGenerated || current == tramite::kToPrint ? tramite::kToPrint
                                                                              : state;
    return current == tramite::kToPrint ? tramite::kGenerated : state;
}

}  // namespace norva::orders
