/*
 * Maps counting 32-bit handles to objects through one table, which borrows the pointers and
 * deletes no object.
 */
#include "game/HandleTable.h"

#include <map>

namespace {

std::map<std::uint32_t, void*>& Table()
{
    static std::map<std::uint32_t, void*> table;
    return table;
}

std::uint32_t g_next = 0;

} // namespace

std::uint32_t MakeHandle(void* object)
{
    auto& table = Table();
    // After wrapping around, the count passes over 0 and handles still in use.
    do
        ++g_next;
    while (g_next == 0 || table.count(g_next));
    table[g_next] = object;
    return g_next;
}

void* HandleTarget(std::uint32_t handle)
{
    auto& table = Table();
    auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second;
}

void FreeHandle(std::uint32_t handle)
{
    Table().erase(handle);
}
