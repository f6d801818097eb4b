// Dialogs and controls without a display: modal loops driven from the modal
// hook, the dialog manager's keys and focus, the controls, and the composed
// picture over the game window.
#include <platform/d3dbackend.h>
#include <platform/dialog.h>
#include <platform/system.h>

#include <gtest/gtest.h>

#include "tests/TestTemp.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the dialog code against a headless game window, feeding it injected keys and mouse events
// and checking messages, focus, return values and composed pixels. The Dialogs fixture builds the
// window and registers the templates and the modal hook. TestDialogProc, Hook and GameProc pass
// what they receive to replaceable global functions, so a test sets those before it opens a
// dialog. Modal tests act from inside the hook while DialogBoxParam blocks; modeless ones call
// Open and then drive the queue with Pump. The last tests check cursor and bitmap files and shell
// calls without the fixture.
constexpr int kGameX = 100, kGameY = 50, kGameW = 640, kGameH = 480;
// Centred in the client area this puts the dialog at (640 - 200) / 2 = 220 and (480 - 150) / 2 =
// 165.
constexpr int kDlgW = 200, kDlgH = 150;
// Where a dialog centred on the game window lies in its client area.
constexpr int kDlgX = (kGameW - kDlgW) / 2, kDlgY = (kGameH - kDlgH) / 2;

// The colours differ from each other, so one pixel tells whether a raised button, a pressed button
// or the bare game was drawn there.
constexpr COLORREF kButtonUp = RGB(0, 160, 0);
constexpr COLORREF kButtonDown = RGB(0, 0, 200);
constexpr COLORREF kGameBackground = RGB(200, 0, 0);

// IDOK is 1 and IDCANCEL is 2, so 3 is the first free id for another button.
constexpr int kEdit = 10, kList = 11, kLabel = 12, kHidden = 13, kThird = 3;

// The order here is the tab order. The visible tab stops are OK, Cancel, Third and the edit; the
// list has no WS_TABSTOP and the last button no WS_VISIBLE. Many tests click at fixed points, so
// moving or resizing an item means changing their coordinates too.
const DLGITEMDESC kItems[] = {
    {"BUTTON", IDOK, BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 10, 10, 80, 30, "OK"},
    {"BUTTON", IDCANCEL, BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 100, 10, 80, 30, "Cancel"},
    {"BUTTON", kThird, BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 10, 50, 80, 30, "Third"},
    {"EDIT", kEdit, WS_TABSTOP | WS_VISIBLE | WS_BORDER, 100, 50, 90, 20, "abc"},
    {"STATIC", kLabel, SS_CENTER | WS_VISIBLE, 10, 90, 180, 20, "label"},
    {"LISTBOX", kList, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_VISIBLE, 100, 80, 90, 60, nullptr},
    {"BUTTON", kHidden, BS_OWNERDRAW | WS_TABSTOP, 10, 120, 20, 20, "hidden"},
};
const DLGITEMDESC kSmallItems[] = {
    {"BUTTON", IDOK, BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 10, 10, 80, 30, "OK"},
};
// Templates are looked up by the first number; 999 is absent on purpose, for the test of a dialog
// that can't be created.
const DLGDESC kDialogs[] = {
    {100, WS_POPUP | WS_VISIBLE, 0, kDlgW, kDlgH, nullptr, 0, kItems, static_cast<int>(std::size(kItems))},
    {101, WS_POPUP | WS_VISIBLE, 0, kDlgW, kDlgH, nullptr, 0, kSmallItems, 1},
};

