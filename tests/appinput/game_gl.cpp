// A whole game against the computer on the real device and data set, driven
// only by synthetic input: the console typed key by key ("autoset on",
// "computer"), then left clicks on the projected cells of the enemy board
// until one fleet is sunk.
#include <gtest/gtest.h>

#include <platform/d3dbackend.h>
#include <platform/system.h>
#include <platform/window.h>

#include "platform/src/window/WindowInternal.h"

#include <SDL.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/InputManager.h"
#include "engine/Log.h"
#include "game/Application.h"
#include "game/Computer.h"
#include "game/NetworkSession.h"
#include "game/ObjectManager.h"
#include "game/StringTable.h"
#include "tests/GameFolder.h"

namespace {

namespace fs = std::filesystem;

std::int64_t g_now = 1'000'000'000;
std::int64_t Now() { return g_now; }

// Plays the game one frame at a time from the device's frame list, after
// everything else of the frame.
class Player : public CFrameListener {
public:
    static constexpr int kFrameLimit = 12000;
    static constexpr std::int64_t kFrame = 50'000'000; // 50 ms a frame

    void OnFrame() override
    {
        g_now += kFrame;
        if (++frame > kFrameLimit) {
            PostQuitMessage(0);
            return;
        }
        const int state = pApplication->GetState();
        states.push_back(state);
        if (state == gsWin || state == gsLose) {
            won = state == gsWin;
            PostQuitMessage(0);
            return;
        }
        if (!typed) {
            // The application takes the input after its first second.
            if (!CInputManager::Active() || CInputManager::Active()->Top() != pApplication)
                return;
            if (keys.empty() && !queued) {
                Type("`autoset on\n`computer\n");
                queued = true;
            }
            if (!keys.empty()) {
                Key(keys.front(), true);
                Key(keys.front(), false);
                keys.pop_front();
            } else {
                typed = true;
            }
            return;
        }
        if (state == gsMyTurn && frame - lastClick > 3 && pComputer)
            ClickNextTarget();
    }

