// Regions as bands of spans, and the operations on them.
#include "GdiObjects.h"

#include <algorithm>
#include <cstring>

namespace gdi {

namespace {

using Spans = std::vector<std::pair<int, int>>;

// Builds regions and combines, compares, moves and exports them. Shapes are kept in one normal
// form: bands run top to bottom without overlap, no band lacks spans, spans in a band are sorted
// and never touch, and touching bands with equal spans are merged. FromRects and Combine cut the
// plane at each distinct y edge, work out the spans of each strip and pass them to AddBand. Box,
// Contains and EqualRgn depend on the form, so new code that writes bands has to keep it.
bool Apply(int mode, bool a, bool b)
{
    switch (mode) {
    case RGN_AND:
        return a && b;
    case RGN_OR:
        return a || b;
    case RGN_XOR:
        return a != b;
    case RGN_DIFF:
        return a && !b;
    default:
        return a;
    }
}

// Pieces have to arrive left to right. With {0,5} stored, adding 5 to 10 gives {0,10}, while
// adding 7 to 10 starts a second span.
void AddSpan(Spans& out, int l, int r)
{
    if (!out.empty() && out.back().second == l)
        out.back().second = r;
    else
        out.emplace_back(l, r);
}

// Sweeps the sorted edges of both lists. Between neighbouring edges neither list changes, so
// testing the left end decides the whole piece. For a {0,10}, b {5,15} and RGN_XOR the edges are
// 0, 5, 10, 15: the middle piece is in both lists and drops out, leaving {0,5} and {10,15}.
Spans CombineSpans(const Spans& a, const Spans& b, int mode)
{
    std::vector<int> xs;
    xs.reserve(2 * (a.size() + b.size()));
    for (auto [l, r] : a) {
        xs.push_back(l);
        xs.push_back(r);
    }
    for (auto [l, r] : b) {
        xs.push_back(l);
        xs.push_back(r);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    Spans out;
    std::size_t ia = 0, ib = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        int x0 = xs[i], x1 = xs[i + 1];
        // Spans ending at or before x0 can't matter again, because x0 only grows, so the indexes
        // never move back.
        while (ia < a.size() && a[ia].second <= x0)
            ++ia;
        while (ib < b.size() && b[ib].second <= x0)
            ++ib;
        bool inA = ia < a.size() && a[ia].first <= x0;
        bool inB = ib < b.size() && b[ib].first <= x0;
        if (Apply(mode, inA, inB))
            AddSpan(out, x0, x1);
    }
    return out;
}

void AddBand(std::vector<Band>& bands, int top, int bottom, Spans&& spans)
{
    if (spans.empty())
        return;
    // Strips have to come in rising order. Strips 0 to 5 and 5 to 10 with the same spans become
    // one band 0 to 10; with a gap between them they stay apart.
    if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
        bands.back().bottom = bottom;
        return;
    }
    bands.push_back(Band{top, bottom, std::move(spans)});
}

} // namespace

RECT RegionShape::Box() const
{
    RECT box{0, 0, 0, 0};
    if (bands.empty())
        return box;
    // Band order gives top and bottom at once; left and right can come from any band, so the loop
    // widens them. The front and back calls rely on no span list being empty.
    box.top = bands.front().top;
    box.bottom = bands.back().bottom;
    box.left = bands.front().spans.front().first;
    box.right = bands.front().spans.back().second;
    for (const Band& band : bands) {
        box.left = std::min<LONG>(box.left, band.spans.front().first);
        box.right = std::max<LONG>(box.right, band.spans.back().second);
    }
    return box;
}

bool RegionShape::Contains(int x, int y) const
{
    for (const Band& band : bands) {
        // Bands are sorted, so a y above this one lies in a gap or above the region, and later
        // bands can't hold it.
        if (y < band.top)
            return false;
        if (y >= band.bottom)
            continue;
        for (auto [l, r] : band.spans)
            if (x >= l && x < r)
                return true;
        return false;
    }
    return false;
}

int RegionShape::Kind() const
{
    if (bands.empty())
        return NULLREGION;
    return bands.size() == 1 && bands[0].spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RegionShape RegionShape::FromRect(int left, int top, int right, int bottom)
{
    // Reversed corners are put in order, so 10,10,0,0 gives the same region as 0,0,10,10. A zero
    // width or height leaves no bands.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    RegionShape shape;
    if (left < right && top < bottom)
        shape.bands.push_back(Band{top, bottom, {{left, right}}});
    return shape;
}

RegionShape RegionShape::FromRects(const RECT* rects, std::size_t count)
{
    std::vector<const RECT*> sorted;
    std::vector<int> ys;
    sorted.reserve(count);
    ys.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        // Reversed rectangles are skipped here, where FromRect would swap them.
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        sorted.push_back(&r);
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(sorted.begin(), sorted.end(), [](const RECT* a, const RECT* b) { return a->top < b->top; });
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    RegionShape shape;
    std::vector<const RECT*> active;
    std::size_t next = 0;
    Spans spans;
    // No rectangle starts or ends inside a strip, so one span list describes it. Squares 0,0,10,10
    // and 5,5,15,15 give strips 0-5 with {0,10}, 5-10 with {0,15} and 10-15 with {5,15}.
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        int y0 = ys[i], y1 = ys[i + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [y0](const RECT* r) { return r->bottom <= y0; }),
                     active.end());
        while (next < sorted.size() && sorted[next]->top <= y0)
            active.push_back(sorted[next++]);
        if (active.empty())
            continue;
        spans.clear();
        for (const RECT* r : active)
            spans.emplace_back(r->left, r->right);
        std::sort(spans.begin(), spans.end());
        Spans merged;
        for (auto [l, r] : spans) {
            // Sorted by left edge, a span that overlaps or touches the last one extends it. Taking
            // the maximum keeps the longer end when one lies inside the other: {0,10} and {2,4}
            // stay {0,10}.
            if (!merged.empty() && l <= merged.back().second)
                merged.back().second = std::max(merged.back().second, r);
            else
                merged.emplace_back(l, r);
        }
        AddBand(shape.bands, y0, y1, std::move(merged));
    }
    return shape;
}

