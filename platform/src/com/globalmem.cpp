// Global memory blocks: a header with the size and lock count in front of the
// bytes. Live blocks are kept in a set so that a handle that never came from
// GlobalAlloc, or was freed already, is refused rather than followed.
#include <platform/com.h>

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

struct Block {
    std::size_t size;
    unsigned locks;
    alignas(std::max_align_t) unsigned char bytes[1];
};

std::mutex g_mutex;
std::unordered_set<Block*>& LiveBlocks()
{
    static std::unordered_set<Block*> blocks;
    return blocks;
}

Block* Find(HGLOBAL handle)
{
    auto* b = static_cast<Block*>(handle);
    return LiveBlocks().count(b) ? b : nullptr;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes)
{
    std::size_t total = offsetof(Block, bytes) + (bytes ? bytes : 1);
    if (total < bytes)
        return nullptr;
    void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!p)
        return nullptr;
    auto* b = static_cast<Block*>(p);
    b->size = bytes;
    b->locks = 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    try {
        LiveBlocks().insert(b);
    } catch (...) {
        std::free(p);
        return nullptr;
    }
    return b;
}

void* GlobalLock(HGLOBAL handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = Find(handle);
    if (!b)
        return nullptr;
    ++b->locks;
    return b->bytes;
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = Find(handle);
    if (!b || b->locks == 0)
        return FALSE;
    return --b->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = Find(handle);
    if (!b)
        return handle;
    LiveBlocks().erase(b);
    std::free(b);
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = Find(handle);
    return b ? b->size : 0;
}
