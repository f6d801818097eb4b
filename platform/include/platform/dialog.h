// Dialogs and controls on the window family: templates registered in code per
// module, modal loops that nest, the dialog manager (focus, Tab, Enter, Esc,
// next control), and the controls BUTTON, STATIC, EDIT, LISTBOX and SCROLLBAR.
// Painting (BeginPaint, InvalidateRect, window regions) lives here too.
//
// None of these windows has an SDL window: a top-level dialog is composed into
// the SDL window its owner chain leads to, over what that window showed last
// (the game's last frame, or what was drawn into its DC), masked by the
// dialog's window region; children paint into their top-level window's
// pixels. While a modal loop runs the game's frames do not: the loop takes
// SDL's events and the queue's messages (messages posted from other threads
// included) and shows the composed picture on the game window. Without a
// display everything runs the same, only nothing is shown.
//
// Automated runs: a modal hook (SetModalHook) is told when a modal loop starts
// and whenever it has nothing left to do; from there a test posts or sends
// input (WindowInjectMouse/Key/Char go through hit testing and focus like real
// input) and reads the composed picture (WindowComposeFrame). With
// KELVOR_AUTOMATED=1 and no hook set, a modal dialog that runs out of work is
// answered as if Esc was pressed (WM_COMMAND IDCANCEL), so nothing ever
// waits for a person.
#pragma once

#include <platform/gdi.h>
#include <platform/window.h>

#include <cstdint>
#include <vector>

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// --- templates: pixels, client coordinates of the dialog. Classes are
// "BUTTON", "STATIC", "EDIT", "LISTBOX" and "SCROLLBAR" (any registered class
// works too). Items become children in their order, which is the tab order.
struct DLGITEMDESC {
    const char* className;
    int id;
    DWORD style;
    int x, y, cx, cy;
    const char* text;
};

struct DLGDESC {
    int id;
    DWORD style;
    DWORD exStyle;
    int cx, cy;
    const char* fontFace; // null: the default font
    int pointSize;
    const DLGITEMDESC* items;
    int itemCount;
};

// The module's templates (kept by pointer: they must outlive their use); a
// null table unregisters.
PLATFORM_API void SetModuleDialogs(HINSTANCE module, const DLGDESC* dialogs, int count);

// Dialog styles.
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;

// Window values of dialogs (GetWindowLongPtr / SetWindowLongPtr).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

// --- dialogs
// Finds template name (MAKEINTRESOURCE(id)) of module, makes the dialog owned
// by parent's top-level window, sends WM_INITDIALOG (param in its long
// parameter), disables the owner and runs until EndDialog; returns its result,
// or -1 when there is no such template. Loops nest.
PLATFORM_API INT_PTR DialogBoxParam(HINSTANCE module, const char* name, HWND parent, DLGPROC proc, LPARAM param);
inline INT_PTR DialogBox(HINSTANCE module, const char* name, HWND parent, DLGPROC proc)
{
    return DialogBoxParam(module, name, parent, proc, 0);
}
// A modeless dialog: made and initialised, shown when its style has WS_VISIBLE.
PLATFORM_API HWND CreateDialogParam(HINSTANCE module, const char* name, HWND parent, DLGPROC proc, LPARAM param);
// Ends the modal loop of the dialog once the current message is handled.
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
// The window procedure of dialogs: the dialog procedure first; what it
// leaves to the default (returns FALSE) the dialog manager handles.
PLATFORM_API LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Keyboard handling of the dialog manager for a message taken from the queue:
// Tab and Shift+Tab, arrows, Enter (IDOK or the default button) and Esc
// (IDCANCEL), unless the focus control asks for the keys (WM_GETDLGCODE).
// TRUE when the message was for the dialog and has been handled.
PLATFORM_API BOOL IsDialogMessage(HWND dialog, MSG* msg);

PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
PLATFORM_API BOOL SetDlgItemText(HWND dialog, int id, const char* text);
PLATFORM_API UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
PLATFORM_API LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// The next (or previous) enabled, visible control with WS_TABSTOP after
// control, wrapping around; the control itself when there is no other.
PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

