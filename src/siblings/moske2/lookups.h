// MOSKE2's look-up windows, as the library's exports call them.
#pragma once

namespace siblings::moske2 {

void BRWANX();
void BRWVIA();

}  // namespace siblings::moske2
