// The module's KILL ends the windows still waiting in their contexts first, whichever host
// unloads it: their stacks unwind (transactions roll back, files close) before the siblings
// shut down.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "norva/shell/startup.h"
#include "platform/core/context.h"

namespace {

using norva::Context;

TEST(ModuleKill, WindowsStillWaitingInTheirContextsEndBeforeTheSiblingsShutDown) {
    static int argc = 1;
    static char name[] = "module_kill_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

    struct Unwound {
        bool* flag;
        ~Unwound() { *flag = true; }
    };
    bool unwound[2] = {};
    bool returned = false;
    for (bool& flag : unwound)
        Context::start([&flag, &returned] {
            Unwound guard{&flag};
            Context::waitUntil([] { return false; });
            returned = true;
        });
    ASSERT_EQ(Context::all().size(), 2u);

    norva::module::shutDown();
    EXPECT_TRUE(Context::all().empty());
    EXPECT_TRUE(unwound[0] && unwound[1]);
    EXPECT_FALSE(returned) << "the waits were unwound, not answered";
}

}  // namespace
