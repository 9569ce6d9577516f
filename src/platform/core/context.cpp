// Procedure contexts on Boost.Context fibers: start, resume, wait, unwind, per-context storage.
#include "platform/core/context.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define NORVA_ASAN_FIBERS 1
#endif

namespace ctx = boost::context;

namespace norva {

/// The objects of one context's storage, destroyed newest first.
struct Context::Slots {
    using Entry = SlotEntry;
    std::vector<Entry> entries;
    std::vector<int> made;  // slot indexes in the order their objects were made

    void clear() {
        // An object's destructor may reach another slot of the same context (a view closing
        // its file): destroy one at a time, leaving the rest in place until their turn.
        while (!made.empty()) {
            const int index = made.back();
            made.pop_back();
            Entry entry = entries[index];
            entries[index] = Entry{};
            if (entry.object) entry.destroy(entry.object);
        }
    }
    ~Slots() { clear(); }
};

namespace {

enum class State { Running, Waiting, Finished };

struct Fiber {
    Context::Id id = 0;
    QString name;
    Context::Work body;
    Context::Slots storage;
    State state = State::Running;
    bool unwinding = false;
    bool wakeScheduled = false;
    std::deque<Context::Work> queue;
    std::exception_ptr failure;
    ctx::fiber self;     // to resume this context (while it waits)
    ctx::fiber resumer;  // to give the thread back (while it runs)
    Fiber* resumedFrom = nullptr;
    ctx::stack_context stack;
#if defined(NORVA_ASAN_FIBERS)
    const void* resumerBottom = nullptr;
    std::size_t resumerSize = 0;
#endif
};

struct Hooks {
    std::vector<Context::Hook> yield, start, end;
};

Hooks& hooks() {
    static Hooks h;
    return h;
}

std::atomic<unsigned long long> switchCount{0};
std::atomic<Context::Id> lastId{0};

// Set once the thread's storage below is destroyed (the thread ends): trivially destructible, so
// that it stays readable to the end of the thread.
thread_local bool threadGone = false;

/// The contexts of one thread, its own stack's storage and the context running now.
struct Thread {
    std::vector<std::unique_ptr<Fiber>> fibers;
    Fiber* running = nullptr;  // null on the thread's own stack
    Context::Slots rootSlots;

    ~Thread() {
        rootSlots.clear();
        threadGone = true;
        Context::current_ = {};
    }
};

Thread& thread() {
    thread_local Thread own;
    return own;
}

/// Points ContextLocal's quick path at the storage of the code running now.
void showSlots(Context::Slots& storage) {
    Context::current_ = {storage.entries.data(), static_cast<int>(storage.entries.size())};
}

void showRunningSlots() {
    Thread& t = thread();
    showSlots(t.running ? t.running->storage : t.rootSlots);
}

Fiber* find(Context::Id id) {
    for (auto& f : thread().fibers)
        if (f->id == id && f->state != State::Finished) return f.get();
    return nullptr;
}

void removeFinished() {
    Thread& t = thread();
    std::erase_if(t.fibers, [](const std::unique_ptr<Fiber>& f) {
        return f->state == State::Finished && !f->self;
    });
}

/// Switches from the running code into `f`, and back once `f` waits or ends.
void resume(Fiber* f) {
    Thread& t = thread();
    f->resumedFrom = t.running;
    f->state = State::Running;
    t.running = f;
    showSlots(f->storage);
    ++switchCount;
#if defined(NORVA_ASAN_FIBERS)
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, static_cast<char*>(f->stack.sp) - f->stack.size,
                                   f->stack.size);
#endif
    f->self = std::move(f->self).resume();
#if defined(NORVA_ASAN_FIBERS)
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
    t.running = f->resumedFrom;
    f->resumedFrom = nullptr;
    showRunningSlots();
    if (f->state == State::Finished) {
        std::exception_ptr failure = f->failure;
        f->failure = nullptr;
        removeFinished();
        if (failure) std::rethrow_exception(failure);
    }
}

/// Inside `f`: gives the thread back to whoever resumed it.
void suspend(Fiber* f) {
    for (const Context::Hook& hook : hooks().yield) hook();
    f->state = State::Waiting;
    ++switchCount;
#if defined(NORVA_ASAN_FIBERS)
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, f->resumerBottom, f->resumerSize);
#endif
    f->resumer = std::move(f->resumer).resume();
#if defined(NORVA_ASAN_FIBERS)
    __sanitizer_finish_switch_fiber(fake, &f->resumerBottom, &f->resumerSize);
#endif
    if (f->unwinding) throw ContextUnwind{};
}

/// Resumes `f` when nothing on the way stands in it: from the thread's own stack, or from a
/// context (it then comes back to that context); a context already on the chain of resumed
/// contexts is woken by the event loop instead.
void wake(Fiber* f) {
    if (f->state == State::Waiting) {
        resume(f);
        return;
    }
    if (f->state != State::Running || f->wakeScheduled || !QCoreApplication::instance()) return;
    f->wakeScheduled = true;
    const Context::Id id = f->id;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [id] {
            Fiber* g = find(id);
            if (!g) return;
            g->wakeScheduled = false;
            if (g->state == State::Waiting) resume(g);
        },
        Qt::QueuedConnection);
}

/// Runs the queued work of the running context.
void runQueued(Fiber* f) {
    while (!f->queue.empty()) {
        Context::Work work = std::move(f->queue.front());
        f->queue.pop_front();
        work();
    }
}

}  // namespace

std::size_t Context::stackSize() {
#if defined(NORVA_ASAN_FIBERS)
    return std::size_t(16) << 20;  // the sanitizer's redzones make frames several times larger
#else
    return std::size_t(4) << 20;  // painting and PDF output run deep
#endif
}

