/*
 * Writes the program's text log. LogCreate starts the file and stores its path; the other
 * functions format through LogPrintf into LogLine, which opens the file, appends one line and
 * closes it again, so that what was logged survives a crash.
 */
#include "engine/Log.h"

#include <platform/files.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Copied, not kept as the caller's pointer, so a temporary path cannot dangle.
std::string g_logPath;

constexpr std::size_t kLineBuffer = 256;

} // namespace

void ThrowFailure()
{
    throw int(kFailure);
}

void LogCreate(const char* path)
{
    FILE* f = OpenFile(path, "wt");
    if (!f) {
        std::fprintf(stderr, "cannot create log file %s\n", path);
        std::abort();
    }
    std::time_t now = std::time(nullptr);
    // ctime ends its text with a newline of its own, so an empty line follows the date.
    std::fprintf(f, "%s\n", std::ctime(&now));
    std::fclose(f);
    // Stored last: while the path is empty, LogLine drops its text.
    g_logPath = path;
}

const char* LogPath()
{
    return g_logPath.c_str();
}

void LogLine(const char* text)
{
    if (g_logPath.empty())
        return;
    FILE* f = OpenFile(g_logPath.c_str(), "at");
    if (!f)
        return;
    std::fprintf(f, "%s\n", text);
    std::fclose(f);
}

void LogPrintf(const char* format, ...)
{
    char line[kLineBuffer];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 255 characters and still gets its terminating zero.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    LogLine(line);
}

void LogString(const char* label, const char* text)
{
    LogPrintf("%s %s", label, text);
}

void LogInt(const char* label, int value)
{
    LogPrintf("%s %d", label, value);
}

void LogFloat(const char* label, float value)
{
    LogPrintf("%s %f", label, static_cast<double>(value));
}

void LogVector(const char* label, float x, float y, float z)
{
    LogPrintf("%s (%f,%f,%f)", label, static_cast<double>(x), static_cast<double>(y),
              static_cast<double>(z));
}

void LogAddress(const char* label, const void* address)
{
    LogPrintf("%s %llu", label,
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
}

void FatalError(const char* what, const char* path)
{
    // Logged before the throw, because the int that is thrown carries no text.
    LogPrintf("! FATAL ERROR: %s, %s", what, path);
    ThrowFailure();
}
