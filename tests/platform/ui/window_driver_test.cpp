// The test window driver fails a run whose steps did not all run.
#include <gtest/gtest-spi.h>

#include "support/ui_harness.h"

using namespace testsupport;

namespace {

/// A window that refuses to open, or opens; nothing else.
class PlainWindow : public norva::WindowManager {
public:
    explicit PlainWindow(bool refuse) : norva::WindowManager("Norva:TestDriver"), refuse_(refuse) {}
    bool Init() override { return !refuse_ && norva::WindowManager::Init(); }

private:
    bool refuse_;
};

TEST(WindowDriver, FailsARunWhoseStepsDidNotAllRun) {
    ensureApplication();
    const struct {
        const char* what;
        bool refuse;
        bool closeFirst;  // the first step closes the window, before the steps after it
        bool fails;
    } cases[] = {
        {"a window that refuses to open", true, false, true},
        {"a window that closes before its last steps", false, true, true},
        {"a window whose steps all ran", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlainWindow window(c.refuse);
        int ran = 0;
        WindowDriver driver;
        driver.then([&](norva::WindowManager& w) {
            ++ran;
            if (c.closeFirst) w.post(norva::EventKind::CloseWindow);
        });
        driver.then([&](norva::WindowManager&) { ++ran; });
        driver.close();
        if (c.fails) {
            EXPECT_NONFATAL_FAILURE(driver.run(window), "steps did not run");
            EXPECT_LT(ran, 2);
        } else {
            driver.run(window);
            EXPECT_EQ(ran, 2);
            EXPECT_EQ(driver.pendingSteps(), 0);
        }
    }
}

}  // namespace
