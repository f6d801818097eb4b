// Real SDL windows under a display: SDL events become window messages.
#include "platform/src/window/WindowInternal.h"

#include <platform/window.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Holds whole messages, because the tests check wParam and lParam as well as the order. Record
// fills it while Drain dispatches, and SetUp empties it once the window is up.
std::vector<MSG> g_seen;

LRESULT Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A window procedure is not given the time or the cursor point, so both are stored as zero.
    g_seen.push_back({hwnd, message, wParam, lParam, 0, {}});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WindowVideoInit()) << "needs a display";
        WNDCLASS wc{};
        wc.lpfnWndProc = &Record;
        wc.lpszClassName = "sdl window test";
        RegisterClass(&wc);
        RECT desk;
        GetClientRect(GetDesktopWindow(), &desk);
        // Centres the window: on a desktop of 1920 by 1080 this gives 640, 300. The cursor test
        // needs the same origin to work out screen positions.
        x = (desk.right - 640) / 2;
        y = (desk.bottom - 480) / 2;
        hwnd = CreateWindowEx(0, wc.lpszClassName, "test", WS_VISIBLE, x, y, 640, 480, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        // Delivers what creating and showing the window queued, so that the tests see only the
        // messages they cause themselves.
        Drain();
        g_seen.clear();
    }
    void TearDown() override
    {
        DestroyWindow(hwnd);
        Drain();
    }
    // Runs until the queue is empty. Tests push SDL events and then call this, and the peek is
    // where those events come out as window messages. TranslateMessage must precede the dispatch,
    // since it makes the WM_CHAR that a later turn of the loop picks up.
    void Drain()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // Pushed events must carry this id, which ties them to the window under test.
    Uint32 Id() const { return SDL_GetWindowID(WindowToSdl(hwnd)); }
    // Keeps the order of arrival, not the order of the list passed in, and keeps repeats.
    // Comparing the result with a list therefore checks order and number together.
    std::vector<UINT> Seen(std::initializer_list<UINT> only) const
    {
        std::vector<UINT> out;
        for (const MSG& m : g_seen)
            for (UINT u : only)
                if (m.message == u)
                    out.push_back(u);
        return out;
    }
    HWND hwnd = nullptr;
    int x = 0, y = 0;
};

TEST_F(SdlWindow, IsAnOpenGlWindowOfTheClientSizeAsked)
{
    SDL_Window* sdl = WindowToSdl(hwnd);
    ASSERT_NE(sdl, nullptr);
    EXPECT_EQ(WindowFromSdl(sdl), hwnd);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
    RECT r;
    GetClientRect(hwnd, &r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_FALSE(WindowIsMinimized(hwnd));
    EXPECT_EQ(GetActiveWindow(), hwnd);
}

TEST_F(SdlWindow, CloseButtonBecomesSystemCloseThenCloseThenDestroy)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = Id();
    SDL_PushEvent(&e);
    Drain();
    // The close event must not destroy the window directly. It goes through the window procedure
    // as a system command first, which gives a program the chance to step in.
    EXPECT_EQ(Seen({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(SdlWindow, KeysBecomeVirtualKeysAndCharacters)
{
    auto key = [&](Uint32 type, SDL_Scancode code) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = Id();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        // Only the scancode is set and the key symbol stays zero, so the virtual key and the
        // character must both be worked out from the scancode.
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    };
    key(SDL_KEYDOWN, SDL_SCANCODE_F12);
    key(SDL_KEYUP, SDL_SCANCODE_F12);
    key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    key(SDL_KEYDOWN, SDL_SCANCODE_A);
    key(SDL_KEYUP, SDL_SCANCODE_A);
    key(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
    key(SDL_KEYDOWN, SDL_SCANCODE_A);
    Drain();
    std::vector<MSG> keys;
    for (const MSG& m : g_seen)
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_CHAR)
            keys.push_back(m);
    // Seven key events and two characters. In order: F12 down and up, Shift down, A down, 'A', A
    // up, Shift up, A down, 'a'. F12 and Shift give no character.
    ASSERT_EQ(keys.size(), 9u);
    EXPECT_EQ(keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(keys[0].wParam, VK_F12);
    // Bits 16 to 23 of lParam hold the keyboard scan code, which is 0x58 for F12.
    EXPECT_EQ((keys[0].lParam >> 16) & 0xFF, 0x58);
    EXPECT_EQ(keys[1].message, WM_KEYUP);
    EXPECT_EQ(keys[2].wParam, VK_SHIFT);
    EXPECT_EQ(keys[3].wParam, static_cast<WPARAM>('A'));
    // The character comes before the release of the key, although that release was pushed before
    // Drain began.
    EXPECT_EQ(keys[4].message, WM_CHAR);
    EXPECT_EQ(keys[4].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(keys[8].message, WM_CHAR);
    // The virtual key is 'A' with or without Shift; only the character tells the two apart.
    EXPECT_EQ(keys[8].wParam, static_cast<WPARAM>('a'));
}

TEST_F(SdlWindow, MouseButtonsInClientPixelsWithoutDoubleClicks)
{
    for (int i = 0; i < 2; ++i) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = Id();
            e.button.button = i == 0 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            // SDL reports a second quick click this way. It must still arrive as a plain button
            // press, never as a double-click message.
            e.button.clicks = 2;
            e.button.x = 100 + i;
            e.button.y = 200;
            SDL_PushEvent(&e);
        }
    }
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = Id();
    move.motion.x = 7;
    move.motion.y = 9;
    SDL_PushEvent(&move);
    Drain();
    // The double-click messages are listed so that one would show up in the result and fail the
    // comparison.
    std::vector<UINT> mouse = Seen({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                    WM_RBUTTONDBLCLK, WM_SETCURSOR, WM_MOUSEMOVE});
    EXPECT_EQ(mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_SETCURSOR,
                                        WM_MOUSEMOVE}));
    for (const MSG& m : g_seen) {
        if (m.message == WM_LBUTTONDOWN) {
            // The position is packed in lParam, x in the low 16 bits and y in the high 16, so 100,
            // 200 travels as 0x00C80064.
            EXPECT_EQ(GET_X_LPARAM(m.lParam), 100);
            EXPECT_EQ(GET_Y_LPARAM(m.lParam), 200);
            EXPECT_EQ(m.wParam & MK_LBUTTON, MK_LBUTTON);
        }
        if (m.message == WM_MOUSEMOVE) {
            EXPECT_EQ(GET_X_LPARAM(m.lParam), 7);
            EXPECT_EQ(GET_Y_LPARAM(m.lParam), 9);
        }
    }
}

TEST_F(SdlWindow, CursorPositionConvertsBetweenScreenAndClient)
{
    ASSERT_TRUE(SetCursorPos(x + 30, y + 40));
    // Lets SDL take in the move before the position is asked for.
    SDL_PumpEvents();
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    ASSERT_TRUE(ScreenToClient(hwnd, &p));
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
    // Converts the same point back, so the two conversions must be exact opposites.
    ClientToScreen(hwnd, &p);
    EXPECT_EQ(p.x, x + 30);
}

} // namespace
