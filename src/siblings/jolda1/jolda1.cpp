// JOLDA1:INIT, JOLDA1:KILL and the look-up exports; they only forward to the
// look-up code: GCC cannot assemble the split-off cold part of a function whose name holds a colon.
#include "siblings/jolda1/jolda1.h"

#include "siblings/jolda1/lookups.h"

SIBLING_DEFINE_ENTRIES(JOLDA1, jolda1)

void JOLDA1_SLCFUNCATG() { siblings::jolda1::SLCFUNCATG(); }
void JOLDA1_SLCPROCATG() { siblings::jolda1::SLCPROCATG(); }
void JOLDA1_BRWMND() { siblings::jolda1::BRWMND(); }
void JOLDA1_BRWUNC() { siblings::jolda1::BRWUNC(); }
