// Events, threads and critical sections: the waiting primitives the network
// library's threads use. Every handle here is closed with CloseHandle; a wait
// on a thread handle ends when the thread has returned.
#pragma once

#include <platform/api.h>
#include <platform/types.h>

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 259;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// An auto-reset event (manualReset FALSE) lets exactly one wait through per
// SetEvent; a manual-reset one stays signalled until ResetEvent. The name is
// accepted and ignored: events here are never shared between processes.
PLATFORM_API HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, const char* name);
PLATFORM_API BOOL SetEvent(HANDLE event);
PLATFORM_API BOOL ResetEvent(HANDLE event);

// Starts routine(parameter) on a new thread; the handle is signalled when it returns.
PLATFORM_API HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE routine,
                                 void* parameter, DWORD flags, DWORD* threadId);
// STILL_ACTIVE while the thread runs, then its return value.
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
PLATFORM_API DWORD GetCurrentThreadId();

// WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT or WAIT_FAILED (bad handle, bad count).
PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Closes an event or thread handle; a running thread keeps running. FALSE for
// a value that is not a live handle of this family.
PLATFORM_API BOOL CloseHandle(HANDLE handle);

// A lock the same thread may take again; Delete frees it.
struct CRITICAL_SECTION {
    void* lock;
};
PLATFORM_API void InitializeCriticalSection(CRITICAL_SECTION* section);
PLATFORM_API void EnterCriticalSection(CRITICAL_SECTION* section);
PLATFORM_API void LeaveCriticalSection(CRITICAL_SECTION* section);
PLATFORM_API void DeleteCriticalSection(CRITICAL_SECTION* section);
