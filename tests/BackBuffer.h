// Test helper: the back buffer's pixels (0xRRGGBB, rows top down) after a
// frame, read through a surface lock; empty when the lock fails.
#pragma once

#include "engine/Device.h"

#include <cstdint>
#include <vector>

inline std::vector<std::uint32_t> ReadBackBuffer(int& width, int& height)
{
    DDSURFACEDESC2 d{};
    std::vector<std::uint32_t> pixels;
    if (!pBackBuffer || pBackBuffer->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK)
        return pixels;
    pixels.resize(static_cast<std::size_t>(d.dwWidth) * d.dwHeight);
    for (DWORD y = 0; y < d.dwHeight; ++y)
        for (DWORD x = 0; x < d.dwWidth; ++x)
            pixels[y * d.dwWidth + x] =
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch)[x] & 0xFFFFFF;
    width = static_cast<int>(d.dwWidth);
    height = static_cast<int>(d.dwHeight);
    pBackBuffer->Unlock(nullptr);
    return pixels;
}
