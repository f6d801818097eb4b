// A scratch folder with the render device on the null backend (800 x 600),
// HUD sections given as text, and pictures made as BMP files.
#pragma once

#include "engine/Config.h"
#include "tests/pictures/PicturesFixture.h"

#include <memory>
#include <string>

namespace hudtest {

using namespace picturestest;

constexpr std::uint32_t kClear = 0x336699;

class HudTest : public Folder {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartNull());
        ClearBack(kClear);
    }
    void TearDown() override
    {
        config.reset();
        Device.iWidth = 800;
        Device.iHeight = 600;
        Folder::TearDown();
    }
    CConfig* Config(const std::string& text)
    {
        ltx = text;
        config = std::make_unique<CConfig>(ltx.data(), static_cast<int>(ltx.size()), 0, 1);
        return config.get();
    }
    // The screen size the widgets lay themselves out for; only the layout
    // follows, the back buffer stays 800 x 600.
    static void ScreenSize(int w, int h)
    {
        Device.iWidth = w;
        Device.iHeight = h;
    }

    std::string ltx;
    std::unique_ptr<CConfig> config;
};

// A normalised point at screen pixel (x, y) of an 800 x 600 screen.
inline float Nx(int x) { return 2.0f * x / 800.0f - 1.0f; }
inline float Ny(int y) { return 2.0f * y / 600.0f - 1.0f; }

} // namespace hudtest
