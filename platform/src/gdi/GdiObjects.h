// The objects behind GDI handles and the handle table that checks them. A
// handle is the object's address, accepted only while the object lives.
#pragma once

#include <platform/gdi.h>

#include <memory>
#include <utility>
#include <vector>

namespace gdi {

// A region: horizontal bands top to bottom, each with sorted disjoint spans.
struct Band {
    int top;
    int bottom;
    std::vector<std::pair<int, int>> spans; // [left, right)
};

struct RegionShape {
    std::vector<Band> bands;

    bool Empty() const { return bands.empty(); }
    RECT Box() const;
    bool Contains(int x, int y) const;
    int Kind() const;
    static RegionShape FromRect(int left, int top, int right, int bottom);
    // Rectangles in any order and overlap.
    static RegionShape FromRects(const RECT* rects, std::size_t count);
    static RegionShape Combine(const RegionShape& a, const RegionShape& b, int mode);
    void Offset(int dx, int dy);
};

// A view of 32-bit pixels, top row first.
struct PixelView {
    std::uint32_t* top = nullptr;
    std::ptrdiff_t stride = 0; // in pixels; negative for bottom-up storage
    int width = 0;
    int height = 0;

    std::uint32_t* Row(int y) const { return top + stride * y; }
    bool Valid() const { return top && width > 0 && height > 0; }
};

class Object {
public:
    virtual ~Object() = default;
};

class Bitmap final : public Object {
public:
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> own; // top-down pixels of a compatible bitmap
    std::uint32_t* dib = nullptr;   // pixels of a DIB section (as laid out for the caller)
    bool bottomUp = false;
    class Dc* selectedInto = nullptr;
    bool stock = false;

    PixelView View();
};

class Brush final : public Object {
public:
    COLORREF color = 0;
    bool hollow = false;
    bool stock = false;
};

class Pen final : public Object {
public:
    COLORREF color = 0;
    int width = 1;
    bool hollow = false;
    bool stock = false;
};

// A logical font; its face is looked up when text is first drawn or measured.
class Font final : public Object {
public:
    LOGFONTA logical{};
    bool stock = false;
    struct Face* face = nullptr; // owned by the face cache
    bool resolved = false;
};

Font* DefaultFont();

class Region final : public Object {
public:
    RegionShape shape;
};

class Dc final : public Object {
public:
    enum class Kind { Screen, Memory, Window, Target };
    Kind kind = Kind::Memory;
    Bitmap* bitmap = nullptr; // memory DCs
    GdiTarget* target = nullptr;
    Brush* brush = nullptr;
    Pen* pen = nullptr;
    Font* font = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    bool clipped = false;
    RegionShape clip;
    bool drawn = false;

    PixelView View();
};

// Handle table.
void Register(Object* object);
void Unregister(Object* object);
Object* Lookup(const void* handle);

template <typename T>
T* Get(const void* handle)
{
    return dynamic_cast<T*>(Lookup(handle));
}

Bitmap* DefaultBitmap();
Brush* StockBrush(int which);
Pen* StockPen(int which);

// Pixels are stored as 0x00RRGGBB; a COLORREF is 0x00BBGGRR.
constexpr std::uint32_t PixelFromColor(COLORREF c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF ColorFromPixel(std::uint32_t p)
{
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// Spans of row y of the DC's drawable area (its pixels and its clip) within [x0, x1).
template <typename F>
void ForClippedSpans(const Dc& dc, int y, int x0, int x1, F&& f);

} // namespace gdi

template <typename F>
void gdi::ForClippedSpans(const Dc& dc, int y, int x0, int x1, F&& f)
{
    if (!dc.clipped) {
        f(x0, x1);
        return;
    }
    for (const Band& band : dc.clip.bands) {
        if (y < band.top)
            return;
        if (y >= band.bottom)
            continue;
        for (auto [l, r] : band.spans) {
            int a = l > x0 ? l : x0;
            int b = r < x1 ? r : x1;
            if (a < b)
                f(a, b);
        }
        return;
    }
}
