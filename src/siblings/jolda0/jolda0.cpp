// JOLDA0:INIT and JOLDA0:KILL.
#include "siblings/jolda0/jolda0.h"

SIBLING_DEFINE_ENTRIES(JOLDA0, jolda0)
