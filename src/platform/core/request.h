// The request one window makes of another and the answer it gets back. Each procedure context
// has its own pair: a window calls another in its own context, and a window of another context
// asking at the same time neither sees nor changes them.
#pragma once

#include "platform/core/export.h"
#include "platform/core/values.h"

namespace norva {

constexpr Long InsertRecord = 1;
constexpr Long ChangeRecord = 2;
constexpr Long DeleteRecord = 3;
constexpr Long SelectRecord = 4;
constexpr Long ViewRecord = 6;
constexpr Long RequestCompleted = 1;
constexpr Long RequestCancelled = 2;

/// The running context's request and response (the thread's own on its stack).
NORVA_CORE_API Long& contextGlobalRequest();
NORVA_CORE_API Long& contextGlobalResponse();

}  // namespace norva

// GlobalRequest and GlobalResponse read as variables, qualified or not.
#define GlobalRequest contextGlobalRequest()
#define GlobalResponse contextGlobalResponse()
