// GANTO:INIT and GANTO:KILL.
#include "siblings/ganto/ganto.h"

SIBLING_DEFINE_ENTRIES(GANTO, ganto)
