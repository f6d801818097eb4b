// A modal dialog on a display: it shows over the game's last rendered frame
// and a click that comes through SDL closes it.
#include <platform/d3dbackend.h>
#include <platform/dialog.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Paints a blue frame through the GL backend, runs a modal dialog on top of it, and on the loop's
// first idle event reads three pixels back and pushes a mouse press and release into SDL's queue.
// Hook and the test body share one Seen, passed as the hook's user pointer; its colours are
// checked only after DialogBoxParam has returned. The click has to travel from SDL's queue to the
// button, whose WM_COMMAND then makes Proc end the loop with IDOK.
constexpr int kW = 320, kH = 240;
constexpr int kDlgW = 120, kDlgH = 80;
// The dialog sits in the middle of the window: (320 - 120) / 2 = 100 and (240 - 80) / 2 = 80.
constexpr int kDlgX = (kW - kDlgW) / 2, kDlgY = (kH - kDlgH) / 2;

// The button covers 20..99 by 20..59 of the dialog, so the probe at (60, 40) is its middle and the
// one at (5, 5) hits bare face.
const DLGITEMDESC kItems[] = {
    {"BUTTON", IDOK, BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 20, 20, 80, 40, "OK"},
};
const DLGDESC kDialogs[] = {
    {200, WS_POPUP, 0, kDlgW, kDlgH, nullptr, 0, kItems, 1},
};

INT_PTR Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(di->hDC, &di->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT GameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

struct Seen {
    HWND window = nullptr;
    int idles = 0;
    std::uint32_t button = 0, outside = 0, face = 0;
};

void Hook(HWND dialog, int event, void* user)
{
    auto* seen = static_cast<Seen*>(user);
    // The count only moves on MODAL_IDLE, because the first test short-circuits; later idle events
    // return here, so a single click is queued.
    if (event != MODAL_IDLE || seen->idles++ != 0)
        return;
    // Shown once: read it, then click the button as a person would.
    std::vector<std::uint32_t> shown;
    ASSERT_TRUE(RenderReadShownFrame(seen->window, shown, kW, kH));
    auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y) * kW + x]; };
    seen->button = at(kDlgX + 60, kDlgY + 40);
    seen->outside = at(10, 10);
    seen->face = at(kDlgX + 5, kDlgY + 5);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.button.type = type;
        // SDL events name their window by id; the window of the current GL context is the one the
        // frame was rendered to.
        e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = kDlgX + 60;
        e.button.y = kDlgY + 40;
        SDL_PushEvent(&e);
    }
}

TEST(DialogOnDisplay, ShowsOverTheRenderedFrameAndClosesOnAClick)
{
    RenderSetBackend(RenderBackend::GL);
    ASSERT_EQ(D3DXInitialize(), S_OK);
    if (D3DXGetDeviceCount() == 0)
        GTEST_SKIP() << "no GL display";
    WNDCLASS wc{};
    wc.lpfnWndProc = GameProc;
    wc.lpszClassName = "dialog gl game";
    RegisterClass(&wc);
    HWND game = CreateWindowEx(0, wc.lpszClassName, "game", WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(game, nullptr);
    ID3DXContext* context = nullptr;
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, game, nullptr, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                  D3DX_DEFAULT, 1, kW, kH, D3DX_DEFAULT, &context),
              S_OK);
    // The game's frame: all blue.
    context->SetClearColor(0xFF0000FF);
    context->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    ASSERT_EQ(context->UpdateFrame(0), S_OK);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);

    SetModuleDialogs(nullptr, kDialogs, 1);
    Seen seen;
    seen.window = game;
    SetModalHook(&Hook, &seen);
    INT_PTR r = DialogBoxParam(nullptr, MAKEINTRESOURCE(200), game, &Proc, 0);
    // The hook holds a pointer to the local seen, so it is taken away before that goes out of
    // scope.
    SetModalHook(nullptr, nullptr);
    SetModuleDialogs(nullptr, nullptr, 0);

    EXPECT_EQ(r, IDOK) << "the click through SDL reached the button";
    EXPECT_EQ(seen.button, 0x00FF00u);
    EXPECT_EQ(seen.outside, 0x0000FFu) << "the game's frame stays under the dialog";
    // COLORREF keeps red in its low byte while the frame pixels are 0xRRGGBB, so the system colour
    // is put together again channel by channel.
    EXPECT_EQ(seen.face, (GetRValue(GetSysColor(COLOR_BTNFACE)) << 16) | (GetGValue(GetSysColor(COLOR_BTNFACE)) << 8) |
                             GetBValue(GetSysColor(COLOR_BTNFACE)));
    EXPECT_TRUE(IsWindowEnabled(game));
    context->Release();
    DestroyWindow(game);
    D3DXUninitialize();
}

} // namespace
