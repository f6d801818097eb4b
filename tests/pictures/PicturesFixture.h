// Scratch game folders for the full-screen pictures, cursors and the status
// label, on the null render backend (800 x 600) or OpenGL.
#pragma once

#include "tests/font/FontFixture.h"

#include <platform/d3dbackend.h>

#include <functional>

namespace picturestest {

using namespace fonttest;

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