// A message as it came in. A pointer in lParam is kept as a bare number and may be dead once the
// message is over, so tests compare it but don't follow it.
struct Call {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What the dialog procedure saw, and what the test wants it to do.
std::vector<Call> g_calls;
// Whole copies, because the struct that lParam points to belongs to the sender of WM_DRAWITEM.
std::vector<DRAWITEMSTRUCT> g_draws;
// A nonzero result is the final answer to the message; zero lets TestDialogProc go on to its own
// handling.
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> g_onMessage;
std::function<void(HWND, int)> g_onHook;
// While false, clicks on OK and Cancel are only recorded and the dialog stays open, which the
// modeless tests rely on.
bool g_endOnCommand = false;

// Records the message before anything else, so a call is in g_calls even when g_onMessage throws
// or runs another dialog inside it.
INT_PTR TestDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_calls.push_back({hwnd, message, wParam, lParam});
    if (g_onMessage)
        if (INT_PTR r = g_onMessage(hwnd, message, wParam, lParam))
            return r;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        g_draws.push_back(*di);
        // The selected bit picks the colour, which makes a pressed button visible in the composed
        // picture.
        HBRUSH b = CreateSolidBrush((di->itemState & ODS_SELECTED) ? kButtonDown : kButtonUp);
        FillRect(di->hDC, &di->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    case WM_COMMAND:
        // The notification code is checked as well as the id, so other news from a control can't
        // end the dialog.
        if (g_endOnCommand && HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
            EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

// The test for an empty function matters: calling an empty std::function throws.
void Hook(HWND dialog, int event, void*)
{
    if (g_onHook)
        g_onHook(dialog, event);
}

// Watches the game window's messages without changing their outcome; GameProc still passes each
// one to DefWindowProc.
std::function<void(UINT, WPARAM)> g_onGame;

LRESULT GameProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (g_onGame)
        g_onGame(m, w);
    return DefWindowProc(h, m, w, l);
}

// Each test gets a fresh game window filled with one known colour. Tests that use DialogBoxParam
// leave the dialog member null, while Open sets it for the helpers that need it and for TearDown.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowForceHeadless(true);
        // With this variable set, a modal dialog that has no hook answers itself, so a value
        // inherited from the shell must not reach the tests.
        unsetenv("KELVOR_AUTOMATED");
        WNDCLASS wc{};
        wc.lpfnWndProc = &GameProc;
        wc.lpszClassName = "dialog test game";
        RegisterClass(&wc);
        game = CreateWindowEx(0, wc.lpszClassName, "game", WS_POPUP | WS_VISIBLE, kGameX, kGameY, kGameW, kGameH,
                              nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(game, nullptr);
        SetModuleDialogs(nullptr, kDialogs, static_cast<int>(std::size(kDialogs)));
        SetModalHook(&Hook, nullptr);
        g_calls.clear();
        g_draws.clear();
        g_onMessage = nullptr;
        g_onHook = nullptr;
        g_endOnCommand = false;
        g_onGame = nullptr;
        // The game's last picture.
        HDC dc = GetDC(game);
        HBRUSH b = CreateSolidBrush(kGameBackground);
        RECT all{0, 0, kGameW, kGameH};
        FillRect(dc, &all, b);
        DeleteObject(b);
        ReleaseDC(game, dc);
    }
    void TearDown() override
    {
        // The dialog goes before the game window that owns it.
        if (dialog)
            DestroyWindow(dialog);
        DestroyWindow(game);
        SetModalHook(nullptr, nullptr);
        SetModuleDialogs(nullptr, nullptr, 0);
        SetFocus(nullptr);
        MSG msg;
        // Throws away what is left in the queue without dispatching it, so that no message, a
        // WM_QUIT included, reaches the next test.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // A modeless dialog and the loop that feeds it.
    void Open(int id = 100)
    {
        dialog = CreateDialogParam(nullptr, MAKEINTRESOURCE(id), game, &TestDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        Pump(); // its first paint
        // Forgets the draws of the first paint, but g_calls keeps everything since creation,
        // WM_INITDIALOG included.
        g_draws.clear();
    }
    // Empties the queue without ever blocking. IsDialogMessage sees each message first, for Tab,
    // Enter and Esc; one it has handled must not be dispatched a second time.
    void Pump()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
    }
    // Queues the press and the release before either is handled. For a chord such as Shift+Tab the
    // caller injects the modifier's press before this call and its release after it.
    void Key(WPARAM vk)
    {
        WindowInjectKey(vk, true);
        WindowInjectKey(vk, false);
        Pump();
    }
    // A click at a point of the dialog's client area.
    void Click(int x, int y)
    {
        // Injected positions count from the game's client area, so the dialog's offset is added;
        // this holds only while the dialog is at its centred place.
        WindowInjectMouse(game, WM_LBUTTONDOWN, kDlgX + x, kDlgY + y);
        WindowInjectMouse(game, WM_LBUTTONUP, kDlgX + x, kDlgY + y);
        Pump();
    }
    // The clicks and commands the dialog got (not the controls' other news).
    std::vector<int> Commands() const
    {
        std::vector<int> ids;
        for (const Call& c : g_calls)
            if (c.message == WM_COMMAND && HIWORD(c.wParam) == BN_CLICKED)
                ids.push_back(LOWORD(c.wParam));
        return ids;
    }
    // Composes the picture anew at each call and returns one pixel as 0xRRGGBB. The point is in
    // game client coordinates and must lie inside the window, as the index is not checked.
    std::uint32_t Shown(int x, int y)
    {
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(WindowComposeFrame(game, pixels, w, h));
        EXPECT_EQ(w, kGameW);
        EXPECT_EQ(h, kGameH);
        return pixels[static_cast<std::size_t>(y) * w + x];
    }
    // Turns a COLORREF, red in the low byte, into the order of the composed pixels: RGB(200, 0, 0)
    // is 0x0000C8 and becomes 0xC80000.
    static std::uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
    HWND Item(int id) const { return GetDlgItem(dialog, id); }

    HWND game = nullptr;
    HWND dialog = nullptr;
};

TEST_F(Dialogs, ModalDialogOfOwnerDrawnButtonsShowsOverTheGameAndEndsByAClick)
{
    g_endOnCommand = true;
    HWND seen = nullptr;
    // The checks run at MODAL_START, when the dialog is up and its owner disabled but no input has
    // been handled yet.
    g_onHook = [&](HWND d, int event) {
        if (event != MODAL_START)
            return;
        seen = d;
        EXPECT_FALSE(IsWindowEnabled(game));
        EXPECT_EQ(GetActiveWindow(), d);
        EXPECT_EQ(GetParent(d), game);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDOK)) << "WM_INITDIALOG TRUE focuses the first tab stop";
        // Owner-drawn buttons over the dialog face, over the game's picture.
        EXPECT_EQ(Shown(kDlgX + 20, kDlgY + 20), Rgb(kButtonUp));
        EXPECT_EQ(Shown(kDlgX + 5, kDlgY + 5), Rgb(GetSysColor(COLOR_BTNFACE)));
        EXPECT_EQ(Shown(kDlgX - 5, kDlgY - 5), Rgb(kGameBackground));
        // The point (110, 20) lies in Cancel, which covers 100..179 by 10..39. The events are only
        // queued here; the loop handles them after the hook returns, hence the IDCANCEL below.
        WindowInjectMouse(game, WM_LBUTTONDOWN, kDlgX + 110, kDlgY + 20);
        WindowInjectMouse(game, WM_LBUTTONUP, kDlgX + 110, kDlgY + 20);
    };
    INT_PTR r = DialogBoxParam(nullptr, MAKEINTRESOURCE(100), game, &TestDialogProc, 1234);
    EXPECT_EQ(r, IDCANCEL);
    ASSERT_NE(seen, nullptr);
    // The window is already destroyed when DialogBoxParam returns, so the handle is good for this
    // test and nothing else.
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_TRUE(IsWindowEnabled(game));
    EXPECT_EQ(GetActiveWindow(), game);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.front().message, WM_INITDIALOG);
    // The last argument of DialogBoxParam arrives as the lParam of WM_INITDIALOG.
    EXPECT_EQ(g_calls.front().lParam, 1234);
    EXPECT_EQ(Shown(kDlgX + 20, kDlgY + 20), Rgb(kGameBackground)) << "the dialog is gone from the picture";
    // No template has this id, so the call fails with -1, and the owner must not be left disabled
    // by the attempt.
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(999), game, &TestDialogProc, 0), -1);
    EXPECT_TRUE(IsWindowEnabled(game));
}

