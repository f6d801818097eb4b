// A game folder of its own in the temporary directory, with the render device
// on the null backend (or, for the picture tests, on OpenGL) and the pictures
// the sky binds, for the star sky and sun tests.
#pragma once

#include "engine/BitmapImage.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "scene/EpisodeView.h"
#include "tests/TestTemp.h"

#include <platform/d3dbackend.h>
#include <platform/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// The working directory is the test's own folder from SetUp to TearDown, so relative paths such as
// test.log and data/maps lead there. A derived fixture picks the renderer by overriding Backend.
class SkyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        dir = UniqueTempPath("sky");
        // Clears what an earlier run may have left under the same name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data" / "meshes");
        std::filesystem::create_directories(dir / "data" / "maps");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        LogCreate("test.log");
        for (const char* name : {"white16.jpg", "sun.jpg", "flare1.jpg", "flare2.jpg", "flare3.jpg"})
            CBitmapImage(4, 4).SaveJpeg((std::string("data/maps/") + name).c_str());
        // The window and display settings have to be in place before StartViewDevice creates the
        // device from them.
        WindowForceHeadless(Backend() == RenderBackend::Null);
        WindowSetHeadlessDesktop(1280, 1024);
        RenderNullSetDisplay(RenderNullDefaultDisplay());
        Device.fFrameTime = 0;
        ASSERT_TRUE(StartViewDevice(Backend(), 640));
        // Draws count only inside a scene; the logic tests draw at any time.
        if (Backend() == RenderBackend::Null) {
            ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        }
        // Drops the calls made while setting up, so a test sees only its own.
        RenderNullClearCalls();
    }
    void TearDown() override
    {
        // The device may be missing if SetUp failed early. The scene is ended before the device is
        // stopped.
        if (Backend() == RenderBackend::Null && pD3DDevice)
            pD3DDevice->EndScene();
        StopViewDevice();
        // The old directory comes first, so the folder is no longer the current one when it is
        // deleted.
        ASSERT_EQ(chdir(cwd_), 0);
        std::filesystem::remove_all(dir);
    }
    virtual RenderBackend Backend() { return RenderBackend::Null; }

    // Finds the file by its relative name, so it works only while the test's folder is the current
    // directory.
    std::string Log()
    {
        std::ifstream in("test.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Returns the recorded calls that begin with prefix, in order; rfind from position 0 matches
    // at the start only.
    static std::vector<std::string> Calls(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& c : RenderNullCalls())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
    static void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<BYTE> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir;

private:
    char cwd_[4096];
};
