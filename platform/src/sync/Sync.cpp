// Events and threads share one lock and one condition: a wait on several
// handles then needs no per-object bookkeeping, and the few threads of the
// network library never make that lock busy.
#include <platform/sync.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <atomic>

namespace {

// Provides waitable events and threads behind plain handles, plus recursive critical sections that
// stand apart from them. A handle is the address of a reference-counted object, and calls look it
// up in the live set before they use it. Setting an event or ending a thread changes the state
// under the shared lock, raises the generation and wakes the sleepers. A wait holds a reference to
// each object, tests the states under the lock, spins briefly, then sleeps on the condition until
// the test succeeds or the deadline passes.
struct KernelObject {
    virtual ~KernelObject() = default;
    int refs = 1;  // the handle, and a running thread's own reference
    virtual bool Signalled() const = 0;
    // Runs when a wait succeeds on the object. Doing nothing here keeps a finished thread
    // signalled for later waits.
    virtual void Consume() {}
};

struct Event final : KernelObject {
    bool manual = false;
    bool signalled = false;
    bool Signalled() const override { return signalled; }
    void Consume() override
    {
        if (!manual)
            signalled = false;
    }
};

struct Thread final : KernelObject {
    bool done = false;
    DWORD exitCode = STILL_ACTIVE;
    LPTHREAD_START_ROUTINE routine = nullptr;
    void* parameter = nullptr;
    DWORD id = 0;
    bool Signalled() const override { return done; }
};

// Built on first use, so static initialisers elsewhere can already create events.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::condition_variable& Changed()
{
    static std::condition_variable changed;
    return changed;
}

std::unordered_set<KernelObject*>& Live()
{
    static std::unordered_set<KernelObject*> live;
    return live;
}

std::atomic<DWORD> nextThreadId{1};
// Counts every change a waiter may be waiting for, so that a wait can spin
// briefly on it before it sleeps: a frame handed from thread to thread then
// costs no sleep and wake-up when it follows closely.
std::atomic<std::uint64_t> generation{0};
constexpr auto kSpin = std::chrono::microseconds(40);
thread_local DWORD currentThreadId = 0;

KernelObject* Find(HANDLE handle)
{
    // Searches by address only, so a null or unknown handle is not dereferenced. The caller holds
    // the lock.
    auto it = Live().find(static_cast<KernelObject*>(handle));
    return it == Live().end() ? nullptr : *it;
}

// Caller holds the lock.
void Unref(KernelObject* object)
{
    if (--object->refs == 0) {
        Live().erase(object);
        delete object;
    }
}

template <class T>
T* FindAs(HANDLE handle)
{
    // Also null for the wrong kind: SetEvent on a thread handle returns FALSE.
    return dynamic_cast<T*>(Find(handle));
}

}  // namespace

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*)
{
    auto* event = new Event;
    event->manual = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    std::lock_guard guard(Lock());
    Live().insert(event);
    return event;
}

BOOL SetEvent(HANDLE handle)
{
    std::lock_guard guard(Lock());
    auto* event = FindAs<Event>(handle);
    if (!event)
        return FALSE;
    event->signalled = true;
    ++generation;
    // Waiters on different handles share the condition, so waking just one could pick a thread
    // this event does not concern.
    Changed().notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    std::lock_guard guard(Lock());
    auto* event = FindAs<Event>(handle);
    if (!event)
        return FALSE;
    event->signalled = false;
    return TRUE;
}

HANDLE CreateThread(void*, std::size_t, LPTHREAD_START_ROUTINE routine, void* parameter, DWORD, DWORD* threadId)
{
    if (!routine)
        return nullptr;
    auto* thread = new Thread;
    thread->routine = routine;
    thread->parameter = parameter;
    thread->id = nextThreadId++;
    // Closing the handle of a running thread takes 2 to 1, and the thread's own Unref then deletes
    // the object.
    thread->refs = 2;
    {
        std::lock_guard guard(Lock());
        Live().insert(thread);
    }
    if (threadId)
        *threadId = thread->id;
    try {
        std::thread([thread] {
            currentThreadId = thread->id;
            // Runs without the lock, which the routine needs for its own SetEvent or wait calls.
            DWORD code = thread->routine(thread->parameter);
            std::lock_guard guard(Lock());
            thread->exitCode = code;
            thread->done = true;
            ++generation;
            Changed().notify_all();
            // Comes last, since it deletes the object when the handle is already closed.
            Unref(thread);
        }).detach();
    } catch (...) {
        std::lock_guard guard(Lock());
        Live().erase(thread);
        delete thread;
        return nullptr;
    }
    return thread;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode)
{
    std::lock_guard guard(Lock());
    auto* thread = FindAs<Thread>(handle);
    if (!thread || !exitCode)
        return FALSE;
    *exitCode = thread->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    // Threads not started by CreateThread, such as the main one, get a number on their first call;
    // 0 means none yet.
    if (currentThreadId == 0)
        currentThreadId = nextThreadId++;
    return currentThreadId;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles)
        return WAIT_FAILED;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock guard(Lock());
    KernelObject* objects[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = Find(handles[i]);
        if (!objects[i])
            return WAIT_FAILED;
        ++objects[i]->refs;  // a handle closed during the wait stays valid to us
    }
    auto take = [&]() -> DWORD {
        if (waitAll) {
            // Tests all before consuming any: if only one of two auto-reset events is set, it
            // stays set for others.
            for (DWORD i = 0; i < count; ++i)
                if (!objects[i]->Signalled())
                    return WAIT_TIMEOUT;
            for (DWORD i = 0; i < count; ++i)
                objects[i]->Consume();
            return WAIT_OBJECT_0;
        }
        // The lowest signalled index wins: with 1 and 2 set out of three, the result is
        // WAIT_OBJECT_0 + 1 and 2 stays untouched.
        for (DWORD i = 0; i < count; ++i)
            if (objects[i]->Signalled()) {
                objects[i]->Consume();
                return WAIT_OBJECT_0 + i;
            }
        return WAIT_TIMEOUT;
    };
    DWORD result = take();
    if (result == WAIT_TIMEOUT && milliseconds != 0) {
        // Read before the lock is released, so a change made after the failed test ends the spin
        // at once.
        std::uint64_t seen = generation;
        guard.unlock();
        auto until = std::chrono::steady_clock::now() + kSpin;
        while (generation == seen && std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        guard.lock();
        result = take();
    }
    while (result == WAIT_TIMEOUT) {
        if (milliseconds == INFINITE) {
            Changed().wait(guard);
        } else if (Changed().wait_until(guard, deadline) == std::cv_status::timeout) {
            // A signal may have arrived while the timed-out wait was regaining the lock, so test
            // once more.
            result = take();
            break;
        }
        result = take();
    }
    for (DWORD i = 0; i < count; ++i)
        Unref(objects[i]);
    return result;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle)
{
    std::lock_guard guard(Lock());
    KernelObject* object = Find(handle);
    if (!object)
        return FALSE;
    // Drops only the handle's reference: a running thread or a pending wait keeps the object
    // alive.
    Unref(object);
    return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    if (section)
        section->lock = new std::recursive_mutex;
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    static_cast<std::recursive_mutex*>(section->lock)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    static_cast<std::recursive_mutex*>(section->lock)->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    if (section && section->lock) {
        delete static_cast<std::recursive_mutex*>(section->lock);
        section->lock = nullptr;
    }
}
