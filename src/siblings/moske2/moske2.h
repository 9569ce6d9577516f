// MOSKE2, the sibling library of annex and transport-means look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(MOSKE2, moske2)
