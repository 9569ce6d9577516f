// WESTO5, the sibling library of machine look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(WESTO5, westo5)

// The look-up windows. Each opened with GlobalRequest = SelectRecord leaves the chosen row in its
// table's buffer and answers in GlobalResponse; opened otherwise it browses the table.

/// "WESTO5:SLCMAQ": assets of the working company (MAQ).
SIBLING_DECLARE_PROCEDURE(WESTO5_SLCMAQ, "WESTO5:SLCMAQ")
