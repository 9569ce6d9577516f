// WESTO5:INIT and WESTO5:KILL.
#include "siblings/westo5/westo5.h"

SIBLING_DEFINE_ENTRIES(WESTO5, westo5)
