// A game folder in a temporary directory with the render device on the null
// backend, for the tests of what draws through the device (scene, textures,
// boards).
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
#include <string>
#include <unistd.h>
#include <vector>

// The recorded null-backend calls that start with `prefix`.
inline int NullCallCount(const std::string& prefix)
{
    // The calls are kept in one local variable so that begin and end belong to the same container.
    auto calls = RenderNullCalls();
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The working directory is saved before it changes, because TearDown has to return to it.
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        dir = UniqueTempPath("scene");
        // A directory left under the same name would bring old files into the test.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data" / "meshes");
        std::filesystem::create_directories(dir / "data" / "maps");
        // Everything after this uses relative paths, including the log and the files written by
        // the helpers.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        LogCreate("test.log");
        WindowForceHeadless(true);
        WindowSetHeadlessDesktop(1280, 1024);
        RenderNullSetDisplay(RenderNullDefaultDisplay());
        // Device is shared by the tests of a program, so a frame time set by an earlier one must
        // not carry over.
        Device.fFrameTime = 0;
        if (WithDevice()) {
            ASSERT_TRUE(StartViewDevice(RenderBackend::Null, 640));
        } else {
            // Without a view device the null backend is still selected and the D3DX functions are
            // initialised, which is enough for tests that only calculate.
            RenderSetBackend(RenderBackend::Null);
            D3DXInitialize();
        }
        // Starting the device may record calls of its own. Clearing them makes the counts cover
        // the test body alone.
        RenderNullClearCalls();
    }
    void TearDown() override
    {
        StopViewDevice();
        // The process leaves the temporary directory before it is deleted.
        ASSERT_EQ(chdir(cwd_), 0);
        // With an error code, remove_all reports a failed cleanup here instead of throwing.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    virtual bool WithDevice() { return true; }

    // The temporary stream is closed at the end of the statement, so the mesh is complete on disk
    // when the call returns.
    void WriteMesh(const std::string& name, const std::vector<BYTE>& bytes)
    {
        std::ofstream(std::filesystem::path("data") / "meshes" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A small plain JPEG under data\maps\.
    void WriteTexture(const std::string& name)
    {
        CBitmapImage picture(4, 4);
        picture.SaveJpeg(("data/maps/" + name).c_str());
    }
    std::string Log()
    {
        // The file is read again on each call, so the result includes lines logged since the last
        // one.
        std::ifstream in("test.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static int Count(const std::string& prefix) { return NullCallCount(prefix); }

    std::filesystem::path dir;

private:
    char cwd_[4096];
};
