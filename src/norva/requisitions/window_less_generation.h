// SRCRQU: order generation without a window, over the requisitions a caller's statement selects.
#pragma once

#include <QString>

namespace norva::requisitions {

/// Why a caller's requisition statement cannot be run as it stands, or empty when it can: it
/// must be one statement (no ';' outside literals and comments followed by more text).
QString checkCallerStatement(const QString& statement);

/// Runs the generation over the statement in GLO:FILTRADO.
void SRCRQU();

}  // namespace norva::requisitions
