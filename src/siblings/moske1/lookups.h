// MOSKE1's look-up windows, as the library's exports call them.
#pragma once

namespace siblings::moske1 {

void SLCARTRLP1(const char* list);

}  // namespace siblings::moske1
