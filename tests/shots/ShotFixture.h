// A scratch game folder holding what the shot visual reads (its meshes,
// textures and sounds, copied from the built game folder), the render device
// on the null backend, a fixed camera, a settable frame time and tick clock,
// and, on request, a sound manager on a hand-driven mixer clock.
#pragma once

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Sound.h"
#include "engine/SoundManager.h"
#include "engine/TextureManager.h"
#include "scene/Bullet.h"
#include "scene/EpisodeView.h"
#include "scene/ObjectClasses.h"

#include "../TestTemp.h"

#include <platform/audio.h>
#include <platform/d3dbackend.h>
#include <platform/system.h>
#include <platform/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace shottest {

namespace fs = std::filesystem;

// Time in nanoseconds that the program reads through ManualClock; it moves only when SetUp resets
// it or Advance adds to it.
inline std::int64_t g_nanoseconds = 0;
inline std::int64_t ManualClock() { return g_nanoseconds; }

// The index is the shot kind: the flight tests look up kMeshes[kind], so the order must match the
// kinds 0 to 3.
inline const char* const kMeshes[] = {"bool.ogf", "bomb1.ogf", "rocket.ogf", "lght.ogf"};
inline const char* const kMaps[] = {"eff_smk.jpg", "eff_fire2.jpg", "eff_explodex.jpg", "up_lght.jpg",
                                    "corona4.bmp", "corona5.bmp", "ball.jpg",         "bomb.jpg",
                                    "rocket.jpg",  "bolt.jpg"};
inline const char* const kSounds[] = {"cannon.wav", "hit.wav", "laser_shot.wav", "rocket.wav", "beam.wav",
                                      "beam_fly.wav"};

// Gives each test its own folder, device and open scene, and undoes them afterwards. The sound
// manager and the bullet exist only once a test asks for them through Sounds() and Bullet().
class ShotFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        folder = UniqueTempPath("shots");
        fs::path bin = fs::absolute(KELVOR_BIN_DIR);
        for (const char* sub : {"data/meshes", "data/maps", "data/sounds"})
            fs::create_directories(folder / sub);
        for (const char* m : kMeshes)
            fs::copy_file(bin / "data/meshes" / m, folder / "data/meshes" / m);
        for (const char* m : kMaps)
            fs::copy_file(bin / "data/maps" / m, folder / "data/maps" / m);
        for (const char* s : kSounds)
            fs::copy_file(bin / "data/sounds" / s, folder / "data/sounds" / s);
        fs::copy_file(bin / "data/sounds.ltx", folder / "data/sounds.ltx");
        // Relative paths resolve against the scratch folder from here on, so this must come before
        // the log is created; Log() later looks for test.log there.
        fs::current_path(folder);
        LogCreate("test.log");
        WindowForceHeadless(true);
        WindowSetHeadlessDesktop(1280, 1024);
        RenderNullSetDisplay(RenderNullDefaultDisplay());
        ASSERT_TRUE(StartViewDevice(RenderBackend::Null, 640));
        ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        g_nanoseconds = 1'000'000'000;
        // The previous clock is kept so that TearDown can put it back for later tests.
        oldClock = SetTimeSource(ManualClock);
        // A fixed seed makes random picks repeat from run to run, as long as they are drawn in the
        // same order.
        SRand(7);
        bSceneFunShoot = true;
        iSceneEpisode = 0;
        Device.fFrameTime = 0.02f;
        // Over the own board, looking across both.
        Device.vCameraPos = D3DXVECTOR3(11.5f, 9.0f, -6.0f);
        // The length of (0, -9, 12) is 15, so the view direction is (0, -0.6, 0.8). The double
        // cross product below then gives the up vector (0, 0.8, 0.6), at right angles to it.
        D3DVECTOR dir = Normalized({0, -9.0f, 12.0f});
        Device.vCameraDir = D3DXVECTOR3(dir.x, dir.y, dir.z);
        D3DVECTOR up = Normalized(Cross(dir, Cross({0, 1, 0}, dir)));
        Device.vCameraUp = D3DXVECTOR3(up.x, up.y, up.z);
    }

    void TearDown() override
    {
        // The bullet goes first because its pFlightSound can point into the sound manager's slots,
        // and both go while the device still exists.
        bullet.reset();
        sounds.reset();
        // TearDown also runs when an assertion stops SetUp early, so the device may be null here.
        if (pD3DDevice)
            pD3DDevice->EndScene();
        StopViewDevice();
        SetTimeSource(oldClock);
        bSceneFunShoot = true;
        iSceneEpisode = 0;
        // The process must leave the folder before it is deleted; the error code overload keeps a
        // failed delete from throwing.
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    CSoundManager& Sounds()
    {
        // Built on the first call and kept for the rest of the test. The mixer is put on the
        // manual clock before the manager is created. A test that wants sound must call this
        // before it starts a shot.
        if (!sounds) {
            AudioUseManualClock(44100);
            sounds = std::make_unique<CSoundManager>(nullptr, false);
            CConfig config("data\\sounds.ltx", 0, 0);
            sounds->LoadStaticSounds(config, "static_sounds");
        }
        return *sounds;
    }

    CBullet& Bullet(int kind)
    {
        // The new bullet is constructed before the old one is destroyed, so both exist for a
        // moment. References from an earlier call dangle afterwards.
        bullet = std::make_unique<CBullet>();
        bullet->SetKind(kind);
        return *bullet;
    }

    // Frames of dt until the shot lands or limit seconds pass; the time flown.
    float FlyUntilLanded(float dt, float limit = 30.0f)
    {
        // The frame time stays at dt after the return. The result counts whole frames, including
        // the one that lands, so three frames of 0.05 give about 0.15. Reaching the limit also
        // ends the loop, so callers check bInFlight when landing matters.
        Device.fFrameTime = dt;
        float t = 0;
        while (bullet->bInFlight && t < limit) {
            bullet->Render();
            t += dt;
            Advance(dt);
        }
        return t;
    }

    // The fraction of a nanosecond is dropped: 0.02f is slightly under 0.02, so it adds 19999999.
    static void Advance(float seconds) { g_nanoseconds += static_cast<std::int64_t>(seconds * 1e9); }

    static int Count(const std::string& prefix)
    {
        auto calls = RenderNullCalls();
        // rfind with position 0 matches only at the start of the string, making this a prefix
        // test. A trailing space in the prefix, as in "Draw 4 ", keeps longer numbers from
        // matching.
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    std::string Log()
    {
        std::ifstream in(folder / "test.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string TextureName(int index)
    {
        // An index without a texture gives an empty name, so a comparison fails instead of reading
        // through null.
        CTexture* t = TextureManager.Get(index);
        return t ? t->name : "";
    }

    fs::path previous;
    fs::path folder;
    TimeSource oldClock = nullptr;
    std::unique_ptr<CSoundManager> sounds;
    std::unique_ptr<CBullet> bullet;
};

inline float Dist(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace shottest
