// JOLDAC's look-up windows, as the library's exports call them.
#pragma once

namespace siblings::joldac {

void SLCFPF(const char* kind);
void SLCIPFCT();

}  // namespace siblings::joldac
