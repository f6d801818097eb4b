// EDIT, single line: typing, Backspace and Delete, the caret keys with Shift
// selecting, the mouse placing the caret, scrolling sideways to keep the
// caret in view, a length limit and a read-only mode. Colours come from the
// parent's WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC while read-only or disabled.
#include "Controls.h"

#include <algorithm>

using namespace window_detail;
using namespace controls;

namespace {

// Holds a text with two positions in it, caret and anchor, and turns window messages into changes
// of them. Typing, deleting and EM_REPLACESEL go through Replace, caret moves through Select, and
// both end in Changed, which scrolls, repaints and, for edits, tells the parent. Positions are
// byte offsets that stay between 0 and the text length. EditProc fetches the state for a message
// and hands it to the helpers, which keep nothing of their own.
constexpr int kMargin = 2;
constexpr std::size_t kDefaultLimit = 30000;

// The caret is the end that moves and the anchor the end that stays, so the anchor may lie on
// either side. Equal values mean that nothing is selected.
struct EditState final : WindowExtra {
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0; // the other end of the selection
    std::size_t limit = kDefaultLimit;
    int scroll = 0; // pixels of text left of the client area
    bool focused = false;
    bool dragging = false;
};

bool ReadOnly(HWND hwnd)
{
    return (Style(hwnd) & ES_READONLY) != 0;
}

// A password gives one star per byte, so an offset into the text fits the shown string too.
// Measuring and painting must both use this string, or the caret would drift away from the stars.
std::string Shown(HWND hwnd, const EditState* s)
{
    if (Style(hwnd) & ES_PASSWORD)
        return std::string(s->text.size(), '*');
    return s->text;
}

// Gives the x of position n from the start of the text, before margin and scroll. The DC must
// already have the edit's font selected, and n past the end gives the full width.
int TextWidth(HWND hwnd, HDC dc, const std::string& shown, std::size_t n)
{
    SIZE size{};
    GetTextExtentPoint32(dc, shown.data(), static_cast<int>(std::min(n, shown.size())), &size);
    return size.cx;
}

// Runs f with a DC that has the edit's font selected.
template <typename F>
auto WithDc(HWND hwnd, F&& f)
{
    HDC dc = GetDC(hwnd);
    UseFont(hwnd, dc);
    // The result is held in a local so that the DC can be released before returning; f therefore
    // has to return a value.
    auto r = f(dc);
    ReleaseDC(hwnd, dc);
    return r;
}

void KeepCaretVisible(HWND hwnd, EditState* s)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // At least 1, so a window narrower than its margins does not give a negative width.
    int visible = std::max<int>(r.right - 2 * kMargin, 1);
    int x = WithDc(hwnd, [&](HDC dc) { return TextWidth(hwnd, dc, Shown(hwnd, s), s->caret); });
    // Jumps a quarter of the width further than needed, so that typing on does not scroll at every
    // key. With visible 100, scroll 0 and the caret at 250, scroll becomes 250 - 100 + 25 = 175
    // and the caret shows at 75.
    if (x - s->scroll > visible)
        s->scroll = x - visible + visible / 4;
    if (x < s->scroll)
        s->scroll = std::max(0, x - visible / 4);
    int total = WithDc(hwnd, [&](HDC dc) { return TextWidth(hwnd, dc, Shown(hwnd, s), s->text.size()); });
    // Stops the text from being scrolled further than its end, for instance after a deletion. The
    // extra pixel leaves room for the caret behind the last character: a total of 250 with visible
    // 100 allows at most 151.
    s->scroll = std::clamp(s->scroll, 0, std::max(0, total - visible + 1));
}

