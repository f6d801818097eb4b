// STATIC: text (left, centred or right, wrapping at words) on the parent's
// WM_CTLCOLORSTATIC brush, or owner-drawn (WM_DRAWITEM, ODT_STATIC). Without
// SS_NOTIFY the mouse passes through it to the parent.
#include "Controls.h"

using namespace window_detail;
using namespace controls;

namespace {

// Draws a label, or has the parent draw it, and reports clicks when SS_NOTIFY is set. The state
// struct is empty because style, text and enabled state are read from the window whenever a
// message needs them. Messages without a case of their own go to ControlDefault.
struct StaticState final : WindowExtra {};

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD style = Style(hwnd);
    switch (message) {
    case WM_NCHITTEST:
        return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (style & SS_NOTIFY)
            Notify(hwnd, STN_CLICKED);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_SETTEXT: {
        // The text is stored first, so the repaint asked for next shows the new one.
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        // The type is a number within the mask, not a set of flags. SS_OWNERDRAW is 13 and
        // SS_CENTER is 1, so a plain bit test would take an owner-drawn control for a centred one.
        if ((style & SS_TYPEMASK) == SS_OWNERDRAW) {
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_STATIC;
            di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
            di.hwndItem = hwnd;
            di.hDC = dc;
            di.rcItem = r;
            if (HWND parent = GetParent(hwnd))
                SendMessage(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        } else {
            HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
            if (brush)
                FillRect(dc, &r, brush);
            UseFont(hwnd, dc);
            // Set after ParentBrush, so grey replaces a text colour the parent may have chosen.
            if (!IsWindowEnabled(hwnd))
                SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            // DrawText centres vertically only together with DT_SINGLELINE, hence the pair.
            UINT format = (style & SS_CENTERIMAGE) ? DT_SINGLELINE | DT_VCENTER : DT_WORDBREAK;
            if (style & SS_NOPREFIX)
                format |= DT_NOPREFIX;
            DWORD kind = style & SS_TYPEMASK;
            if (kind == SS_CENTER)
                format |= DT_CENTER;
            else if (kind == SS_RIGHT)
                format |= DT_RIGHT;
            HWND__* w = Live(hwnd);
            DrawText(dc, w->text.c_str(), -1, &r, format);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return ControlDefault(hwnd, message, wParam, lParam);
    }
}

} // namespace

void window_detail::RegisterStaticClass()
{
    RegisterControl("STATIC", &StaticProc, IDC_ARROW);
}
