// RUSKA:INIT and RUSKA:KILL: the library keeps the managers it is handed.
#include "services/ruska/ruska_entry.h"

namespace ruska {

namespace {
suite::LibraryState libraryState;
}

const suite::LibraryState& state() { return libraryState; }

}  // namespace ruska

SUITE_DEFINE_LIBRARY_ENTRIES(RUSKA, ruska::libraryState)
