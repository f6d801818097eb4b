/*
 * Binds the menu library to functions and variables that the running program exports, and passes
 * log lines on to it. Until ResolveImports has run each entry is null, so Msg and VMsg drop their
 * text and Music gives null. Users of Imports have to test an entry before calling it.
 */
#include "prandel/GameImports.h"

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>

namespace prandel {

namespace {

GameImports g_imports;

template <typename T>
void Find(void* program, T& out, const char* name)
{
    out = reinterpret_cast<T>(::dlsym(program, name));
}

} // namespace

void ResolveImports()
{
    // The program's own symbol table: the handle of the main executable.
    void* program = ::dlopen(nullptr, RTLD_NOW);
    // Filled aside and stored whole, so a name not found on a later call becomes null instead of
    // keeping its old address.
    GameImports found;
    if (program) {
        Find(program, found.Msg, "_Msg");
        Find(program, found.EnumSessions, "_net_EnumSessions");
        Find(program, found.RefreshSessions, "_net_RefreshSessions");
        Find(program, found.Disconnect, "_net_Disconnect");
        Find(program, found.MenuBackground, "_GetMenuBackground");
        Find(program, found.music, "pMCIMusic");
        // The members by their mangled names; the object is the first argument.
        Find(program, found.PlayMusic, "_ZN9CMCIMusic9PlayMusicEv");
        Find(program, found.StopMusic, "_ZN9CMCIMusic9StopMusicEv");
        Find(program, found.StartNextSound, "_ZN9CMCIMusic14StartNextSoundEv");
        Find(program, found.StartPrevSound, "_ZN9CMCIMusic14StartPrevSoundEv");
        ::dlclose(program);
    }
    g_imports = found;
}

const GameImports& Imports()
{
    return g_imports;
}

void VMsg(const char* format, va_list args)
{
    if (!g_imports.Msg)
        return;
    char line[256];
    std::vsnprintf(line, sizeof line, format, args);
    g_imports.Msg("%s", line);
}

void Msg(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VMsg(format, args);
    va_end(args);
}

CMCIMusic* Music()
{
    // The import is the address of the program's pointer, read on each call, so a player made
    // after ResolveImports is seen.
    return g_imports.music ? *g_imports.music : nullptr;
}

} // namespace prandel
