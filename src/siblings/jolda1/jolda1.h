// JOLDA1, the sibling library of staff, supplier, currency and unit look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(JOLDA1, jolda1)

// The look-up windows. Each opened with GlobalRequest = SelectRecord leaves the chosen row in its
// table's buffer and answers in GlobalResponse; opened otherwise it browses the table.

/// "JOLDA1:SLCFUNCATG": buyers and other staff (FUN).
SIBLING_DECLARE_PROCEDURE(JOLDA1_SLCFUNCATG, "JOLDA1:SLCFUNCATG")

/// "JOLDA1:SLCPROCATG": suppliers and other third parties (PRO).
SIBLING_DECLARE_PROCEDURE(JOLDA1_SLCPROCATG, "JOLDA1:SLCPROCATG")

/// "JOLDA1:BRWMND": currencies (MND).
SIBLING_DECLARE_PROCEDURE(JOLDA1_BRWMND, "JOLDA1:BRWMND")

/// "JOLDA1:BRWUNC": commercial units of the working company and warehouse (UNC).
SIBLING_DECLARE_PROCEDURE(JOLDA1_BRWUNC, "JOLDA1:BRWUNC")
