// LISTBOX: strings with item data, kept sorted (ignoring case) with LBS_SORT,
// one selection, keyboard, mouse and wheel, and with WS_VSCROLL a scroll bar
// at the right while the items do not fit.
#include "Controls.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

using namespace window_detail;
using namespace controls;

namespace {

// Keeps a vector of items, the index of the selected one and the index of the first line shown,
// and changes them in answer to messages. Selection by key, mouse or message passes through
// SetSelection, which scrolls the item into view and may notify the parent. Scrolling passes
// through SetTop, which holds top in range, so it has to be called again when the item count or
// the window height shrinks the range. The layout is worked out from the window on each use and
// not stored.
constexpr int kBarWidth = 16;

struct Item {
    std::string text;
    std::uintptr_t data = 0;
};

// A selection of -1 means none. The flags dragThumb and selecting tell which of two mouse drags
// holds the capture, and dragOffset is the distance from the top of the thumb to the point where
// it was grabbed.
struct ListState final : WindowExtra {
    std::vector<Item> items;
    int selection = -1;
    int top = 0;
    bool focused = false;
    bool dragThumb = false;
    int dragOffset = 0;
    bool selecting = false;
};

int ItemHeight(HWND hwnd)
{
    return LineHeight(hwnd);
}

RECT Inner(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    if (Style(hwnd) & WS_BORDER)
        InflateRect(&r, -1, -1);
    return r;
}

// Counts whole lines only, so a height of 100 with lines of 16 gives 6. At least 1, so that paging
// and scrolling still move in a very low window.
int Visible(HWND hwnd)
{
    RECT r = Inner(hwnd);
    return std::max(1, static_cast<int>(r.bottom - r.top) / ItemHeight(hwnd));
}

// With LBS_DISABLENOSCROLL the bar stays even when everything fits. Painting and hit testing both
// ask here, so they agree on where the items end.
bool HasBar(HWND hwnd, const ListState* s)
{
    DWORD style = Style(hwnd);
    if (!(style & WS_VSCROLL))
        return false;
    return (style & LBS_DISABLENOSCROLL) || static_cast<int>(s->items.size()) > Visible(hwnd);
}

RECT BarRect(HWND hwnd)
{
    RECT r = Inner(hwnd);
    return {r.right - kBarWidth, r.top, r.right, r.bottom};
}

RECT ItemsRect(HWND hwnd, const ListState* s)
{
    RECT r = Inner(hwnd);
    if (HasBar(hwnd, s))
        r.right -= kBarWidth;
    return r;
}

// Builds the bar from the list state on each call, so there is no second position to keep in step.
// Twenty items with 6 visible give the range 0 to 19, page 6.
ScrollBar Bar(HWND hwnd, const ListState* s)
{
    ScrollBar b;
    b.vertical = true;
    b.min = 0;
    b.max = std::max(0, static_cast<int>(s->items.size()) - 1);
    b.page = Visible(hwnd);
    b.pos = s->top;
    return b;
}

void SetTop(HWND hwnd, ListState* s, int top)
{
    // The last page stays full: 20 items with 6 visible let top go up to 14. A list that fits
    // entirely allows just 0.
    int most = std::max(0, static_cast<int>(s->items.size()) - Visible(hwnd));
    top = std::clamp(top, 0, most);
    if (top != s->top) {
        s->top = top;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void EnsureVisible(HWND hwnd, ListState* s, int index)
{
    if (index < 0)
        return;
    if (index < s->top)
        SetTop(hwnd, s, index);
    else if (index >= s->top + Visible(hwnd))
        SetTop(hwnd, s, index - Visible(hwnd) + 1);
}

void SetSelection(HWND hwnd, ListState* s, int index, bool notify)
{
    // Only the upper end is limited here, as -1 is a valid way to clear the selection. An empty
    // list turns any index from 0 up into -1.
    if (index >= static_cast<int>(s->items.size()))
        index = static_cast<int>(s->items.size()) - 1;
    // Dragging within one line calls this again and again; leaving here keeps LBN_SELCHANGE to
    // real changes.
    if (index == s->selection)
        return;
    s->selection = index;
    EnsureVisible(hwnd, s, index);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (notify && (Style(hwnd) & LBS_NOTIFY))
        Notify(hwnd, LBN_SELCHANGE);
}

LRESULT Insert(HWND hwnd, ListState* s, int index, const char* text)
{
    Item item{text ? text : "", 0};
    int count = static_cast<int>(s->items.size());
    // -2 asks for the sorted place. The search relies on the items being in order already, and
    // puts equal strings behind those present: "b" goes into "A", "B", "c" at index 2.
    if (index == -2) {
        auto at = std::upper_bound(s->items.begin(), s->items.end(), item, [](const Item& a, const Item& b) {
            return strcasecmp(a.text.c_str(), b.text.c_str()) < 0;
        });
        index = static_cast<int>(at - s->items.begin());
    } else if (index < 0 || index > count) {
        index = count;
    }
    s->items.insert(s->items.begin() + index, item);
    // Keeps the same item selected when it moves down: with selection 3, an insert at 1 makes it
    // 4.
    if (s->selection >= index)
        ++s->selection;
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
}

// Points above or below the items give lines outside the view, which lets a drag scroll the list
// through SetSelection. The list must not be empty, because the clamp needs an upper end of at
// least 0.
int ItemAt(HWND hwnd, ListState* s, POINT p)
{
    RECT r = ItemsRect(hwnd, s);
    if (p.x < r.left || p.x >= r.right)
        return -1;
    int i = s->top + (p.y - r.top) / ItemHeight(hwnd);
    // Division rounds toward zero, so 5 pixels above the first line would still count as that
    // line; this makes it the one before.
    if (p.y < r.top)
        i = s->top - 1;
    return std::clamp(i, 0, static_cast<int>(s->items.size()) - 1);
}

void Paint(HWND hwnd, ListState* s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORLISTBOX);
    // SetTextColor returns the previous colour, so this pair of calls reads the colour in force
    // after ParentBrush and puts it back. Unselected lines are drawn in it.
    COLORREF ink = SetTextColor(dc, 0);
    SetTextColor(dc, ink);
    if (brush)
        FillRect(dc, &client, brush);
    if (Style(hwnd) & WS_BORDER)
        FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
    UseFont(hwnd, dc);
    SetBkMode(dc, TRANSPARENT);
    RECT items = ItemsRect(hwnd, s);
    int h = ItemHeight(hwnd);
    HRGN clip = CreateRectRgnIndirect(&items);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    // Runs until a line would start below the area, so a last line that fits only in part is drawn
    // too and cut by the clip region.
    for (int i = s->top, y = items.top; i < static_cast<int>(s->items.size()) && y < items.bottom; ++i, y += h) {
        RECT line{items.left, y, items.right, y + h};
        bool selected = i == s->selection;
        if (selected)
            FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
        RECT text = line;
        text.left += 2;
        DrawText(dc, s->items[i].text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (selected && s->focused)
            DrawFocusRect(dc, &line);
    }
    // The bar lies outside the items' clip region and would not appear without this.
    SelectClipRgn(dc, nullptr);
    if (HasBar(hwnd, s))
        Bar(hwnd, s).Paint(dc, BarRect(hwnd), IsWindowEnabled(hwnd) != FALSE);
    EndPaint(hwnd, &ps);
}

void BarClick(HWND hwnd, ListState* s, POINT p)
{
    RECT bar = BarRect(hwnd);
    ScrollBar b = Bar(hwnd, s);
    switch (b.HitTest(bar, p)) {
    case ScrollBar::LineUp:
        SetTop(hwnd, s, s->top - 1);
        break;
    case ScrollBar::LineDown:
        SetTop(hwnd, s, s->top + 1);
        break;
    case ScrollBar::PageUp:
        SetTop(hwnd, s, s->top - Visible(hwnd));
        break;
    case ScrollBar::PageDown:
        SetTop(hwnd, s, s->top + Visible(hwnd));
        break;
    case ScrollBar::Thumb: {
        RECT t = b.ThumbRect(bar);
        s->dragThumb = true;
        // Remembered so that the thumb does not jump to put its top under the mouse when the drag
        // begins.
        s->dragOffset = p.y - t.top;
        SetCapture(hwnd);
        break;
    }
    case ScrollBar::None:
        break;
    }
}

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ListState* s = State<ListState>(hwnd);
    if (!s)
        return 0;
    int count = static_cast<int>(s->items.size());
    // Has a meaning just for the messages that carry an item index in wParam; the others leave it
    // and valid unused.
    auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    bool valid = index >= 0 && index < count;
    switch (message) {
    case LB_ADDSTRING:
        return Insert(hwnd, s, (Style(hwnd) & LBS_SORT) ? -2 : count, reinterpret_cast<const char*>(lParam));
    case LB_INSERTSTRING:
        if (index > count)
            return LB_ERR;
        return Insert(hwnd, s, index, reinterpret_cast<const char*>(lParam));
    case LB_DELETESTRING:
        if (!valid)
            return LB_ERR;
        s->items.erase(s->items.begin() + index);
        if (s->selection == index)
            s->selection = -1;
        else if (s->selection > index)
            --s->selection;
        // With fewer items top may now be too large, and passing it to SetTop again brings it back
        // into range.
        SetTop(hwnd, s, s->top);
        InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(s->items.size());
    case LB_RESETCONTENT:
        s->items.clear();
        s->selection = -1;
        s->top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_SETCURSEL:
        if (index == -1) {
            SetSelection(hwnd, s, -1, false);
            // Clearing the selection answers LB_ERR too, although it worked, as the Windows list
            // box does.
            return LB_ERR;
        }
        if (!valid)
            return LB_ERR;
        SetSelection(hwnd, s, index, false);
        return index;
    case LB_GETCURSEL:
        return s->selection >= 0 ? s->selection : LB_ERR;
    case LB_GETTEXT:
        if (!valid || !lParam)
            return LB_ERR;
        // The caller's buffer must hold the text and its closing zero; LB_GETTEXTLEN gives the
        // length without the zero.
        std::memcpy(reinterpret_cast<char*>(lParam), s->items[index].text.c_str(), s->items[index].text.size() + 1);
        return static_cast<LRESULT>(s->items[index].text.size());
    case LB_GETTEXTLEN:
        return valid ? static_cast<LRESULT>(s->items[index].text.size()) : LB_ERR;
    case LB_GETCOUNT:
        return count;
    case LB_GETTOPINDEX:
        return s->top;
    case LB_SETTOPINDEX:
        if (!valid)
            return LB_ERR;
        SetTop(hwnd, s, index);
        return 0;
    case LB_FINDSTRING: {
        const char* prefix = reinterpret_cast<const char*>(lParam);
        if (!prefix || count == 0)
            return LB_ERR;
        std::size_t n = std::strlen(prefix);
        // The search starts behind the given item and wraps, so that repeating it with the last
        // result walks through the matches. With 5 items and index 3 the order is 4, 0, 1, 2, 3;
        // an index of -1 starts at 0.
        int start = valid ? index + 1 : 0;
        for (int k = 0; k < count; ++k) {
            int i = (start + k) % count;
            if (strncasecmp(s->items[i].text.c_str(), prefix, n) == 0)
                return i;
        }
        return LB_ERR;
    }
    case LB_GETITEMDATA:
        return valid ? static_cast<LRESULT>(s->items[index].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid)
            return LB_ERR;
        s->items[index].data = static_cast<std::uintptr_t>(lParam);
        return 0;
    case LB_GETITEMHEIGHT:
        return ItemHeight(hwnd);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (HasBar(hwnd, s) && [&] { RECT bar = BarRect(hwnd); return PtInRect(&bar, p); }()) {
            BarClick(hwnd, s, p);
            return 0;
        }
        RECT items = ItemsRect(hwnd, s);
        // Below the last line there is nothing to choose.
        if (count == 0 || s->top + (p.y - items.top) / ItemHeight(hwnd) >= count)
            return 0;
        int i = ItemAt(hwnd, s, p);
        if (i < 0)
            return 0;
        s->selecting = true;
        SetCapture(hwnd);
        // The parent hears of it last: it may close the list box.
        SetSelection(hwnd, s, i, true);
        // The selection handler may have destroyed the window, so it is checked before it is used
        // again, and the state is not touched after that.
        if (message == WM_LBUTTONDBLCLK && IsWindow(hwnd) && (Style(hwnd) & LBS_NOTIFY))
            Notify(hwnd, LBN_DBLCLK);
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (s->dragThumb) {
            ScrollBar b = Bar(hwnd, s);
            RECT bar = BarRect(hwnd);
            // The track starts below a square as high as the bar is wide, or at the middle of a
            // short bar. With the bar at 0 and 16 wide, a mouse at 60 and an offset of 4 give a
            // thumb 60 - 4 - 16 = 40 pixels down the track.
            int trackTop = bar.top + std::min<int>(bar.right - bar.left, (bar.bottom - bar.top) / 2);
            SetTop(hwnd, s, b.PosFromThumb(bar, p.y - s->dragOffset - trackTop));
        } else if (s->selecting && count > 0) {
            SetSelection(hwnd, s, ItemAt(hwnd, s, p), true);
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // Both flags are cleared before ReleaseCapture, so the WM_CAPTURECHANGED it causes finds
        // nothing to do.
        if (s->dragThumb || s->selecting) {
            s->dragThumb = false;
            s->selecting = false;
            if (message == WM_LBUTTONUP && GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_MOUSEWHEEL: {
        // The high word is signed, and positive means away from the user: -240 is two notches back
        // and moves top down by 6 lines.
        int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        SetTop(hwnd, s, s->top - 3 * notches);
        return 0;
    }
    case WM_KEYDOWN: {
        if (count == 0)
            return 0;
        // One line less than fits, so a line of the old page stays in view.
        int page = std::max(1, Visible(hwnd) - 1);
        int i = s->selection;
        switch (wParam) {
        case VK_UP:
            // Without a selection Up and Page Up choose the first item; Down gets there by itself,
            // from -1 to 0.
            i = i < 0 ? 0 : i - 1;
            break;
        case VK_DOWN:
            i = i + 1;
            break;
        case VK_PRIOR:
            i = i < 0 ? 0 : i - page;
            break;
        case VK_NEXT:
            i = i + page;
            break;
        case VK_HOME:
            i = 0;
            break;
        case VK_END:
            i = count - 1;
            break;
        default:
            return 0;
        }
        SetSelection(hwnd, s, std::clamp(i, 0, count - 1), true);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        s->focused = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SIZE:
        // A taller window shows more lines, which lowers the highest top allowed.
        SetTop(hwnd, s, s->top);
        return 0;
    case WM_PAINT:
        Paint(hwnd, s);
        return 0;
    default:
        return ControlDefault(hwnd, message, wParam, lParam);
    }
}

} // namespace

void window_detail::RegisterListBoxClass()
{
    // ListProc is local to this file and is reached through this registration.
    RegisterControl("LISTBOX", &ListProc, IDC_ARROW);
}
