// GANTO, the sibling library of print-template look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(GANTO, ganto)
