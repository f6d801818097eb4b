// The log and failure calls of the engine sources the menu library builds in
// (image class, file and archive reading): lines go to the game's log.
#include "engine/Log.h"

#include "prandel/GameImports.h"

#include <cstdarg>

void ThrowFailure()
{
    throw int(kFailure);
}

void LogLine(const char* text)
{
    prandel::Msg("%s", text);
}

void LogPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    prandel::VMsg(format, args);
    va_end(args);
}

void FatalError(const char* what, const char* path)
{
    LogPrintf("! FATAL ERROR: %s, %s", what, path);
    ThrowFailure();
}
