// The lifecycle trace (load, INIT, KILL, unload steps of the suite's libraries) and the INIT/KILL
// entry pair every suite library exports under its own name ("JOLDA1:INIT", "JOLDA1:KILL").
#pragma once

#include <string>
#include <vector>

#include "suite/export.h"

namespace norva {
class ErrorManager;
class IniManager;
}  // namespace norva

namespace suite::lifecycle {

/// Records a step; with NORVA_TRACE_LIFECYCLE set it is also written to stderr at once, as
/// "lifecycle: STEP", so that steps taken while a library unloads are seen too.
VANDU55_API void record(const std::string& step);
/// The steps recorded in this process, oldest first.
VANDU55_API std::vector<std::string> steps();
VANDU55_API void clear();

}  // namespace suite::lifecycle

namespace suite {

/// What a library's INIT handed it: the managers it reports through until its KILL.
struct VANDU55_API LibraryState {
    norva::ErrorManager* errors = nullptr;
    norva::IniManager* ini = nullptr;
    bool initialised = false;

    /// Keeps the managers and records "LIBRARY:INIT".
    void init(const char* library, norva::ErrorManager* e, norva::IniManager* i);
    /// Drops the managers and records "LIBRARY:KILL".
    void kill(const char* library);
};

}  // namespace suite

#define SUITE_LIBRARY_API __attribute__((visibility("default")))

/// Declares LIB's exports "LIB:INIT" (error manager, configuration manager) and "LIB:KILL"
/// as the C functions LIB_INIT and LIB_KILL.
#define SUITE_DECLARE_LIBRARY_ENTRIES(LIB)                                                  \
    extern "C" {                                                                            \
    SUITE_LIBRARY_API void LIB##_INIT(norva::ErrorManager* errors,                          \
                                      norva::IniManager* ini) __asm__("\"" #LIB ":INIT\""); \
    SUITE_LIBRARY_API void LIB##_KILL() __asm__("\"" #LIB ":KILL\"");                       \
    }

/// Defines LIB's INIT and KILL over a LibraryState object. The exported functions only forward
/// to out-of-line code: GCC cannot assemble the split-off cold part of a function whose name
/// holds a colon.
#define SUITE_DEFINE_LIBRARY_ENTRIES(LIB, STATE)                           \
    void LIB##_INIT(norva::ErrorManager* errors, norva::IniManager* ini) { \
        (STATE).init(#LIB, errors, ini);                                   \
    }                                                                      \
    void LIB##_KILL() { (STATE).kill(#LIB); }

namespace suite {

/// A library's INIT and KILL, as found by name in a loaded library.
using InitEntry = void (*)(norva::ErrorManager* errors, norva::IniManager* ini);
using KillEntry = void (*)();

}  // namespace suite
