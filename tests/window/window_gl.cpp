// Real SDL windows under a display: SDL events become window messages.
#include "platform/src/window/WindowInternal.h"
#include "tests/session/TestSupport.h"

#include <platform/system.h>
#include <platform/window.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Drives real SDL windows through the platform layer and checks the window messages, key states,
// cursors and pointer positions that come out. A test pushes SDL events carrying the window's id,
// calls Drain to pump the queue, and then reads what the window procedure stored in g_seen. That
// list is shared by the whole process, so SetUp empties it once the window's creation messages
// have been handled. Pointer tests work in screen coordinates, offset from the window's origin x,
// y.
std::vector<MSG> g_seen;

LRESULT Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Time and point stay zero; only the handle, message and parameters are real. Messages sent
    // straight to the procedure land here as well as those taken from the queue.
    g_seen.push_back({hwnd, message, wParam, lParam, 0, {}});
    // The default handling has to run: it turns a system close command into WM_CLOSE and that into
    // destruction, the chain the close test expects.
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
        // This runs again for each test under the same class name, so the result is not checked.
        RegisterClass(&wc);
        RECT desk;
        GetClientRect(GetDesktopWindow(), &desk);
        // Centres the window: on a 1920 x 1080 desktop x is 640 and y is 300. The pointer tests
        // take x, y as the screen position of client point 0, 0.
        x = (desk.right - 640) / 2;
        y = (desk.bottom - 480) / 2;
        hwnd = CreateWindowEx(0, wc.lpszClassName, "test", WS_VISIBLE, x, y, 640, 480, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        Drain();
        // Messages from creating and showing the window would otherwise be counted by the tests.
        g_seen.clear();
    }
    void TearDown() override
    {
        // The close test arrives here with its window already destroyed.
        DestroyWindow(hwnd);
        Drain();
    }
    // Empties the queue for all windows of the thread. TranslateMessage may post a WM_CHAR while a
    // key message is handled, and the same loop then picks it up.
    void Drain()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    Uint32 Id() const { return SDL_GetWindowID(WindowToSdl(hwnd)); }
    // Queues one key event for the window. Only the scancode is filled in; the key symbol and
    // modifiers stay zero, so a capital letter cannot come from the event's own modifier field but
    // needs a shift event before it.
    void Key(Uint32 type, SDL_Scancode code) const
    {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = Id();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }
    // Filters g_seen down to the listed messages, keeping arrival order and repeats, so a
    // comparison checks both order and count.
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
    // One close event must give exactly these three, each once and in this order.
    EXPECT_EQ(Seen({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(SdlWindow, KeysBecomeVirtualKeysAndCharacters)
{
    Key(SDL_KEYDOWN, SDL_SCANCODE_F12);
    Key(SDL_KEYUP, SDL_SCANCODE_F12);
    Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    Key(SDL_KEYDOWN, SDL_SCANCODE_A);
    Key(SDL_KEYUP, SDL_SCANCODE_A);
    Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
    Key(SDL_KEYDOWN, SDL_SCANCODE_A);
    Drain();
    std::vector<MSG> keys;
    for (const MSG& m : g_seen)
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_CHAR)
            keys.push_back(m);
    // Seven key events give seven key messages, plus one WM_CHAR for each of the two presses of A;
    // F12 and shift give no character.
    ASSERT_EQ(keys.size(), 9u);
    EXPECT_EQ(keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(keys[0].wParam, VK_F12);
    // Bits 16 to 23 of lParam hold the hardware scan code, which is 0x58 for F12.
    EXPECT_EQ((keys[0].lParam >> 16) & 0xFF, 0x58);
    EXPECT_EQ(keys[1].message, WM_KEYUP);
    EXPECT_EQ(keys[2].wParam, VK_SHIFT);
    EXPECT_EQ(keys[3].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(keys[4].message, WM_CHAR);
    EXPECT_EQ(keys[4].wParam, static_cast<WPARAM>('A'));
    // Index 8 follows the second press of A at index 7, after shift was released at index 6, hence
    // the small letter.
    EXPECT_EQ(keys[8].message, WM_CHAR);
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
            // SDL reports a double click here, but the window class does not ask for them, so
            // plain button messages must arrive.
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
    std::vector<UINT> mouse = Seen({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                    WM_RBUTTONDBLCLK, WM_SETCURSOR, WM_MOUSEMOVE});
    // The single WM_SETCURSOR belongs to the motion and comes before it; button events add none.
    EXPECT_EQ(mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_SETCURSOR,
                                        WM_MOUSEMOVE}));
    for (const MSG& m : g_seen) {
        if (m.message == WM_LBUTTONDOWN) {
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
    SDL_PumpEvents();
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    ASSERT_TRUE(ScreenToClient(hwnd, &p));
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
    ClientToScreen(hwnd, &p);
    EXPECT_EQ(p.x, x + 30);
}

TEST_F(SdlWindow, AsyncKeyStateFollowsTheEventsAsTheyAreRead)
{
    // Reading a key clears its "pressed since last read" bit, so these two calls drop presses left
    // by earlier tests.
    GetAsyncKeyState('W');
    GetAsyncKeyState(VK_NUMPAD8);
    Key(SDL_KEYDOWN, SDL_SCANCODE_W);
    Drain();
    // The high bit means down now, the low bit pressed since the last look. The cast avoids sign
    // extension of the SHORT result, which would never equal 0x8001.
    EXPECT_EQ(static_cast<std::uint16_t>(GetAsyncKeyState('W')), 0x8001u);
    EXPECT_EQ(static_cast<std::uint16_t>(GetAsyncKeyState('W')), 0x8000u); // the press was told once
    Key(SDL_KEYUP, SDL_SCANCODE_W);
    // Down and up again between two looks: the press still counts.
    Key(SDL_KEYDOWN, SDL_SCANCODE_KP_8);
    Key(SDL_KEYUP, SDL_SCANCODE_KP_8);
    Drain();
    EXPECT_EQ(GetAsyncKeyState('W'), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_NUMPAD8), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_NUMPAD8), 0);
    // Codes outside 0 to 255 read as not pressed.
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
}

TEST_F(SdlWindow, ResourceCursorsArePicturesBesideTheProgram)
{
    // The program's pictures, put beside this test program.
    const std::string folder = testsupport::TestBinFolder();
    // The names are joined by plain concatenation, so folder must end in a separator.
    std::filesystem::create_directories(folder + "res");
    for (const char* name : {"cursor104.bmp", "cursor129.bmp", "icon106.bmp"})
        std::filesystem::copy_file(std::filesystem::path(KELVOR_BIN_DIR) / "res" / name, folder + "res/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    HINSTANCE self = GetModuleHandle(nullptr);
    HCURSOR arrow = LoadCursor(self, MAKEINTRESOURCE(104));
    HCURSOR knob = LoadCursor(self, MAKEINTRESOURCE(129));
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(knob, nullptr);
    EXPECT_NE(arrow, knob);
    EXPECT_EQ(LoadCursor(self, MAKEINTRESOURCE(129)), knob); // one per resource
    EXPECT_EQ(LoadCursor(self, MAKEINTRESOURCE(4321)), nullptr);
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(129)), nullptr); // no module, no resource
    EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(LoadIcon(self, MAKEINTRESOURCE(106)), nullptr);
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(106)), nullptr);

    // Set, SDL shows a picture cursor of its own, not the system arrow.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    SDL_Cursor* system = SDL_GetCursor();
    // SetCursor returns the previous cursor, so this also needs LoadCursor to give the same arrow
    // handle each time.
    EXPECT_EQ(SetCursor(knob), LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(GetCursor(), knob);
    EXPECT_NE(SDL_GetCursor(), nullptr);
    EXPECT_NE(SDL_GetCursor(), system);
    // The current cursor outlives this window, so the arrow is put back.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(SdlWindow, TheClippedPointerStaysInItsRectangle)
{
    RECT r{x + 10, y + 10, x + 110, y + 60};
    ASSERT_TRUE(ClipCursor(&r));
    RECT got{};
    ASSERT_TRUE(GetClipCursor(&got));
    EXPECT_EQ(got.left, r.left);
    EXPECT_EQ(got.bottom, r.bottom);
    SetCursorPos(x + 500, y + 5);
    SDL_PumpEvents();
    POINT p{};
    GetCursorPos(&p);
    // The right edge is exclusive: a clip ending at x + 110 holds the pointer at x + 109. The top
    // edge is inclusive, so y + 5 moves to y + 10.
    EXPECT_EQ(p.x, x + 109);
    EXPECT_EQ(p.y, y + 10);
    ASSERT_TRUE(ClipCursor(nullptr));
    SetCursorPos(x + 500, y + 5);
    SDL_PumpEvents();
    GetCursorPos(&p);
    EXPECT_EQ(p.x, x + 500);
    GetClipCursor(&got);
    RECT desk{};
    GetClientRect(GetDesktopWindow(), &desk);
    // With no clip set, the rectangle reported is the whole desktop.
    EXPECT_EQ(got.right, desk.right);
}

// Another client moves the pointer as a remote desktop or a test driver does;
// the place read each frame must follow it, and a warp of ours must be read
// back at once.
TEST_F(SdlWindow, CursorPositionFollowsAPointerMovedByAnotherClient)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";
    POINT p{};
    for (const POINT at : {POINT{100, 80}, POINT{400, 300}, POINT{5, 470}}) {
        const std::string move = "xdotool mousemove " + std::to_string(x + at.x) + " " + std::to_string(y + at.y);
        ASSERT_EQ(std::system(move.c_str()), 0);
        // The move arrives asynchronously, so poll for up to about a second (200 waits of 5 ms).
        // On a timeout the checks below fail with the last position read.
        for (int i = 0; i < 200; ++i) {
            Drain();
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            if (p.x == at.x && p.y == at.y)
                break;
            SDL_Delay(5);
        }
        EXPECT_EQ(p.x, at.x);
        EXPECT_EQ(p.y, at.y);
    }
    ASSERT_TRUE(SetCursorPos(x + 200, y + 100));
    GetCursorPos(&p);
    EXPECT_EQ(p.x, x + 200);
    EXPECT_EQ(p.y, y + 100);
    // The position is read both before and after draining: motion events still queued from the
    // other client must not pull it back to an old place.
    Drain();
    GetCursorPos(&p);
    EXPECT_EQ(p.x, x + 200);
    EXPECT_EQ(p.y, y + 100);
}

} // namespace
