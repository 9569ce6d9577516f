// The processing states of an order (OCP:TRAMITE) and the moves the order forms make between them.
#pragma once

#include <QString>

namespace norva::orders {

/// OCP:TRAMITE: generated (blank), to print, printed, received; '9' is out of every list.
namespace tramite {
inline const QString kGenerated = QString();
inline const QString kToPrint = QStringLiteral("1");
inline const QString kPrinted = QStringLiteral("2");
inline const QString kReceived = QStringLiteral("3");
}  // namespace tramite

/// The state after the print authorisation was set or cleared: setting it moves a generated
/// order (or one to print already) to print; clearing it moves an order to print back to
/// generated; every other state stays.
QString stateAfterPrintAuthorisation(const QString& state, bool authorised);

}  // namespace norva::orders
