// VANDU55:INIT and VANDU55:KILL: the data library keeps the managers it is handed.
#include "suite/vandu55.h"

namespace suite {

namespace {
LibraryState state;
}

const LibraryState& dataLibraryState() { return state; }

}  // namespace suite

SUITE_DEFINE_LIBRARY_ENTRIES(VANDU55, suite::state)
