// GANTO, the sibling library of print-template look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(GANTO, ganto)

// The look-up windows. Each opened with GlobalRequest = SelectRecord leaves the chosen row in its
// table's buffer and answers in GlobalResponse; opened otherwise it browses the table.

/// "ZEMBA:BRWPLT": print templates of the kind in GLO:TIPOPLT (PLT).
SIBLING_DECLARE_PROCEDURE(GANTO_ZEMBA_BRWPLT, "ZEMBA:BRWPLT")
