// JOLDA0, the sibling library of cost-dimension look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(JOLDA0, jolda0)
