// The render device on the null backend in a scratch game folder, a fixed
// frame time, an identity view x projection on a 640 x 480 screen, and a
// fixed millisecond clock (emitters seed the generator from it).
#pragma once

#include "tests/scene/SceneFixture.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "scene/EpisodeView.h"
#include "tests/TestTemp.h"

#include <platform/d3dbackend.h>
#include <platform/system.h>
#include <platform/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

inline std::int64_t FixedClock() { return 123456789000000LL; }

class EffectsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        dir = UniqueTempPath("effects");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data" / "maps");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        LogCreate("test.log");
        WindowForceHeadless(true);
        WindowSetHeadlessDesktop(1280, 1024);
        RenderNullSetDisplay(RenderNullDefaultDisplay());
        ASSERT_TRUE(StartViewDevice(RenderBackend::Null, 640));
        oldClock_ = SetTimeSource(FixedClock);
        Device.iWidth = 640;
        Device.iHeight = 480;
        D3DXMatrixIdentity(&Device.mViewProjection);
        Device.fFrameTime = 0.125f;
        ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        RenderNullClearCalls();
    }
    void TearDown() override
    {
        SetTimeSource(oldClock_);
        Device.fFrameTime = 0;
        if (pD3DDevice)
            pD3DDevice->EndScene();
        StopViewDevice();
        ASSERT_EQ(chdir(cwd_), 0);
        std::filesystem::remove_all(dir);
    }
    static int Count(const std::string& prefix) { return NullCallCount(prefix); }

    std::filesystem::path dir;

private:
    char cwd_[4096];
    TimeSource oldClock_ = nullptr;
};
