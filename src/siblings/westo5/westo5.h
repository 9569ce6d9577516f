// WESTO5, the sibling library of machine look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(WESTO5, westo5)
