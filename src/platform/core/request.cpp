// The request and response between windows, one pair per context.
#include "platform/core/request.h"

#include "platform/core/context.h"

namespace norva {

namespace {

struct RequestPair {
    Long request = 0;
    Long response = 0;
};

const ContextLocal<RequestPair> pairs;

}  // namespace

Long& contextGlobalRequest() { return pairs->request; }
Long& contextGlobalResponse() { return pairs->response; }

}  // namespace norva
