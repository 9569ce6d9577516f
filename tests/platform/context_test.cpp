// Procedure contexts: each runs until it waits, is resumed by the work queued for it, keeps its
// own slots, and ends cleanly when unwound.
#include "platform/core/context.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <stdexcept>
#include <string>

namespace norva {
namespace {

// Records its own destruction in a shared log, so a test can compare the exact order in which
// slots and stack objects went.
struct Tracked {
    // While this is null, destruction leaves no record. The tests point it at a vector of their
    // own, and TearDown sets it back to null.
    static inline std::vector<std::string>* log = nullptr;
    std::string name = "unnamed";
    ~Tracked() {
        if (log) log->push_back("~" + name);
    }
};

ContextLocal<int> counter;
ContextLocal<Tracked> first;
// The tests touch this slot after `first`, so it must be destroyed before `first` when a context
// ends.
ContextLocal<Tracked> second;

class ContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so
        // these must be static and outlive this function.
        static int argc = 1;
        static char name[] = "context_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void TearDown() override {
        // A test may leave contexts waiting, as the cancel test leaves `b`. Ending them here
        // matters to later tests that count the living contexts or expect none.
        Context::unwindAll();
        Tracked::log = nullptr;
    }
};

TEST_F(ContextTest, AContextRunsUntilItWaitsAndIsResumedByTheWorkQueuedForIt) {
    std::vector<std::string> steps;
    bool done = false;
    // start runs the body at once and returns at its first wait, so `steps` already holds one
    // entry when the checks below run.
    const Context::Id id = Context::start(
        [&] {
            steps.push_back("started in " + std::to_string(Context::current()));
            Context::waitUntil([&] { return done; });
            steps.push_back("ended");
        },
        QStringLiteral("prueba"));
    ASSERT_TRUE(Context::alive(id));
    EXPECT_EQ(Context::current(), 0u) << "start returns to the thread's own stack";
    EXPECT_EQ(Context::name(id), QStringLiteral("prueba"));
    EXPECT_EQ(steps, std::vector<std::string>{"started in " + std::to_string(id)});

    // Work posted from the thread's own stack runs inside the context, which then waits again.
    Context::Id ranIn = 0;
    // The work runs before post returns. It leaves `done` false, so the wait's condition fails
    // again and the context stays alive.
    EXPECT_TRUE(Context::post(id, [&] { ranIn = Context::current(); }));
    EXPECT_EQ(ranIn, id);
    EXPECT_TRUE(Context::alive(id));

    // This work makes the condition true, so the body runs to its end inside this same call and
    // the id is dead afterwards.
    EXPECT_TRUE(Context::post(id, [&] { done = true; }));
    EXPECT_FALSE(Context::alive(id));
    EXPECT_EQ(steps.back(), "ended");
    // Posting to an ended context returns false and must drop the work, which would fail the test
    // if it ran.
    EXPECT_FALSE(Context::post(id, [] { FAIL() << "work for a context that ended"; }));
}

TEST_F(ContextTest, EachContextHasItsOwnSlotsWithStableAddressesDestroyedNewestFirstAtItsEnd) {
    std::vector<std::string> log;
    Tracked::log = &log;
    *counter = 7;  // the thread's own stack
    int* addresses[2] = {};
    bool done[2] = {};
    Context::Id ids[2];
    for (int i = 0; i < 2; ++i) {
        ids[i] = Context::start([&, i] {
            addresses[i] = &counter.get();
            *counter += i + 1;
            first->name = "first" + std::to_string(i);
            second->name = "second" + std::to_string(i);
            Context::waitUntil([&] { return done[i]; });
            // The slot must not move while the context waits, since code may hold a reference to
            // it across a yield.
            EXPECT_EQ(&counter.get(), addresses[i]);
            // The slot starts at 0, the body adds i + 1 and the posted work adds 10: 11 for the
            // first context, 12 for the second.
            EXPECT_EQ(*counter, i + 1 + 10);
        });
    }
    EXPECT_NE(addresses[0], addresses[1]);
    EXPECT_EQ(*counter, 7) << "the contexts did not touch the thread's own slot";
    // Posted work sees the slots of the context it runs in, so `*counter` here is not the thread's
    // own. Both `done` flags are still false, so both contexts go on waiting.
    for (int i = 0; i < 2; ++i) Context::post(ids[i], [&] { *counter += 10; });

    // The context started last is ended first, to show that the end of one leaves the slots of the
    // other alone.
    done[1] = true;
    Context::post(ids[1], [] {});
    EXPECT_EQ(log, (std::vector<std::string>{"~second1", "~first1"}));
    done[0] = true;
    Context::post(ids[0], [] {});
    EXPECT_EQ(log, (std::vector<std::string>{"~second1", "~first1", "~second0", "~first0"}));
    EXPECT_EQ(*counter, 7);
}

TEST_F(ContextTest, CallRunsAtOnceInTheRunningContextAndQueuesForAnother) {
    bool releaseA = false;
    Context::Id a = Context::start([&] { Context::waitUntil([&] { return releaseA; }); });
    std::vector<std::string> order;
    bool releaseB = false;
    Context::start([&] {
        Context::Id self = Context::current();
        // A call to the running context does not wait for its next yield: the work is done before
        // the next statement.
        Context::call(self, [&] { order.push_back("own, at once"); });
        order.push_back("after own");
        // A waiting context is resumed from here and comes back here.
        Context::call(a, [&] { order.push_back("in a: " + std::to_string(Context::current())); });
        // `releaseA` is still false, so `a` runs the work, waits again and hands control back to
        // this context rather than to the thread's own stack.
        order.push_back("back in b");
        Context::waitUntil([&] { return releaseB; });
    });
    EXPECT_EQ(order, (std::vector<std::string>{"own, at once", "after own",
                                               "in a: " + std::to_string(a), "back in b"}));
    releaseA = releaseB = true;
    // Empty work is enough to wake a context: it only makes the wait check its condition again.
    for (Context::Id id : Context::all()) Context::post(id, [] {});
    EXPECT_TRUE(Context::all().empty());
}