TEST_F(Dialogs, NestedModalLoopsEndInOrderWithTheirResults)
{
    // The outer dialog opens a second one when it starts; the second one opens
    // a third from its WM_INITDIALOG, before it is even shown.
    std::vector<std::string> order;
    std::vector<HWND> stack;
    // The init parameter numbers the dialogs 1, 2 and 3, and both callbacks tell them apart by it.
    g_onMessage = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
        if (message == WM_INITDIALOG && lParam == 2) {
            // Runs a whole modal loop inside the second dialog's WM_INITDIALOG, so the third must
            // finish before the second can start its own loop.
            INT_PTR inner = DialogBoxParam(nullptr, MAKEINTRESOURCE(101), hwnd, &TestDialogProc, 3);
            order.push_back("third " + std::to_string(inner));
            EXPECT_TRUE(IsWindowEnabled(hwnd));
        }
        return 0;
    };
    g_onHook = [&](HWND d, int event) {
        // MODAL_START comes after WM_INITDIALOG, so the third dialog is pushed before the second.
        // Only stack[0], the outer one, has a sure place.
        if (event == MODAL_START)
            stack.push_back(d);
        if (event != MODAL_IDLE)
            return;
        LPARAM param = 0;
        // Finds the number of this dialog from its recorded WM_INITDIALOG; the last match wins, in
        // case a handle value was used before.
        for (const Call& c : g_calls)
            if (c.hwnd == d && c.message == WM_INITDIALOG)
                param = c.lParam;
        // The size is 1 only until an inner dialog starts, so the first dialog opens the second
        // just once.
        if (param == 1 && stack.size() == 1) {
            INT_PTR inner = DialogBoxParam(nullptr, MAKEINTRESOURCE(101), d, &TestDialogProc, 2);
            order.push_back("second " + std::to_string(inner));
            EXPECT_TRUE(IsWindowEnabled(d)) << "the second dialog gave its owner back";
            EXPECT_FALSE(IsWindowEnabled(game));
            EndDialog(d, 10);
        } else if (param == 2) {
            EXPECT_FALSE(IsWindowEnabled(stack[0]));
            EXPECT_EQ(GetLastActivePopup(game), d) << "the last popup of the whole owner chain";
            EndDialog(d, 20);
        } else if (param == 3) {
            // The second dialog's handle comes from g_calls, where TestDialogProc put it before
            // g_onMessage opened the third.
            HWND second = nullptr;
            for (const Call& c : g_calls)
                if (c.message == WM_INITDIALOG && c.lParam == 2)
                    second = c.hwnd;
            EXPECT_EQ(GetParent(d), second) << "owned by the second dialog, not yet shown";
            EXPECT_FALSE(IsWindowVisible(second));
            EndDialog(d, 30);
        }
    };
    INT_PTR outer = DialogBoxParam(nullptr, MAKEINTRESOURCE(101), game, &TestDialogProc, 1);
    order.push_back("first " + std::to_string(outer));
    // The third returns 30 inside the second's WM_INITDIALOG, the second then ends with 20 inside
    // the first's idle hook, and the first ends with 10.
    EXPECT_EQ(order, (std::vector<std::string>{"third 30", "second 20", "first 10"}));
    EXPECT_TRUE(IsWindowEnabled(game));
    EXPECT_EQ(GetActiveWindow(), game);
}

TEST_F(Dialogs, MessagesPostedFromOtherThreadsReachTheGameDuringTheLoop)
{
    // The id is handed out at run time, so it has to be compared with a variable and can't be a
    // case label.
    UINT network = RegisterWindowMessage("dialog test network message");
    HWND running = nullptr;
    std::thread poster;
    g_onGame = [&](UINT message, WPARAM w) {
        // The game window, not the dialog, receives the message; its wParam of 42 becomes the
        // result of the modal loop.
        if (message == network && running)
            EndDialog(running, static_cast<INT_PTR>(w));
    };
    g_onHook = [&](HWND d, int event) {
        if (event != MODAL_START)
            return;
        running = d;
        // The thread starts after running is set, so the posted message can't be handled while it
        // is still null.
        poster = std::thread([&] { PostMessage(game, network, 42, 0); });
    };
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(101), game, &TestDialogProc, 0), 42);
    // A std::thread that is still joinable when destroyed ends the process, so it is joined before
    // leaving the test.
    poster.join();
}

TEST_F(Dialogs, AnExceptionOutOfADialogProcedureLeavesTheOwnerAsItWas)
{
    HWND thrown = nullptr;
    g_onMessage = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_USER + 7) {
            // The handle is saved before the throw, as it is the only way to check afterwards that
            // the window was destroyed.
            thrown = hwnd;
            throw 3;
        }
        return 0;
    };
    g_onHook = [&](HWND d, int event) {
        // Posted, not sent, so the exception starts in a message that the modal loop dispatches
        // and not in the hook itself.
        if (event == MODAL_START)
            PostMessage(d, WM_USER + 7, 0, 0);
    };
    EXPECT_THROW(DialogBoxParam(nullptr, MAKEINTRESOURCE(100), game, &TestDialogProc, 0), int);
    EXPECT_FALSE(IsWindow(thrown));
    EXPECT_TRUE(IsWindowEnabled(game));
    EXPECT_EQ(GetActiveWindow(), game);
    EXPECT_EQ(Shown(kDlgX + 20, kDlgY + 20), Rgb(kGameBackground));
}

TEST_F(Dialogs, AutomatedRunsAnswerAModalDialogAsEscapeWouldWithoutAHook)
{
    // The automatic answer applies to dialogs without a hook, so the one SetUp installed is
    // removed.
    SetModalHook(nullptr, nullptr);
    g_endOnCommand = true;
    setenv("KELVOR_AUTOMATED", "1", 1);
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(100), game, &TestDialogProc, 0), IDCANCEL);
    // A dialog that ignores IDCANCEL is ended all the same.
    g_onMessage = [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_COMMAND; };
    // The nonzero answer to WM_COMMAND keeps TestDialogProc from reaching EndDialog, so here the
    // result comes from the loop alone.
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(100), game, &TestDialogProc, 0), IDCANCEL);
    unsetenv("KELVOR_AUTOMATED");
}

