// Test helper: the back buffer's pixels (0xRRGGBB, rows top down) after a
// frame, read through a surface lock; empty when the lock fails.
#pragma once

#include "engine/Device.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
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

// Writes such pixels as a 32-bit .bmp, to look at a frame a test drew.
inline void WriteBmp(const std::filesystem::path& path, int w, int h, const std::vector<std::uint32_t>& rgb)
{
    const int row = w * 4;
    std::vector<unsigned char> b(54 + static_cast<std::size_t>(row) * h, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54), put32(14, 40), put32(18, static_cast<std::uint32_t>(w)), put32(22, static_cast<std::uint32_t>(h));
    b[26] = 1, b[28] = 32;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put32(54 + static_cast<std::size_t>(h - 1 - y) * row + x * 4, rgb[static_cast<std::size_t>(y) * w + x]);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}
