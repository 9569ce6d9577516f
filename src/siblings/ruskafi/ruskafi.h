// RUSKAFI, the sibling library of existence checks: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(RUSKAFI, ruskafi)
