// Painting and composition: invalidation and WM_PAINT, the pixels of windows
// without an SDL window (children draw into their top-level window's), window
// DCs and the screen DC, window regions, and the composed picture shown on
// the SDL window at the end of the owner chain.
#include "WindowState.h"

#include "../d3d/Present.h"

#include <algorithm>
#include <cstring>

using namespace window_detail;

namespace {

// Starts true, so the first TakeComposeDirty reports a picture to compose even if nothing has been
// drawn yet.
bool g_composeDirty = true;

// Rectangles that only touch count as disjoint and give the all-zero rectangle: {0,0,10,10} with
// {10,0,20,10} yields left 10 and right 10, so {} comes back.
RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top)
        return {};
    return r;
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Gives the bounding box of both. An empty side is skipped because its zero corners would
// otherwise stretch the box to the origin.
RECT Union(const RECT& a, const RECT& b)
{
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

RECT ClientOf(const HWND__* w)
{
    return {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

// The window's visible part in its top-level window's client coordinates,
// and where its own client origin lies there.
RECT AreaInTop(HWND hwnd, POINT* origin)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return {};
    RECT area = ClientOf(w);
    POINT o{0, 0};
    // Each step moves the area from a window's own coordinates into its parent's, then clips it
    // there, so every ancestor can cut it. A child at (10,20) inside a panel at (5,5) ends with
    // its origin at (15,25). The origin itself is not clipped and may be negative.
    for (HWND h = hwnd; HWND__* hw = Live(h); h = hw->parent) {
        if (!hw->parent)
            break;
        HWND__* p = Live(hw->parent);
        if (!p)
            return {};
        o.x += hw->rect.left;
        o.y += hw->rect.top;
        area.left += hw->rect.left;
        area.right += hw->rect.left;
        area.top += hw->rect.top;
        area.bottom += hw->rect.top;
        area = Intersect(area, ClientOf(p));
    }
    if (origin)
        *origin = o;
    return area;
}

// A DC's pixels: a window's place in its top-level window's pixels.
class WindowTarget final : public GdiTarget {
public:
    WindowTarget(HWND top, RECT area) : top_(top), area_(area) {}
    // The area was fixed when the DC was made, so it is clipped again to the current pixel size.
    // The result points into the top-level window's own buffer, with that window's full width as
    // stride: an area at (15,25) in a 640 wide buffer starts at 25 * 640 + 15 = 16015. Resizing or
    // dropping that buffer makes the pointer stale.
    GdiPixels Pixels() override
    {
        HWND__* t = Live(top_);
        if (!t || Empty(area_))
            return {};
        EnsurePixels(top_);
        RECT a = Intersect(area_, RECT{0, 0, t->pixelWidth, t->pixelHeight});
        if (Empty(a) || t->pixels.empty())
            return {};
        return {t->pixels.data() + static_cast<std::size_t>(a.top) * t->pixelWidth + a.left, a.right - a.left,
                a.bottom - a.top, t->pixelWidth};
    }
    void Release(bool drawn) override
    {
        // The window may have been destroyed while the DC was out, so it is looked up again. The
        // layer flag is set only if something was drawn.
        if (drawn) {
            if (HWND__* t = Live(top_))
                t->layer = true;
            MarkComposeDirty();
        }
        // The target owns itself, so it must not be used after Release.
        delete this;
    }

private:
    HWND top_;
    RECT area_;
};

// The screen: every root window's composed picture at its place on the desktop.
class ScreenTarget final : public GdiTarget {
public:
    GdiPixels Pixels() override
    {
        // The picture is built when pixels are first asked for and then kept, so one DC sees a
        // single snapshot of the screen.
        if (!built_)
            Build();
        if (pixels_.empty())
            return {};
        return {pixels_.data(), width_, height_, width_};
    }
    // Drawing on the screen DC changes only this snapshot, which is discarded here. No window's
    // pixels are touched.
    void Release(bool) override { delete this; }

private:
    void Build()
    {
        // Set before PaintAll, which runs window procedures, so that asking this same target for
        // pixels from one of them doesn't start a second build.
        built_ = true;
        PaintAll();
        width_ = std::max(GetSystemMetrics(SM_CXSCREEN), 1);
        height_ = std::max(GetSystemMetrics(SM_CYSCREEN), 1);
        pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
        ForEachWindow(
            [](HWND h, void* user) {
                auto* self = static_cast<ScreenTarget*>(user);
                HWND__* w = Live(h);
                // Owned windows are skipped here because Compose already draws them into their
                // root's frame.
                if (!w || w->parent || w->owner || !w->visible)
                    return;
                std::vector<std::uint32_t> frame;
                int fw = 0, fh = 0;
                if (!Compose(h, frame, fw, fh))
                    return;
                RECT r = ScreenRect(h);
                for (int y = 0; y < fh; ++y) {
                    int sy = r.top + y;
                    if (sy < 0 || sy >= self->height_)
                        continue;
                    for (int x = 0; x < fw; ++x) {
                        int sx = r.left + x;
                        if (sx >= 0 && sx < self->width_)
                            self->pixels_[static_cast<std::size_t>(sy) * self->width_ + sx] =
                                frame[static_cast<std::size_t>(y) * fw + x];
                    }
                }
            },
            this);
    }
    bool built_ = false;
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// A null window means the whole screen. Otherwise the DC covers the window's visible part as it is
// now, and later moves don't change that area.
GdiTarget* ProvideDC(HWND hwnd)
{
    if (!hwnd)
        return new ScreenTarget;
    HWND top = TopLevel(hwnd);
    if (!top)
        return nullptr;
    RECT area = AreaInTop(hwnd, nullptr);
    return new WindowTarget(top, area);
}

// Registers the provider during static initialisation. The variable exists only for that side
// effect.
const bool g_provided = [] {
    SetWindowDCProvider(&ProvideDC);
    return true;
}();

// Copies src (sw x sh) onto dst at (dx, dy), inside the region when there is one.
void Blit(std::vector<std::uint32_t>& dst, int dw, int dh, const std::uint32_t* src, int sw, int sh, int dx,
          int dy, const gdi::RegionShape* region)
{
    for (int y = 0; y < sh; ++y) {
        int ty = dy + y;
        if (ty < 0 || ty >= dh)
            continue;
        std::uint32_t* out = dst.data() + static_cast<std::size_t>(ty) * dw;
        const std::uint32_t* in = src + static_cast<std::size_t>(y) * sw;
        auto span = [&](int l, int r) {
            // Clips the run to the source row and to the destination row. With dx = -3, sw = 10
            // and dw = 5, l becomes 3 and r becomes 8, so five pixels land in columns 0 to 4.
            l = std::max({l, 0, -dx});
            r = std::min({r, sw, dw - dx});
            if (l < r)
                std::memcpy(out + dx + l, in + l, static_cast<std::size_t>(r - l) * sizeof(std::uint32_t));
        };
        if (!region) {
            span(0, sw);
            continue;
        }
        for (const gdi::Band& band : region->bands) {
            // Relies on the bands running from top to bottom without overlap: once a band starts
            // below this row, no later one can hold it.
            if (y < band.top)
                break;
            if (y >= band.bottom)
                continue;
            for (auto [l, r] : band.spans)
                span(l, r);
            break;
        }
    }
}

// Only searches, without sending anything. A parent is found before its children because its
// painting would cover theirs. A hidden window hides its whole subtree, while one already sent its
// paint message is passed over but its children are still searched.
void PaintTree(HWND hwnd, HWND* found)
{
    HWND__* w = Live(hwnd);
    if (!w || !w->visible || *found)
        return;
    if (w->invalid && !w->paintSent) {
        *found = hwnd;
        return;
    }
    // The first child is on top, so it is painted last.
    std::vector<HWND> children = w->children;
    for (auto it = children.rbegin(); it != children.rend() && !*found; ++it)
        PaintTree(*it, found);
}

void UpdateTree(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    if (!w || !w->visible)
        return;
    if (w->invalid)
        SendMessage(hwnd, WM_PAINT, 0, 0);
    // The paint handler may have destroyed the window, and then w must not be read.
    if (!Live(hwnd))
        return;
    // Works on a copy, since the children's handlers can change the list during the walk.
    std::vector<HWND> children = w->children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        UpdateTree(*it);
}

} // namespace

namespace window_detail {

void MarkComposeDirty()
{
    g_composeDirty = true;
}

// Reading also clears the flag, so each mark is reported once and a later change must mark it
// again.
bool TakeComposeDirty()
{
    bool dirty = g_composeDirty;
    g_composeDirty = false;
    return dirty;
}

// Only windows without a parent hold pixels. An unchanged size keeps what was drawn, while a new
// size discards it and starts from zeros or from the last frame.
void EnsurePixels(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    if (!w || w->parent)
        return;
    int cw = std::max(0, static_cast<int>(w->rect.right - w->rect.left));
    int ch = std::max(0, static_cast<int>(w->rect.bottom - w->rect.top));
    if (w->sdl) {
        RECT r;
        GetClientRect(hwnd, &r);
        cw = r.right;
        ch = r.bottom;
    }
    if (cw == w->pixelWidth && ch == w->pixelHeight && !w->pixels.empty())
        return;
    w->pixelWidth = cw;
    w->pixelHeight = ch;
    w->pixels.assign(static_cast<std::size_t>(cw) * ch, 0);
    // The layer of a window the game draws into starts as its last frame.
    if (!w->owner && cw > 0 && ch > 0) {
        std::vector<std::uint32_t> frame;
        // The frame is taken only if its size matches exactly, because the rows are later
        // addressed by pixelWidth.
        if (d3d::ReadWindowFrame(hwnd, frame, cw, ch) && frame.size() == w->pixels.size())
            w->pixels = std::move(frame);
    }
    MarkComposeDirty();
}

void DropLayer(HWND root)
{
    HWND__* w = Live(root);
    if (!w || w->owner || w->parent)
        return;
    // The zeroed size makes the next EnsurePixels allocate again and reload the window's last
    // frame.
    w->layer = false;
    w->pixels = {};
    w->pixelWidth = w->pixelHeight = 0;
}

HWND NextToPaint()
{
    HWND found = nullptr;
    std::vector<HWND> tops;
    ForEachWindow(
        [](HWND h, void* user) {
            HWND__* w = Live(h);
            if (w && !w->parent && !w->owner)
                static_cast<std::vector<HWND>*>(user)->push_back(h);
        },
        &tops);
    for (HWND z : ZOrder())
        tops.push_back(z);
    for (HWND t : tops) {
        PaintTree(t, &found);
        if (found) {
            // Keeps a window that never validates itself from being returned again and again.
            // InvalidateRect and BeginPaint clear the mark.
            Live(found)->paintSent = true;
            return found;
        }
    }
    return nullptr;
}

void PaintAll()
{
    // Each window is handed out once per invalidation, so this ends.
    for (int guard = 0; guard < 100000; ++guard) {
        HWND h = NextToPaint();
        if (!h)
            return;
        SendMessage(h, WM_PAINT, 0, 0);
    }
}

// Works on a copy of the root's pixels, so owned windows never get drawn into its layer. A root of
// zero size still returns true, so callers must check width and height.
bool Compose(HWND root, std::vector<std::uint32_t>& out, int& width, int& height)
{
    HWND__* r = Live(root);
    if (!r || r->parent)
        return false;
    EnsurePixels(root);
    width = r->pixelWidth;
    height = r->pixelHeight;
    out = r->pixels;
    RECT rootRect = ScreenRect(root);
    for (HWND z : ZOrder()) {
        HWND__* w = Live(z);
        if (!w || !w->visible || z == root || RootOf(z) != root)
            continue;
        EnsurePixels(z);
        // Later windows in the Z order cover earlier ones. Positions are relative to the root: a
        // popup at (130,90) over a root at (100,50) goes to (30,40).
        Blit(out, width, height, w->pixels.data(), w->pixelWidth, w->pixelHeight, w->rect.left - rootRect.left,
             w->rect.top - rootRect.top, w->region.get());
    }
    return true;
}

// Shows the pixels as they stand. No pending WM_PAINT is sent from here, unlike in
// WindowComposeFrame.
void PresentRoot(HWND root)
{
    if (!d3d::CanPresent(root))
        return;
    std::vector<std::uint32_t> frame;
    int w = 0, h = 0;
    if (Compose(root, frame, w, h) && w > 0 && h > 0)
        d3d::PresentWindowPixels(root, frame.data(), w, h);
}

} // namespace window_detail

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    if (!hwnd) {
        for (HWND z : ZOrder())
            InvalidateRect(z, nullptr, erase);
        return TRUE;
    }
    HWND__* w = Live(hwnd);
    if (!w)
        return FALSE;
    RECT client = ClientOf(w);
    RECT r = rect ? Intersect(*rect, client) : client;
    if (Empty(r))
        return TRUE;
    // The update area is a single bounding box: {0,0,10,10} plus {50,50,60,60} becomes
    // {0,0,60,60}. Without a pending update the old value is replaced.
    w->update = w->invalid ? Union(w->update, r) : r;
    w->invalid = true;
    // Lets NextToPaint hand the window out again, even if an earlier paint message is still
    // unanswered.
    w->paintSent = false;
    w->erase = w->erase || erase;
    // The parent paints over its children, so they paint again after it.
    if (!(w->style & WS_CLIPCHILDREN)) {
        std::vector<HWND> children = w->children;
        for (HWND c : children) {
            HWND__* cw = Live(c);
            if (!cw || !cw->visible)
                continue;
            RECT inChild = Intersect(r, cw->rect);
            if (Empty(inChild))
                continue;
            // Moves the overlap into the child's coordinates. Invalidating {0,0,50,50} over a
            // child at {40,40,100,100} overlaps in {40,40,50,50}, which the child gets as
            // {0,0,10,10}.
            OffsetRect(&inChild, -cw->rect.left, -cw->rect.top);
            InvalidateRect(c, &inChild, erase);
        }
    }
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return FALSE;
    // The update area is dropped whole or not at all: a rectangle that covers only part of it
    // changes nothing.
    if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                  rect->bottom >= w->update.bottom)) {
        w->invalid = false;
        w->erase = false;
        w->update = {};
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return FALSE;
    if (rect)
        *rect = w->invalid ? w->update : RECT{};
    if (w->invalid && erase && w->erase) {
        HDC dc = GetDC(hwnd);
        // A zero answer means the background wasn't erased, so the flag stays set and BeginPaint
        // asks again.
        w->erase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
        ReleaseDC(hwnd, dc);
    }
    return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd)
{
    if (!Live(hwnd))
        return FALSE;
    UpdateTree(hwnd);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    HWND__* w = Live(hwnd);
    if (!w || !paint)
        return nullptr;
    *paint = {};
    paint->rcPaint = w->invalid ? w->update : RECT{};
    bool erase = w->invalid && w->erase;
    // The pending state is cleared before any message goes out, so an InvalidateRect made while
    // erasing or painting stays pending for the next round.
    w->invalid = false;
    w->erase = false;
    w->paintSent = false;
    w->update = {};
    HDC dc = GetDC(hwnd);
    HRGN clip = CreateRectRgnIndirect(&paint->rcPaint);
    // Set before WM_ERASEBKGND, so the erase is also confined to the update area. With nothing
    // pending, the clip is empty.
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    paint->hdc = dc;
    paint->fErase = TRUE;
    if (erase)
        paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return FALSE;
    ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}

