// Process services: clocks, the program's own path, debugger output, the
// error policy for faults nobody handles, and sleeping.
#pragma once

#include <platform/api.h>
#include <platform/types.h>

// --- clocks. Every clock reads one time source, which tests may replace.
// The performance counter counts nanoseconds.
PLATFORM_API BOOL QueryPerformanceCounter(std::int64_t* count);
PLATFORM_API BOOL QueryPerformanceFrequency(std::int64_t* frequency);
// Milliseconds since an arbitrary start; wraps after 49.7 days like a DWORD does.
PLATFORM_API DWORD timeGetTime();
PLATFORM_API DWORD GetTickCount();
PLATFORM_API void Sleep(DWORD milliseconds);

// A time source returns nanoseconds on a clock that never goes back.
using TimeSource = std::int64_t (*)();
// Replaces the time source (null restores the monotonic clock); returns the old one.
PLATFORM_API TimeSource SetTimeSource(TimeSource source);

// --- the program's module and path
// With a null name: the running program's handle (its instance), never null.
PLATFORM_API HMODULE GetModuleHandle(const char* name);
// With a null module or the program's handle: the full path of the running
// program, '/'-separated.
// Copies at most size - 1 characters and a terminator; returns the number
// copied (size when the path was cut), 0 on failure.
PLATFORM_API DWORD GetModuleFileName(HMODULE module, char* path, DWORD size);

// String tables by module, as resources are found: a module registers the
// lookup of its table (null unregisters). LoadString copies text id, cut to
// size - 1 characters, and gives its length; 0 when there is no such text.
using StringLookup = const char* (*)(UINT id);
PLATFORM_API void SetModuleStrings(HMODULE module, StringLookup lookup);
PLATFORM_API int LoadString(HINSTANCE instance, UINT id, char* buffer, int size);

// --- the machine's name (the host name, cut at the first dot). size is the
// buffer's size in, and the length copied (or the size needed) out.
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
PLATFORM_API BOOL GetComputerName(char* buffer, DWORD* size);

// --- opening documents and web pages with the desktop's own program
// (xdg-open, started without a shell). Only the "open" verb (or none) with a
// file or address is supported. With KELVOR_AUTOMATED=1 nothing is started:
// the request is logged to stderr and reported as done.
struct SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    const char* lpVerb;
    const char* lpFile;
    const char* lpParameters;
    const char* lpDirectory;
    int nShow;
    HINSTANCE hInstApp; // > 32 on success
    void* lpIDList;
    const char* lpClass;
    void* hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;
PLATFORM_API BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);
using SHELLEXECUTEINFOA = SHELLEXECUTEINFO;
inline BOOL ShellExecuteExA(SHELLEXECUTEINFO* info) { return ShellExecuteEx(info); }

// --- debugger output: written to stderr while KELVOR_DEBUG is set, else dropped.
PLATFORM_API void OutputDebugString(const char* text);

// --- error policy
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
// Kept for the program to read back; nothing here shows boxes for faults anyway.
PLATFORM_API UINT SetErrorMode(UINT mode);

// What reached the unhandled-error filter: a fatal signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT), or 0 for a C++ exception nobody caught.
struct EXCEPTION_POINTERS {
    int signal;
};
using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS* fault);
constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;

// A filter that returns EXCEPTION_EXECUTE_HANDLER ends the process quietly
// (exit status 128 + the signal; 128 + SIGABRT for an uncaught exception);
// any other answer lets the fault take its default course. A null filter
// removes it. Returns the previous filter.
PLATFORM_API LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
