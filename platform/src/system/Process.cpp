// The program's path, debugger output and the error policy for faults that
// nobody handles.
#include <platform/system.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace {

// The program's handle only needs to be distinct and never null; what a
// module handle points to belongs to whoever loads modules.
char g_programByte;
const HMODULE g_program = reinterpret_cast<HMODULE>(&g_programByte);

} // namespace

HMODULE GetModuleHandle(const char* name)
{
    return name ? nullptr : g_program;
}

DWORD GetModuleFileName(HMODULE module, char* path, DWORD size)
{
    // Only the program itself is asked for; libraries name their own files.
    if ((module && module != g_program) || !path || size == 0)
        return 0;
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer))
        return 0;
    DWORD length = static_cast<DWORD>(n);
    if (length >= size) {
        std::memcpy(path, buffer, size - 1);
        path[size - 1] = '\0';
        return size;
    }
    std::memcpy(path, buffer, length);
    path[length] = '\0';
    return length;
}

void OutputDebugString(const char* text)
{
    const char* debug = std::getenv("KELVOR_DEBUG");
    if (!text || !debug || !*debug)
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

namespace {

std::atomic<UINT> g_errorMode{0};

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Lets a stack overflow still reach the filter.
alignas(16) char g_altStack[64 * 1024];

// Returns only when the filter declined the fault.
void RunFilter(int signal)
{
    LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
    if (!filter)
        return;
    EXCEPTION_POINTERS fault{signal};
    if (filter(&fault) == EXCEPTION_EXECUTE_HANDLER)
        _exit(128 + (signal ? signal : SIGABRT));
}

void OnFatalSignal(int signal)
{
    // A fault inside the filter must not loop back into it.
    std::signal(signal, SIG_DFL);
    RunFilter(signal);
    raise(signal);
}

void OnTerminate()
{
    // abort() below would otherwise run the filter a second time.
    std::signal(SIGABRT, SIG_DFL);
    RunFilter(0);
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

void Install()
{
    if (g_installed)
        return;
    g_installed = true;
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = &OnFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : kFatalSignals)
        sigaction(s, &action, nullptr);
    g_previousTerminate = std::set_terminate(&OnTerminate);
}

void Uninstall()
{
    if (!g_installed)
        return;
    g_installed = false;
    for (int s : kFatalSignals)
        std::signal(s, SIG_DFL);
    std::set_terminate(g_previousTerminate);
    g_previousTerminate = nullptr;
}

} // namespace

UINT SetErrorMode(UINT mode)
{
    return g_errorMode.exchange(mode);
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    LPTOP_LEVEL_EXCEPTION_FILTER previous = g_filter.exchange(filter);
    if (filter)
        Install();
    else
        Uninstall();
    return previous;
}
