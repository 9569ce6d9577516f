// WESTO5:INIT, WESTO5:KILL and the look-up exports; they only forward to the
// look-up code: GCC cannot assemble the split-off cold part of a function whose name holds a colon.
#include "siblings/westo5/westo5.h"

#include "siblings/westo5/lookups.h"

SIBLING_DEFINE_ENTRIES(WESTO5, westo5)

void WESTO5_SLCMAQ() { siblings::westo5::SLCMAQ(); }
