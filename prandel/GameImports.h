// What the menu library takes from the running game program, looked up by
// name in the program itself when an entry point is called: the log, the
// session exports, the music player and the menu background pictures. A
// name the program lacks leaves its entry null and the call is skipped.
#pragma once

#include "engine/MCIMusic.h"

#include <platform/gdi.h>
#include <platform/types.h>

#include <cstdarg>
#include <cstdint>

struct SessionNode;

namespace prandel {

struct GameImports {
    void (*Msg)(const char* format, ...) = nullptr;
    int (*EnumSessions)(SessionNode** head) = nullptr;
    HRESULT (*RefreshSessions)(SessionNode** head) = nullptr;
    void (*Disconnect)() = nullptr;
    HBITMAP (*MenuBackground)(std::uint32_t pictures, int index) = nullptr;
    CMCIMusic** music = nullptr;
    // Members of CMCIMusic, called with the object as their first argument.
    void (*PlayMusic)(CMCIMusic*) = nullptr;
    bool (*StopMusic)(CMCIMusic*) = nullptr;
    void (*StartNextSound)(CMCIMusic*) = nullptr;
    void (*StartPrevSound)(CMCIMusic*) = nullptr;
};

void ResolveImports();
const GameImports& Imports();

// The game's log, one line of at most 255 characters; nothing without the
// program's _Msg.
void Msg(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VMsg(const char* format, va_list args);

// The game's music player, or null.
CMCIMusic* Music();

} // namespace prandel
