// Test helper for the display tests that play whole games: the real program
// in a scratch copy of the game folder (data by links), run frame by frame on
// a fixed 50 ms clock, and a person's input made of SDL events: keys, clicks
// at pixels, clicks on the projected centre of a board cell, and the free
// camera steered by keys when a cell is out of view.
#pragma once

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
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/InputManager.h"
#include "engine/Log.h"
#include "game/Application.h"
#include "game/NetworkSession.h"
#include "game/ObjectManager.h"
#include "game/StringTable.h"
#include "tests/GameFolder.h"

namespace gamedriver {

namespace fs = std::filesystem;

inline std::int64_t g_now = 1'000'000'000;
inline std::int64_t Now() { return g_now; }

// The person at the keyboard and mouse; a test's player derives from it and
// decides in Play what to do in each frame.
class Driver : public CFrameListener {
public:
    static constexpr std::int64_t kFrame = 50'000'000; // 50 ms a frame

    explicit Driver(int frameLimit) : frameLimit(frameLimit) {}

    void OnFrame() override
    {
        g_now += kFrame;
        if (++frame > frameLimit) {
            PostQuitMessage(0);
            return;
        }
        const int state = pApplication->GetState();
        states.push_back(state);
        if (!typed) {
            // The application takes the input after its first second; what
            // the keys start may take it on.
            if (keys.empty())
                typed = true;
            else if (CInputManager::Active() && CInputManager::Active()->Top() == pApplication) {
                Key(keys.front(), true);
                Key(keys.front(), false);
                keys.pop_front();
            }
            return;
        }
        Play(state);
    }
    virtual void Play(int state) = 0;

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

    static void Key(SDL_Scancode code, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(WindowToSdl(Device.hWnd));
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }

    // The pointer to (x, y) of the window and a left click there.
    static void ClickAt(int x, int y)
    {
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
    }

    // The pixel of a cell's centre through the view of this frame; false
    // when it is behind the camera or off the screen.
    static bool Project(const CBoard& board, Cell cell, int& x, int& y)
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
        x = static_cast<int>((c[0] / c[3] + 1.0f) * 0.5f * static_cast<float>(Device.iWidth));
        y = static_cast<int>((1.0f - c[1] / c[3]) * 0.5f * static_cast<float>(Device.iHeight));
        return x >= 0 && y >= minY && x < Device.iWidth && y < maxY && y < Device.iHeight;
    }

    static bool ClickCell(const CBoard& board, Cell cell)
    {
        int x = 0, y = 0;
        if (!Project(board, cell, x, y))
            return false;
        ClickAt(x, y);
        return true;
    }

    // Nothing to aim at in view: as a person would, take the free camera
    // (F4), zoom it out (keypad minus held), then turn it (up arrow held).
    void LookAround()
    {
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

    bool Saw(int state) const
    {
        for (int s : states)
            if (s == state)
                return true;
        return false;
    }
    // The states in order, each once per stretch.
    std::string Seen() const
    {
        std::string seen;
        for (std::size_t i = 0; i < states.size(); ++i)
            if (i == 0 || states[i] != states[i - 1])
                seen += std::to_string(states[i]) + " ";
        return seen;
    }

    // Cells are clicked only between these rows (widgets may cover the rest).
    static inline int minY = 0;
    static inline int maxY = 1 << 30;
    int frameLimit;
    int frame = 0;
    bool typed = false;
    SDL_Scancode held = SDL_SCANCODE_UNKNOWN;
    int heldFrames = 0;
    bool freeCamera = false;
    std::deque<SDL_Scancode> keys;
    std::vector<int> states;
};

// Runs the program with the driver in a scratch game folder on OpenGL at a
// width of 640 (WHOLEGAME_WIDTH: another); the program's log is returned. Skips without the data set
// or a display (false); before runs after the application is made, once.
inline bool RunGame(Driver& driver, std::string& log, const std::function<void()>& before = {})
{
    if (!gamefolder::HasGameFolder())
        return false;
    char cwd[4096];
    EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const fs::path dir = gamefolder::EnterGameFolder("wholegame", true);
    if (dir.empty())
        return false;
    SetTimeSource(&Now);
    if (!gamefolder::StartGlProgram()) {
        SetTimeSource(nullptr);
        EXPECT_EQ(chdir(cwd), 0);
        fs::remove_all(dir);
        return false;
    }
    // WHOLEGAME_WIDTH plays on another screen width (to look at frames).
    if (const char* width = std::getenv("WHOLEGAME_WIDTH"))
        iVideoWidth = std::atoi(width);
    try {
        Device.AnalyseHardware();
        Device.Create();
        SendMessage(Device.hWnd, WM_ACTIVATEAPP, TRUE, 0);
        pGlobalSession = new CNetworkSession;
        pApplication = new CApplication(true);
        // The ships and scenery of the episode the application selected.
        char key[kConfigValueSize], value[kConfigValueSize], objects[kConfigValueSize];
        EXPECT_TRUE(pApplication->pConfig->GetLine("sets", pApplication->iCurrentSet, key, value));
        EXPECT_TRUE(pApplication->pConfig->GetString(value, "objects", objects));
        CConfig list(objects, 0, 0);
        if (pApplication->pObjectManager->ShipCount() == 0)
            pApplication->pObjectManager->LoadObjects(&list, "objects");
        if (before)
            before();
        Device.FrameList.Add(&driver, 1);
        Device.Run();
        Device.FrameList.Remove(&driver);
    } catch (int) {
        ADD_FAILURE() << "the game failed";
    }
    gamefolder::StopGlProgram();
    SetTimeSource(nullptr);

    std::ifstream in("kelvor.log");
    std::stringstream text;
    text << in.rdbuf();
    log = text.str();
    EXPECT_EQ(chdir(cwd), 0);
    if (std::getenv("WHOLEGAME_KEEP"))
        fs::copy_file(dir / "kelvor.log", std::getenv("WHOLEGAME_KEEP"), fs::copy_options::overwrite_existing);
    fs::remove_all(dir);
    return true;
}

} // namespace gamedriver
