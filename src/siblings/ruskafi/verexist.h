// RUSKAFI's existence check, as the library's export calls it.
#pragma once

#include "siblings/ruskafi/ruskafi.h"

namespace siblings::ruskafi {

norva::Long VEREXIST(const char* warehouse, const char* article, const char* year,
                     const char* month, const RuskafiPlaces* places);

}  // namespace siblings::ruskafi
