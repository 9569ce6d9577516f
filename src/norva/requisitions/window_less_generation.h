// SRCRQU: order generation without a window, over the requisitions a caller's statement selects.
#pragma once

namespace norva::requisitions {

/// Runs the generation over the statement in GLO:FILTRADO for the working company and
/// warehouse, which must exist. The statement runs under the settings of "Norva.INI", section
/// "Generacion": "TiempoMaximo" (seconds, 60 when not set), "FilasMaximas" (1,000,000 when not
/// set) and, on PostgreSQL, "ConexionInstruccion": the connection string of the statement's own
/// read-only login role, without which no statement runs there.
void SRCRQU();

}  // namespace norva::requisitions
