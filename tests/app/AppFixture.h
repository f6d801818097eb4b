// A game folder in a scratch directory with the smallest data set the
// application loads, a fake frame clock, a fake shot visual and one frame
// step that runs every frame listener of the game, both sessions and the
// computer opponent, as the render device's loop would.
#pragma once

#include "engine/Device.h"
#include "engine/InputManager.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "game/Application.h"
#include "game/BoardShip.h"
#include "game/Computer.h"
#include "game/HotSeat.h"
#include "game/HudManager.h"
#include "game/GameLink.h"
#include "game/NetworkSession.h"
#include "game/ObjectManager.h"
#include "game/ProgramSettings.h"
#include "game/Replay.h"

#include <platform/audio.h>
#include <platform/system.h>
#include <platform/d3dbackend.h>
#include <platform/window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace apptest {

inline void WriteFile(const std::string& path, const std::string& text)
{
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    std::ofstream(path, std::ios::binary) << text;
}

// A shell that flies for a set number of frames.
class FakeShot : public CShotFlight {
public:
    bool InFlight() const override { return framesLeft > 0; }
    void Start(float, float, float, float) override
    {
        framesLeft = flightFrames;
        ++starts;
    }
    void Start2(float x, float h, float z, int) override
    {
        framesLeft = flightFrames;
        lastX = x, lastH = h, lastZ = z;
        ++starts2;
    }
    void Stop() override { framesLeft = 0; }
    void SetKind(int e) override { kind = e; }
    void Frame()
    {
        if (framesLeft > 0)
            --framesLeft;
    }
    int flightFrames = 3;
    int framesLeft = 0;
    int starts = 0, starts2 = 0, kind = -1;
    float lastX = 0, lastH = 0, lastZ = 0;
};

