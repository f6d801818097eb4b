// The library's two entry points, its state for one load and the common
// frame of the skinned dialogs.
#include "prandel/Library.h"

#include "engine/BitmapImage.h"
#include "prandel/GameImports.h"
#include "prandel/logic/MenuLogic.h"

#include <platform/system.h>

#include <cstring>
#include <dlfcn.h>

SessionNode* g_pSessionInfo = nullptr;

namespace prandel {

namespace {

Library g_library;

// The module handle the game's LoadLibrary gave for this library.
HINSTANCE OwnModule()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&OwnModule), &info) || !info.dli_fname)
        return nullptr;
    // RTLD_NOLOAD gives the handle only if the library is already loaded, but still counts a
    // reference, which the dlclose below returns.
    void* handle = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle); // only asked for, not kept
    return static_cast<HINSTANCE>(handle);
}

// DllMain's share: the module handle and the templates, once per load.
void Attach()
{
    Library& lib = Lib();
    // Registers once per load. When the handle could not be found, instance stays null and the
    // next entry point call tries again.
    if (lib.instance)
        return;
    lib.instance = OwnModule();
    if (lib.instance)
        RegisterDialogs(lib.instance);
}

// DllMain's attach: the templates are there from the load on (the entry
// points attach again should static initialisation have run after this).
__attribute__((constructor)) void Load()
{
    Attach();
}

// Takes the module's templates out of the dialog registry before the library is unmapped; a later
// lookup would otherwise follow pointers into memory that is gone.
__attribute__((destructor)) void Detach()
{
    // The templates live in this library's memory.
    if (g_library.instance)
        SetModuleDialogs(g_library.instance, nullptr, 0);
}

// Makes the cursor visible for a dialog and puts its display count back
// afterwards, whatever way the dialog ends. The count returns to exactly its
// value at entry, so repeated menu calls do not make it drift.
class CursorScope {
public:
    CursorScope()
    {
        int count = ShowCursor(TRUE);
        // ShowCursor returns the count after its change, so the value at entry is one less. From
        // -2 the first call gives -1, entry_ becomes -2, and the loop below raises the count to 0.
        entry_ = count - 1;
        while (count < 0)
            count = ShowCursor(TRUE);
        count_ = count;
    }
    ~CursorScope()
    {
        int count = count_;
        // count_ is above entry_, so this loop runs at least once and picks up the real count from
        // ShowCursor, even if a dialog changed it meanwhile. Should that turn out below entry_,
        // the second loop climbs back.
        while (count > entry_)
            count = ShowCursor(FALSE);
        while (count < entry_)
            count = ShowCursor(TRUE);
    }
    CursorScope(const CursorScope&) = delete;
    CursorScope& operator=(const CursorScope&) = delete;

private:
    int entry_ = 0;
    int count_ = 0;
};

void DrawBackgroundAt(HDC dc, int x, int y, int w, int h, int sx, int sy)
{
    HBITMAP picture = Lib().background;
    if (!picture || !dc)
        return;
    BITMAP info{};
    if (!GetObject(picture, sizeof info, &info))
        return;
    // Never past the picture: a blank or small one is drawn as far as it goes.
    w = std::min(w, static_cast<int>(info.bmWidth) - sx);
    h = std::min(h, static_cast<int>(info.bmHeight) - sy);
    // A source offset at or past the picture's edge leaves nothing to copy. Otherwise the size is
    // cut: 1024 wanted from an 800 wide picture at sx 0 gives 800.
    if (w <= 0 || h <= 0)
        return;
    HDC from = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(from, picture);
    BitBlt(dc, x, y, w, h, from, sx, sy, SRCCOPY);
    SelectObject(from, old);
    DeleteDC(from);
}

// Needs activeWindow, record and the resolved imports, so the entry point sets those first. The
// picture and its size stay in the library state, where DrawBackground finds the picture for later
// painting.
void PaintGameBackground()
{
    Library& lib = Lib();
    if (!lib.activeWindow || !lib.record)
        return;
    int w = 0, h = 0;
    const int index = BackgroundIndex(lib.record->screenWidth, lib.record->episode, w, h);
    // No picture fits this screen width and episode; the stored background and size stay as they
    // were.
    if (index < 0)
        return;
    const GameImports& game = Imports();
    lib.background = game.MenuBackground ? game.MenuBackground(lib.record->backgroundPictures, index) : nullptr;
    lib.screenWidth = w;
    lib.screenHeight = h;
    HDC dc = GetDC(lib.activeWindow);
    DrawBackgroundAt(dc, 0, 0, w, h, 0, 0);
    ReleaseDC(lib.activeWindow, dc);
}

