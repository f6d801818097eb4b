// Block transfers with raster operations, stretching, fills and pixels.
#include "GdiObjects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gdi {

namespace {

// The three colour bytes of a pixel. Inverting operations would set the top byte too, so their
// results are masked with this.
constexpr std::uint32_t kRgb = 0x00FFFFFF;

// Bit m of a code is the result for pattern, source and destination bits that form m as 4, 2 and
// 1. The high half is thus the pattern-set case and the low half the pattern-clear case, and equal
// halves mean the pattern has no effect: 0xCC doesn't use it, 0xF0 does.
bool UsesPattern(std::uint8_t code)
{
    return (code >> 4) != (code & 0xF);
}

bool UsesSource(std::uint8_t code)
{
    // Lines up the results for a set source bit (2, 3, 6, 7) with those for a clear one (0, 1, 4,
    // 5). For 0xCC this compares 0x33 with 0, so the source matters; for 0xF0 both sides are 0x30.
    return ((code >> 2) & 0x33) != (code & 0x33);
}

// Evaluates any code for 32 pixels' bits at once: each set bit m adds the positions where pattern,
// source and destination spell m. Pattern 1, source 0 and destination 1 give m = 5, so code 0xB8,
// which has bit 5 set, yields 1 there.
std::uint32_t Rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d)
{
    std::uint32_t r = 0;
    for (int m = 0; m < 8; ++m)
        if (code & (1 << m))
            r |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
    return r;
}

// The callback gets the source pixel first and the destination pixel second; the order matters for
// operations such as 0x44.
template <typename F>
void Each(std::uint32_t* d, const std::uint32_t* s, int n, F f)
{
    for (int i = 0; i < n; ++i)
        d[i] = f(s[i], d[i]) & kRgb;
}

