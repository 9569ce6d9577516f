// RUSKAFI:INIT, RUSKAFI:KILL and RUSKAFI:VEREXIST, which only forwards to the check: GCC cannot
// assemble the split-off cold part of a function whose name holds a colon.
#include "siblings/ruskafi/ruskafi.h"

#include "siblings/ruskafi/verexist.h"

SIBLING_DEFINE_ENTRIES(RUSKAFI, ruskafi)

norva::Long RUSKAFI_VEREXIST(const char* warehouse, const char* article, const char* year,
                             const char* month, const RuskafiPlaces* places) {
    return siblings::ruskafi::VEREXIST(warehouse, article, year, month, places);
}
