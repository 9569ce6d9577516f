// JOLDA1:INIT and JOLDA1:KILL.
#include "siblings/jolda1/jolda1.h"

SIBLING_DEFINE_ENTRIES(JOLDA1, jolda1)