// The platform's clock held by a test: it moves only when told. Each test
// starts later than the last, since the quick-click times are the program's.
class ManualClock {
public:
    ManualClock()
    {
        static std::int64_t start = 10'000'000'000;
        start += 100'000'000'000;
        now = start;
        SetTimeSource(&Now);
    }
    ~ManualClock() { SetTimeSource(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    static void Later(int ms) { now += static_cast<std::int64_t>(ms) * 1'000'000; }

private:
    static std::int64_t Now() { return now; }
    static inline std::int64_t now = 0;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char base[] = "/tmp/apptest_XXXXXX";
        folder = ::mkdtemp(base);
        ::setenv("KELVOR_REGISTRY", (folder + "/registry").c_str(), 1);
        ::setenv("KELVOR_AUTOMATED", "1", 1);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        LogCreate("kelvor.log");
        WriteFile("data/data.ltx", "[sets]\nsea1 = episode0\nsea2 = episode1\nspace1 = episode2\nspace2 = episode3\n"
                                   "[episode0]\n");
        WriteFile("data/sounds.ltx", "[static_sounds]\n[background_sounds]\n");
        WriteFile("data/levels.pak", "");
        // The render pass draws the boards from the first second on: their
        // pictures and the corner controls' come from the build's data set.
        const auto maps = std::filesystem::absolute(std::filesystem::path(KELVOR_BIN_DIR) / "data" / "maps");
        if (std::filesystem::exists(maps))
            std::filesystem::create_directory_symlink(maps, "data/maps");
        // The HUD's layout, whose pictures lie under data/maps.
        const auto menu = std::filesystem::path(KELVOR_BIN_DIR) / "data" / "menu.ltx";
        if (std::filesystem::exists(menu))
            std::filesystem::copy_file(menu, "data/menu.ltx");
        AudioUseManualClock(44100);
        // The render device on the null backend, as the program entry makes it.
        WindowForceHeadless(true);
        RenderSetBackend(RenderBackend::Null);
        RenderNullSetDisplay(RenderNullDefaultDisplay());
        D3DXInitialize();
        iVideoWidth = 640;
        iVideoBPP = 32;
        iD3DXDevice = -1;
        dwDeviceFlags = 0;
        Device.AnalyseHardware();
        Device.Create();
        g_program = ProgramSettings{};
        menuParams = MenuParams::Defaults();
        bAutoPlacement = false;
        bProgramHuman = false;
        bDemoRunning = false;
        pShotFlight = &shot;
        Quits(); // none left from an earlier test
        fStartupTime = 0.0f;
        bInputCaptured = false;
        bShotKindPending = true;
        SRand(7);
    }

    void TearDown() override
    {
        delete app;
        app = nullptr;
        delete pGlobalSession;
        pGlobalSession = nullptr;
        pShotFlight = nullptr;
        Device.Destroy();
        if (Device.hWnd)
            DestroyWindow(Device.hWnd);
        Device.hWnd = nullptr;
        D3DXUninitialize();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    // The program entry's part: the global session, then the application,
    // then ships for both fleets (what the episode's object list would give).
    void Start(bool light = true, bool withShips = true)
    {
        menuParams.connectionKind = dpLOCAL;
        pGlobalSession = new CNetworkSession;
        app = new CApplication(light);
        SRand(7); // the loader seeds with the time
        if (!withShips)
            return;
        for (int size = 1; size <= kMaxShipSize; ++size)
            for (int k = 1; k <= kFleetCount[size - 1]; ++k) {
                const std::string name = "ship" + std::to_string(10 * size + k);
                app->pObjectManager->AdoptShip(new CBoardShip(name.c_str(), size));
                app->pObjectManager->AdoptShip(new CBoardShip((name + "_e").c_str(), size));
            }
    }

    // The build's data set in place of the small one: every entry of the game
    // folder's data linked in, so that only what the run writes is new.
    void UseGameData()
    {
        const std::filesystem::path data = std::filesystem::path(KELVOR_BIN_DIR) / "data";
        std::filesystem::remove_all("data");
        std::filesystem::create_directories("data");
        for (const auto& e : std::filesystem::directory_iterator(data))
            if (e.path().filename() != "settings.dat")
                std::filesystem::create_symlink(e.path(), std::filesystem::path("data") / e.path().filename());
    }

    // Lays the own fleet at random, as the automatic placement does.
    void PlaceOwnFleet()
    {
        CObjectManager& om = *app->pObjectManager;
        CBoard& own = om.OwnBoard();
        for (int i = 0; i < om.ShipCount(); ++i) {
            CBoardShip* ship = om.ShipAt(i);
            if (ship->IsEnemy())
                continue;
            while (!own.PlaceShip(Rand() % kBoardSize, Rand() % kBoardSize, ship, (Rand() & 1) != 0)) {
            }
        }
        placementActive = false;
        app->SetState(gsWaitOpponent);
    }

    // The device's frame list holds the application, the replay, the camera
    // manager, the sound manager, every session and the computer.
    void Frame()
    {
        shot.Frame();
        Device.fFrameTime = dt;
        Device.FrameList.Process();
        if (app && autoPlace && app->GetState() == gsPlacement && !bAutoPlacement)
            PlaceOwnFleet();
    }

    // Quit messages posted since the last call.
    int Quits()
    {
        int n = 0;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            n += msg.message == WM_QUIT;
        quits += n;
        return n;
    }

    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    // Runs frames until the state is reached; false after `limit` frames.
    bool RunUntil(int state, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (app->GetState() == state)
                return true;
            Frame();
        }
        return app->GetState() == state;
    }

    std::vector<std::string> LogLines() const
    {
        std::ifstream in(folder + "/kelvor.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    int CountLogged(const std::string& line) const
    {
        int n = 0;
        for (const auto& l : LogLines())
            n += l == line;
        return n;
    }

    std::string folder;
    std::filesystem::path previous;
    FakeShot shot;
    float dt = 0.05f;
    int quits = 0;
    bool autoPlace = true;
    CApplication* app = nullptr;
};

// The application started on the shipped HUD layout.
class AppWithHud : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (!std::filesystem::exists("data/menu.ltx"))
            GTEST_SKIP() << "no data set";
        Start();
        hud = app->pHud;
        ASSERT_NE(hud, nullptr);
    }
    CHudManager* hud = nullptr;
};

} // namespace apptest
