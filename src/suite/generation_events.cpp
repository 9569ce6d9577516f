// The process's listener to order generation.
#include "suite/generation_events.h"

#include <mutex>

namespace suite {

namespace {
std::mutex listenerMutex;
GenerationListener listener;
}  // namespace

void setGenerationListener(GenerationListener l) {
    std::lock_guard lock(listenerMutex);
    listener = std::move(l);
}

void reportGeneration(const GenerationEvent& event) {
    // The copy lets the listener run with the mutex released; otherwise a listener that calls
    // setGenerationListener would deadlock.
    GenerationListener l;
    {
        std::lock_guard lock(listenerMutex);
        l = listener;
    }
    // Calling an empty std::function would throw std::bad_function_call.
    if (l) l(event);
}

}  // namespace suite
