// MOSKE2, the sibling library of annex and transport-means look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(MOSKE2, moske2)

// The look-up windows. Each opened with GlobalRequest = SelectRecord leaves the chosen row in its
// table's buffer and answers in GlobalResponse; opened otherwise it browses the table.

/// "MOSKE2:BRWANX": order annexes (ANX).
SIBLING_DECLARE_PROCEDURE(MOSKE2_BRWANX, "MOSKE2:BRWANX")

/// "MOSKE2:BRWVIA": transport means (VIA).
SIBLING_DECLARE_PROCEDURE(MOSKE2_BRWVIA, "MOSKE2:BRWVIA")
