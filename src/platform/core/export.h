// Symbol visibility of the platform's core library.
#pragma once

#if defined(NORVA_CORE_BUILD)
#define NORVA_CORE_API __attribute__((visibility("default")))
#else
#define NORVA_CORE_API
#endif
