// Symbol visibility of the platform's window library.
#pragma once

#if defined(NORVA_UI_BUILD)
#define NORVA_UI_API __attribute__((visibility("default")))
#else
#define NORVA_UI_API
#endif
