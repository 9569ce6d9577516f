// The lifecycle trace: in memory, and on stderr when NORVA_TRACE_LIFECYCLE is set.
#include "suite/lifecycle.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace suite::lifecycle {

namespace {

struct Trace {
    std::mutex mutex;
    std::vector<std::string> steps;
};

// Never destroyed: libraries record their unload steps while the process tears down its
// statics, possibly after this library's own would have gone.
Trace& trace() {
    static Trace* instance = new Trace;
    return *instance;
}

}  // namespace

void record(const std::string& step) {
    Trace& t = trace();
    std::lock_guard lock(t.mutex);
    t.steps.push_back(step);
    if (std::getenv("NORVA_TRACE_LIFECYCLE")) {
        std::fprintf(stderr, "lifecycle: %s\n", step.c_str());
        std::fflush(stderr);
    }
}

std::vector<std::string> steps() {
    Trace& t = trace();
    std::lock_guard lock(t.mutex);
    return t.steps;
}

void clear() {
    Trace& t = trace();
    std::lock_guard lock(t.mutex);
    t.steps.clear();
}

}  // namespace suite::lifecycle

namespace suite {

void LibraryState::init(const char* library, norva::ErrorManager* e, norva::IniManager* i) {
    errors = e;
    ini = i;
    initialised = true;
    lifecycle::record(std::string(library) + ":INIT");
}

void LibraryState::kill(const char* library) {
    errors = nullptr;
    ini = nullptr;
    initialised = false;
    lifecycle::record(std::string(library) + ":KILL");
}

}  // namespace suite