    void Type(const std::string& text)
    {
        for (char c : text) {
            if (c == '`')
                keys.push_back(SDL_SCANCODE_GRAVE);
            else if (c == '\n')
                keys.push_back(SDL_SCANCODE_RETURN);
            else if (c == ' ')
                keys.push_back(SDL_SCANCODE_SPACE);
            else
                keys.push_back(static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a')));
        }
    }

    void Key(SDL_Scancode code, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(WindowToSdl(Device.hWnd));
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }

    // One miss first, so the computer gets its turn; then the cells of the
    // computer's fleet, read from its own map (its x is mirrored). The first
    // such cell that the camera shows is clicked.
    void ClickNextTarget()
    {
        const CBoard& enemy = pApplication->pObjectManager->EnemyBoard();
        for (int y = 0; y < kBoardSize; ++y)
            for (int x = 0; x < kBoardSize; ++x) {
                const BoardCell& c = enemy.CellAt(x, y);
                const bool ship = pComputer->FleetAt(MirrorX(x), y).shipSize != 0;
                if (c.hit || c.miss || ship != (misses > 0) || !Click(enemy, {x, y}))
                    continue;
                lastClick = frame;
                ++clicks;
                misses += ship ? 0 : 1;
                Hold(SDL_SCANCODE_UNKNOWN);
                return;
            }
        // Nothing to aim at in view: as a person would, take the free camera
        // (F4), zoom it out (keypad minus held), then turn it (up arrow
        // held), and look again.
        if (!freeCamera) {
            Key(SDL_SCANCODE_F4, true);
            Key(SDL_SCANCODE_F4, false);
            freeCamera = true;
            return;
        }
        ++heldFrames;
        if (held == SDL_SCANCODE_UNKNOWN || heldFrames > 40)
            Hold(held == SDL_SCANCODE_KP_MINUS ? SDL_SCANCODE_UP : SDL_SCANCODE_KP_MINUS);
    }

    void Hold(SDL_Scancode key)
    {
        if (held != SDL_SCANCODE_UNKNOWN)
            Key(held, false);
        held = key;
        heldFrames = 0;
        if (key != SDL_SCANCODE_UNKNOWN)
            Key(key, true);
    }

    // Aims at the cell's centre through the view of this frame and clicks.
    bool Click(const CBoard& board, Cell cell)
    {
        D3DMATRIX view{}, projection{};
        pD3DDevice->GetTransform(D3DTRANSFORMSTATE_VIEW, &view);
        pD3DDevice->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
        const float p[4] = {board.OriginX() + cell.x + 0.5f, 0.0f, board.OriginZ() + cell.y + 0.5f, 1.0f};
        float v[4], c[4];
        const float(*vm)[4] = reinterpret_cast<const float(*)[4]>(&view);
        const float(*pm)[4] = reinterpret_cast<const float(*)[4]>(&projection);
        for (int j = 0; j < 4; ++j)
            v[j] = p[0] * vm[0][j] + p[1] * vm[1][j] + p[2] * vm[2][j] + p[3] * vm[3][j];
        for (int j = 0; j < 4; ++j)
            c[j] = v[0] * pm[0][j] + v[1] * pm[1][j] + v[2] * pm[2][j] + v[3] * pm[3][j];
        if (c[3] <= 0.0f)
            return false;
        const int x = static_cast<int>((c[0] / c[3] + 1.0f) * 0.5f * static_cast<float>(Device.iWidth));
        const int y = static_cast<int>((1.0f - c[1] / c[3]) * 0.5f * static_cast<float>(Device.iHeight));
        if (x < 0 || y < 0 || x >= Device.iWidth || y >= Device.iHeight)
            return false;
        SDL_Window* window = WindowToSdl(Device.hWnd);
        SDL_WarpMouseInWindow(window, x, y);
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = SDL_GetWindowID(window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            SDL_PushEvent(&e);
        }
        return true;
    }

    int frame = 0;
    int lastClick = 0;
    int clicks = 0;
    int misses = 0;
    bool typed = false;
    bool queued = false;
    bool won = false;
    SDL_Scancode held = SDL_SCANCODE_UNKNOWN;
    int heldFrames = 0;
    bool freeCamera = false;
    std::deque<SDL_Scancode> keys;
    std::vector<int> states;
};

bool Saw(const std::vector<int>& states, int state)
{
    for (int s : states)
        if (s == state)
            return true;
    return false;
}

TEST(WholeGame, AgainstTheComputerWithClicksOnProjectedCells)
{
    if (!gamefolder::HasGameFolder())
        GTEST_SKIP() << "no game folder";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The data set by links, so what the game writes stays here.
    const fs::path dir = gamefolder::EnterGameFolder("wholegame", true);
    ASSERT_FALSE(dir.empty());

    SetTimeSource(&Now);
    if (!gamefolder::StartGlProgram()) {
        ASSERT_EQ(chdir(cwd), 0);
        GTEST_SKIP() << "no GL display";
    }
    Player player;
    try {
        Device.AnalyseHardware();
        Device.Create();
        SendMessage(Device.hWnd, WM_ACTIVATEAPP, TRUE, 0);
        pGlobalSession = new CNetworkSession;
        pApplication = new CApplication(true);
        // The ships and scenery of the episode the application selected.
        char key[kConfigValueSize], value[kConfigValueSize], objects[kConfigValueSize];
        ASSERT_TRUE(pApplication->pConfig->GetLine("sets", pApplication->iCurrentSet, key, value));
        ASSERT_TRUE(pApplication->pConfig->GetString(value, "objects", objects));
        CConfig list(objects, 0, 0);
        if (pApplication->pObjectManager->ShipCount() == 0)
            pApplication->pObjectManager->LoadObjects(&list, "objects");
        Device.FrameList.Add(&player, 1);
        Device.Run();
        Device.FrameList.Remove(&player);
    } catch (int) {
        ADD_FAILURE() << "the game failed";
    }
    delete pApplication;
    pApplication = nullptr;
    delete pGlobalSession;
    pGlobalSession = nullptr;
    Device.Destroy();
    D3DXUninitialize();
    SetTimeSource(nullptr);

    std::ifstream in("kelvor.log");
    std::stringstream log;
    log << in.rdbuf();
    ASSERT_EQ(chdir(cwd), 0);
    if (std::getenv("WHOLEGAME_KEEP"))
        fs::copy_file(dir / "kelvor.log", std::getenv("WHOLEGAME_KEEP"), fs::copy_options::overwrite_existing);
    fs::remove_all(dir);
    std::string seen;
    for (std::size_t i = 0; i < player.states.size(); ++i)
        if (i == 0 || player.states[i] != player.states[i - 1])
            seen += std::to_string(player.states[i]) + " ";

    EXPECT_TRUE(player.typed);
    // The automatic placement passes through gsPlacement within one frame.
    EXPECT_NE(log.str().find("All ships placed"), std::string::npos) << seen;
    EXPECT_TRUE(Saw(player.states, gsEnemyTurn)) << "the computer never had its turn";
    EXPECT_TRUE(player.won) << seen << "\nframes " << player.frame << ", clicks " << player.clicks;
    EXPECT_EQ(player.clicks, kFleetCells + player.misses);
    EXPECT_NE(log.str().find("OnMousePress gsMyTurn end  OK"), std::string::npos);
}

} // namespace
