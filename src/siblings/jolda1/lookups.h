// JOLDA1's look-up windows, as the library's exports call them.
#pragma once

namespace siblings::jolda1 {

void SLCFUNCATG();
void SLCPROCATG();
void BRWMND();
void BRWUNC();

}  // namespace siblings::jolda1