RegionShape RegionShape::Combine(const RegionShape& a, const RegionShape& b, int mode)
{
    if (mode == RGN_COPY)
        return a;
    std::vector<int> ys;
    for (const Band& band : a.bands) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    for (const Band& band : b.bands) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    static const Spans kNone;
    RegionShape out;
    std::size_t ia = 0, ib = 0;
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        int y0 = ys[i], y1 = ys[i + 1];
        while (ia < a.bands.size() && a.bands[ia].bottom <= y0)
            ++ia;
        while (ib < b.bands.size() && b.bands[ib].bottom <= y0)
            ++ib;
        // The band found ends after y0 but may still start below it; the top test then treats the
        // shape as empty in this strip.
        const Spans& sa = ia < a.bands.size() && a.bands[ia].top <= y0 ? a.bands[ia].spans : kNone;
        const Spans& sb = ib < b.bands.size() && b.bands[ib].top <= y0 ? b.bands[ib].spans : kNone;
        AddBand(out.bands, y0, y1, CombineSpans(sa, sb, mode));
    }
    return out;
}

void RegionShape::Offset(int dx, int dy)
{
    // Shifting all edges by the same amount keeps order and gaps, so the bands need no rebuilding.
    for (Band& band : bands) {
        band.top += dy;
        band.bottom += dy;
        for (auto& span : band.spans) {
            span.first += dx;
            span.second += dx;
        }
    }
}

} // namespace gdi

using namespace gdi;

namespace {

HRGN NewRegion(RegionShape&& shape)
{
    Region* region = new Region;
    region->shape = std::move(shape);
    Register(region);
    return reinterpret_cast<HRGN>(static_cast<Object*>(region));
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    return NewRegion(RegionShape::FromRect(left, top, right, bottom));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN ExtCreateRegion(const void* transform, DWORD size, const RGNDATA* data)
{
    // The size is tested before the header fields, because reading them needs a whole header.
    // Transforms are not supported and give null.
    if (transform || !data || size < sizeof(RGNDATAHEADER) || data->rdh.dwSize < sizeof(RGNDATAHEADER) ||
        data->rdh.iType != RDH_RECTANGLES)
        return nullptr;
    DWORD count = data->rdh.nCount;
    if (count > (size - data->rdh.dwSize) / sizeof(RECT))
        return nullptr;
    const char* base = reinterpret_cast<const char*>(data) + data->rdh.dwSize;
    std::vector<RECT> rects(count);
    if (count)
        std::memcpy(rects.data(), base, count * sizeof(RECT));
    return NewRegion(RegionShape::FromRects(rects.data(), rects.size()));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode)
{
    Region* d = Get<Region>(dst);
    Region* ra = Get<Region>(a);
    // RGN_COPY ignores b, so ra stands in and b may be null or unknown.
    Region* rb = mode == RGN_COPY ? ra : Get<Region>(b);
    if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY)
        return RGN_ERROR;
    // Combine finishes a new shape before the assignment, so dst may be the same region as a or b.
    d->shape = RegionShape::Combine(ra->shape, rb->shape, mode);
    return d->shape.Kind();
}

int OffsetRgn(HRGN handle, int dx, int dy)
{
    Region* r = Get<Region>(handle);
    if (!r)
        return RGN_ERROR;
    r->shape.Offset(dx, dy);
    return r->shape.Kind();
}

BOOL PtInRegion(HRGN handle, int x, int y)
{
    Region* r = Get<Region>(handle);
    return r && r->shape.Contains(x, y);
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    Region* ra = Get<Region>(a);
    Region* rb = Get<Region>(b);
    if (!ra || !rb)
        return FALSE;
    const auto& x = ra->shape.bands;
    const auto& y = rb->shape.bands;
    if (x.size() != y.size())
        return FALSE;
    // Comparing bands one by one is enough, because equal areas have equal bands in the normal
    // form.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i].top != y[i].top || x[i].bottom != y[i].bottom || x[i].spans != y[i].spans)
            return FALSE;
    return TRUE;
}

int GetRgnBox(HRGN handle, RECT* box)
{
    Region* r = Get<Region>(handle);
    if (!r || !box)
        return RGN_ERROR;
    *box = r->shape.Box();
    // An empty region is no error: its box is all zeros and the result is NULLREGION.
    return r->shape.Kind();
}

DWORD GetRegionData(HRGN handle, DWORD size, RGNDATA* data)
{
    Region* r = Get<Region>(handle);
    if (!r)
        return 0;
    DWORD count = 0;
    for (const Band& band : r->shape.bands)
        count += static_cast<DWORD>(band.spans.size());
    // One rectangle is written for each span of each band. A null data asks for this size, and a
    // smaller buffer gives 0 with nothing written.
    DWORD needed = sizeof(RGNDATAHEADER) + count * sizeof(RECT);
    if (!data)
        return needed;
    if (size < needed)
        return 0;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = count;
    data->rdh.nRgnSize = count * sizeof(RECT);
    data->rdh.rcBound = r->shape.Box();
    char* out = reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER);
    // Rectangles go out top to bottom, left to right within a band.
    for (const Band& band : r->shape.bands)
        for (auto [l, rr] : band.spans) {
            RECT rect{l, band.top, rr, band.bottom};
            std::memcpy(out, &rect, sizeof rect);
            out += sizeof rect;
        }
    return needed;
}