// One row of a raster operation; s may be null when the code does not read it.
void RopRow(std::uint8_t code, std::uint32_t p, std::uint32_t* d, const std::uint32_t* s, int n)
{
    // Shortcuts for single codes; the default gives the same colour bits but tests eight terms per
    // pixel. To check or add one, apply the operation to 0xF0 for pattern, 0xCC for source and
    // 0xAA for destination: source AND destination is 0xCC & 0xAA = 0x88.
    switch (code) {
    case 0xCC:
        // memcpy must not be given overlapping rows, which is one reason the callers copy the
        // source when both pictures are the same.
        std::memcpy(d, s, sizeof(std::uint32_t) * static_cast<std::size_t>(n));
        return;
    case 0x00:
        std::fill(d, d + n, 0u);
        return;
    case 0xFF:
        std::fill(d, d + n, kRgb);
        return;
    case 0xF0:
        std::fill(d, d + n, p & kRgb);
        return;
    case 0x55:
        for (int i = 0; i < n; ++i)
            d[i] = ~d[i] & kRgb;
        return;
    case 0x5A:
        for (int i = 0; i < n; ++i)
            d[i] = (d[i] ^ p) & kRgb;
        return;
    case 0x88:
        Each(d, s, n, [](std::uint32_t a, std::uint32_t b) { return a & b; });
        return;
    case 0xEE:
        Each(d, s, n, [](std::uint32_t a, std::uint32_t b) { return a | b; });
        return;
    case 0x66:
        Each(d, s, n, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
        return;
    case 0x44:
        Each(d, s, n, [](std::uint32_t a, std::uint32_t b) { return a & ~b; });
        return;
    case 0x33:
        Each(d, s, n, [](std::uint32_t a, std::uint32_t) { return ~a; });
        return;
    case 0x11:
        Each(d, s, n, [](std::uint32_t a, std::uint32_t b) { return ~(a | b); });
        return;
    case 0xBB:
        Each(d, s, n, [](std::uint32_t a, std::uint32_t b) { return ~a | b; });
        return;
    case 0xC0:
        Each(d, s, n, [p](std::uint32_t a, std::uint32_t) { return a & p; });
        return;
    default:
        for (int i = 0; i < n; ++i)
            d[i] = Rop3(code, p, s ? s[i] : 0, d[i]) & kRgb;
        return;
    }
}

std::uint32_t PatternOf(const Dc& dc)
{
    // A missing or hollow brush acts as a zero pattern; the operation still runs.
    return dc.brush && !dc.brush->hollow ? PixelFromColor(dc.brush->color) : 0;
}

// Calls f(y, x0, x1) for the drawable spans of the rectangle on the DC.
template <typename F>
void ForRect(Dc& dc, const PixelView& v, int left, int top, int right, int bottom, F&& f)
{
    // Right and bottom are exclusive. After this clamping f can index the rows without bounds
    // tests of its own.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, v.width);
    bottom = std::min(bottom, v.height);
    if (left >= right || top >= bottom)
        return;
    for (int y = top; y < bottom; ++y)
        ForClippedSpans(dc, y, left, right, [&](int a, int b) {
            f(y, a, b);
            // Set only when a span was handed out, so a rectangle that is clipped away entirely
            // doesn't mark the DC as drawn.
            dc.drawn = true;
        });
}

bool SameMemory(const PixelView& a, const PixelView& b)
{
    return a.top == b.top;
}

// A copy of the source rectangle, when source and destination are one picture.
struct SourceCopy {
    std::vector<std::uint32_t> pixels;
    PixelView view;

    SourceCopy(const PixelView& src, int x, int y, int w, int h)
    {
        // A negative start moves to 0 without shortening the extent, so a little more than needed
        // may be copied, but the limits below keep it inside the source.
        x = std::max(x, 0);
        y = std::max(y, 0);
        w = std::min(w, src.width - x);
        h = std::min(h, src.height - y);
        view = src;
        if (w <= 0 || h <= 0)
            return;
        // Keep the source's coordinates: only the copied window is read.
        pixels.assign(static_cast<std::size_t>(src.width) * src.height, 0);
        for (int r = y; r < y + h; ++r)
            std::memcpy(pixels.data() + static_cast<std::size_t>(r) * src.width + x, src.Row(r) + x,
                        sizeof(std::uint32_t) * static_cast<std::size_t>(w));
        view.top = pixels.data();
        // The copy is packed without gaps between rows, so its stride is the width, whatever the
        // source's stride was.
        view.stride = src.width;
    }
};

} // namespace

} // namespace gdi

using namespace gdi;

BOOL BitBlt(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int sx, int sy, DWORD rop)
{
    Dc* dst = Get<Dc>(dstHandle);
    if (!dst)
        return FALSE;
    // The operation code is the third byte of rop: SRCCOPY, 0x00CC0020, gives 0xCC.
    std::uint8_t code = static_cast<std::uint8_t>(rop >> 16);
    bool source = UsesSource(code);
    // The source handle is looked up only if the code reads a source, so PatBlt can pass null.
    Dc* src = source ? Get<Dc>(srcHandle) : nullptr;
    if (source && !src)
        return FALSE;
    if (width <= 0 || height <= 0)
        return TRUE;
    PixelView dv = dst->View();
    if (!dv.Valid())
        return TRUE;
    std::uint32_t pattern = UsesPattern(code) ? PatternOf(*dst) : 0;
    if (!source) {
        ForRect(*dst, dv, x, y, x + width, y + height,
                [&](int row, int a, int b) { RopRow(code, pattern, dv.Row(row) + a, nullptr, b - a); });
        return TRUE;
    }
    PixelView sv = src->View();
    if (!sv.Valid())
        return TRUE;
    // Only destination pixels whose source pixel exists are written.
    int left = std::max(x, x - sx);
    int top = std::max(y, y - sy);
    int right = std::min(x + width, x - sx + sv.width);
    int bottom = std::min(y + height, y - sy + sv.height);
    std::unique_ptr<SourceCopy> copy;
    // Rows are written top to bottom, so moving a picture down by one row in place would read row
    // 1 after it had been overwritten from row 0.
    if (SameMemory(dv, sv)) {
        copy = std::make_unique<SourceCopy>(sv, sx, sy, width, height);
        sv = copy->view;
    }
    ForRect(*dst, dv, left, top, right, bottom, [&](int row, int a, int b) {
        RopRow(code, pattern, dv.Row(row) + a, sv.Row(row - y + sy) + (a - x + sx), b - a);
    });
    return TRUE;
}

