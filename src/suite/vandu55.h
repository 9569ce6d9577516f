// The data library's own entry points, VANDU55:INIT and VANDU55:KILL.
#pragma once

#include "suite/lifecycle.h"

SUITE_DECLARE_LIBRARY_ENTRIES(VANDU55)

namespace suite {

/// The managers VANDU55:INIT was given (cleared by VANDU55:KILL).
VANDU55_API const LibraryState& dataLibraryState();

}  // namespace suite
