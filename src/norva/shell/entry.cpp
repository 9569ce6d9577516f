// The module's exports. They only forward to the module's code: GCC cannot assemble the
// split-off cold part of a function whose name holds a colon.
#include "norva/consultation/order_consultation.h"
#include "norva/consultation/order_state_chooser.h"
#include "norva/orders/cost_imputation_form.h"
#include "norva/orders/order_browse.h"
#include "norva/orders/order_header_form.h"
#include "norva/orders/order_item_form.h"
#include "norva/printing/batch_print.h"
#include "norva/printing/classification_window.h"
#include "norva/printing/order_report.h"
#include "norva/printing/print_request.h"
#include "norva/requisitions/requisition_selection.h"
#include "norva/requisitions/window_less_generation.h"
#include "norva/shell/startup.h"
#include "suite/lifecycle.h"

// NORVA_INIT and NORVA_KILL, defined below, have no line of their own in the list that follows.
SUITE_DECLARE_LIBRARY_ENTRIES(NORVA)

extern "C" {
// The label sets the symbol's real name, since a C++ identifier can't hold a colon; the inner
// quotes let the assembler accept it. GCC takes such a label on a declaration, not on a
// definition, so each export needs a line here as well as its body below. The body inherits C
// linkage and label from this line; without it the function would get an ordinary mangled C++
// name.
SUITE_LIBRARY_API void NORVA_FRMOCP() __asm__("\"NORVA:FRMOCP\"");
SUITE_LIBRARY_API void NORVA_FRMOCPI() __asm__("\"NORVA:FRMOCPI\"");
SUITE_LIBRARY_API void NORVA_FRMOCPC() __asm__("\"NORVA:FRMOCPC\"");
SUITE_LIBRARY_API void NORVA_BRWOCP() __asm__("\"NORVA:BRWOCP\"");
SUITE_LIBRARY_API void NORVA_SLCRQUOCP() __asm__("\"NORVA:SLCRQUOCP\"");
SUITE_LIBRARY_API void NORVA_SRCRQU() __asm__("\"NORVA:SRCRQU\"");
SUITE_LIBRARY_API void NORVA_WINCLAOCP() __asm__("\"NORVA:WINCLAOCP\"");
SUITE_LIBRARY_API void NORVA_FRMQCLOCP() __asm__("\"NORVA:FRMQCLOCP\"");
SUITE_LIBRARY_API void NORVA_RPTOCP() __asm__("\"NORVA:RPTOCP\"");
SUITE_LIBRARY_API void NORVA_WINRPTOCP() __asm__("\"NORVA:WINRPTOCP\"");
// The host's batch print: the order report without its device dialog and preview.
SUITE_LIBRARY_API norva::Long NORVA_SRCOCP() __asm__("\"NORVA:SRCOCP\"");
SUITE_LIBRARY_API void NORVA_SLCOCP() __asm__("\"NORVA:SLCOCP\"");
SUITE_LIBRARY_API void NORVA_SLCOCPASG() __asm__("\"NORVA:SLCOCPASG\"");
SUITE_LIBRARY_API void NORVA_SLCOCPIMPR() __asm__("\"NORVA:SLCOCPIMPR\"");
SUITE_LIBRARY_API void NORVA_SLCOCPARMR() __asm__("\"NORVA:SLCOCPARMR\"");
SUITE_LIBRARY_API void NORVA_SLCOCPREIM() __asm__("\"NORVA:SLCOCPREIM\"");
SUITE_LIBRARY_API void NORVA_SLCOCPRMR() __asm__("\"NORVA:SLCOCPRMR\"");
SUITE_LIBRARY_API void NORVA_WINSLCOCP() __asm__("\"NORVA:WINSLCOCP\"");
}

// Both pointers are handed on as they come, with no test for null here.
void NORVA_INIT(norva::ErrorManager* errors, norva::IniManager* ini) {
    norva::module::initialise(errors, ini);
}

void NORVA_KILL() { norva::module::shutDown(); }

// Keep each body to a single call: error handling or other branches added here could bring back
// the cold part that fails to assemble.
void NORVA_FRMOCP() { norva::orders::FRMOCP(); }

void NORVA_FRMOCPI() { norva::orders::FRMOCPI(); }

void NORVA_FRMOCPC() { norva::orders::FRMOCPC(); }

void NORVA_BRWOCP() { norva::orders::BRWOCP(); }

void NORVA_SLCRQUOCP() { norva::requisitions::SLCRQUOCP(); }

// Takes no argument: the caller must have put its statement in GLO:FILTRADO before the call.
void NORVA_SRCRQU() { norva::requisitions::SRCRQU(); }

void NORVA_WINCLAOCP() { norva::printing::WINCLAOCP(); }

void NORVA_FRMQCLOCP() { norva::printing::FRMQCLOCP(); }

void NORVA_RPTOCP() { norva::printing::RPTOCP(); }

void NORVA_WINRPTOCP() { norva::printing::WINRPTOCP(); }

// The one export here with a result; its return type must stay the same in the declaration above.
norva::Long NORVA_SRCOCP() { return norva::printing::SRCOCP(); }
// No argument or result crosses these calls, so whatever a caller hands over or gets back has to
// travel by shared state, as the statement for SRCRQU does.
void NORVA_SLCOCP() { norva::consultation::SLCOCP(); }
void NORVA_SLCOCPASG() { norva::consultation::SLCOCPASG(); }
void NORVA_SLCOCPIMPR() { norva::consultation::SLCOCPIMPR(); }
void NORVA_SLCOCPARMR() { norva::consultation::SLCOCPARMR(); }
void NORVA_SLCOCPREIM() { norva::consultation::SLCOCPREIM(); }
void NORVA_SLCOCPRMR() { norva::consultation::SLCOCPRMR(); }
void NORVA_WINSLCOCP() { norva::consultation::WINSLCOCP(); }