TEST_F(Dialogs, ClosingTheWaitingGameCancelsTheDialogAndQuitEndsEveryLoop)
{
    g_endOnCommand = true;
    g_onHook = [&](HWND, int event) {
        // The close is aimed at the owner, which is disabled while the dialog runs; it reaches the
        // dialog as a cancel, and g_endOnCommand turns that into IDCANCEL.
        if (event == MODAL_START)
            PostMessage(game, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(100), game, &TestDialogProc, 0), IDCANCEL);
    EXPECT_TRUE(IsWindow(game)) << "the close went to the dialog";
    // A quit ends the loop and stays for the loop outside it.
    g_onHook = [&](HWND, int event) {
        if (event == MODAL_START)
            PostQuitMessage(3);
    };
    // The result is not checked; what counts is that the loop returns and the quit message is
    // still in the queue.
    DialogBoxParam(nullptr, MAKEINTRESOURCE(100), game, &TestDialogProc, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // The exit code given to PostQuitMessage must survive the modal loop unchanged.
    EXPECT_EQ(msg.wParam, 3u);
}

// With a (null) render device on the game window the loop shows its picture
// over the game's frame, and only again when something changed.
TEST_F(Dialogs, TheLoopPresentsOverTheFrameOnlyWhenThePictureChanged)
{
    RenderSetBackend(RenderBackend::Null);
    RenderNullSetDisplay(RenderNullDefaultDisplay());
    ASSERT_EQ(D3DXInitialize(), S_OK);
    ID3DXContext* context = nullptr;
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, game, nullptr, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, 1, kGameW, kGameH, D3DX_DEFAULT, &context),
              S_OK);
    // Blue as ARGB. SetUp painted the window red, so a blue pixel later on can only come from the
    // rendered frame.
    context->SetClearColor(0xFF0000FF);
    context->Clear(D3DCLEAR_TARGET);
    ASSERT_EQ(context->UpdateFrame(0), S_OK); // the frame replaces what was drawn into the window's DC
    // Drops the calls made by the setup, so that counting starts from zero when the dialog opens.
    RenderNullClearCalls();
    auto presents = [] {
        int n = 0;
        // rfind with position 0 matches only at the start of the string, so this counts the calls
        // that begin with the name.
        for (const std::string& c : RenderNullCalls())
            n += c.rfind("PresentPixels", 0) == 0;
        return n;
    };
    std::vector<int> counts;
    std::vector<std::uint32_t> shown;
    g_endOnCommand = true;
    g_onHook = [&](HWND d, int event) {
        if (event != MODAL_IDLE)
            return;
        // The first idle sees one present, for the opening picture. The second still sees one, as
        // nothing changed, and then presses the button; the third sees two.
        counts.push_back(presents());
        if (counts.size() == 2) {
            RenderReadShownFrame(game, shown, kGameW, kGameH);
            SendMessage(GetDlgItem(d, IDOK), BM_SETSTATE, TRUE, 0); // drawn pressed
        } else if (counts.size() == 3) {
            EndDialog(d, IDOK);
        }
    };
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(100), game, &TestDialogProc, 0), IDOK);
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2}));
    // Stops the test when the frame was not read, since the next checks index into it.
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kGameW) * kGameH);
    // Index 10 is the pixel (10, 0), in the top row and well outside the dialog.
    EXPECT_EQ(shown[10], 0x0000FFu) << "the game's frame";
    EXPECT_EQ(shown[static_cast<std::size_t>(kDlgY + 20) * kGameW + kDlgX + 20], Rgb(kButtonUp));
    context->Release();
    D3DXUninitialize();
}

TEST_F(Dialogs, TabAndNextControlMoveTheFocusOverVisibleTabStops)
{
    Open();
    EXPECT_EQ(GetFocus(), Item(IDOK));
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), Item(IDCANCEL));
    // Shift goes down before Key and comes up after it, so both of Key's events are handled while
    // it is held.
    WindowInjectKey(VK_SHIFT, true);
    Key(VK_TAB);
    WindowInjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(GetFocus(), Item(IDOK));
    // Backwards from the first wraps to the last visible stop (the hidden one is skipped).
    SendMessage(dialog, WM_NEXTDLGCTL, 1, FALSE);
    // The stops are OK, Cancel, Third and the edit, so the edit is the last one.
    EXPECT_EQ(GetFocus(), Item(kEdit));
    SendMessage(dialog, WM_NEXTDLGCTL, 0, FALSE);
    EXPECT_EQ(GetFocus(), Item(IDOK));
    // With lParam TRUE, wParam is the control to focus; with FALSE it is a direction, nonzero for
    // back and zero for forward.
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(kThird)), TRUE);
    EXPECT_EQ(GetFocus(), Item(kThird));
    // The next stop after Third would be the edit. With that disabled and the last button hidden,
    // the search wraps round to OK.
    EnableWindow(Item(kEdit), FALSE);
    SendMessage(dialog, WM_NEXTDLGCTL, 0, FALSE);
    EXPECT_EQ(GetFocus(), Item(IDOK)) << "a disabled control is no stop";
}

TEST_F(Dialogs, EnterAndEscapeAreTheDialogsCommands)
{
    Open();
    // An edit has the focus, so Enter stands for OK and not for a click on the focused button.
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(kEdit)), TRUE);
    Key(VK_RETURN);
    Key(VK_ESCAPE);
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(kThird)), TRUE);
    Key(VK_RETURN); // a focused push button is the one Enter clicks
    EXPECT_EQ(Commands(), (std::vector<int>{IDOK, IDCANCEL, kThird}));
    // Focus by the dialog manager selects the whole "abc", so a typed character would have
    // replaced it and changed the length.
    EXPECT_EQ(GetWindowTextLength(Item(kEdit)), 3) << "Enter and Esc typed nothing";
}

// A button whose procedure is replaced: it wants every key and handles Tab
// itself, passing the rest to the button's own procedure.
WNDPROC g_buttonProc = nullptr;
std::vector<WPARAM> g_subclassKeys;

LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The flag is added to the button's own answer, so the dialog manager still knows it as a
    // button but leaves Tab, Esc and Enter to it.
    if (message == WM_GETDLGCODE)
        return CallWindowProc(g_buttonProc, hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
    if (message == WM_KEYDOWN) {
        g_subclassKeys.push_back(wParam);
        if (wParam == VK_TAB) {
            // Names the edit itself with lParam TRUE; an ordinary Tab from OK would have gone to
            // Cancel.
            SendMessage(GetParent(hwnd), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(GetParent(hwnd), kEdit)),
                        TRUE);
            return 0;
        }
    }
    return CallWindowProc(g_buttonProc, hwnd, message, wParam, lParam);
}

TEST_F(Dialogs, SubclassedButtonsGetTheKeysAndStillClick)
{
    Open();
    HWND ok = Item(IDOK);
    // SetWindowLongPtr returns the procedure it replaces, which SubclassProc needs for everything
    // it passes on.
    g_buttonProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(ok, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    ASSERT_NE(g_buttonProc, nullptr);
    EXPECT_EQ(GetWindowLongPtr(ok, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&SubclassProc));
    EXPECT_EQ(SetWindowLongPtr(ok, GWLP_USERDATA, 77), 0);
    EXPECT_EQ(GetWindowLongPtr(ok, GWLP_USERDATA), 77);
    g_subclassKeys.clear();
    Key(VK_ESCAPE);
    EXPECT_TRUE(Commands().empty()) << "the dialog manager left Esc to the control";
    Key(VK_TAB);
    // Just the two presses are listed: releases arrive as WM_KEYUP, which SubclassProc does not
    // record.
    EXPECT_EQ(g_subclassKeys, (std::vector<WPARAM>{VK_ESCAPE, VK_TAB}));
    EXPECT_EQ(GetFocus(), Item(kEdit));
    // Mouse messages go straight through SubclassProc to the button's own procedure, so the click
    // still gives a command.
    Click(20, 20);
    EXPECT_EQ(Commands(), (std::vector<int>{IDOK}));
}

TEST_F(Dialogs, OwnerDrawnButtonsAreDrawnWithTheirStates)
{
    Open();
    HWND third = Item(kThird);
    // Searches from the newest draw back. If the button has not been drawn the result is all zero,
    // which the checks on action and type would notice.
    auto last = [&] {
        for (auto it = g_draws.rbegin(); it != g_draws.rend(); ++it)
            if (it->hwndItem == third)
                return *it;
        return DRAWITEMSTRUCT{};
    };
    SetFocus(third);
    // There is no Pump after SetFocus, so the button has to be redrawn within the call itself.
    EXPECT_EQ(last().itemAction, ODA_FOCUS);
    EXPECT_EQ(last().itemState, ODS_FOCUS);
    EXPECT_EQ(last().CtlType, ODT_BUTTON);
    EXPECT_EQ(last().CtlID, static_cast<UINT>(kThird));
    // Only the press is sent; the point lies in Third, which covers 10..89 by 50..79.
    WindowInjectMouse(game, WM_LBUTTONDOWN, kDlgX + 20, kDlgY + 60);
    Pump();
    EXPECT_EQ(last().itemAction, ODA_SELECT);
    EXPECT_EQ(last().itemState, ODS_SELECTED | ODS_FOCUS);
    EXPECT_EQ(Shown(kDlgX + 20, kDlgY + 60), Rgb(kButtonDown));
    // Moving off while the button holds the mouse lifts it; letting go there is no click.
    WindowInjectMouse(game, WM_MOUSEMOVE, kDlgX + 150, kDlgY + 140);
    Pump();
    EXPECT_EQ(last().itemState, ODS_FOCUS);
    WindowInjectMouse(game, WM_LBUTTONUP, kDlgX + 150, kDlgY + 140);
    Pump();
    EXPECT_TRUE(Commands().empty());
    // A kill-focus sent by someone else draws it unfocused while it keeps the focus.
    SendMessage(third, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(last().itemState, 0u);
    // WM_KILLFOCUS sent by hand changes how the button is drawn, but the system's own record of
    // the focus stays.
    EXPECT_EQ(GetFocus(), third);
    EnableWindow(third, FALSE);
    Pump();
    // Looks at the disabled bit alone, as a button that loses its input may have other state bits
    // too.
    EXPECT_EQ(last().itemState & ODS_DISABLED, ODS_DISABLED);
}

TEST_F(Dialogs, EditsTakeTypingUnlessReadOnly)
{
    Open();
    HWND edit = Item(kEdit);
    std::vector<UINT> colours;
    // Only records which colour message the edit sends; zero leaves the colours to the default
    // handling.
    g_onMessage = [&](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC)
            colours.push_back(message);
        return 0;
    };
    auto text = [&] {
        char buffer[64];
        GetDlgItemText(dialog, kEdit, buffer, sizeof buffer);
        return std::string(buffer);
    };
    // Focus by the dialog manager selects all, so typing replaces the text.
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    Key('X');
    Key('Y');
    // The keys are pressed without Shift, so they give small letters, and the first replaces the
    // selected "abc".
    EXPECT_EQ(text(), "xy");
    Key(VK_BACK);
    Key(VK_HOME);
    WindowInjectChar('Q');
    Pump();
    // Backspace leaves "x", Home puts the caret in front of it, and the Q goes in there.
    EXPECT_EQ(text(), "Qx");
    SendMessage(edit, EM_LIMITTEXT, 3, 0);
    for (char c : std::string("abc"))
        WindowInjectChar(c);
    Pump();
    // The text has two characters and the limit is 3, so "a" goes in at the caret after Q while
    // "b" and "c" are refused.
    EXPECT_EQ(text(), "Qax") << "the limit stops typing";
    std::vector<std::uint32_t> frame;
    int w, h;
    // Composing makes the edit paint, and painting is when it asks its parent for colours.
    WindowComposeFrame(game, frame, w, h);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.back(), WM_CTLCOLOREDIT);
    SendMessage(edit, EM_SETREADONLY, TRUE, 0);
    WindowInjectChar('z');
    Key(VK_DELETE);
    EXPECT_EQ(text(), "Qax");
    WindowComposeFrame(game, frame, w, h);
    EXPECT_EQ(colours.back(), WM_CTLCOLORSTATIC) << "read-only edits take the static colours";
    // Read-only stops the user's typing, not the program: setting the text still works.
    SetDlgItemText(dialog, kEdit, "set");
    EXPECT_EQ(text(), "set");
}

