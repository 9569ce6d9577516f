// Procedure contexts: the suite's threads, built as stackful coroutines on the GUI thread.
//
// Qt lets widgets live on one thread only, yet every window procedure of the suite runs as if on
// a thread of its own, with its own record buffers, access objects and error status, and waits
// for its user without holding the others up. A context is such a thread: a stack of its own
// (a Boost.Context fiber) on the thread that made it. It runs until it waits; a wait gives the
// thread back to whoever resumed it (the event loop, on the thread's own stack), and the
// context is resumed when work is queued for it (a window's event) or what it waits for holds.
//
// Per-context state lives in ContextLocal slots: each context has its own instance, made on
// first use and destroyed, newest first, when the context ends. Code on a thread's own stack
// (the batch commands, the tests, the host before any window) uses that thread's root slots.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/core/export.h"

namespace norva {

/// Thrown inside a context by its waits when it is being unwound (the program ends or its chain
/// is stopped). Code that catches everything must let it pass (rethrow it).
struct ContextUnwind {};

class NORVA_CORE_API Context {
public:
    using Id = unsigned long long;
    using Work = std::function<void()>;
    using Hook = std::function<void()>;

    /// The stack every context gets (with a guard page below it).
    static std::size_t stackSize();

    /// Starts `body` in a new context and runs it until it first waits or ends; returns the
    /// context's id (no longer alive when the body already ended). An exception the body lets
    /// out is rethrown here or wherever the context is next resumed from.
    static Id start(Work body, const QString& name = QString());
    /// The running context, or 0 on the thread's own stack.
    static Id current();
    static bool inContext() { return current() != 0; }
    static bool alive(Id id);
    static QString name(Id id);
    /// The live contexts of this thread, oldest first.
    static std::vector<Id> all();

    /// Runs `work` in context `id`: at once when that context is the one running; otherwise
    /// queued there, and the context resumed now (from the thread's own stack) or at the next
    /// turn of the event loop. False when the context is gone (the work is dropped).
    static bool call(Id id, Work work);
    /// Queues `work` in context `id` and resumes it as call() does, but never runs it at once.
    static bool post(Id id, Work work);

    /// Waits until `ready()` holds. In a context: runs the work queued for it as it comes and,
    /// while there is none, gives the thread back. On the thread's own stack: turns the event
    /// loop (the contexts keep running meanwhile). Throws ContextUnwind in a context unwound.
    static void waitUntil(const std::function<bool()>& ready);
    /// Gives the thread back once, running any queued work first (a long job letting windows
    /// of other contexts answer). On the thread's own stack: processes pending events.
    static void yield();

    /// Asks context `id` to end: its current or next wait throws ContextUnwind.
    static void cancel(Id id);
    /// Unwinds every context of this thread, newest first, and returns once all have ended
    /// (called before the module is unloaded, from the thread's own stack).
    static void unwindAll();

    /// Hooks run inside a context each time before it gives the thread back (checks that no
    /// transaction spans the wait, resets of open statements). Registered once per process.
    static void addYieldHook(Hook hook);
    /// Hooks run inside a new context before its body, and inside it after its body ended,
    /// before its slots are destroyed (a thread's start and end).
    static void addStartHook(Hook hook);
    static void addEndHook(Hook hook);

    /// Switches between contexts since the process started (for measurements).
    static unsigned long long switches();

    // ---- Per-context storage (used through ContextLocal)
    using Make = void* (*)();
    using Destroy = void (*)(void*);
    static int newSlot();
    /// The running context's object of a slot, made on first use.
    static void* slot(int index, Make make, Destroy destroy);
    /// Destroys the objects of a slot in this thread's storage and in every context of this
    /// thread (its ContextLocal goes: a library that unloads takes the code of its objects).
    static void dropSlot(int index);

    struct Slots;
    /// One object of a context's storage.
    struct SlotEntry {
        void* object = nullptr;
        Destroy destroy = nullptr;
    };
    /// The running context's storage (the thread's own on its stack) as ContextLocal reads it
    /// without a call: set at every switch, and again when that storage grows.
    struct CurrentSlots {
        SlotEntry* entries = nullptr;
        int count = 0;
    };
    static thread_local CurrentSlots current_;
};

/// One object per context (and per thread's own stack): `T` is made on first use in each and
/// destroyed when that context ends. Its address is stable for the context's life.
template <class T>
class ContextLocal {
public:
    ContextLocal() : index_(Context::newSlot()) {}
    ~ContextLocal() { Context::dropSlot(index_); }
    ContextLocal(const ContextLocal&) = delete;
    ContextLocal& operator=(const ContextLocal&) = delete;

    T& get() const {
        if (T* object = find()) return *object;
        return *static_cast<T*>(Context::slot(index_, &make, &destroy));
    }
    /// The running context's object once made, or null: read inline, without a call.
    T* find() const {
        const Context::CurrentSlots& running = Context::current_;
        return index_ < running.count ? static_cast<T*>(running.entries[index_].object) : nullptr;
    }
    T& operator*() const { return get(); }
    T* operator->() const { return &get(); }

private:
    static void* make() { return new T(); }
    static void destroy(void* object) { delete static_cast<T*>(object); }
    int index_;
};

}  // namespace norva
