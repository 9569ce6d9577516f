// MOSKE2:INIT and MOSKE2:KILL.
#include "siblings/moske2/moske2.h"

SIBLING_DEFINE_ENTRIES(MOSKE2, moske2)
