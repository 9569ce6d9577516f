// The one copy of the suite's shared globals.
#include "suite/globals.h"

namespace suite {

Globals GLO;
PelmoGlobals PELMO;

}  // namespace suite