// A null region removes the shape. On success the handle is consumed and the caller must not use
// it again; on failure it still belongs to the caller.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return 0;
    if (!region) {
        w->region.reset();
    } else {
        gdi::Region* r = gdi::Get<gdi::Region>(region);
        if (!r)
            return 0;
        w->region = std::make_unique<gdi::RegionShape>(r->shape);
        // The window owns the region now.
        DeleteObject(region);
    }
    MarkComposeDirty();
    if (redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region)
{
    HWND__* w = Live(hwnd);
    gdi::Region* r = gdi::Get<gdi::Region>(region);
    if (!w || !r || !w->region)
        return RGN_ERROR;
    // Overwrites the caller's region with a copy, so later changes to it don't affect the window.
    r->shape = *w->region;
    return r->shape.Kind();
}

bool WindowComposeFrame(HWND root, std::vector<std::uint32_t>& pixels, int& width, int& height)
{
    // Runs the pending paint handlers first so that their drawing is in the picture. Compose looks
    // the root up afterwards and returns false if a handler destroyed it.
    PaintAll();
    return Compose(root, pixels, width, height);
}

void WindowFramePresented(HWND hwnd)
{
    // Drops the drawn layer once a newer frame is shown, so the next drawing starts from that
    // frame instead of old pixels.
    DropLayer(hwnd);
}
