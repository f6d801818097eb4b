// BUTTON: owner-drawn buttons (WM_DRAWITEM with the pushed, focus and
// disabled states), plain push buttons, check boxes and radio buttons.
#include "Controls.h"

using namespace window_detail;
using namespace controls;

namespace {

// Runs the button types from one window procedure, ButtonProc, with a ButtonState kept per window.
// A mouse press sets tracking and takes the capture, moves make pushed follow the pointer, and a
// release inside the button ends in Clicked; the space bar goes a similar way through spaceDown.
// Losing the focus, or the capture during a mouse press, drops the press without a click. Changes
// of state go through Redraw, which calls Draw at once for owner-drawn buttons and otherwise
// leaves it to WM_PAINT.
struct ButtonState final : WindowExtra {
    bool pushed = false;   // drawn pressed
    bool tracking = false; // the left button went down on it
    bool spaceDown = false;
    // Follows the focus messages, not GetFocus, which BM_GETSTATE asks instead.
    bool focusDrawn = false;
    LRESULT check = BST_UNCHECKED;
};

DWORD Kind(HWND hwnd)
{
    // The type is a number in the low bits, not a set of flags, so compare it whole:
    // BS_AUTOCHECKBOX, 3, contains the bits of BS_CHECKBOX, 2.
    return Style(hwnd) & BS_TYPEMASK;
}

void Draw(HWND hwnd, HDC dc, UINT action)
{
    ButtonState* s = State<ButtonState>(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    bool enabled = IsWindowEnabled(hwnd);
    if (Kind(hwnd) == BS_OWNERDRAW) {
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_BUTTON;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        di.itemAction = action;
        di.itemState = (s->pushed ? ODS_SELECTED : 0) | (s->focusDrawn ? ODS_FOCUS : 0) |
                       (enabled ? 0 : ODS_DISABLED);
        di.hwndItem = hwnd;
        di.hDC = dc;
        di.rcItem = r;
        // SendMessage returns after the parent has drawn, so di may live on the stack.
        if (HWND parent = GetParent(hwnd))
            SendMessage(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        return;
    }
    HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORBTN);
    FillRect(dc, &r, brush);
    UseFont(hwnd, dc);
    SetBkMode(dc, TRANSPARENT);
    // Set after ParentBrush, so it replaces a text colour the parent chose there.
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    char text[256];
    GetWindowText(hwnd, text, sizeof text);
    DWORD kind = Kind(hwnd);
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
        int box = 13;
        // Centred in height: in a button 24 high the box covers rows 5 to 17.
        RECT b{0, (r.bottom - box) / 2, box, (r.bottom - box) / 2 + box};
        FillRect(dc, &b, GetSysColorBrush(COLOR_WINDOW));
        Edge(dc, b, true);
        if (s->check == BST_CHECKED) {
            RECT mark{b.left + 3, b.top + 3, b.right - 3, b.bottom - 3};
            FillRect(dc, &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
        RECT t{box + 4, 0, r.right, r.bottom};
        DrawText(dc, text, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (s->focusDrawn)
            DrawFocusRect(dc, &t);
        return;
    }
    Edge(dc, r, s->pushed);
    RECT t = r;
    if (s->pushed)
        OffsetRect(&t, 1, 1);
    DrawText(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (s->focusDrawn) {
        RECT f = r;
        InflateRect(&f, -3, -3);
        DrawFocusRect(dc, &f);
    }
}

// Owner-drawn buttons are drawn at once on every change of state, as they are
// on the original platform; the others repaint later.
void Redraw(HWND hwnd, UINT action)
{
    // The state is already stored, so a hidden button shows it when it is painted later.
    if (!IsWindowVisible(hwnd))
        return;
    if (Kind(hwnd) != BS_OWNERDRAW) {
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    HDC dc = GetDC(hwnd);
    Draw(hwnd, dc, action);
    ReleaseDC(hwnd, dc);
}

void SetPushed(HWND hwnd, bool pushed)
{
    ButtonState* s = State<ButtonState>(hwnd);
    // Mouse moves repeat the same value; stopping here gives an owner-drawn button one WM_DRAWITEM
    // per real change.
    if (s->pushed == pushed)
        return;
    s->pushed = pushed;
    Redraw(hwnd, ODA_SELECT);
}

void Clicked(HWND hwnd)
{
    ButtonState* s = State<ButtonState>(hwnd);
    DWORD kind = Kind(hwnd);
    if (kind == BS_AUTOCHECKBOX) {
        s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Redraw(hwnd, ODA_DRAWENTIRE);
    } else if (kind == BS_AUTORADIOBUTTON) {
        s->check = BST_CHECKED;
        Redraw(hwnd, ODA_DRAWENTIRE);
    }
    // Sent last: the parent then reads the new check with BM_GETCHECK, and its handler may destroy
    // the window, after which s must not be used. BS_CHECKBOX and BS_RADIOBUTTON leave the check
    // to the parent.
    Notify(hwnd, BN_CLICKED);
}

bool Inside(HWND hwnd, LPARAM l)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // The coordinates are signed, since under capture the pointer can be left of or above the
    // button.
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    return PtInRect(&r, p);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ButtonState* s = State<ButtonState>(hwnd);
    if (!s)
        return 0;
    switch (message) {
    case WM_GETDLGCODE: {
        DWORD kind = Kind(hwnd);
        if (kind == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (kind == BS_PUSHBUTTON || kind == BS_OWNERDRAW)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (kind == BS_GROUPBOX)
            return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A second click of a double click is a press of its own.
        SetFocus(hwnd);
        // With the capture, the release arrives here even when the pointer has left the button.
        SetCapture(hwnd);
        s->tracking = true;
        SetPushed(hwnd, true);
        return 0;
    case WM_MOUSEMOVE:
        if (s->tracking)
            SetPushed(hwnd, Inside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP: {
        if (!s->tracking)
            return 0;
        bool click = s->pushed && Inside(hwnd, lParam);
        // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED it causes finds no press to
        // cancel.
        s->tracking = false;
        ReleaseCapture();
        SetPushed(hwnd, false);
        if (click)
            Clicked(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (s->tracking) {
            s->tracking = false;
            SetPushed(hwnd, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Key repeat comes through here too and changes nothing, as SetPushed ignores an equal
        // value.
        if (wParam == VK_SPACE && !s->tracking) {
            s->spaceDown = true;
            SetPushed(hwnd, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && s->spaceDown) {
            s->spaceDown = false;
            SetPushed(hwnd, false);
            Clicked(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
        s->focusDrawn = true;
        Redraw(hwnd, ODA_FOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Also when sent by someone while the button has no focus: it only
        // draws itself without focus then.
        s->focusDrawn = false;
        s->spaceDown = false;
        if (s->tracking) {
            s->tracking = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        // Cleared directly rather than by SetPushed, so one redraw shows both the lost focus and
        // the raised button.
        if (s->pushed)
            s->pushed = false;
        Redraw(hwnd, ODA_FOCUS);
        return 0;
    case WM_ENABLE:
        Redraw(hwnd, ODA_DRAWENTIRE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Draw(hwnd, dc, ODA_DRAWENTIRE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT: {
        // The new text must be stored before the repaint reads it.
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case BM_GETCHECK:
        return s->check;
    case BM_SETCHECK:
        if (s->check != static_cast<LRESULT>(wParam)) {
            s->check = static_cast<LRESULT>(wParam);
            Redraw(hwnd, ODA_DRAWENTIRE);
        }
        return 0;
    case BM_GETSTATE:
        // Checked, pushed and focused combine to 1 | 4 | 8 = 13.
        return s->check | (s->pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(hwnd, wParam != 0);
        return 0;
    case BM_CLICK:
        if (IsWindowEnabled(hwnd))
            Clicked(hwnd);
        return 0;
    default:
        return ControlDefault(hwnd, message, wParam, lParam);
    }
}

} // namespace

void window_detail::RegisterButtonClass()
{
    RegisterControl("BUTTON", &ButtonProc, IDC_ARROW);
}
