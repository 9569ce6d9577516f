// The process-wide request and response between windows.
#include "platform/core/request.h"

namespace norva {

Long GlobalRequest = 0;
Long GlobalResponse = 0;

}  // namespace norva