TEST_F(Dialogs, ListBoxesSortIgnoringCaseAndKeepItemData)
{
    Open();
    HWND list = Item(kList);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    for (const char* name : {"delta", "Alpha", "charlie", "Bravo", "echo", "foxtrot", "golf"}) {
        auto at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // Each line gets data made from its second letter at the index LB_ADDSTRING returned.
        // Later insertions shift the line, and the data has to move with it: "delta" starts at 0
        // and ends at 3, still with 1000 + 'e' = 1101.
        SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), 1000 + name[1]);
    }
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 7);
    std::vector<std::string> order;
    for (int i = 0; i < 7; ++i) {
        char buffer[32];
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        order.push_back(buffer);
        EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0), 1000 + buffer[1]) << buffer;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta", "echo", "foxtrot", "golf"}));
    // A click on the second line selects it and tells the dialog.
    int line = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    Click(110, 80 + line + line / 2);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    int told = 0;
    for (const Call& c : g_calls)
        told += c.message == WM_COMMAND && c.wParam == MAKEWPARAM(kList, LBN_SELCHANGE);
    // Exactly one notification: g_calls has not been cleared since Open, so a second one would
    // show here.
    EXPECT_EQ(told, 1);
    // The list is no tab stop; it gets this key because the click gave it the focus.
    Key(VK_END);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 6);
    EXPECT_GT(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0) << "the selection scrolled into view";
    // Indices run from 0 to 6, so 9 is refused both when selecting and when asking for data.
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 9, 0), LB_ERR);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("only"));
    // This is the place of the third line, while the list now holds a single one.
    Click(110, 80 + 2 * line + line / 2);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR) << "a click below the lines chooses nothing";
}

// The time FakeClock reports, in nanoseconds: 100'000'000 is the 100 ms period of the timer below.
std::int64_t g_now = 0;
std::int64_t FakeClock()
{
    return g_now;
}

TEST_F(Dialogs, TimersComeOncePerPeriodHoweverLateAndStopWhenKilled)
{
    Open();
    // The time source is shared by the whole process, so the old one is kept and put back at the
    // end of the test.
    TimeSource old = SetTimeSource(&FakeClock);
    g_now = 1'000'000'000;
    SetTimer(dialog, 7, 100, nullptr);
    // Handles what is due and returns the total since the dialog opened, not the number of new
    // ticks.
    auto ticks = [&] {
        Pump();
        int n = 0;
        for (const Call& c : g_calls)
            n += c.message == WM_TIMER && c.wParam == 7;
        return n;
    };
    EXPECT_EQ(ticks(), 0);
    g_now += 99'000'000;
    EXPECT_EQ(ticks(), 0);
    // 99 ms and 1 ms make exactly one period, so the timer is due at the boundary itself and not
    // just after it.
    g_now += 1'000'000;
    EXPECT_EQ(ticks(), 1);
    g_now += 1'000'000'000; // ten periods late: one message
    EXPECT_EQ(ticks(), 2);
    EXPECT_TRUE(KillTimer(dialog, 7));
    g_now += 1'000'000'000;
    EXPECT_EQ(ticks(), 2);
    // The timer is gone already, so killing it a second time reports failure.
    EXPECT_FALSE(KillTimer(dialog, 7));
    SetTimeSource(old);
}

TEST_F(Dialogs, TheWindowRegionClipsThePictureAndTheMouse)
{
    Open();
    // Only the left half of the dialog remains.
    ASSERT_TRUE(SetWindowRgn(dialog, CreateRectRgn(0, 0, kDlgW / 2, kDlgH), TRUE));
    EXPECT_EQ(Shown(kDlgX + 20, kDlgY + 20), Rgb(kButtonUp));
    EXPECT_EQ(Shown(kDlgX + 110, kDlgY + 20), Rgb(kGameBackground)) << "the Cancel button is cut away";
    Click(110, 20);
    EXPECT_TRUE(Commands().empty()) << "the mouse goes through the cut-away part";
    // GetWindowRgn fills a region that must already exist; this copy stays the test's own and is
    // deleted below.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(dialog, copy), SIMPLEREGION);
    DeleteObject(copy);
}

TEST_F(Dialogs, TheMouseGoesToTheEnabledChildUnderIt)
{
    Open();
    std::vector<UINT> dialogMouse;
    // Keeps the position of each press that reaches the dialog itself and not one of its controls.
    g_onMessage = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
        if (hwnd == dialog && message == WM_LBUTTONDOWN)
            dialogMouse.push_back(static_cast<UINT>(lParam));
        if (message == WM_SETCURSOR && reinterpret_cast<HWND>(hwnd) == dialog) {
            // For a dialog procedure TRUE only means that the message was handled; the value the
            // sender gets back is the one stored under DWLP_MSGRESULT.
            SetWindowLongPtr(dialog, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return 0;
    };
    Click(95, 20); // between the two buttons: the dialog's face
    // The edge columns: 100 is the first of Cancel and 89 the last of OK, whose 80 pixels start at
    // 10.
    Click(100, 20);
    Click(89, 20);
    EXPECT_EQ(Commands(), (std::vector<int>{IDCANCEL, IDOK}));
    Click(50, 95); // a static without SS_NOTIFY lets the mouse through
    EnableWindow(Item(kThird), FALSE);
    Click(20, 60); // so does a disabled button
    EXPECT_EQ(dialogMouse, (std::vector<UINT>{static_cast<UINT>(MAKELPARAM(95, 20)),
                                              static_cast<UINT>(MAKELPARAM(50, 95)),
                                              static_cast<UINT>(MAKELPARAM(20, 60))}));
    // The capture takes the mouse wherever it is.
    SetCapture(Item(kThird));
    POINT p{kGameX + kDlgX + 5, kGameY + kDlgY + 5};
    // WindowFromPoint goes by position alone, so the dialog is found although the button holds the
    // capture.
    EXPECT_EQ(WindowFromPoint(p), dialog);
    ReleaseCapture();
    // The dialog answered WM_SETCURSOR for its child, which then keeps its hands off.
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The point lies over the edit, whose own cursor would be the I-beam if the dialog had not
    // answered first.
    WindowInjectMouse(game, WM_MOUSEMOVE, kDlgX + 120, kDlgY + 55);
    Pump();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    g_onMessage = nullptr;
    // One pixel further on, so that this is a real move; with g_onMessage gone nobody answers for
    // the edit.
    WindowInjectMouse(game, WM_MOUSEMOVE, kDlgX + 121, kDlgY + 55);
    Pump();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_IBEAM)) << "the edit's class cursor";
}

