// GANTO's look-up windows, as the library's exports call them.
#pragma once

namespace siblings::ganto {

void BRWPLT();

}  // namespace siblings::ganto