Context::Id Context::start(Work body, const QString& name) {
    Thread& t = thread();
    auto owned = std::make_unique<Fiber>();
    Fiber* f = owned.get();
    f->id = ++lastId;
    f->name = name;
    f->body = std::move(body);
    ctx::protected_fixedsize_stack allocator(stackSize());
    f->stack = allocator.allocate();
    f->self =
        ctx::fiber(std::allocator_arg, ctx::preallocated(f->stack.sp, f->stack.size, f->stack),
                   allocator, [f](ctx::fiber&& caller) {
                       f->resumer = std::move(caller);
#if defined(NORVA_ASAN_FIBERS)
                       __sanitizer_finish_switch_fiber(nullptr, &f->resumerBottom, &f->resumerSize);
#endif
                       try {
                           for (const Hook& hook : hooks().start) hook();
                           f->body();
                       } catch (const ContextUnwind&) {
                       } catch (...) {
                           f->failure = std::current_exception();
                       }
                       try {
                           for (const Hook& hook : hooks().end) hook();
                           f->body = nullptr;
                           f->storage.clear();
                       } catch (...) {
                           if (!f->failure) f->failure = std::current_exception();
                       }
                       f->queue.clear();
                       f->state = State::Finished;
                       ++switchCount;
#if defined(NORVA_ASAN_FIBERS)
                       __sanitizer_start_switch_fiber(nullptr, f->resumerBottom, f->resumerSize);
#endif
                       return std::move(f->resumer);
                   });
    t.fibers.push_back(std::move(owned));
    const Id id = f->id;
    resume(f);
    return id;
}

Context::Id Context::current() {
    Fiber* f = thread().running;
    return f ? f->id : 0;
}

bool Context::alive(Id id) { return find(id) != nullptr; }

QString Context::name(Id id) {
    Fiber* f = find(id);
    return f ? f->name : QString();
}

std::vector<Context::Id> Context::all() {
    std::vector<Id> ids;
    for (auto& f : thread().fibers)
        if (f->state != State::Finished) ids.push_back(f->id);
    return ids;
}

bool Context::call(Id id, Work work) {
    Fiber* running = thread().running;
    if (running && running->id == id) {
        work();
        return true;
    }
    return post(id, std::move(work));
}

bool Context::post(Id id, Work work) {
    Fiber* f = find(id);
    if (!f) return false;
    f->queue.push_back(std::move(work));
    wake(f);
    return true;
}

void Context::waitUntil(const std::function<bool()>& ready) {
    Fiber* f = thread().running;
    if (!f) {
        // The thread's own stack: turn the event loop until it holds.
        while (!ready()) {
            if (!QCoreApplication::instance())
                qFatal("a wait on the thread's own stack needs an application's event loop");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return;
    }
    if (f->unwinding) throw ContextUnwind{};
    for (;;) {
        runQueued(f);
        if (ready()) return;
        suspend(f);
    }
}

void Context::yield() {
    Fiber* f = thread().running;
    if (!f) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        return;
    }
    runQueued(f);
    if (f->unwinding) throw ContextUnwind{};
    // Come back at the next turn of the event loop, after what is pending now.
    f->wakeScheduled = false;
    const Id id = f->id;
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [id] {
                Fiber* g = find(id);
                if (g && g->state == State::Waiting) resume(g);
            },
            Qt::QueuedConnection);
    suspend(f);
    runQueued(f);
}

void Context::cancel(Id id) {
    Fiber* f = find(id);
    if (!f) return;
    f->unwinding = true;
    if (f->state == State::Waiting)
        resume(f);
    else
        wake(f);
}

void Context::unwindAll() {
    Thread& t = thread();
    if (t.running) qFatal("contexts are unwound from the thread's own stack");
    for (;;) {
        Fiber* newest = nullptr;
        for (auto& f : t.fibers)
            if (f->state == State::Waiting) newest = f.get();
        if (!newest) break;
        newest->unwinding = true;
        resume(newest);
    }
}

void Context::addYieldHook(Hook hook) { hooks().yield.push_back(std::move(hook)); }
void Context::addStartHook(Hook hook) { hooks().start.push_back(std::move(hook)); }
void Context::addEndHook(Hook hook) { hooks().end.push_back(std::move(hook)); }

unsigned long long Context::switches() { return switchCount.load(); }

thread_local Context::CurrentSlots Context::current_;

int Context::newSlot() {
    static std::atomic<int> next{0};
    return next++;
}

void* Context::slot(int index, Make make, Destroy destroy) {
    // An object reached while the thread's other objects are destroyed, after its storage went:
    // it lives on to the end of the process.
    if (threadGone) {
        static std::mutex lateMutex;
        static std::vector<void*> late;
        std::lock_guard lock(lateMutex);
        late.push_back(make());
        return late.back();
    }
    Thread& t = thread();
    Slots& storage = t.running ? t.running->storage : t.rootSlots;
    if (index < int(storage.entries.size())) {
        if (void* object = storage.entries[index].object) return object;
    } else {
        storage.entries.resize(index + 1);
    }
    void* object = make();
    storage.entries[index] = Slots::Entry{object, destroy};
    storage.made.push_back(index);
    // Making the object may have switched contexts or grown the storage.
    showRunningSlots();
    return object;
}

void Context::dropSlot(int index) {
    if (threadGone) return;
    Thread& t = thread();
    const auto drop = [index](Slots& storage) {
        if (index >= int(storage.entries.size())) return;
        Slots::Entry entry = storage.entries[index];
        if (!entry.object) return;
        storage.entries[index] = Slots::Entry{};
        std::erase(storage.made, index);
        entry.destroy(entry.object);
    };
    drop(t.rootSlots);
    for (auto& f : t.fibers) drop(f->storage);
}

}  // namespace norva
