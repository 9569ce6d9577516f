// WESTO5's look-up windows, as the library's exports call them.
#pragma once

namespace siblings::westo5 {

void SLCMAQ();

}  // namespace siblings::westo5
