// RUSKAFI:INIT and RUSKAFI:KILL.
#include "siblings/ruskafi/ruskafi.h"

SIBLING_DEFINE_ENTRIES(RUSKAFI, ruskafi)
