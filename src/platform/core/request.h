// The request one window makes of another and the answer it gets back, process-wide.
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

extern NORVA_CORE_API Long GlobalRequest;
extern NORVA_CORE_API Long GlobalResponse;

}  // namespace norva
