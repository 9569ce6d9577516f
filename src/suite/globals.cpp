// The one copy of the suite's shared globals.
#include "suite/globals.h"

namespace suite {

Globals GLO;
PelmoGlobals PELMO;
norva::Long GlobalRequest = 0;
norva::Long GlobalResponse = 0;

}  // namespace suite
