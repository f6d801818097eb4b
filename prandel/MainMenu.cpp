// The main menu: six picture buttons blended over the game's screen, and the
// About box.
#include "engine/BitmapImage.h"
#include "prandel/GameImports.h"
#include "prandel/Library.h"
#include "prandel/logic/MenuLogic.h"

#include <platform/system.h>

#include <memory>

namespace prandel {

namespace {

// Runs the main menu and the About box as two dialog procedures whose state lives from
// WM_INITDIALOG to WM_DESTROY. Open loads the pictures, places the buttons, copies what lies
// behind each into Lib().buttonCanvases and cuts the window to the buttons' outline. Draw later
// paints a picture over its canvas, so pictures and canvases share the index that Slot finds.
// Command lets the menu logic choose a step, opens the next dialog modally and turns its result
// into the menu's own end. The About box reports a chosen link through link1 and link2 in Lib().
struct MenuButtonDesc {
    int id;
    const char* picture;
    const char* mask;
    int y;
};

// In the order the menu subclasses them: Return first.
constexpr MenuButtonDesc kButtons[] = {
    {id::kReturn, "menudata\\main\\return.jpg", "menudata\\main\\return_alpha.bmp", 319},
    {id::kExit, "menudata\\main\\leave.jpg", "menudata\\main\\leave_alpha.bmp", 383},
    {id::kOptions, "menudata\\main\\options.jpg", "menudata\\main\\options_alpha.bmp", 192},
    {id::kAbout, "menudata\\main\\web.jpg", "menudata\\main\\web_alpha.bmp", 128},
    {id::kNetwork, "menudata\\main\\net.jpg", "menudata\\main\\net_alpha.bmp", 64},
    {id::kPlay, "menudata\\main\\play.jpg", "menudata\\main\\play_alpha.bmp", 0},
};
// Must match the rows of kButtons and the size of Library::buttonCanvases, since one index runs
// through all three.
constexpr int kButtonCount = 6;
constexpr int kWidth = 315;
constexpr int kRow = 64;
// The lowest button starts at 383 and is 64 high, so it ends at 447 = 7 * 64 - 1.
constexpr int kHeight = 7 * kRow - 1;

struct MainMenu {
    std::unique_ptr<CBitmapImage> pictures[kButtonCount];
    MenuParams saved{};
};
// Set only between WM_INITDIALOG and WM_DESTROY; Draw and Command rely on that.
MainMenu* g_menu = nullptr;

int Slot(int id)
{
    for (int i = 0; i < kButtonCount; ++i)
        if (kButtons[i].id == id)
            return i;
    // Draw takes a negative slot to mean a control that is not a menu button and paints nothing.
    return -1;
}

void Open(HWND dialog)
{
    Library& lib = Lib();
    for (int i = 0; i < kButtonCount; ++i)
        g_menu->pictures[i] = std::make_unique<CBitmapImage>(kButtons[i].picture, kButtons[i].mask);
    RECT on{};
    HWND centre = lib.gameWindow ? lib.gameWindow : GetDesktopWindow();
    GetWindowRect(centre, &on);
    CentreOn(dialog, on, kWidth, kHeight);
    RECT placed{};
    GetWindowRect(dialog, &placed);
    // The menu has no face of its own: only its buttons show, and the game's
    // screen stays visible between them.
    HRGN outline = CreateRectRgn(0, 0, 0, 0);
    // The buttons' backgrounds are what the game window shows behind them.
    HWND source = lib.gameWindow;
    POINT origin{0, 0};
    // With no game window the origin stays 0,0 and GetDC(nullptr) gives the whole screen, so
    // screen positions then serve as source positions unchanged.
    if (source)
        ClientToScreen(source, &origin);
    HDC screen = GetDC(source);
    for (int i = 0; i < kButtonCount; ++i) {
        HWND button = GetDlgItem(dialog, kButtons[i].id);
        Skin(button);
        MoveWindow(button, 0, kButtons[i].y, kWidth, kRow, FALSE);
        HRGN part = CreateRectRgn(0, kButtons[i].y, kWidth, kButtons[i].y + kRow);
        // Only the button rows join the region. No button covers rows 256 to 318, so the game
        // shows through there.
        CombineRgn(outline, outline, part, RGN_OR);
        DeleteObject(part);
        CCanvasDC& canvas = lib.buttonCanvases[i];
        canvas.Create(screen, RECT{0, 0, kWidth, kRow});
        // Turns the button's screen position into one in the source's client area. With the dialog
        // at 262,66 and the client origin at 100,50, the Options button (y 192) is copied from
        // 162,208.
        BitBlt(canvas.memoryDC, 0, 0, kWidth, kRow, screen, placed.left - origin.x,
               placed.top + kButtons[i].y - origin.y, SRCCOPY);
    }
    ReleaseDC(source, screen);
    // The system owns the region after this call, so outline must not be deleted or used again,
    // unlike the parts above.
    SetWindowRgn(dialog, outline, TRUE);
    SetForegroundWindow(dialog);
    SetActiveWindow(dialog);
    lib.record->returnToGame = 0;
    // Play first: Enter there only opens a setup that can be cancelled.
    SetFocus(GetDlgItem(dialog, id::kPlay));
}

void Draw(const DRAWITEMSTRUCT& item)
{
    const int slot = Slot(static_cast<int>(item.CtlID));
    if (slot < 0)
        return;
    if (item.itemState & ODS_DISABLED)
        Msg("Draw disabled item");
    const int state = StripIndex(item);
    // The strips lie one below the other, 64 rows each: state 2 takes rows 128 to 192.
    const RECT source{0, kRow * state, kWidth, kRow * state + kRow};
    g_menu->pictures[slot]->DrawButtonState(item.hDC, source, Lib().buttonCanvases[slot], state, 128);
}

void Repaint(HWND dialog)
{
    // Larger than the 315 x 447 menu, so every button is redrawn after a child dialog has covered
    // it.
    const RECT all{0, 0, 640, 480};
    InvalidateRect(dialog, &all, FALSE);
}

void Command(HWND dialog, int command)
{
    MenuParams& record = *Lib().record;
    switch (MainMenuCommand(record, g_menu->saved, command)) {
    case MenuStep::End0:
        EndDialog(dialog, 0);
        return;
    case MenuStep::End1:
        EndDialog(dialog, 1);
        return;
    case MenuStep::OpenPlay:
        // OpenDialog returns once the setup has closed. EndDialog only marks the menu for closing,
        // so the Repaint that follows still has a valid window.
        if (AfterMenuPlay(record, g_menu->saved, static_cast<int>(OpenDialog(kPlay, dialog, &PlayDlgProc))) ==
            MenuStep::End1)
            EndDialog(dialog, 1);
        Repaint(dialog);
        return;
    case MenuStep::OpenNetwork:
        if (AfterMenuNetwork(record, static_cast<int>(OpenDialog(kNetwork, dialog, &NetworkDlgProc))) ==
            MenuStep::End1)
            EndDialog(dialog, 1);
        Repaint(dialog);
        return;
    case MenuStep::OpenOptions:
        OpenDialog(kOptions, dialog, &OptionsDlgProc);
        AfterMenuOptions(record);
        Repaint(dialog);
        return;
    case MenuStep::OpenAbout: {
        Library& lib = Lib();
        // Cleared first, or a link chosen in an earlier About box would count again.
        lib.link1 = lib.link2 = false;
        OpenDialog(kAbout, dialog, &AboutDlgProc);
        char address[512];
        HINSTANCE program = GetModuleHandle(nullptr);
        if (lib.link1) {
            // A missing string skips only the page; the menu still closes with returnToGame set.
            if (GameString(program, 43, address, sizeof address))
                OpenWebPage(address);
            record.returnToGame = 1;
            EndDialog(dialog, 0);
        } else if (lib.link2) {
            if (GameString(program, 44, address, sizeof address))
                OpenWebPage(address);
            record.returnToGame = 1;
            EndDialog(dialog, 0);
        }
        return;
    }
    case MenuStep::Stay:
        return;
    }
}

} // namespace

INT_PTR MainMenuDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_menu = new MainMenu;
        Open(dialog);
        // FALSE keeps the focus that Open gave to Play; TRUE would let the dialog manager move it.
        return FALSE;
    case WM_PAINT: {
        // The game's screen behind the menu, then the buttons paint themselves.
        Library& lib = Lib();
        if (lib.gameWindow && lib.background) {
            HDC dc = GetDC(lib.gameWindow);
            DrawBackground(dc, 0, 0, lib.screenWidth, lib.screenHeight);
            ReleaseDC(lib.gameWindow, dc);
        }
        // FALSE passes the message on to the default procedure, which validates the update region.
        // TRUE without BeginPaint would make WM_PAINT come back endlessly.
        return FALSE;
    }
    case WM_DRAWITEM:
        Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        // BN_CLICKED is 0, so the IDCANCEL that the dialog manager sends for Esc passes this test
        // too.
        if (HIWORD(wParam) == BN_CLICKED)
            Command(dialog, LOWORD(wParam));
        return TRUE;
    case WM_NEXTDLGCTL:
        // A nonzero low word means wParam is already the handle of the control to focus, which the
        // default handling can do.
        if (LOWORD(lParam))
            return FALSE;
        {
            const int at = GetDlgCtrlID(GetFocus());
            SetFocus(GetDlgItem(dialog, NextInRing(at, wParam == 0)));
        }
        // The message's real result goes here; the TRUE below only says that it was handled.
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
        return TRUE;
    case WM_DESTROY:
        delete g_menu;
        g_menu = nullptr;
        return TRUE;
    default:
        return CommonMessage(dialog, message, nullptr);
    }
}

