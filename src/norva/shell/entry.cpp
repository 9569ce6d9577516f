// The module's exports. They only forward to the module's code: GCC cannot assemble the
// split-off cold part of a function whose name holds a colon.
#include "norva/orders/cost_imputation_form.h"
#include "norva/orders/order_header_form.h"
#include "norva/orders/order_item_form.h"
#include "norva/requisitions/requisition_selection.h"
#include "norva/requisitions/window_less_generation.h"
#include "norva/shell/startup.h"
#include "suite/lifecycle.h"

SUITE_DECLARE_LIBRARY_ENTRIES(NORVA)

extern "C" {
SUITE_LIBRARY_API void NORVA_FRMOCP() __asm__("\"NORVA:FRMOCP\"");
SUITE_LIBRARY_API void NORVA_FRMOCPI() __asm__("\"NORVA:FRMOCPI\"");
SUITE_LIBRARY_API void NORVA_FRMOCPC() __asm__("\"NORVA:FRMOCPC\"");
SUITE_LIBRARY_API void NORVA_SLCRQUOCP() __asm__("\"NORVA:SLCRQUOCP\"");
SUITE_LIBRARY_API void NORVA_SRCRQU() __asm__("\"NORVA:SRCRQU\"");
}

void NORVA_INIT(norva::ErrorManager* errors, norva::IniManager* ini) {
    norva::module::initialise(errors, ini);
}

void NORVA_KILL() { norva::module::shutDown(); }

void NORVA_FRMOCP() { norva::orders::FRMOCP(); }

void NORVA_FRMOCPI() { norva::orders::FRMOCPI(); }

void NORVA_FRMOCPC() { norva::orders::FRMOCPC(); }

void NORVA_SLCRQUOCP() { norva::requisitions::SLCRQUOCP(); }

void NORVA_SRCRQU() { norva::requisitions::SRCRQU(); }
