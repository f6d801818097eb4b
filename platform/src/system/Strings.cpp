// String tables of modules: a module registers its lookup, and LoadString
// finds its texts by id, as resources are found by module handle.
#include <platform/system.h>

#include <cstring>
#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;
std::map<HMODULE, StringLookup> g_tables;

} // namespace

void SetModuleStrings(HMODULE module, StringLookup lookup)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (lookup)
        g_tables[module] = lookup;
    else
        g_tables.erase(module);
}

int LoadString(HINSTANCE instance, UINT id, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    StringLookup lookup = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_tables.find(instance);
        if (it != g_tables.end())
            lookup = it->second;
    }
    const char* text = lookup ? lookup(id) : nullptr;
    if (!text)
        return 0;
    std::size_t n = std::strlen(text);
    if (n > static_cast<std::size_t>(size - 1))
        n = static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
