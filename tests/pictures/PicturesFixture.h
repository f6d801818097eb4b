// Scratch game folders for the full-screen pictures, cursors and the status
// label, on the null render backend (800 x 600) or OpenGL.
#pragma once

#include "tests/font/FontFixture.h"

#include <platform/d3dbackend.h>

#include <functional>

namespace picturestest {

using namespace fonttest;

// A bottom-up 24-bit .bmp; colour(x, y) gives 0xRRGGBB with y from the top.
inline std::vector<unsigned char> Bmp(int w, int h, const std::function<std::uint32_t(int, int)>& colour)
{
    std::size_t row = ((static_cast<std::size_t>(w) * 24 + 31) / 32) * 4;
    std::vector<unsigned char> b(54 + row * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(w));
    Put32(b, 22, static_cast<std::uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = colour(x, h - 1 - y);
            unsigned char* p = &b[54 + row * y + 3 * x];
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c >> 16);
        }
    return b;
}

// 0xRRGGBB of a back-buffer pixel of the null backend.
inline std::uint32_t Pixel(int x, int y)
{
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(pBackBuffer->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    std::uint32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(d.lpSurface) + y * d.lPitch + 4 * x, 4);
    pBackBuffer->Unlock(nullptr);
    return v & 0xFFFFFF;
}

inline void ClearBack(DWORD colour)
{
    pD3DX->SetClearColor(colour);
    pD3DX->Clear(D3DCLEAR_TARGET);
}

// Copies a generated file of the game folder into the scratch folder.
inline void CopyFromGame(const std::string& relative)
{
    fs::path from = fs::path(KELVOR_BIN_DIR) / relative, to = relative;
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The generated font with its atlases.
inline void CopyGameFont()
{
    CopyFromGame("data/fonts/arial.fnt");
    for (const auto& e : fs::directory_iterator(fs::path(KELVOR_BIN_DIR) / "data" / "maps"))
        if (e.path().filename().string().rfind("arial_font", 0) == 0)
            CopyFromGame("data/maps/" + e.path().filename().string());
}

} // namespace picturestest