namespace {

CBitmapImage* g_about = nullptr;

} // namespace

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Library& lib = Lib();
    switch (message) {
    case WM_INITDIALOG: {
        char text[256];
        lib.linkCursor = GameString(lib.game, 36, text, sizeof text);
        g_about = new CBitmapImage("menudata\\main\\about.jpg");
        RECT on{};
        GetWindowRect(GetParent(dialog), &on);
        // The box takes the picture's size and is centred over its parent window.
        CentreOn(dialog, on, g_about->width, g_about->height);
        for (int link : {id::kLink1, id::kLink2}) {
            HWND button = GetDlgItem(dialog, link);
            Skin(button);
            MoveWindow(button, link == id::kLink1 ? 60 : 258, 398, 106, 44, FALSE);
        }
        ShowWindow(dialog, SW_SHOW);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(dialog, &paint);
        if (g_about && dc) {
            RECT client{};
            GetClientRect(dialog, &client);
            // Splits any difference between client area and picture evenly: a client 6 pixels
            // narrower than the picture gives x = -3.
            g_about->Draw(dc, (client.right - g_about->width) / 2, (client.bottom - g_about->height) / 2, SRCCOPY);
        }
        EndPaint(dialog, &paint);
        return TRUE;
    }
    case WM_DRAWITEM:
        return TRUE; // the picture under the links shows their addresses
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case id::kOk:
            EndDialog(dialog, 1);
            break;
        case id::kCancel:
            EndDialog(dialog, 0);
            break;
        case id::kLink1:
            // Must be set before the box closes, because the menu's Command reads it as soon as
            // OpenDialog returns and opens the page itself.
            lib.link1 = true;
            EndDialog(dialog, 0);
            break;
        case id::kLink2:
            lib.link2 = true;
            EndDialog(dialog, 0);
            break;
        default:
            break;
        }
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A click on the picture or a key closes the box with no link set, so the menu stays open.
        EndDialog(dialog, 0);
        return TRUE;
    case WM_DESTROY:
        delete g_about;
        g_about = nullptr;
        return TRUE;
    default:
        return CommonMessage(dialog, message, nullptr);
    }
}

} // namespace prandel
