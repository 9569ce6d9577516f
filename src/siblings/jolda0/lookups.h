// JOLDA0's look-up windows, as the library's exports call them.
#pragma once

namespace siblings::jolda0 {

void BRWDTS();
void BRWDTX();

}  // namespace siblings::jolda0
