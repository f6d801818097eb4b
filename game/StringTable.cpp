#include "game/StringTable.h"

#include <platform/system.h>

#include <cstring>

namespace {

struct StringEntry {
    unsigned id;
    const char* text;
};

constexpr StringEntry kStrings[] = {
#include "StringTable.inc"
};

const char* Lookup(UINT id)
{
    for (const StringEntry& e : kStrings)
        if (e.id == id)
            return e.text;
    return nullptr;
}

char g_buffer[512];

} // namespace

void RegisterStringTable()
{
    SetModuleStrings(GetModuleHandle(nullptr), Lookup);
}

const char* LoadResString(int id)
{
    std::memset(g_buffer, 0, sizeof g_buffer);
    if (id < 0)
        return nullptr;
    // The program entry registers the table first; tests and tools that call
    // straight in get it registered once here.
    static const bool registered = (RegisterStringTable(), true);
    (void)registered;
    int n = LoadString(GetModuleHandle(nullptr), static_cast<UINT>(id), g_buffer, sizeof g_buffer);
    return n > 0 ? g_buffer : nullptr;
}
