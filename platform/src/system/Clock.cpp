// The clocks of the platform layer, all read from one replaceable time source.
#include <platform/system.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Derives the counter and the millisecond clocks from one swappable nanosecond source, while Sleep
// waits in real time regardless.
std::int64_t MonotonicNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<TimeSource> g_source{&MonotonicNanoseconds};

std::int64_t Now()
{
    return g_source.load(std::memory_order_relaxed)();
}

} // namespace

TimeSource SetTimeSource(TimeSource source)
{
    // Null restores the steady clock, so Now has a function to call.
    return g_source.exchange(source ? source : &MonotonicNanoseconds);
}

BOOL QueryPerformanceCounter(std::int64_t* count)
{
    if (!count)
        return FALSE;
    *count = Now();
    return TRUE;
}

BOOL QueryPerformanceFrequency(std::int64_t* frequency)
{
    if (!frequency)
        return FALSE;
    *frequency = 1000000000;
    return TRUE;
}

DWORD timeGetTime()
{
    // Keeps the low 32 bits of the millisecond count, so it wraps to 0 after 4294967296 ms, about
    // 49.7 days.
    return static_cast<DWORD>(static_cast<std::uint64_t>(Now() / 1000000));
}

DWORD GetTickCount()
{
    return timeGetTime();
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
