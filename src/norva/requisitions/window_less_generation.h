// SRCRQU: order generation without a window, over the requisitions a caller's statement selects.
#pragma once

namespace norva::requisitions {

/// Runs the generation over the statement in GLO:FILTRADO. The statement runs under the limits
/// of "Norva.INI", section "Generacion": "TiempoMaximo" (seconds, 60 when not set) and
/// "FilasMaximas" (1,000,000 when not set).
void SRCRQU();

}  // namespace norva::requisitions
