// MOSKE2:INIT, MOSKE2:KILL and the look-up exports; they only forward to the
// look-up code: GCC cannot assemble the split-off cold part of a function whose name holds a colon.
#include "siblings/moske2/moske2.h"

#include "siblings/moske2/lookups.h"

SIBLING_DEFINE_ENTRIES(MOSKE2, moske2)

void MOSKE2_BRWANX() { siblings::moske2::BRWANX(); }
void MOSKE2_BRWVIA() { siblings::moske2::BRWVIA(); }