TEST_F(Dialogs, DrawTextWrapsAtWordsInsideItsRectangle)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
    // The screen DC is needed only to create the memory DC and the bitmap, and is given back at
    // once.
    ReleaseDC(nullptr, screen);
    SelectObject(dc, bitmap);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    RECT wide{0, 0, 400, 0};
    // With DT_CALCRECT nothing is drawn; the return value is the height of the text, here a single
    // line.
    EXPECT_EQ(DrawText(dc, "one two three", -1, &wide, DT_CALCRECT | DT_WORDBREAK), tm.tmHeight);
    SIZE two{};
    // The width of "one two" is measured and not assumed, so the third word has to wrap whatever
    // the font is.
    GetTextExtentPoint32(dc, "one two", 7, &two);
    RECT narrow{0, 0, two.cx, 0};
    EXPECT_EQ(DrawText(dc, "one two three", -1, &narrow, DT_CALCRECT | DT_WORDBREAK), 2 * tm.tmHeight);
    RECT lines{0, 0, 10, 0};
    // "\n" and "\r\n" each end one line, which makes three; without DT_WORDBREAK the narrow width
    // of 10 breaks nothing.
    EXPECT_EQ(DrawText(dc, "a\nb\r\nc", -1, &lines, DT_CALCRECT), 3 * tm.tmHeight);
    // Nothing outside the rectangle is drawn.
    RECT box{10, 10, 30, 30};
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, "WWWWWWWWWWWW", -1, &box, DT_LEFT | DT_SINGLELINE);
    // The text is white on a bitmap that nothing has painted yet, so any nonzero pixel was put
    // there by DrawText.
    bool inside = false, outside = false;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (GetPixel(dc, x, y) != 0)
                (x >= 10 && x < 30 && y >= 10 && y < 30 ? inside : outside) = true;
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
    // The bitmap is still selected into the DC, so the DC has to go first.
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST_F(Dialogs, TheScreenDcReadsTheComposedPicture)
{
    Open();
    HDC screen = GetDC(nullptr);
    // Screen positions need the window's origin added, and GetPixel returns a COLORREF, so no
    // conversion through Rgb is needed.
    EXPECT_EQ(GetPixel(screen, kGameX + 2, kGameY + 2), kGameBackground);
    EXPECT_EQ(GetPixel(screen, kGameX + kDlgX + 20, kGameY + kDlgY + 20), kButtonUp);
    ReleaseDC(nullptr, screen);
}

// A dialog can only be seen inside the game window: one placed partly outside
// is moved back in; one taller than the window keeps its bottom edge in view.
TEST_F(Dialogs, DialogsPlacedOutsideTheGameWindowAreMovedBackIn)
{
    Open();
    // A requested position and size with the rectangle that must result. The tall case is 480 +
    // 110 = 590 high; its bottom is held at 50 + 480 = 530, so its top is -60, or kGameY - 110.
    struct Case {
        int x, y, cx, cy;
        RECT expected; // client rectangle on the screen
    } cases[] = {
        {kGameX - 50, kGameY - 30, kDlgW, kDlgH, {kGameX, kGameY, kGameX + kDlgW, kGameY + kDlgH}},
        {kGameX + kGameW - 10, kGameY + kGameH - 10, kDlgW, kDlgH,
         {kGameX + kGameW - kDlgW, kGameY + kGameH - kDlgH, kGameX + kGameW, kGameY + kGameH}},
        {kGameX + 20, kGameY - 55, kDlgW, kGameH + 110,
         {kGameX + 20, kGameY - 110, kGameX + 20 + kDlgW, kGameY + kGameH}},
        {kGameX + 30, kGameY + 40, kDlgW, kDlgH, {kGameX + 30, kGameY + 40, kGameX + 30 + kDlgW, kGameY + 40 + kDlgH}},
    };
    for (const Case& c : cases) {
        // SWP_NOZORDER makes the null second argument count for nothing, so only place and size
        // change.
        SetWindowPos(dialog, nullptr, c.x, c.y, c.cx, c.cy, SWP_NOZORDER);
        RECT r{};
        GetWindowRect(dialog, &r);
        EXPECT_EQ(r.left, c.expected.left) << c.x << "," << c.y;
        EXPECT_EQ(r.top, c.expected.top) << c.x << "," << c.y;
        EXPECT_EQ(r.right, c.expected.right) << c.x << "," << c.y;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.x << "," << c.y;
    }
}

