// Events and threads as the network library's threads wait on them.
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

TEST(Sync, AutoResetLetsOneWaitThroughManualStaysSignalled)
{
    HANDLE autoEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    SetEvent(autoEvent);
    // Setting an event that is already signalled adds nothing: two sets let one wait through, and
    // the next one times out.
    SetEvent(autoEvent);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);

    // The lowest signalled index wins; all-of waits for both.
    HANDLE both[2] = {autoEvent, manual};
    SetEvent(manual);
    // The auto-reset event was used up above, so only index 1 is signalled.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(autoEvent);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    // The successful all-of wait also reset the auto-reset event.
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);

    EXPECT_TRUE(CloseHandle(autoEvent));
    EXPECT_TRUE(CloseHandle(manual));
    // A closed handle is refused by both calls, and so is a wait on zero handles.
    EXPECT_FALSE(CloseHandle(autoEvent));
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
}

TEST(Sync, ThreadHandleSignalsWhenTheRoutineReturns)
{
    // Lives on the test's stack, so the thread must have ended before the test returns. The long
    // wait on the thread sees to that.
    struct Shared {
        HANDLE go;
        std::atomic<int> ran{0};
    } shared{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        if (WaitForSingleObject(s->go, 5000) != WAIT_OBJECT_0)
            return 1;
        ++s->ran;
        // Differs from the 1 returned on a timeout, so the exit code shows which way the routine
        // ended.
        return 101;
    }, &shared, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // The routine is still blocked on go, so there is no exit code yet.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    auto start = std::chrono::steady_clock::now();
    SetEvent(shared.go);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    // The waiter must wake when the thread ends, well before its 5 s limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 101u);
    EXPECT_EQ(shared.ran, 1);
    CloseHandle(thread);
    CloseHandle(shared.go);
}

TEST(Sync, CriticalSectionMayBeTakenTwiceByItsThread)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    // Each enter needs its own leave.
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
    // Deleting also clears the lock pointer.
    EXPECT_EQ(section.lock, nullptr);
}

}  // namespace
