// The host's request that the procedure it calls start a context of its own.
#include "platform/ui/procedure_start.h"

namespace norva {

namespace {
// Set only while the host's call is on its way to the procedure; widgets live on one thread.
thread_local bool hostStart = false;
}  // namespace

void startFromHost(const std::function<void()>& call) {
    hostStart = true;
    call();
    // A procedure that never asked (not one of ours) leaves no request behind.
    hostStart = false;
}

bool takeHostStart() {
    const bool started = hostStart;
    hostStart = false;
    return started;
}

}  // namespace norva