BOOL StretchBlt(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int sx, int sy, int swidth,
                int sheight, DWORD rop)
{
    // Without scaling or mirroring the direct transfer is enough. Negative extents must stay here,
    // because BitBlt draws nothing for them.
    if (width == swidth && height == sheight && width >= 0 && height >= 0)
        return BitBlt(dstHandle, x, y, width, height, srcHandle, sx, sy, rop);
    Dc* dst = Get<Dc>(dstHandle);
    if (!dst)
        return FALSE;
    std::uint8_t code = static_cast<std::uint8_t>(rop >> 16);
    if (!UsesSource(code))
        return PatBlt(dstHandle, width < 0 ? x + width + 1 : x, height < 0 ? y + height + 1 : y, std::abs(width),
                      std::abs(height), rop);
    Dc* src = Get<Dc>(srcHandle);
    if (!src)
        return FALSE;
    if (width == 0 || height == 0 || swidth == 0 || sheight == 0)
        return TRUE;
    // Taken before the signs are removed below. Two negative extents on one axis cancel out, so
    // only differing signs mirror.
    bool flipX = (width < 0) != (swidth < 0);
    bool flipY = (height < 0) != (sheight < 0);
    // A negative extent runs from its start pixel backwards.
    auto normalise = [](int& start, int& extent) {
        if (extent < 0) {
            // A start of 10 with extent -4 covers pixels 7 to 10, so it becomes start 7, extent 4.
            start += extent + 1;
            extent = -extent;
        }
    };
    normalise(x, width);
    normalise(y, height);
    normalise(sx, swidth);
    normalise(sy, sheight);
    PixelView dv = dst->View();
    PixelView sv = src->View();
    if (!dv.Valid() || !sv.Valid())
        return TRUE;
    std::unique_ptr<SourceCopy> copy;
    if (SameMemory(dv, sv)) {
        copy = std::make_unique<SourceCopy>(sv, sx, sy, swidth, sheight);
        sv = copy->view;
    }
    // The source pixel under the centre of each destination pixel.
    auto map = [](int i, int dn, int sn, bool flip) {
        // This is (i + 1/2) * sn / dn in whole numbers, widened so that the product can't
        // overflow. Shrinking 4 to 2 picks source pixels 1 and 3, or 2 and 0 when flipped. The
        // result stays within 0 to sn - 1.
        long long j = (2LL * i + 1) * sn / (2LL * dn);
        return static_cast<int>(flip ? sn - 1 - j : j);
    };
    // The column mapping is the same for every row, so it is worked out once. Entries may lie
    // outside the source picture; the loop below skips them.
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        columns[static_cast<std::size_t>(i)] = sx + map(i, width, swidth, flipX);
    std::uint32_t pattern = UsesPattern(code) ? PatternOf(*dst) : 0;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    ForRect(*dst, dv, x, y, x + width, y + height, [&](int r, int a, int b) {
        int syRow = sy + map(r - y, height, sheight, flipY);
        if (syRow < 0 || syRow >= sv.height)
            return;
        const std::uint32_t* s = sv.Row(syRow);
        std::uint32_t* d = dv.Row(r);
        for (int i = a; i < b;) {
            // Runs of columns whose source lies inside the picture.
            int c = columns[static_cast<std::size_t>(i - x)];
            if (c < 0 || c >= sv.width) {
                ++i;
                continue;
            }
            int n = 0;
            while (i + n < b) {
                int cc = columns[static_cast<std::size_t>(i + n - x)];
                if (cc < 0 || cc >= sv.width)
                    break;
                // Gathers the scattered source pixels side by side, since RopRow needs a
                // continuous row. The run holds at least one pixel because its first column was
                // tested above, so the outer loop always advances.
                row[static_cast<std::size_t>(n)] = s[cc];
                ++n;
            }
            RopRow(code, pattern, d + i, row.data(), n);
            i += n;
        }
    });
    return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    // There is no source DC to read from, so codes that need one are refused.
    if (UsesSource(static_cast<std::uint8_t>(rop >> 16)))
        return FALSE;
    return BitBlt(dc, x, y, width, height, nullptr, 0, 0, rop);
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle)
{
    Dc* dc = Get<Dc>(handle);
    Brush* brush = Get<Brush>(brushHandle);
    if (!dc || !rect || !brush)
        return 0;
    // A hollow brush counts as success but leaves the pixels and the drawn flag alone.
    if (brush->hollow)
        return 1;
    PixelView v = dc->View();
    std::uint32_t p = PixelFromColor(brush->color);
    if (v.Valid())
        ForRect(*dc, v, rect->left, rect->top, rect->right, rect->bottom,
                [&](int row, int a, int b) { std::fill(v.Row(row) + a, v.Row(row) + b, p); });
    return 1;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom)
{
    Dc* dc = Get<Dc>(handle);
    if (!dc)
        return FALSE;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    PixelView v = dc->View();
    if (!v.Valid())
        return TRUE;
    auto fill = [&](int l, int t, int r, int b, std::uint32_t p) {
        ForRect(*dc, v, l, t, r, b, [&](int row, int a, int e) { std::fill(v.Row(row) + a, v.Row(row) + e, p); });
    };
    bool pen = dc->pen && !dc->pen->hollow;
    if (!pen) {
        // Without an outline the platform fills one pixel less on the right and bottom.
        if (dc->brush && !dc->brush->hollow)
            fill(left, top, right - 1, bottom - 1, PixelFromColor(dc->brush->color));
        return TRUE;
    }
    // The outline grows inward and is held to half the shorter side, but at least 1, so opposite
    // edges don't cross: a 10 by 6 rectangle with a pen of 5 gets 3.
    int w = std::min(dc->pen->width, std::max(1, std::min(right - left, bottom - top) / 2));
    if (dc->brush && !dc->brush->hollow)
        fill(left + w, top + w, right - w, bottom - w, PixelFromColor(dc->brush->color));
    std::uint32_t p = PixelFromColor(dc->pen->color);
    fill(left, top, right, top + w, p);
    fill(left, bottom - w, right, bottom, p);
    // The side strips run only between the top and bottom ones, which already cover the corners.
    fill(left, top + w, left + w, bottom - w, p);
    fill(right - w, top + w, right, bottom - w, p);
    return TRUE;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color)
{
    Dc* dc = Get<Dc>(handle);
    if (!dc)
        return CLR_INVALID;
    PixelView v = dc->View();
    if (!v.Valid() || x < 0 || y < 0 || x >= v.width || y >= v.height || (dc->clipped && !dc->clip.Contains(x, y)))
        return CLR_INVALID;
    v.Row(y)[x] = PixelFromColor(color);
    dc->drawn = true;
    // Returns the colour asked for without its top byte, not a value read back from the picture.
    return color & kRgb;
}

COLORREF GetPixel(HDC handle, int x, int y)
{
    Dc* dc = Get<Dc>(handle);
    if (!dc)
        return CLR_INVALID;
    PixelView v = dc->View();
    if (!v.Valid() || x < 0 || y < 0 || x >= v.width || y >= v.height || (dc->clipped && !dc->clip.Contains(x, y)))
        return CLR_INVALID;
    return ColorFromPixel(v.Row(y)[x]);
}