void TakeCursors()
{
    Library& lib = Lib();
    // The cursor in force at entry serves as the normal one, so it must be read before a dialog
    // sets another.
    lib.normalCursor = GetCursor();
    if (lib.handFromFile && lib.handCursor)
        DestroyCursor(lib.handCursor);
    lib.handCursor = LoadCursorFromFile("menudata\\main\\hand.cur");
    // Records whether the hand is ours to destroy. When the file cannot be loaded, handCursor is
    // only a second name for the normal cursor, which must not be destroyed here.
    lib.handFromFile = lib.handCursor != nullptr;
    if (!lib.handCursor)
        lib.handCursor = lib.normalCursor;
}

void DropHandCursor()
{
    Library& lib = Lib();
    if (lib.handFromFile && lib.handCursor)
        DestroyCursor(lib.handCursor);
    lib.handCursor = nullptr;
    lib.handFromFile = false;
}

} // namespace

Library& Lib()
{
    return g_library;
}

void DrawBackground(HDC dc, int x, int y, int w, int h)
{
    DrawBackgroundAt(dc, x, y, w, h, 0, 0);
}

// Modal: returns only when the dialog has ended. The template is looked up under the library's own
// module handle, so Attach must have registered it.
INT_PTR OpenDialog(int templateId, HWND parent, DLGPROC proc)
{
    return DialogBoxParam(Lib().instance, MAKEINTRESOURCE(templateId), parent, proc, 0);
}

bool GameString(HINSTANCE module, UINT id, char* buffer, int size)
{
    // Leaves an empty string when the load fails, so size must be at least 1. A missing and an
    // empty string both give false.
    buffer[0] = 0;
    return LoadString(module, id, buffer, size) > 0;
}