// WM_GETDLGCODE answers.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// --- painting
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
// The DC draws into the window's place in its top-level window's pixels,
// clipped to the window and the part to paint; WM_ERASEBKGND is sent first
// when the invalidation asked for erasing.
PLATFORM_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
PLATFORM_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A null rect is the whole client area. Children inside the part are
// invalidated with it. WM_PAINT comes once nothing else waits in the queue.
PLATFORM_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
PLATFORM_API BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// UpdateWindow (window.h) sends WM_PAINT at once to the window and its
// children that need it.

// The region (window coordinates) outside which the window neither shows nor
// takes the mouse; the window owns it from now on (null removes it).
PLATFORM_API int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// A copy of the window's region into region; RGN_ERROR when there is none.
PLATFORM_API int GetWindowRgn(HWND hwnd, HRGN region);

// --- buttons
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_OWNERDRAW = 0x000B;
constexpr DWORD BS_TYPEMASK = 0x000F;

constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_DOUBLECLICKED = 5;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_CLICK = 0x00F5;
constexpr LRESULT BST_UNCHECKED = 0x0000;
constexpr LRESULT BST_CHECKED = 0x0001;
constexpr LRESULT BST_PUSHED = 0x0004;
constexpr LRESULT BST_FOCUS = 0x0008;

constexpr WPARAM MAKEWPARAM(int lo, int hi)
{
    return static_cast<WPARAM>((static_cast<DWORD>(lo) & 0xFFFF) | ((static_cast<DWORD>(hi) & 0xFFFF) << 16));
}

// --- owner drawing (WM_DRAWITEM: the control's id in the word parameter)
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    std::uintptr_t itemData;
};

// --- statics
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_OWNERDRAW = 0x000D;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_CENTERIMAGE = 0x0200; // text: one line, centred from top to bottom
constexpr WORD STN_CLICKED = 0;

// --- edits (single line, text from the left)
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;

constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1; // start, end; (0, -1) selects all
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5; // 0: no limit
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;

constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_MAXTEXT = 0x0501;

// --- list boxes (single selection; with WS_VSCROLL a scroll bar shows at the
// right when the items do not fit; LBS_SORT inserts ignoring case)
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;

constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;

constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

// --- scroll bars (the SCROLLBAR control, and the list box's own)
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_ENDSCROLL = 8;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};

constexpr UINT SBM_SETPOS = 0x00E0;
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;
constexpr UINT SBM_GETRANGE = 0x00E3;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;

// For a SCROLLBAR control use SB_CTL. The control tells its parent of every
// action with WM_VSCROLL/WM_HSCROLL (the code in the low word, the thumb
// position in the high word, itself in the long parameter).
PLATFORM_API int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
PLATFORM_API BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
PLATFORM_API int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
PLATFORM_API int GetScrollPos(HWND hwnd, int bar);
PLATFORM_API BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);

// --- for tests and automated runs
// What a modal loop tells its hook.
constexpr int MODAL_START = 0; // the dialog is initialised and shown
constexpr int MODAL_IDLE = 1;  // the queue is empty and everything is painted
constexpr int MODAL_END = 2;   // EndDialog was called; the dialog still exists
using ModalHook = void (*)(HWND dialog, int event, void* user);
// One hook for every modal loop; null removes it.
PLATFORM_API void SetModalHook(ModalHook hook, void* user);
// Input as if it came from the mouse or keyboard: x, y in the client area of
// root (a window with an SDL window, or any top-level window without a
// display), hit-tested to the window under the point (or the capture); keys
// go to the focus window, and WM_CHAR follows a key down of a character as
// TranslateMessage makes it. Queued, not handled at once.
PLATFORM_API void WindowInjectMouse(HWND root, UINT message, int x, int y);
PLATFORM_API void WindowInjectKey(WPARAM vk, bool down);
PLATFORM_API void WindowInjectChar(char c);
// The picture root shows now: its own pixels (the last frame, or what was
// drawn into its DC) with every visible composed window over it, top row
// first, 0x00RRGGBB. Paints what waits to be painted first.
PLATFORM_API bool WindowComposeFrame(HWND root, std::vector<std::uint32_t>& pixels, int& width, int& height);
