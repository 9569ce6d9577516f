// What every sibling library has in common: its INIT/KILL exports and the managers they keep.
#pragma once

#include "suite/lifecycle.h"

/// Declares LIB's "LIB:INIT"/"LIB:KILL" exports and siblings::NS::state(), the managers
/// LIB:INIT was given (cleared by LIB:KILL).
#define SIBLING_DECLARE_ENTRIES(LIB, NS)                  \
    SUITE_DECLARE_LIBRARY_ENTRIES(LIB)                    \
    namespace siblings::NS {                              \
    SUITE_LIBRARY_API const suite::LibraryState& state(); \
    }

/// Defines what SIBLING_DECLARE_ENTRIES declared; goes in the library's one entry source.
#define SIBLING_DEFINE_ENTRIES(LIB, NS)                         \
    namespace siblings::NS {                                    \
    namespace {                                                 \
    suite::LibraryState libraryState;                           \
    }                                                           \
    const suite::LibraryState& state() { return libraryState; } \
    }                                                           \
    SUITE_DEFINE_LIBRARY_ENTRIES(LIB, siblings::NS::libraryState)

/// Declares a window procedure exported as SYMBOL ("JOLDA1:BRWMND") through the C function
/// CNAME; it takes no arguments and answers in GlobalResponse.
#define SIBLING_DECLARE_PROCEDURE(CNAME, SYMBOL)              \
    extern "C" {                                              \
    SUITE_LIBRARY_API void CNAME() __asm__("\"" SYMBOL "\""); \
    }
