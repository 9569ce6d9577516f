// MOSKE1, the sibling library of article look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(MOSKE1, moske1)
