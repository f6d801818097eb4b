// SCROLLBAR: a bar that tells its parent what the mouse asks of it
// (WM_VSCROLL or WM_HSCROLL); the parent moves the thumb.
#include "Controls.h"

#include <algorithm>

using namespace window_detail;
using namespace controls;

namespace {

// Keeps the range, page size and position of a bar and turns mouse input into scroll codes for the
// parent. BarProc fetches the window's state through Bar, and the mouse messages run it through
// one of two modes: dragging the thumb, or repeating a line or page step on a timer. Neither mode
// changes the position; Tell reports the wish, and the parent answers with SBM_SETPOS or
// SBM_SETSCROLLINFO. The public functions at the end are wrappers that send those messages once
// IsBar has accepted the window.
struct BarState final : WindowExtra {
    ScrollBar bar;
    bool dragging = false;
    int dragOffset = 0;
    int trackPos = 0;
    ScrollBar::Part repeating = ScrollBar::None;
};

constexpr UINT_PTR kRepeatTimer = 1;

BarState* Bar(HWND hwnd)
{
    BarState* s = controls::State<BarState>(hwnd);
    // The direction is read from the style at each call, so the stored flag cannot fall behind the
    // window.
    if (s)
        s->bar.vertical = (Style(hwnd) & SBS_VERT) != 0;
    return s;
}

void Tell(HWND hwnd, WORD code, int pos)
{
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    UINT message = (Style(hwnd) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // MAKEWPARAM keeps only the low 16 bits of pos. During SB_THUMBTRACK a parent with a larger
    // range can read the full value as nTrackPos through GetScrollInfo.
    SendMessage(parent, message, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(hwnd));
}

WORD CodeOf(ScrollBar::Part part)
{
    switch (part) {
    case ScrollBar::LineUp:
        return SB_LINEUP;
    case ScrollBar::LineDown:
        return SB_LINEDOWN;
    case ScrollBar::PageUp:
        return SB_PAGEUP;
    // Stands for paging down. Callers have dealt with None and Thumb before they get here.
    default:
        return SB_PAGEDOWN;
    }
}

int TrackStart(const BarState* s, const RECT& r)
{
    int along = s->bar.vertical ? r.bottom - r.top : r.right - r.left;
    int across = s->bar.vertical ? r.right - r.left : r.bottom - r.top;
    // The arrow at each end is as long as the bar is thick, but never more than half the length. A
    // bar 16 wide and 200 tall starts its track at 16; one only 20 tall starts it at 10.
    return std::min(across, along / 2);
}

LRESULT BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    BarState* s = Bar(hwnd);
    if (!s)
        return 0;
    RECT r;
    GetClientRect(hwnd, &r);
    switch (message) {
    case SBM_SETPOS: {
        int old = s->bar.pos;
        // The cast through a signed type brings back a negative position that SetScrollPos widened
        // to WPARAM.
        s->bar.pos = s->bar.Clamp(static_cast<int>(static_cast<std::intptr_t>(wParam)));
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case SBM_GETPOS:
        return s->bar.pos;
    case SBM_SETRANGE:
        s->bar.min = static_cast<int>(static_cast<std::intptr_t>(wParam));
        s->bar.max = static_cast<int>(lParam);
        s->bar.pos = s->bar.Clamp(s->bar.pos);
        InvalidateRect(hwnd, nullptr, TRUE);
        return s->bar.pos;
    case SBM_GETRANGE:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = s->bar.min;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = s->bar.max;
        return 0;
    case SBM_SETSCROLLINFO: {
        auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!info)
            return s->bar.pos;
        if (info->fMask & SIF_RANGE) {
            s->bar.min = info->nMin;
            s->bar.max = info->nMax;
        }
        if (info->fMask & SIF_PAGE)
            s->bar.page = static_cast<int>(info->nPage);
        if (info->fMask & SIF_POS)
            s->bar.pos = info->nPos;
        // Clamped after all the fields are stored, so a position of 300 sent with a new range of 0
        // to 500 is not judged by the old range.
        s->bar.pos = s->bar.Clamp(s->bar.pos);
        if (wParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return s->bar.pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!info)
            return FALSE;
        if (info->fMask & SIF_RANGE) {
            info->nMin = s->bar.min;
            info->nMax = s->bar.max;
        }
        if (info->fMask & SIF_PAGE)
            info->nPage = static_cast<UINT>(s->bar.page);
        if (info->fMask & SIF_POS)
            info->nPos = s->bar.pos;
        // Outside a drag there is no tracked value, so the settled position is given.
        if (info->fMask & SIF_TRACKPOS)
            info->nTrackPos = s->dragging ? s->trackPos : s->bar.pos;
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScrollBar::Part part = s->bar.HitTest(r, p);
        if (part == ScrollBar::None)
            return 0;
        // With the capture, the button release reaches this window even when the mouse has left
        // the bar; otherwise a drag or repeat could go on.
        SetCapture(hwnd);
        if (part == ScrollBar::Thumb) {
            RECT t = s->bar.ThumbRect(r);
            s->dragging = true;
            // Where in the thumb it was gripped. Later moves subtract this, so the thumb does not
            // jump to put its start under the mouse.
            s->dragOffset = s->bar.vertical ? p.y - t.top : p.x - t.left;
            s->trackPos = s->bar.pos;
            return 0;
        }
        s->repeating = part;
        Tell(hwnd, CodeOf(part), 0);
        // The first step is sent at once and the next after 350 ms. WM_TIMER then sets the same
        // timer again at 60 ms, which replaces the longer delay.
        SetTimer(hwnd, kRepeatTimer, 350, nullptr);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer && s->repeating != ScrollBar::None) {
            Tell(hwnd, CodeOf(s->repeating), 0);
            SetTimer(hwnd, kRepeatTimer, 60, nullptr);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (s->dragging) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // How far the thumb's start lies past the track's start. With the mouse at 60, a grip
            // of 5 and a track starting at 16, this is 39.
            int along = (s->bar.vertical ? p.y : p.x) - s->dragOffset - TrackStart(s, r);
            int pos = s->bar.PosFromThumb(r, along);
            if (pos != s->trackPos) {
                // Stored before the parent is told, so a GetScrollInfo call made from its handler
                // already sees the new value.
                s->trackPos = pos;
                Tell(hwnd, SB_THUMBTRACK, pos);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (s->dragging) {
            // Cleared before the parent is told and before the capture is released. The
            // WM_CAPTURECHANGED that follows a release then finds no drag, and SB_THUMBPOSITION is
            // sent once.
            s->dragging = false;
            Tell(hwnd, SB_THUMBPOSITION, s->trackPos);
        }
        if (s->repeating != ScrollBar::None) {
            s->repeating = ScrollBar::None;
            KillTimer(hwnd, kRepeatTimer);
        }
        if (message == WM_LBUTTONUP) {
            if (GetCapture() == hwnd)
                ReleaseCapture();
            Tell(hwnd, SB_ENDSCROLL, 0);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        ParentBrush(hwnd, dc, WM_CTLCOLORSCROLLBAR);
        s->bar.Paint(dc, r, IsWindowEnabled(hwnd) != FALSE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

bool IsBar(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    // The class is registered in capitals but compared in small letters, so className has to hold
    // the lower-case form.
    return w && w->className == "scrollbar";
}

} // namespace

void window_detail::RegisterScrollBarClass()
{
    RegisterControl("SCROLLBAR", &BarProc, IDC_ARROW);
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw)
{
    if (bar != SB_CTL || !IsBar(hwnd))
        return 0;
    return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info)
{
    if (bar != SB_CTL || !IsBar(hwnd))
        return FALSE;
    return static_cast<BOOL>(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    if (bar != SB_CTL || !IsBar(hwnd))
        return 0;
    return static_cast<int>(SendMessage(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
}

int GetScrollPos(HWND hwnd, int bar)
{
    if (bar != SB_CTL || !IsBar(hwnd))
        return 0;
    return static_cast<int>(SendMessage(hwnd, SBM_GETPOS, 0, 0));
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw)
{
    if (bar != SB_CTL || !IsBar(hwnd))
        return FALSE;
    SendMessage(hwnd, SBM_SETRANGE, static_cast<WPARAM>(min), max);
    // The message answers with the clamped position, which can be 0, so success is reported
    // separately.
    return TRUE;
}
