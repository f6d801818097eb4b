// Parents, owners and children: the tree of windows without SDL windows of
// their own, their z-order, hit testing, enabling and the keyboard focus.
#include "WindowState.h"

#include <algorithm>
#include <cstring>

using namespace window_detail;

namespace {

// Works out which window lies under a point, who owns or contains whom, and who has the focus.
// Children are drawn inside a parent and live in its child list, while owned windows without a
// parent are composed over an SDL window and ordered by the shared z-order here. Mouse lookup
// walks that order from the top, then descends through children. Handles go through Live before
// use, because a message sent on the way may destroy a window. Focus is one shared handle, cleared
// when its window is destroyed.
std::vector<HWND> g_zorder; // composed top-level windows, bottom first
HWND g_focus = nullptr;

bool Inside(const RECT& r, POINT p)
{
    // The right and bottom edges are outside: a rectangle from 0 to 10 contains 0 and 9 but not
    // 10, so adjoining controls never both claim a point.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The deepest visible, enabled child under p (client coordinates of hwnd);
// controls that answer HTTRANSPARENT let the mouse through.
HWND ChildAt(HWND hwnd, POINT p)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return hwnd;
    // The first match in list order wins, so where siblings overlap the one created earlier gets
    // the mouse.
    for (HWND c : w->children) {
        HWND__* cw = Live(c);
        if (!cw || !cw->visible || !Inside(cw->rect, p))
            continue;
        POINT inner{p.x - cw->rect.left, p.y - cw->rect.top};
        if (cw->region && !cw->region->Contains(inner.x, inner.y))
            continue;
        if (!cw->enabled)
            return hwnd; // a disabled child passes the mouse to its parent
        // WM_NCHITTEST carries screen coordinates, while the recursion below needs the child's
        // own.
        POINT screen = inner;
        ClientToScreen(c, &screen);
        if (SendMessage(c, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT)
            continue;
        return ChildAt(c, inner);
    }
    return hwnd;
}

} // namespace

namespace window_detail {

bool Composed(const HWND__* w)
{
    // A child has a parent and a window with its own SDL window has no owner, so this leaves the
    // owned windows in between.
    return w && !w->parent && w->owner;
}

HWND TopLevel(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    // Climbs parents but not owners. A dead handle anywhere on the way makes the result null.
    while (w && w->parent) {
        hwnd = w->parent;
        w = Live(hwnd);
    }
    return w ? hwnd : nullptr;
}

HWND RootOf(HWND hwnd)
{
    hwnd = TopLevel(hwnd);
    HWND__* w = Live(hwnd);
    // Alternates between owner and parent steps until a window has no live owner, so a dialog
    // opened from another dialog still leads to the SDL window both are drawn into.
    while (w && w->owner && Live(w->owner)) {
        hwnd = TopLevel(w->owner);
        w = Live(hwnd);
    }
    return w ? hwnd : nullptr;
}

RECT ScreenRect(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return {};
    RECT r = w->rect;
    // A child's rectangle is relative to its parent, a top-level one to the screen. A child at
    // 10,20 in a window at 100,50 comes out at 110,70.
    for (HWND p = w->parent; HWND__* pw = Live(p); p = pw->parent) {
        r.left += pw->rect.left;
        r.right += pw->rect.left;
        r.top += pw->rect.top;
        r.bottom += pw->rect.top;
    }
    return r;
}

bool ReallyVisible(HWND hwnd)
{
    for (HWND__* w = Live(hwnd); w; w = Live(w->parent)) {
        if (!w->visible)
            return false;
        if (!w->parent)
            return true;
    }
    return false;
}

const std::vector<HWND>& ZOrder()
{
    // Purges dead handles first. The reference is to the shared list itself, so callers that
    // destroy or raise windows must copy what they need before doing so.
    std::erase_if(g_zorder, [](HWND h) { return !Live(h); });
    return g_zorder;
}

void RaiseInZOrder(HWND hwnd)
{
    // Erasing before appending keeps each handle in the list once, and also adds a window that was
    // not there yet.
    std::erase(g_zorder, hwnd);
    g_zorder.push_back(hwnd);
    // Owned windows stay above their owner.
    std::vector<HWND> owned;
    for (HWND z : g_zorder)
        if (HWND__* w = Live(z); w && w->owner == hwnd)
            owned.push_back(z);
    // Works from a copy because each call reorders the list. With A, B, C where A owns B, raising
    // A gives B, C, A and then C, A, B.
    for (HWND o : owned)
        RaiseInZOrder(o);
}

void RemoveFromZOrder(HWND hwnd)
{
    std::erase(g_zorder, hwnd);
}

HWND HitTest(HWND root, POINT client)
{
    RECT rootRect = ScreenRect(root);
    // Composed windows keep screen rectangles, so the point is moved from the root's client area
    // to the screen before comparing.
    POINT screen{client.x + rootRect.left, client.y + rootRect.top};
    const std::vector<HWND>& z = ZOrder();
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        HWND__* w = Live(*it);
        if (!w || !w->visible || RootOf(*it) != root || !Inside(w->rect, screen))
            continue;
        POINT inner{screen.x - w->rect.left, screen.y - w->rect.top};
        if (w->region && !w->region->Contains(inner.x, inner.y))
            continue;
        // A disabled composed window swallows the mouse instead of letting it reach what lies
        // below.
        if (!w->enabled)
            return nullptr;
        return ChildAt(*it, inner);
    }
    HWND__* r = Live(root);
    if (!r || !r->enabled)
        return nullptr;
    return ChildAt(root, client);
}

void OnFocusWindowGone(HWND hwnd)
{
    if (g_focus == hwnd)
        g_focus = nullptr;
}

HWND FocusOrNull()
{
    return Live(g_focus) ? g_focus : nullptr;
}

} // namespace window_detail

