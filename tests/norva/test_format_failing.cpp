// Print formats of the tests that fail: built once per way of failing, each under the name
// FORMAT_NAME. FAIL_WHILE_LOADING fails in the library's constructor, otherwise its procedure
// fails; FAIL_BY_EXIT calls exit(0), otherwise it crashes.
#include <csignal>
#include <cstdlib>

#include "platform/core/values.h"

namespace {

[[noreturn]] void fail() {
#ifdef FAIL_BY_EXIT
    std::exit(0);
#else
    std::raise(SIGSEGV);
    std::abort();
#endif
}

#ifdef FAIL_WHILE_LOADING
__attribute__((constructor)) void whileLoading() { fail(); }
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) norva::Long FORMAT_NAME();

norva::Long FORMAT_NAME() { fail(); }
