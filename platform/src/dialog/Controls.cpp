// Shared pieces of the controls, and their registration.
#include "Controls.h"

#include <algorithm>

using namespace window_detail;

// Registers the control classes once, gives the controls their shared drawing and parent messages,
// and does the arithmetic of scroll bars. RegisterSystemClasses has to run before a window of
// these classes is made; later calls return at once. In a ScrollBar, Track splits the bar into two
// arrow boxes and the track between, and ThumbLength sizes the thumb; painting, hit testing and
// dragging build on these two, so the thumb that is drawn is the thumb the mouse meets.
void window_detail::RegisterSystemClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterDialogClass();
    RegisterButtonClass();
    RegisterStaticClass();
    RegisterEditClass();
    RegisterListBoxClass();
    RegisterScrollBarClass();
}

namespace controls {

DWORD Style(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

void RegisterControl(const char* name, WNDPROC proc, const char* cursor)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursor(nullptr, cursor);
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

LRESULT ControlDefault(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erase as done, so a control using this must fill its whole area in WM_PAINT.
        return 1;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void Notify(HWND hwnd, WORD code)
{
    // The parent's handler runs before this returns and may destroy hwnd, so callers should not
    // touch the control's state afterwards.
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT message)
{
    HWND parent = GetParent(hwnd);
    LRESULT r = parent ? SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd))
                       : 0;
    // No parent, or no brush from it: the default handling is asked for one.
    if (!r)
        r = DefWindowProc(hwnd, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
    return reinterpret_cast<HBRUSH>(r);
}

void UseFont(HWND hwnd, HDC dc)
{
    if (auto font = reinterpret_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0)))
        SelectObject(dc, font);
}

int LineHeight(HWND hwnd)
{
    HDC dc = GetDC(hwnd);
    UseFont(hwnd, dc);
    TEXTMETRICA tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(hwnd, dc);
    return std::max<int>(tm.tmHeight, 8);
}

void Edge(HDC dc, RECT r, bool sunken)
{
    HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    HBRUSH dark = GetSysColorBrush(COLOR_BTNSHADOW);
    HBRUSH topLeft = sunken ? dark : light;
    HBRUSH bottomRight = sunken ? light : dark;
    RECT t{r.left, r.top, r.right, r.top + 1}, l{r.left, r.top, r.left + 1, r.bottom};
    RECT b{r.left, r.bottom - 1, r.right, r.bottom}, rr{r.right - 1, r.top, r.right, r.bottom};
    // The order decides the shared corners: top right and bottom left end in the bottomRight
    // colour.
    FillRect(dc, &t, topLeft);
    FillRect(dc, &l, topLeft);
    FillRect(dc, &b, bottomRight);
    FillRect(dc, &rr, bottomRight);
}

int ScrollBar::Range() const
{
    // The last position shows the last page: max - (page - 1).
    int top = max - std::max(page - 1, 0);
    // With min 0, max 100 and page 10 the top is 91, so there are 92 positions, 0 to 91. A page
    // larger than the whole range leaves one.
    return std::max(top - min + 1, 1);
}

int ScrollBar::Clamp(int p) const
{
    int top = min + Range() - 1;
    return std::clamp(p, min, std::max(min, top));
}

namespace {

// The arrow box size and the track along the bar.
void Track(const ScrollBar& s, const RECT& r, int& arrow, int& start, int& length)
{
    int along = s.vertical ? r.bottom - r.top : r.right - r.left;
    int across = s.vertical ? r.right - r.left : r.bottom - r.top;
    // The boxes are square until the bar gets short: 200 by 16 gives arrows of 16 and a track of
    // 168, 20 by 16 gives arrows of 10 and no track.
    arrow = std::min(across, along / 2);
    start = (s.vertical ? r.top : r.left) + arrow;
    length = std::max(along - 2 * arrow, 0);
}

int ThumbLength(const ScrollBar& s, int length)
{
    int total = s.max - s.min + 1;
    // A track of 168 with page 10 of 101 units gives 16. Widened to long long, as the product can
    // pass the range of int.
    int thumb = s.page > 0 && total > 0 ? static_cast<int>(static_cast<long long>(length) * s.page / total) : 0;
    // The lower bound shrinks with the track, since std::clamp needs its bounds in order.
    return std::clamp(thumb, std::min(8, length), length);
}

} // namespace

RECT ScrollBar::ThumbRect(const RECT& r) const
{
    int arrow, start, length;
    Track(*this, r, arrow, start, length);
    int thumb = ThumbLength(*this, length);
    int free = length - thumb;
    // With 152 free and 92 positions from 0, pos 45 lands at 152 * 45 / 91 = 75. A single position
    // would divide by zero, hence the test.
    int at = Range() > 1 ? static_cast<int>(static_cast<long long>(free) * (Clamp(pos) - min) / (Range() - 1)) : 0;
    if (vertical)
        return {r.left, start + at, r.right, start + at + thumb};
    return {start + at, r.top, start + at + thumb, r.bottom};
}

ScrollBar::Part ScrollBar::HitTest(const RECT& r, POINT p) const
{
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom)
        return None;
    int arrow, start, length;
    Track(*this, r, arrow, start, length);
    int v = vertical ? p.y : p.x;
    if (v < start)
        return LineUp;
    if (v >= start + length)
        return LineDown;
    RECT t = ThumbRect(r);
    int t0 = vertical ? t.top : t.left, t1 = vertical ? t.bottom : t.right;
    if (v < t0)
        return PageUp;
    if (v >= t1)
        return PageDown;
    return Thumb;
}

int ScrollBar::PosFromThumb(const RECT& r, int offset) const
{
    int arrow, start, length;
    Track(*this, r, arrow, start, length);
    int free = length - ThumbLength(*this, length);
    if (free <= 0 || Range() <= 1)
        return min;
    // The inverse of ThumbRect, rounded to nearest by adding half of free: offset 75 gives (75 *
    // 91 + 76) / 152 = 45 again. Clamp catches drags beyond the ends.
    int p = min + static_cast<int>((static_cast<long long>(offset) * (Range() - 1) + free / 2) / free);
    return Clamp(p);
}

void ScrollBar::Paint(HDC dc, const RECT& r, bool enabled) const
{
    int arrow, start, length;
    Track(*this, r, arrow, start, length);
    RECT track = vertical ? RECT{r.left, start, r.right, start + length} : RECT{start, r.top, start + length, r.bottom};
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &track, GetSysColorBrush(COLOR_3DLIGHT));
    RECT a1 = vertical ? RECT{r.left, r.top, r.right, start} : RECT{r.left, r.top, start, r.bottom};
    RECT a2 = vertical ? RECT{r.left, start + length, r.right, r.bottom} : RECT{start + length, r.top, r.right, r.bottom};
    COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (int k = 0; k < 2; ++k) {
        const RECT& a = k == 0 ? a1 : a2;
        FillRect(dc, &a, face);
        Edge(dc, a, false);
        // A small triangle pointing away from the track.
        int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
        for (int i = 0; i < 4; ++i)
            for (int j = -i; j <= i; ++j) {
                // Row i is 2i + 1 pixels wide. In the first box d runs from -2 to 1, tip first;
                // the second mirrors it.
                int d = k == 0 ? i - 2 : 2 - i;
                if (vertical)
                    SetPixel(dc, cx + j, cy + d, ink);
                else
                    SetPixel(dc, cx + d, cy + j, ink);
            }
    }
    if (enabled && Range() > 1) {
        RECT t = ThumbRect(r);
        FillRect(dc, &t, face);
        Edge(dc, t, false);
    }
}

} // namespace controls
