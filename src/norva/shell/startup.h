// The module's start and stop, behind its exports NORVA:INIT and NORVA:KILL.
#pragma once

#include "platform/core/errors.h"

namespace norva::module {

/// NORVA:INIT: once per process, takes the managers that are not null, hands the error manager
/// in use to every table of the data library and starts the sibling libraries.
void initialise(ErrorManager* errors, IniManager* ini);
/// NORVA:KILL: once per process, stops the sibling libraries in the order they were started.
void shutDown();

}  // namespace norva::module