TEST_F(Dialogs, ScrollBarsTellTheirParentWhatTheMouseAsks)
{
    Open();
    // The bar covers 184..199 by 0..99, and the edit and the list end at 189, so clicks at x = 190
    // can only hit the bar. For a child window the menu argument is its control id, 20.
    HWND bar = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 184, 0, 16, 100, dialog,
                              reinterpret_cast<HMENU>(20), nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(bar, SB_CTL, &info, TRUE);
    // SetScrollPos returns the position before the call, here 0, and not the one it ends up with.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 500, TRUE), 0);
    // The range 0..99 with a page of 10 leaves 99 - 10 + 1 = 90 as the highest position.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 90) << "the last position shows the last page";
    SetScrollPos(bar, SB_CTL, 0, TRUE);
    auto codes = [&] {
        std::vector<int> out;
        // WM_VSCROLL carries the bar's handle in lParam, which keeps out messages from the list's
        // own scroll bar.
        for (const Call& c : g_calls)
            if (c.message == WM_VSCROLL && reinterpret_cast<HWND>(c.lParam) == bar)
                out.push_back(LOWORD(c.wParam));
        return out;
    };
    Click(190, 95); // the lower arrow
    EXPECT_EQ(codes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    g_calls.clear();
    // The thumb dragged to the bottom.
    WindowInjectMouse(game, WM_LBUTTONDOWN, kDlgX + 190, kDlgY + 20);
    Pump(); // the bar takes the mouse
    // y = 140 is far below the end of the bar at 100, so the thumb must stop at its last position.
    WindowInjectMouse(game, WM_MOUSEMOVE, kDlgX + 190, kDlgY + 140);
    WindowInjectMouse(game, WM_LBUTTONUP, kDlgX + 190, kDlgY + 140);
    Pump();
    std::vector<int> drag = codes();
    EXPECT_EQ(drag, (std::vector<int>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    for (const Call& c : g_calls) {
        if (c.message == WM_VSCROLL && LOWORD(c.wParam) == SB_THUMBPOSITION) {
            // The high word carries the position asked for, limited to 90 as above.
            EXPECT_EQ(HIWORD(c.wParam), 90);
        }
    }
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0) << "the parent moves the thumb, not the bar";
}

// A 32-bit .cur of 4 x 4 pixels with its hotspot at (1, 2); cut shorter, no cursor.
std::vector<std::uint8_t> CursorFile()
{
    std::vector<std::uint8_t> d;
    // Writes the low byte first, as the file format wants; bytes gives the width of the field.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // A header of 40 bytes, 64 bytes of pixels and 4 mask rows padded to 4 bytes each: 40 + 64 +
    // 16 = 120.
    std::uint32_t image = 40 + 4 * 4 * 4 + 4 * 4;
    put(0, 2), put(2, 2), put(1, 2);                          // directory: a cursor, one image
    // The directory takes 6 bytes and this entry 16, so the image starts at 22, the entry's last
    // field.
    put(4, 1), put(4, 1), put(0, 1), put(0, 1), put(1, 2), put(2, 2), put(image, 4), put(22, 4);
    // The height is given as 8 for a picture of 4 rows, because colour rows and mask rows are
    // counted together.
    put(40, 4), put(4, 4), put(8, 4), put(1, 2), put(32, 2), put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4),
        put(0, 4);
    for (int i = 0; i < 16; ++i)
        put(0xFF112233, 4);
    for (int i = 0; i < 4; ++i)
        put(0, 4); // AND mask rows
    return d;
}

TEST(PlatformFiles, CursorsAndBitmapsReadFromFilesAndRefuseShortOnes)
{
    std::string base = UniqueTempPath("dialogfiles");
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        std::string path = base + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    std::vector<std::uint8_t> cur = CursorFile();
    HCURSOR cursor = LoadCursorFromFile(write("hand.cur", cur).c_str());
    ASSERT_NE(cursor, nullptr);
    HCURSOR old = SetCursor(cursor);
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_NE(GetCursor(), cursor) << "destroying the cursor in use puts the arrow back";
    SetCursor(old);
    // The file shrinks from 142 to 122 bytes. The directory still promises 120 bytes of image but
    // 100 remain, so the last pixel and the whole mask are missing.
    cur.resize(cur.size() - 20);
    EXPECT_EQ(LoadCursorFromFile(write("short.cur", cur).c_str()), nullptr);
    EXPECT_EQ(LoadCursorFromFile((base + "none.cur").c_str()), nullptr);

    // A 24-bit bottom-up picture of 2 x 2: red, green over blue, white.
    std::vector<std::uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0,
                                     0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0,
                                     255, 0, 0, 255, 255, 255, 0, 0, // bottom row: blue, white, padding
                                     0, 0, 255, 0, 255, 0, 0, 0};   // top row: red, green, padding
    auto bitmap = static_cast<HBITMAP>(LoadImage(nullptr, write("pic.bmp", bmp).c_str(), IMAGE_BITMAP, 0, 0,
                                                 LR_LOADFROMFILE));
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    // The file stores the bottom row first and blue before red, so these four checks catch a swap
    // of rows or of channels.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    DeleteDC(dc);
    DeleteObject(bitmap);
    // Each row is 6 bytes padded to 8, so this cuts off the whole top row while the header still
    // announces two.
    bmp.resize(bmp.size() - 8);
    EXPECT_EQ(LoadImage(nullptr, write("short.bmp", bmp).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    for (const char* name : {"hand.cur", "short.cur", "pic.bmp", "short.bmp"})
        std::remove((base + name).c_str());
}

TEST(PlatformShell, AutomatedRunsOpenNothingAndTheComputerNameFits)
{
    setenv("KELVOR_AUTOMATED", "1", 1);
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.lpVerb = "open";
    info.lpFile = "http://example.invalid/; touch /tmp/never";
    EXPECT_TRUE(ShellExecuteEx(&info));
    // By the old ShellExecute convention a value above 32 means success, so callers believe the
    // page was opened.
    EXPECT_GT(reinterpret_cast<std::intptr_t>(info.hInstApp), 32);
    // Automated runs do not accept just anything: a verb other than "open" is still refused here.
    info.lpVerb = "print";
    EXPECT_FALSE(ShellExecuteEx(&info));
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    // One byte is too small for any name, so the call must fail and put the needed size here.
    DWORD size = 1;
    EXPECT_FALSE(GetComputerName(name, &size));
    EXPECT_GT(size, 1u) << "the size needed";
    size = sizeof name;
    ASSERT_TRUE(GetComputerName(name, &size));
    // On success the size no longer counts the closing zero, so it equals the length of the
    // string.
    EXPECT_EQ(size, std::string(name).size());
    // A dot would mean a full domain name, where only the host's own name is wanted.
    EXPECT_EQ(std::string(name).find('.'), std::string::npos);
}

} // namespace
