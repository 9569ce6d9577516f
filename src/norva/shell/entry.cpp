// The module's exports NORVA:INIT and NORVA:KILL. They only forward to the module's code: GCC
// cannot assemble the split-off cold part of a function whose name holds a colon.
#include "norva/shell/startup.h"
#include "suite/lifecycle.h"

SUITE_DECLARE_LIBRARY_ENTRIES(NORVA)

void NORVA_INIT(norva::ErrorManager* errors, norva::IniManager* ini) {
    norva::module::initialise(errors, ini);
}

void NORVA_KILL() { norva::module::shutDown(); }