TEST_F(ContextTest, AWaitOnTheThreadsOwnStackKeepsTheContextsRunning) {
    int ticks = 0;
    bool stop = false;
    Context::Id id = Context::start([&] {
        while (!stop) {
            ++ticks;
            // The loop gives up its turn on each pass without a condition. start returns after the
            // first pass, with `ticks` at 1, so the wait below must resume this context at least
            // four more times.
            Context::yield();
        }
    });
    QTimer::singleShot(0, [&] { Context::post(id, [] {}); });
    Context::waitUntil([&] { return ticks >= 5; });
    EXPECT_GE(ticks, 5);
    stop = true;
    // The context is parked in its yield when `stop` is set, so it needs another turn to see the
    // flag and leave the loop.
    Context::waitUntil([&] { return !Context::alive(id); });
}

TEST_F(ContextTest, AnExceptionTheBodyLetsOutReachesWhoeverResumedIt) {
    bool fail = false;
    Context::Id id = Context::start([&] {
        Context::waitUntil([&] { return fail; });
        // The exception leaves the context's stack and comes out of the post that resumed it. The
        // context counts as ended all the same.
        throw std::runtime_error("roto");
    });
    fail = true;
    EXPECT_THROW(Context::post(id, [] {}), std::runtime_error);
    EXPECT_FALSE(Context::alive(id));
}

TEST_F(ContextTest, UnwindingEndsEveryWaitingContextAndRunsItsDestructors) {
    std::vector<std::string> log;
    Tracked::log = &log;
    bool reachedAfterWait = false;
    for (int i = 0; i < 3; ++i)
        Context::start([&, i] {
            first->name = "ctx" + std::to_string(i);
            // Lives on the context's stack, unlike `first`, which lives in a slot, so the log
            // shows which of the two goes earlier.
            Tracked onStack;
            onStack.name = "stack" + std::to_string(i);
            Context::waitUntil([] { return false; });
            // Must never run: unwinding leaves the body from inside waitUntil instead of letting
            // the wait return.
            reachedAfterWait = true;
        });
    EXPECT_EQ(Context::all().size(), 3u);
    Context::unwindAll();
    EXPECT_TRUE(Context::all().empty());
    EXPECT_FALSE(reachedAfterWait);
    // The newest context is unwound first, and within each one the stack objects go before the
    // slots, so a destructor on the stack can still use its context's slots.
    EXPECT_EQ(log, (std::vector<std::string>{"~stack2", "~ctx2", "~stack1", "~ctx1", "~stack0",
                                             "~ctx0"}));
}

TEST_F(ContextTest, ACancelledContextEndsAtItsWaitAndTheOthersStay) {
    Context::Id a = Context::start([] { Context::waitUntil([] { return false; }); });
    Context::Id b = Context::start([] { Context::waitUntil([] { return false; }); });
    // The cancelled context has ended by the time cancel returns. `b` keeps waiting until TearDown
    // unwinds it.
    Context::cancel(a);
    EXPECT_FALSE(Context::alive(a));
    EXPECT_TRUE(Context::alive(b));
}

// Deep recursion with large frames, as painting and PDF output use, fits a context's stack.
int deep(int n, volatile char* sink) {
    // Volatile, and handed to the next call as its sink, so that each level really takes its 4096
    // bytes of stack.
    volatile char frame[4096];
    frame[0] = char(n);
    sink[0] = frame[0];
    // Adding 1 after the call returns keeps each frame in use during the recursion, and makes the
    // result equal the depth: deep(400) uses 401 frames and returns 400.
    return n == 0 ? 0 : 1 + deep(n - 1, frame);
}

TEST_F(ContextTest, AContextsStackHoldsAMebibyteAndMore) {
    ASSERT_GE(Context::stackSize(), std::size_t(1) << 20);
    int depth = 0;
    volatile char sink[1];
    Context::start([&] { depth = deep(400, sink); });  // about 1.6 MiB
    EXPECT_EQ(depth, 400);
}

TEST_F(ContextTest, HooksRunAtStartAtEveryYieldAndAtTheEnd) {
    // The hooks stay registered after the test, so they reach the log through this static pointer
    // and do nothing while it is null.
    static std::vector<std::string>* events = nullptr;
    static bool registered = false;
    std::vector<std::string> seen;
    events = &seen;
    // Keeps a repeated run of the test in the same process from adding the hooks twice, which
    // would double every event.
    if (!registered) {
        registered = true;
        Context::addStartHook([] {
            if (events) events->push_back("start");
        });
        Context::addYieldHook([] {
            if (events) events->push_back("yield");
        });
        Context::addEndHook([] {
            if (events) events->push_back("end");
        });
    }
    bool go = false;
    Context::Id id = Context::start([&] {
        seen.push_back("body");
        Context::waitUntil([&] { return go; });
    });
    go = true;
    Context::post(id, [] {});
    // `seen` is about to go out of scope, and contexts of later tests still run these hooks.
    events = nullptr;
    // There is one yield because the body waits once: on resuming, the condition already holds and
    // the body ends without yielding again.
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "body", "yield", "end"}));
}

}  // namespace
}  // namespace norva
