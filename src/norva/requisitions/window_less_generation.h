// SRCRQU: order generation without a window, over the requisitions a caller's statement selects.
#pragma once

#include <QString>

#include "platform/core/caller_statement.h"

namespace norva::requisitions {

/// The limits the caller's statement runs under: "Norva.INI", section "Generacion", keys
/// "TiempoMaximo" (seconds, 60 when not set) and "FilasMaximas" (1,000,000 when not set).
CallerStatementLimits callerStatementLimits();

/// Why a caller's statement was refused, for the stop message; empty for no refusal.
QString refusalText(const CallerStatementResult& result, const CallerStatementLimits& limits);

/// Runs the generation over the statement in GLO:FILTRADO.
void SRCRQU();

}  // namespace norva::requisitions
