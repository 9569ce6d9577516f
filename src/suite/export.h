// Symbol visibility of the suite's data library.
#pragma once

#if defined(VANDU55_BUILD)
#define VANDU55_API __attribute__((visibility("default")))
#else
#define VANDU55_API
#endif
