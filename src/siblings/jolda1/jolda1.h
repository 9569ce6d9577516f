// JOLDA1, the sibling library of staff, supplier, currency and unit look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(JOLDA1, jolda1)
