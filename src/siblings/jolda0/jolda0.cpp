// JOLDA0:INIT, JOLDA0:KILL and the look-up exports; they only forward to the
// look-up code: GCC cannot assemble the split-off cold part of a function whose name holds a colon.
#include "siblings/jolda0/jolda0.h"

#include "siblings/jolda0/lookups.h"

SIBLING_DEFINE_ENTRIES(JOLDA0, jolda0)

void JOLDA0_BRWDTS() { siblings::jolda0::BRWDTS(); }
void JOLDA0_BRWDTX() { siblings::jolda0::BRWDTX(); }
