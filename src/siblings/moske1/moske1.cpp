// MOSKE1:INIT, MOSKE1:KILL and the look-up exports; they only forward to the
// look-up code: GCC cannot assemble the split-off cold part of a function whose name holds a colon.
#include "siblings/moske1/moske1.h"

#include "siblings/moske1/lookups.h"

SIBLING_DEFINE_ENTRIES(MOSKE1, moske1)

void MOSKE1_SLCARTRLP1(const char* list) { siblings::moske1::SLCARTRLP1(list); }
