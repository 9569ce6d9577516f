// What the order generation reports as it goes: an order made, or a requisition left open.
// Batch callers listen; windows show their own messages instead.
#pragma once

#include <QString>
#include <functional>

#include "suite/export.h"

namespace suite {

struct GenerationEvent {
    bool generated = false;
    QString nroOc;   ///< order number (generated)
    QString cnsOcp;  ///< order consecutive (generated)
    int items = 0;
    QString cnsRqu;  ///< the requisition
    QString nroRqu;
    QString reason;  ///< why it was not generated
    /// The summary a window-less run ends with: how many of the caller's keys named no stored
    /// requisition (never the keys themselves: the caller can alias any column as the key).
    bool summary = false;
    int unknownKeys = 0;
};

using GenerationListener = std::function<void(const GenerationEvent&)>;

/// Installs the process's listener (an empty function removes it).
VANDU55_API void setGenerationListener(GenerationListener listener);
/// Tells the listener, if any.
VANDU55_API void reportGeneration(const GenerationEvent& event);

}  // namespace suite
