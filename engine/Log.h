// The program's one log file and its one failure convention: anything the
// program cannot go on from is thrown as the int kFailure.
#pragma once

#include <platform/types.h>

constexpr int kFailure = 123456789;

// Throws the failure value; every failure of the program's own code ends here.
[[noreturn]] void ThrowFailure();

void LogCreate(const char* path);
void LogLine(const char* text);
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogString(const char* label, const char* text);
void LogInt(const char* label, int value);
void LogFloat(const char* label, float value);
void LogVector(const char* label, float x, float y, float z);
// Addresses are logged in full; an int would cut 64-bit pointers.
void LogAddress(const char* label, const void* address);

// The path given to LogCreate, empty before it.
const char* LogPath();

// A failed DirectX or COM call: logs its name, shows it, throws.
[[noreturn]] void EngineError(HRESULT hr);
// A file the program cannot do without: logs what and path, throws.
[[noreturn]] void FatalError(const char* what, const char* path);