HWND GetParent(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return nullptr;
    return w->parent ? w->parent : w->owner;
}

HWND GetWindow(HWND hwnd, UINT relation)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return nullptr;
    switch (relation) {
    case GW_OWNER:
        return w->owner;
    case GW_CHILD:
        return w->children.empty() ? nullptr : w->children.front();
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
        // Siblings exist only under a live parent; top-level windows get null here.
        HWND__* p = Live(w->parent);
        if (!p)
            return nullptr;
        auto it = std::find(p->children.begin(), p->children.end(), hwnd);
        if (it == p->children.end())
            return nullptr;
        if (relation == GW_HWNDNEXT)
            return it + 1 == p->children.end() ? nullptr : *(it + 1);
        return it == p->children.begin() ? nullptr : *(it - 1);
    }
    default:
        return nullptr;
    }
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    HWND__* w = Live(hwnd);
    while (w && w->parent) {
        if (w->parent == parent)
            return TRUE;
        w = Live(w->parent);
    }
    return FALSE;
}

int GetDlgCtrlID(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    return w && w->parent ? w->id : 0;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = w->enabled ? FALSE : TRUE;
    bool want = enable != FALSE;
    if (want == w->enabled)
        return wasDisabled;
    // The state changes before any message goes out, so handlers that ask see the new one. Focus
    // and capture are given up before WM_ENABLE.
    w->enabled = want;
    if (!want) {
        if (HWND__* c = Live(g_focus); c && (g_focus == hwnd || IsChild(hwnd, g_focus)))
            SetFocus(nullptr);
        if (GetCapture() == hwnd)
            ReleaseCapture();
    }
    SendMessage(hwnd, WM_ENABLE, want ? TRUE : FALSE, 0);
    // The WM_ENABLE handler may have destroyed the window. Reading w stays valid because destroyed
    // windows remain allocated.
    if (Live(hwnd) && (w->parent || w->owner))
        InvalidateRect(hwnd, nullptr, TRUE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    return w && w->enabled ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    return ReallyVisible(hwnd) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
    return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

BOOL SetWindowText(HWND hwnd, const char* text)
{
    if (!Live(hwnd))
        return FALSE;
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // A dead handle leaves the caller with an empty string rather than old buffer contents.
    buffer[0] = 0;
    if (!Live(hwnd))
        return 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd)
{
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND WindowFromPoint(POINT point)
{
    // The composed windows first, top down, then the SDL windows they lie on.
    const std::vector<HWND>& z = ZOrder();
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        HWND__* w = Live(*it);
        if (w && w->visible && Inside(w->rect, point)) {
            POINT inner{point.x - w->rect.left, point.y - w->rect.top};
            if (w->region && !w->region->Contains(inner.x, inner.y))
                continue;
            return ChildAt(*it, inner);
        }
    }
    HWND found = nullptr;
    struct Search {
        POINT p;
        HWND* found;
    } search{point, &found};
    ForEachWindow(
        [](HWND h, void* user) {
            auto* s = static_cast<Search*>(user);
            HWND__* w = Live(h);
            // ForEachWindow cannot be stopped early, so later matches are ignored once one is
            // found.
            if (!*s->found && w && !w->parent && !w->owner && w->visible && Inside(ScreenRect(h), s->p))
                *s->found = h;
        },
        &search);
    if (!found)
        return nullptr;
    RECT r = ScreenRect(found);
    return ChildAt(found, POINT{point.x - r.left, point.y - r.top});
}

HWND GetLastActivePopup(HWND owner)
{
    HWND__* w = Live(owner);
    if (!w)
        return nullptr;
    HWND popup = w->lastPopup;
    HWND__* p = Live(popup);
    if (!p || !p->visible)
        return owner;
    // Owned by it, directly or through other owned windows.
    for (HWND__* o = p; o; o = Live(o->owner))
        if (o->owner == owner)
            return popup;
    return owner;
}

HWND SetFocus(HWND hwnd)
{
    HWND previous = FocusOrNull();
    if (hwnd && !Live(hwnd))
        return nullptr;
    if (hwnd == previous)
        return previous;
    // Set before the messages, so GetFocus inside a WM_KILLFOCUS handler already names the new
    // window.
    g_focus = hwnd;
    if (previous)
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus or destroyed the window; then WM_SETFOCUS
    // must not follow.
    if (hwnd && g_focus == hwnd && Live(hwnd))
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus()
{
    return FocusOrNull();
}
