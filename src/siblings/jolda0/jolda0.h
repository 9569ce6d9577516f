// JOLDA0, the sibling library of cost-dimension look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(JOLDA0, jolda0)

// The look-up windows. Each opened with GlobalRequest = SelectRecord leaves the chosen row in its
// table's buffer and answers in GlobalResponse; opened otherwise it browses the table.

/// "JOLDA0:BRWDTS": values of the dimension named in GLO:INDICE shared by every company (DTS).
SIBLING_DECLARE_PROCEDURE(JOLDA0_BRWDTS, "JOLDA0:BRWDTS")

/// "JOLDA0:BRWDTX": values of the dimension named in GLO:INDICE of the working company (DTX).
SIBLING_DECLARE_PROCEDURE(JOLDA0_BRWDTX, "JOLDA0:BRWDTX")