void Changed(HWND hwnd, EditState* s, bool notify)
{
    KeepCaretVisible(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    // The parent is told last, when text, caret and scroll already agree, since it may read them
    // back from its handler.
    if (notify) {
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
    }
}

void Select(HWND hwnd, EditState* s, std::size_t caret, std::size_t anchor)
{
    s->caret = std::min(caret, s->text.size());
    s->anchor = std::min(anchor, s->text.size());
    Changed(hwnd, s, false);
}

// Replaces the selection; false when nothing of the text fitted the limit.
bool Replace(HWND hwnd, EditState* s, const std::string& with)
{
    std::size_t a = std::min(s->caret, s->anchor), b = std::max(s->caret, s->anchor);
    // Room counts the selected bytes as already gone: limit 10, text 8 and 3 selected leave 10 - 5
    // = 5. The comparison comes first because the subtraction is unsigned and would wrap when the
    // text is longer than a lowered limit.
    std::size_t room = s->limit > s->text.size() - (b - a) ? s->limit - (s->text.size() - (b - a)) : 0;
    std::string insert = with;
    bool cut = false;
    if (Style(hwnd) & ES_NUMBER)
        std::erase_if(insert, [](char c) { return c < '0' || c > '9'; });
    if (insert.size() > room) {
        insert.resize(room);
        cut = true;
    }
    // An empty insert with a selection is a deletion and goes on; without one there is nothing to
    // change, so EN_CHANGE is not sent.
    if (a == b && insert.empty()) {
        if (cut)
            Notify(hwnd, EN_MAXTEXT);
        return false;
    }
    s->text.replace(a, b - a, insert);
    s->caret = s->anchor = a + insert.size();
    Changed(hwnd, s, true);
    if (cut)
        Notify(hwnd, EN_MAXTEXT);
    return true;
}

// Measures each prefix and takes the position nearest to x, so a click on the right half of a
// character lands behind it. With positions at 0, 8 and 16 and a target of 13, the distances 13, 5
// and 3 give 2. A tie keeps the earlier position.
std::size_t CaretFromX(HWND hwnd, EditState* s, int x)
{
    return WithDc(hwnd, [&](HDC dc) {
        std::string shown = Shown(hwnd, s);
        int target = x - kMargin + s->scroll;
        std::size_t best = 0;
        int bestDistance = 1 << 30;
        for (std::size_t i = 0; i <= shown.size(); ++i) {
            int d = std::abs(TextWidth(hwnd, dc, shown, i) - target);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    });
}

void Paint(HWND hwnd, EditState* s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    bool plain = ReadOnly(hwnd) || !IsWindowEnabled(hwnd);
    HBRUSH brush = ParentBrush(hwnd, dc, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    if (brush)
        FillRect(dc, &r, brush);
    UseFont(hwnd, dc);
    if (!IsWindowEnabled(hwnd))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    int y = (r.bottom - tm.tmHeight) / 2;
    std::string shown = Shown(hwnd, s);
    RECT inside{kMargin, 0, std::max<int>(r.right - kMargin, kMargin), r.bottom};
    HRGN clip = CreateRectRgnIndirect(&inside);
    RECT paint = ps.rcPaint;
    HRGN part = CreateRectRgnIndirect(&paint);
    // Limits drawing to the part of the text area that needs repainting. Scrolled text begins left
    // of the margin and would otherwise run over it.
    CombineRgn(clip, clip, part, RGN_AND);
    SelectClipRgn(dc, clip);
    DeleteObject(part);
    DeleteObject(clip);
    int x = kMargin - s->scroll;
    TextOut(dc, x, y, shown.data(), static_cast<int>(shown.size()));
    std::size_t a = std::min(s->caret, s->anchor), b = std::max(s->caret, s->anchor);
    // The selected bytes are drawn a second time over the highlight, which covers the first
    // drawing of them.
    if (s->focused && a != b) {
        int x0 = x + TextWidth(hwnd, dc, shown, a), x1 = x + TextWidth(hwnd, dc, shown, b);
        RECT sel{x0, y, x1, y + tm.tmHeight};
        FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOut(dc, x0, y, shown.data() + a, static_cast<int>(b - a));
    }
    if (s->focused && !ReadOnly(hwnd)) {
        int cx = x + TextWidth(hwnd, dc, shown, s->caret);
        RECT caret{cx, y, cx + 1, y + tm.tmHeight};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    EndPaint(hwnd, &ps);
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    EditState* s = State<EditState>(hwnd);
    if (!s)
        return 0;
    switch (message) {
    case WM_CREATE:
        // The window title given at creation is the first text, and the parent is not notified of
        // it.
        if (auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam); cs && cs->lpszName)
            s->text = cs->lpszName;
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT:
        s->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (s->text.size() > s->limit)
            s->text.resize(s->limit);
        // The old positions may lie beyond the new text, so they are reset before Changed measures
        // up to the caret.
        s->caret = s->anchor = 0;
        s->scroll = 0;
        Changed(hwnd, s, false);
        return TRUE;
    case WM_GETTEXT:
        return CopyText(s->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(s->text.size());
    case WM_CHAR: {
        if (ReadOnly(hwnd))
            return 0;
        auto c = static_cast<unsigned char>(wParam);
        if (c == 8) {
            // Without a selection, Backspace selects the byte before the caret and lets Replace
            // remove it. At position 0 nothing is selected and Replace does nothing.
            if (s->caret == s->anchor && s->caret > 0)
                s->anchor = s->caret - 1;
            Replace(hwnd, s, "");
        } else if (c >= 0x20 && c != 0x7F) {
            Replace(hwnd, s, std::string(1, static_cast<char>(c)));
        }
        return 0;
    }
    case WM_KEYDOWN: {
        bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        std::size_t to = s->caret;
        switch (wParam) {
        case VK_LEFT:
            // Without Shift, a selection collapses to its left end instead of moving by one: caret
            // 5 and anchor 2 go to 2. VK_RIGHT goes to 5 in the same case.
            to = s->caret == s->anchor || shift ? (s->caret > 0 ? s->caret - 1 : 0) : std::min(s->caret, s->anchor);
            break;
        case VK_RIGHT:
            to = s->caret == s->anchor || shift ? std::min(s->caret + 1, s->text.size())
                                                : std::max(s->caret, s->anchor);
            break;
        case VK_HOME:
            to = 0;
            break;
        case VK_END:
            to = s->text.size();
            break;
        case VK_DELETE:
            if (!ReadOnly(hwnd)) {
                if (s->caret == s->anchor && s->caret < s->text.size())
                    s->anchor = s->caret + 1;
                Replace(hwnd, s, "");
            }
            return 0;
        default:
            return 0;
        }
        // Passing the same position twice drops the selection; with Shift the anchor stays and the
        // selection grows or shrinks.
        Select(hwnd, s, to, shift ? s->anchor : to);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        std::size_t at = CaretFromX(hwnd, s, GET_X_LPARAM(lParam));
        bool shift = (wParam & MK_SHIFT) != 0;
        Select(hwnd, s, at, shift ? s->anchor : at);
        s->dragging = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->dragging)
            Select(hwnd, s, CaretFromX(hwnd, s, GET_X_LPARAM(lParam)), s->anchor);
        return 0;
    case WM_LBUTTONUP:
        if (s->dragging) {
            // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED.
            s->dragging = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        s->dragging = false;
        return 0;
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case EM_GETSEL: {
        auto a = static_cast<DWORD>(std::min(s->caret, s->anchor)), b = static_cast<DWORD>(std::max(s->caret, s->anchor));
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = b;
        // The return value has 16 bits for each end, so 70000 is reported as 65535; the pointers
        // receive the full values.
        return static_cast<LRESULT>(MAKELPARAM(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF)));
    }
    case EM_SETSEL: {
        auto start = static_cast<std::intptr_t>(wParam), end = lParam;
        if (start < 0) {
            Select(hwnd, s, s->caret, s->caret); // -1 removes the selection
            return 0;
        }
        // A negative end means the end of the text, so 0 and -1 select everything with the caret
        // last.
        std::size_t e = end < 0 ? s->text.size() : static_cast<std::size_t>(end);
        Select(hwnd, s, e, static_cast<std::size_t>(start));
        return 0;
    }
    case EM_REPLACESEL:
        // Works in read-only mode as well, since that is checked just for keyboard input, and
        // notifies the parent like typing.
        Replace(hwnd, s, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 0;
    case EM_LIMITTEXT:
        // Text that is already longer stays whole; Replace then finds no room until enough is
        // removed.
        s->limit = wParam ? static_cast<std::size_t>(wParam) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(s->limit);
    case EM_SETREADONLY: {
        DWORD style = Style(hwnd);
        style = wParam ? (style | ES_READONLY) : (style & ~ES_READONLY);
        // The style bit is the only record of the mode, and ReadOnly reads it afresh at each use.
        SetWindowLongPtr(hwnd, GWL_STYLE, style);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case WM_PAINT:
        Paint(hwnd, s);
        return 0;
    default:
        return ControlDefault(hwnd, message, wParam, lParam);
    }
}

} // namespace

void window_detail::RegisterEditClass()
{
    // EditProc is local to this file, so this registration is what makes it reachable.
    RegisterControl("EDIT", &EditProc, IDC_IBEAM);
}
