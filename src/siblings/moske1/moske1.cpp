// MOSKE1:INIT and MOSKE1:KILL.
#include "siblings/moske1/moske1.h"

SIBLING_DEFINE_ENTRIES(MOSKE1, moske1)
