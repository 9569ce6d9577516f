// SRCOCP: the order report without a window of its own, for the host's batch print: the device
// is the one the host set as unattended, the criteria are GLO:QCL as the host filled it (labels
// and bounds as typed, in priority order), GLO:PRCIMP tells a reprint.
#pragma once

#include "platform/core/values.h"

namespace norva::printing {

/// Prints and marks the orders printed for the first time as printed, once their output was
/// written whole; a first print needs the change right on the print request. Answers the number
/// of orders printed, 0 when there was nothing to print, -1 when it was refused, stopped or
/// failed (the reason has been told, unless the rights service refused the user).
Long SRCOCP();

}  // namespace norva::printing
