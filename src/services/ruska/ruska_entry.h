// RUSKA's entry points, RUSKA:INIT and RUSKA:KILL.
#pragma once

#include "suite/lifecycle.h"

SUITE_DECLARE_LIBRARY_ENTRIES(RUSKA)

namespace ruska {

/// The managers RUSKA:INIT was given (cleared by RUSKA:KILL).
SUITE_LIBRARY_API const suite::LibraryState& state();

}  // namespace ruska