void CentreOn(HWND dialog, const RECT& on, int w, int h)
{
    // A 400 wide dialog on an area from 0 to 800 lands at x 200; one 1000 wide lands at -100 and
    // overhangs both sides equally.
    const int x = on.left + (on.right - on.left - w) / 2;
    const int y = on.top + (on.bottom - on.top - h) / 2;
    SetWindowPos(dialog, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Takes ownership of the mask: its size and region are read first, then it is deleted, so the
// caller must not use it again. Null is allowed and keeps the template's size.
void FrameDialog(HWND dialog, CBitmapImage* mask)
{
    Library& lib = Lib();
    RECT on{};
    HWND centre = lib.gameWindow ? lib.gameWindow : GetDesktopWindow();
    GetClientRect(centre, &on);
    POINT origin{0, 0};
    ClientToScreen(centre, &origin);
    // A client rectangle starts at (0, 0); adding the client origin turns it into the screen
    // coordinates that placing the dialog needs.
    on.left += origin.x, on.right += origin.x, on.top += origin.y, on.bottom += origin.y;
    int w = mask ? mask->width : 0, h = mask ? mask->height : 0;
    HRGN region = mask && w > 0 && h > 0 ? mask->CreateRegion(0, 0) : nullptr;
    delete mask;
    if (w <= 0 || h <= 0) {
        // A missing outline would make an invisible dialog that still waits:
        // keep the template's size without an outline.
        RECT own{};
        GetWindowRect(dialog, &own);
        w = own.right - own.left, h = own.bottom - own.top;
    }
    CentreOn(dialog, on, w, h);
    // From here the window owns the region, so it is not deleted.
    if (region)
        SetWindowRgn(dialog, region, TRUE);
}

void PaintFace(HWND dialog, CBitmapImage* face)
{
    // BeginPaint and EndPaint run even without a face, because they mark the area as painted;
    // otherwise WM_PAINT would keep coming.
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(dialog, &paint);
    if (face && dc) {
        const RECT& r = paint.rcPaint;
        if (r.right > r.left && r.bottom > r.top)
            face->DrawRect(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, r.top, SRCCOPY);
        else
            face->Draw(dc, 0, 0, SRCCOPY);
    }
    EndPaint(dialog, &paint);
}

// Besides choosing the strip (0 plain, 1 focused, 2 pressed, with pressed winning) this records
// the focused button, which SkinButtonProc and ForgetFocusedButton rely on.
int StripIndex(const DRAWITEMSTRUCT& item)
{
    if (item.itemState & ODS_FOCUS)
        Lib().focusedSkinButton = item.hwndItem;
    if (item.itemState & ODS_SELECTED)
        return 2;
    return item.itemState & ODS_FOCUS ? 1 : 0;
}

// The mark lives in the control's user data, which therefore cannot hold anything else.
bool Chosen(HWND control)
{
    return GetWindowLongPtr(control, GWLP_USERDATA) == 1;
}

void SetChosen(HWND control, bool chosen)
{
    // An unchanged mark causes no repaint, so this can be called repeatedly without flicker.
    if (!control || Chosen(control) == chosen)
        return;
    SetWindowLongPtr(control, GWLP_USERDATA, chosen ? 1 : 0);
    InvalidateRect(control, nullptr, FALSE);
}

void DrawStrip(const DRAWITEMSTRUCT& item, CBitmapImage* picture, int strips)
{
    // Called before the picture test, so the focused button is recorded even when its picture is
    // missing.
    int strip = StripIndex(item);
    if (!picture)
        return;
    // Two strips are off and on: only the chosen mark picks the second.
    if (Chosen(item.hwndItem))
        strip = strips - 1;
    else if (strips < 3)
        strip = 0;
    const int w = item.rcItem.right - item.rcItem.left, h = item.rcItem.bottom - item.rcItem.top;
    // Strips are stacked downwards, each as high as the control. At height 30 with three strips, a
    // focused button reads from y 30 and a chosen one from y 60.
    picture->DrawRect(item.hDC, 0, 0, w, h, 0, strip * h, SRCCOPY);
}

void ForgetFocusedButton()
{
    Library& lib = Lib();
    if (!lib.focusedSkinButton)
        return;
    HWND button = lib.focusedSkinButton;
    // Cleared before the message goes out, since SendMessage runs the button's procedure at once.
    // With it null, the next mouse move over that same button asks for the focus again.
    lib.focusedSkinButton = nullptr;
    // It keeps the keyboard focus; it only stops looking focused.
    SendMessage(button, WM_KILLFOCUS, 0, 0);
}

void Skin(HWND button)
{
    if (!button)
        return;
    Library& lib = Lib();
    WNDPROC own = reinterpret_cast<WNDPROC>(GetWindowLongPtr(button, GWLP_WNDPROC));
    // One standard procedure is kept for all skinned buttons, so they must share a window class.
    // Our own procedure is never stored, as forwarding would then call itself without end.
    if (!lib.standardButton && own != &SkinButtonProc)
        lib.standardButton = own;
    SetWindowLongPtr(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinButtonProc));
}

LRESULT SkinButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Library& lib = Lib();
    WNDPROC standard = lib.standardButton;
    auto forward = [&] { return standard ? CallWindowProc(standard, hwnd, message, wParam, lParam) : 0; };
    HWND parent = GetParent(hwnd);
    switch (message) {
    case WM_MOUSEMOVE:
        // Pointing at a button gives it the focus; the test keeps further moves over it from
        // sending the message again. With TRUE as the last argument, WM_NEXTDLGCTL takes the
        // window itself.
        if (hwnd != lib.focusedSkinButton)
            SendMessage(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hwnd), TRUE);
        break;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_TAB:
            // With FALSE as the last argument, WM_NEXTDLGCTL moves to the previous control for a
            // nonzero wParam and to the next for 0.
            SendMessage(parent, WM_NEXTDLGCTL, (GetKeyState(static_cast<int>(VK_SHIFT)) & 0x8000) ? 1 : 0, FALSE);
            break;
        case VK_UP:
            SendMessage(parent, WM_NEXTDLGCTL, 1, FALSE);
            break;
        case VK_DOWN:
            SendMessage(parent, WM_NEXTDLGCTL, 0, FALSE);
            break;
        case VK_RETURN:
            // Sends the parent the same command as a click, so the dialogs need no key handling
            // for Enter.
            SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
            break;
        case VK_ESCAPE:
            SendMessage(parent, WM_COMMAND, IDCANCEL, 0);
            break;
        default:
            break;
        }
        // The command may have closed the dialog that held the button.
        if (!IsWindow(hwnd))
            return 0;
        break;
    case WM_SETFOCUS:
        // The recorded button may still be drawn as focused; it is told to let go. The new one is
        // recorded when it is next drawn.
        if (lib.focusedSkinButton && lib.focusedSkinButton != hwnd)
            SendMessage(lib.focusedSkinButton, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        break;
    case WM_SETCURSOR: {
        const int id = GetDlgCtrlID(hwnd);
        const bool link = id == id::kLink1 || id == id::kLink2;
        SetCursor(link && lib.linkCursor ? lib.handCursor : lib.normalCursor);
        return TRUE;
    }
    case WM_GETDLGCODE:
        // Without this flag the dialog manager would keep Tab, the arrows, Enter and Escape for
        // itself, and the key cases above would not be reached.
        return forward() | DLGC_WANTALLKEYS;
    default:
        break;
    }
    return forward();
}

