// The posting contract with the caller's window: each delivered frame is
// copied whole into a zero-filled movable global block and posted as the
// registered network message, cmd in the word parameter, the block in the
// long one. The block is the receiver's once the post succeeded; the library
// frees it when locking or posting fails.
#pragma once

#include "skivnetwork/NetMessage.h"

#include <platform/com.h>
#include <platform/window.h>

#include <vector>

using PostFn = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// True when a block was posted.
inline bool PostFrameBytes(HWND window, UINT message, const std::uint8_t* frame, std::size_t size,
                           PostFn post = PostMessage)
{
    if (!window || !frame || size < kNetHeaderSize)
        return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block)
        return false;
    void* bytes = GlobalLock(block);
    if (!bytes) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(bytes, frame, size);
    GlobalUnlock(block);
    if (!post(window, message, static_cast<WPARAM>(GetU32(frame)), reinterpret_cast<LPARAM>(block))) {
        GlobalFree(block);
        return false;
    }
    return true;
}

inline bool PostFrame(HWND window, UINT message, const NetMessage& frame, PostFn post = PostMessage)
{
    if (!window)
        return false;
    std::vector<std::uint8_t> bytes(frame.TotalSize());
    frame.Serialise(bytes.data());
    return PostFrameBytes(window, message, bytes.data(), bytes.size(), post);
}
