// GANTO:INIT, GANTO:KILL and the look-up exports; they only forward to the
// look-up code: GCC cannot assemble the split-off cold part of a function whose name holds a colon.
#include "siblings/ganto/ganto.h"

#include "siblings/ganto/lookups.h"

SIBLING_DEFINE_ENTRIES(GANTO, ganto)

void GANTO_ZEMBA_BRWPLT() { siblings::ganto::BRWPLT(); }