// Picture i belongs to table row i, so Draw must be given the same table. Loading again frees the
// earlier pictures, and a control the dialog lacks is passed over by Skin.
template <int N>
void ControlPictures<N>::Load(HWND dialog, const PictureControl (&table)[N])
{
    for (int i = 0; i < N; ++i) {
        at[i] = std::make_unique<CBitmapImage>(table[i].picture);
        if (table[i].skin)
            Skin(GetDlgItem(dialog, table[i].id));
    }
}

template <int N>
void ControlPictures<N>::Draw(const DRAWITEMSTRUCT& item, const PictureControl (&table)[N]) const
{
    for (int i = 0; i < N; ++i)
        if (table[i].id == static_cast<int>(item.CtlID))
            DrawStrip(item, at[i].get(), table[i].strips);
}

// The dialogs' tables.
template struct ControlPictures<6>;
// The member bodies are in this source, so a table of another size needs its own line here, or its
// Load and Draw will not link.
template struct ControlPictures<9>;
template struct ControlPictures<20>;

INT_PTR CommonMessage(HWND dialog, UINT message, CBitmapImage* face)
{
    switch (message) {
    case WM_PAINT:
        PaintFace(dialog, face);
        return TRUE;
    case WM_SETCURSOR:
        SetCursor(Lib().normalCursor);
        // A dialog procedure's return value only says that the message was handled; the answer to
        // WM_SETCURSOR itself goes through DWLP_MSGRESULT.
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_MOUSEMOVE:
        // The pointer is over the dialog's bare face here, so the last button stops looking
        // focused.
        ForgetFocusedButton();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace prandel

using namespace prandel;

// Runs the menu and returns when its dialog has ended. The record is kept by pointer, not copied,
// so it must stay valid throughout; a null one only updates the state and opens nothing.
extern "C" __attribute__((visibility("default"))) void ShowGameDialogQuil(HMODULE gameInstance, MenuParams* record,
                                                                          int reserved)
{
    Attach();
    ResolveImports();
    Library& lib = Lib();
    lib.game = gameInstance;
    lib.record = record;
    lib.reserved = reserved;
    if (!record)
        return;
    {
        CursorScope cursor;
        TakeCursors();
        // Set before the background is painted, which draws on this window, and before the
        // dialogs, which take it as parent and centre on it.
        lib.activeWindow = lib.gameWindow = GetActiveWindow();
        PaintGameBackground();
        try {
            if (record->connectionKind == kKindDirect)
                OpenDialog(kPlay, lib.activeWindow, &PlayDlgProc);
            else
                OpenDialog(kMainMenu, lib.activeWindow, &MainMenuDlgProc);
        } catch (...) {
            // The normal cursor goes back before the hand is destroyed, so the cursor in force is
            // never a destroyed one. The rethrow then lets CursorScope restore the display count.
            SetCursor(lib.normalCursor);
            DropHandCursor();
            throw;
        }
    }
    SetCursor(lib.normalCursor);
    DropHandCursor();
}

extern "C" __attribute__((visibility("default"))) void KelvorMessageBoxQuil(HMODULE, const char* text)
{
    Attach();
    ResolveImports();
    Library& lib = Lib();
    // Without a usable text no box opens; this comes before the cursor is touched, so nothing has
    // to be put back.
    if (!CopyMessageText(lib.message, text))
        return;
    CursorScope cursor;
    lib.normalCursor = GetCursor();
    HWND active = GetActiveWindow();
    // The latest popup becomes the parent, so a box raised while a menu dialog is open belongs to
    // that dialog and not to the window behind it.
    lib.activeWindow = active ? GetLastActivePopup(active) : nullptr;
    // A box shown without the menu centres on the window it belongs to.
    if (!lib.gameWindow)
        lib.gameWindow = active;
    OpenDialog(kMessageBox, lib.activeWindow, &MessageBoxDlgProc);
    SetCursor(lib.normalCursor);
}
