// Clocks from an injected time source, the program path, debugger output and
// the unhandled-error filter.
#include <platform/system.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Checks the platform layer's clocks, program path, debug output and error filter. The fake clock
// counts nanoseconds and stands still until a test moves g_fakeNow. The filter tests fault on
// purpose inside EXPECT_EXIT, which runs them in a child process, so the filters set there do not
// reach this one.
std::int64_t g_fakeNow = 0;
std::int64_t FakeClock()
{
    return g_fakeNow;
}

TEST(Clocks, AllFollowTheInjectedTimeSource)
{
    // The real source is kept, because Sleep below has to be measured with it.
    TimeSource previous = SetTimeSource(&FakeClock);
    std::int64_t frequency = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    g_fakeNow = 5'000'000'000;
    std::int64_t a = 0, b = 0;
    QueryPerformanceCounter(&a);
    EXPECT_EQ(timeGetTime(), 5000u);
    g_fakeNow += 200'000'000;
    QueryPerformanceCounter(&b);
    EXPECT_DOUBLE_EQ(static_cast<double>(b - a) / static_cast<double>(frequency), 0.2);
    EXPECT_EQ(GetTickCount(), 5200u);
    // Milliseconds wrap like the 32-bit count they are.
    g_fakeNow = (std::int64_t{1} << 32) * 1'000'000 + 7'000'000;
    // 2^32 milliseconds and 7 more were set, so 7 is left in 32 bits.
    EXPECT_EQ(timeGetTime(), 7u);
    SetTimeSource(previous);
    QueryPerformanceCounter(&a);
    Sleep(2);
    QueryPerformanceCounter(&b);
    // Two milliseconds in counter ticks of one nanosecond.
    EXPECT_GE(b - a, 2'000'000);
}

TEST(ProgramPath, NamesTheRunningProgramAndCutsToTheBuffer)
{
    char path[4096];
    DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof path);
    EXPECT_EQ(std::strlen(path), n);
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(std::string(path).rfind("/test_system"), std::string::npos);
    char again[4096];
    ASSERT_NE(GetModuleHandle(nullptr), nullptr);
    EXPECT_EQ(GetModuleFileName(GetModuleHandle(nullptr), again, sizeof again), n);
    char small[5];
    // A cut path returns the full buffer size, 5, and holds 4 characters and the closing zero. A
    // result equal to the size is therefore the sign of a cut.
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(std::strlen(small), 4u);
    EXPECT_EQ(GetModuleFileName(nullptr, small, 0), 0u);
}

TEST(DebugOutput, GoesToStderrOnlyWhileKelvorDebugIsSet)
{
    unsetenv("KELVOR_DEBUG");
    testing::internal::CaptureStderr();
    OutputDebugString("hidden\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The variable changes between two calls in one process, so it has to be read anew for each
    // output.
    setenv("KELVOR_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugString("shown\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");
    unsetenv("KELVOR_DEBUG");
}

TEST(ErrorMode, ReturnsThePreviousMode)
{
    SetErrorMode(0);
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX), 0u);
    // The two flags are 1 and 2, together 3.
    EXPECT_EQ(SetErrorMode(0), 3u);
}

// Accepts the fault, so the process ends with an exit code instead of dying by the signal.
LONG Quietly(EXCEPTION_POINTERS* fault)
{
    // The fault kind reaches the filter; tell it through stderr.
    std::fprintf(stderr, "filter saw %d\n", fault->signal);
    return EXCEPTION_EXECUTE_HANDLER;
}

LONG Decline(EXCEPTION_POINTERS*)
{
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(UnhandledErrorFilter, EndsTheProcessQuietlyOnFaultsAndUncaughtThrows)
{
    // This style starts the test program afresh for each child, which suits a case that starts a
    // thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code is 128 plus the signal: 128 + 11 = 139 here, and 128 + 6 = 134 for the
    // uncaught throw, where the filter is given signal 0.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&Quietly);
            std::raise(SIGSEGV);
        },
        testing::ExitedWithCode(128 + SIGSEGV), "filter saw 11");
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&Quietly);
            std::thread([] { throw 123456789; }).join();
        },
        testing::ExitedWithCode(128 + SIGABRT), "filter saw 0");
    // A declining filter leaves the fault its usual end.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&Decline);
            std::raise(SIGFPE);
        },
        testing::KilledBySignal(SIGFPE), "");
    // No filter was ever set in this process, so the previous one is null.
    EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), nullptr);
}

} // namespace
