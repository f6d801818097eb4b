#include "game/StringTable.h"

#include <cstring>

namespace {

struct StringEntry {
    int id;
    const char* text;
};

constexpr StringEntry kStrings[] = {
#include "StringTable.inc"
};

char g_buffer[512];

} // namespace

const char* LoadResString(int id)
{
    std::memset(g_buffer, 0, sizeof g_buffer);
    for (const StringEntry& e : kStrings) {
        if (e.id != id)
            continue;
        std::strncpy(g_buffer, e.text, sizeof g_buffer - 1);
        return g_buffer[0] ? g_buffer : nullptr;
    }
    return nullptr;
}
