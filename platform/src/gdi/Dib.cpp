// Device-independent pixel rows to and from bitmaps.
#include "GdiObjects.h"

#include <cstring>

namespace gdi {

namespace {

struct Mask {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Mask(std::uint32_t m) : mask(m)
    {
        // A zero mask has no lowest set bit, and the loop below would never end. It keeps bits at
        // 0, which makes Get and Put return 0.
        if (!m)
            return;
        // The shift is the count of zeros below the channel and bits is the length of the run of
        // ones: 0x7C00 gives shift 10 and 5 bits.
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        while (m & 1) {
            m >>= 1;
            ++bits;
        }
    }

    // The channel scaled to eight bits.
    std::uint32_t Get(std::uint32_t value) const
    {
        if (!bits)
            return 0;
        std::uint32_t v = (value & mask) >> shift;
        if (bits >= 8)
            return v >> (bits - 8);
        std::uint32_t max = (1u << bits) - 1;
        // Scales with rounding so that the largest value becomes exactly 255, which a plain shift
        // would miss. For 5 bits, 31 gives 255 and 16 gives (16 * 255 + 15) / 31 = 132.
        return (v * 255 + max / 2) / max;
    }

    std::uint32_t Put(std::uint32_t channel) const
    {
        if (!bits)
            return 0;
        // Narrow channels keep the top bits of the eight: for 5 bits, 132 >> 3 = 16, which undoes
        // the example in Get.
        std::uint32_t v = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
        return (v << shift) & mask;
    }
};

struct Layout {
    int width = 0;
    int height = 0;
    bool bottomUp = true;
    int bpp = 0;
    std::size_t rowBytes = 0;
    // Points into the caller's BITMAPINFO, so a Layout must not outlive it.
    const RGBQUAD* palette = nullptr;
    std::uint32_t paletteSize = 0;
    Mask red{0}, green{0}, blue{0};
};

// Checks a header and turns it into a Layout. On false the Layout may be partly filled and must
// not be used.
bool Describe(const BITMAPINFO* info, Layout& out)
{
    if (!info)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1)
        return false;
    out.width = h.biWidth;
    // The sign of the height only tells the row order, so it goes into bottomUp and the height is
    // kept positive.
    out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out.bottomUp = h.biHeight > 0;
    out.bpp = h.biBitCount;
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, which takes 3 words
    // or 12 bytes.
    out.rowBytes = ((static_cast<std::size_t>(out.width) * out.bpp + 31) / 32) * 4;
    const char* after = reinterpret_cast<const char*>(info) + h.biSize;
    switch (out.bpp) {
    case 1:
    case 4:
    case 8:
        if (h.biCompression != BI_RGB)
            return false;
        out.palette = reinterpret_cast<const RGBQUAD*>(after);
        out.paletteSize = 1u << out.bpp;
        // Zero means a full table, and a count above the full size is ignored.
        if (h.biClrUsed && h.biClrUsed < out.paletteSize)
            out.paletteSize = h.biClrUsed;
        return true;
    case 16:
    case 32:
        if (h.biCompression == BI_BITFIELDS) {
            std::uint32_t m[3];
            std::memcpy(m, after, sizeof m);
            out.red = Mask(m[0]);
            out.green = Mask(m[1]);
            out.blue = Mask(m[2]);
        } else if (h.biCompression == BI_RGB) {
            if (out.bpp == 16) {
                // Without explicit masks, 16-bit pixels hold five bits per channel and the top bit
                // is unused.
                out.red = Mask(0x7C00);
                out.green = Mask(0x03E0);
                out.blue = Mask(0x001F);
            } else {
                out.red = Mask(0xFF0000);
                out.green = Mask(0xFF00);
                out.blue = Mask(0xFF);
            }
        } else {
            return false;
        }
        return true;
    case 24:
        return h.biCompression == BI_RGB;
    default:
        return false;
    }
}

void DecodeRow(const Layout& l, const std::uint8_t* src, std::uint32_t* dst, int count)
{
    auto fromPalette = [&](std::uint32_t index) -> std::uint32_t {
        // A pixel can name an entry beyond a shortened table; it becomes black instead of being
        // read from past the end.
        if (index >= l.paletteSize)
            return 0;
        const RGBQUAD& q = l.palette[index];
        return (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
    };
    switch (l.bpp) {
    case 1:
        for (int x = 0; x < count; ++x)
            dst[x] = fromPalette((src[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    case 4:
        for (int x = 0; x < count; ++x)
            dst[x] = fromPalette((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
        break;
    case 8:
        for (int x = 0; x < count; ++x)
            dst[x] = fromPalette(src[x]);
        break;
    case 16:
        for (int x = 0; x < count; ++x) {
            std::uint32_t v = src[2 * x] | (std::uint32_t(src[2 * x + 1]) << 8);
            dst[x] = (l.red.Get(v) << 16) | (l.green.Get(v) << 8) | l.blue.Get(v);
        }
        break;
    case 24:
        for (int x = 0; x < count; ++x) {
            const std::uint8_t* p = src + 3 * x;
            dst[x] = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        }
        break;
    case 32:
        for (int x = 0; x < count; ++x) {
            std::uint32_t v;
            // Copied rather than read through a cast pointer, since the caller's buffer need not
            // be aligned.
            std::memcpy(&v, src + 4 * x, 4);
            dst[x] = (l.red.Get(v) << 16) | (l.green.Get(v) << 8) | l.blue.Get(v);
        }
        break;
    }
}

void EncodeRow(const Layout& l, const std::uint32_t* src, int available, std::uint8_t* dst)
{
    // Clears the whole row first, so the padding and the columns beyond the bitmap's width come
    // out as zero.
    std::memset(dst, 0, l.rowBytes);
    int count = available < l.width ? available : l.width;
    if (l.bpp == 24) {
        for (int x = 0; x < count; ++x) {
            std::uint8_t* p = dst + 3 * x;
            p[0] = static_cast<std::uint8_t>(src[x]);
            p[1] = static_cast<std::uint8_t>(src[x] >> 8);
            p[2] = static_cast<std::uint8_t>(src[x] >> 16);
        }
    } else {
        for (int x = 0; x < count; ++x) {
            std::uint32_t c = src[x];
            std::uint32_t v = l.red.Put((c >> 16) & 0xFF) | l.green.Put((c >> 8) & 0xFF) | l.blue.Put(c & 0xFF);
            if (l.bpp == 16) {
                dst[2 * x] = static_cast<std::uint8_t>(v);
                dst[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            } else {
                // Anything that is neither 24 nor 16 bits is written as four bytes, so GetDIBits
                // has to keep palette formats away from here.
                std::memcpy(dst + 4 * x, &v, 4);
            }
        }
    }
}

} // namespace

} // namespace gdi

using namespace gdi;

int SetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    Bitmap* bitmap = Get<Bitmap>(handle);
    Layout l;
    if (!bitmap || bitmap->stock || !bits || usage != DIB_RGB_COLORS || !Describe(info, l))
        return 0;
    PixelView view = bitmap->View();
    // Added in 64 bits so that a large start plus lines can't wrap, then cut to the image height.
    // A start past the end leaves nothing to do and returns 0.
    std::uint64_t end = static_cast<std::uint64_t>(start) + lines;
    if (end > static_cast<std::uint64_t>(l.height))
        end = static_cast<std::uint64_t>(l.height);
    int count = l.width < view.width ? l.width : view.width;
    const std::uint8_t* src = static_cast<const std::uint8_t*>(bits);
    int done = 0;
    for (std::uint64_t s = start; s < end; ++s, ++done) {
        // Scan lines count from the bottom in a bottom-up image: with height 4, scan 0 is row 3.
        int y = l.bottomUp ? l.height - 1 - static_cast<int>(s) : static_cast<int>(s);
        // Rows below the bitmap are skipped but still counted in the result. The buffer begins at
        // scan start, not at scan 0, hence s - start.
        if (y < view.height)
            DecodeRow(l, src + (s - start) * l.rowBytes, view.Row(y), count);
    }
    return done;
}

int GetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    Bitmap* bitmap = Get<Bitmap>(handle);
    if (!bitmap || !info || usage != DIB_RGB_COLORS)
        return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    // A zero bit count asks for the bitmap's own format: the header is filled in as 32-bit
    // bottom-up and no pixels are written, even if bits is given.
    if (h.biBitCount == 0) {
        h.biWidth = bitmap->width;
        h.biHeight = bitmap->height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(bitmap->width) * 4 * bitmap->height;
        return 1;
    }
    Layout l;
    if (!Describe(info, l) || (l.bpp != 24 && l.bpp != 32 && l.bpp != 16))
        return 0;
    // The size covers the whole image, not just the requested lines, and is set even when bits is
    // null, so a caller can ask for it before allocating.
    h.biSizeImage = static_cast<DWORD>(l.rowBytes * l.height);
    if (!bits)
        return 1;
    PixelView view = bitmap->View();
    std::uint64_t end = static_cast<std::uint64_t>(start) + lines;
    if (end > static_cast<std::uint64_t>(l.height))
        end = static_cast<std::uint64_t>(l.height);
    // Stands in as the source for rows the bitmap doesn't have. With 0 pixels available EncodeRow
    // never reads it and just writes a zeroed row.
    static const std::uint32_t kBlack[1] = {0};
    std::uint8_t* dst = static_cast<std::uint8_t*>(bits);
    int done = 0;
    for (std::uint64_t s = start; s < end; ++s, ++done) {
        int y = l.bottomUp ? l.height - 1 - static_cast<int>(s) : static_cast<int>(s);
        std::uint8_t* row = dst + (s - start) * l.rowBytes;
        if (y < view.height)
            EncodeRow(l, view.Row(y), view.width, row);
        else
            EncodeRow(l, kBlack, 0, row);
    }
    return done;
}
