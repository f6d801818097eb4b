/*
 * Tests the GDI layer by drawing into small memory bitmaps and comparing single pixels, region
 * boxes and return values with figures worked out by hand. Canvas supplies a bitmap already
 * selected into its own DC, Dib supplies a header with matching pixel bytes, and Rects and Same
 * unpack and compare region rectangles. Most pixel tests fill or set known colours, run one call,
 * then read back both a pixel it should reach and one it should leave alone. Pens, brushes and
 * bitmaps are deselected before they are deleted, because a selected object must not be deleted.
 */
#include <platform/gdi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A bitmap selected into its own memory DC, freed together.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    int width, height;

    Canvas(int w, int h) : width(w), height(h)
    {
        // The bitmap is made compatible with the screen DC, not with the new memory DC, whose
        // default bitmap is monochrome and would give a one-bit bitmap.
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas()
    {
        // The order matters: the old bitmap goes back first, so that the canvas bitmap is no
        // longer selected when DeleteObject reaches it.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    void Fill(COLORREF c)
    {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, width, height};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

// An uncompressed DIB held in two byte vectors: info is the header followed by the colour table,
// bits is the zeroed pixel rows. A negative height marks top-down rows, as in BITMAPINFOHEADER.
struct Dib {
    std::vector<unsigned char> info;
    std::vector<unsigned char> bits;

    // With no colours given, room for three 4-byte entries still follows the header, the space
    // that three bit-field masks would take.
    Dib(int w, int h, int bpp, int colors = 0) : info(sizeof(BITMAPINFOHEADER) + 4 * (colors ? colors : 3))
    {
        auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
        hdr->biSize = sizeof(BITMAPINFOHEADER);
        hdr->biWidth = w;
        hdr->biHeight = h;
        hdr->biPlanes = 1;
        hdr->biBitCount = static_cast<WORD>(bpp);
        hdr->biCompression = BI_RGB;
        // The header keeps the sign of the height, but the buffer needs its magnitude: h = -2
        // gives 2 rows.
        int rows = h < 0 ? -h : h;
        bits.assign(((w * bpp + 31) / 32) * 4 * rows, 0);
    }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
    RGBQUAD* Palette() { return reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER)); }
    // Bytes from one row to the next, rounded up to a multiple of four. Two pixels at 24 bits are
    // 48 bits, (48 + 31) / 32 = 2 words, so 8 bytes of which 2 are padding.
    std::size_t Row() const
    {
        auto* hdr = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
        return ((hdr->biWidth * hdr->biBitCount + 31) / 32) * 4;
    }
};

// Returns the rectangles of a region in the order GetRegionData stores them. The first call,
// without a buffer, only yields the size needed; the second fills a buffer of exactly that size,
// and the rectangles are copied from behind the header.
std::vector<RECT> Rects(HRGN r)
{
    DWORD n = GetRegionData(r, 0, nullptr);
    std::vector<char> buf(n);
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    EXPECT_EQ(GetRegionData(r, n, data), n);
    std::vector<RECT> out(data->rdh.nCount);
    std::memcpy(out.data(), buf.data() + sizeof(RGNDATAHEADER), out.size() * sizeof(RECT));
    return out;
}

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST(GdiDib, PalettedRowsLandBottomUpAndTopDown)
{
    // 1, 4 and 8 bits: row 0 of the file is the bottom picture row.
    for (int bpp : {1, 4, 8}) {
        Dib dib(3, 2, bpp, 2);
        // RGBQUAD stores blue, green, red, so {10, 20, 30} has to come back as RGB(30, 20, 10).
        dib.Palette()[0] = {10, 20, 30, 0};
        dib.Palette()[1] = {40, 50, 60, 0};
        // Bottom row: 1 0 1; top row: 0 1 0.
        auto set = [&](int row, int x, int v) {
            // Here row counts rows in memory, so row 0 is the bottom of the picture. Within a byte
            // the leftmost pixel takes the highest bits: at 4 bits x = 0 is the high nibble, at 1
            // bit x = 0 is bit 7. Values are ORed in, which relies on the buffer starting at zero.
            unsigned char* r = dib.bits.data() + row * dib.Row();
            if (bpp == 8)
                r[x] = static_cast<unsigned char>(v);
            else if (bpp == 4)
                r[x / 2] |= static_cast<unsigned char>(v << (x % 2 ? 0 : 4));
            else
                r[0] |= static_cast<unsigned char>(v << (7 - x));
        };
        set(0, 0, 1);
        set(0, 2, 1);
        set(1, 1, 1);
        Canvas c(3, 2);
        ASSERT_EQ(SetDIBits(c.dc, c.bitmap, 0, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 2);
        COLORREF a = RGB(30, 20, 10), b = RGB(60, 50, 40);
        // Memory row 0 (1 0 1) must appear at y = 1 and memory row 1 (0 1 0) at y = 0. A missing
        // flip would swap the colours in each column.
        EXPECT_EQ(c.At(0, 1), b) << bpp;
        EXPECT_EQ(c.At(1, 1), a) << bpp;
        EXPECT_EQ(c.At(2, 1), b) << bpp;
        EXPECT_EQ(c.At(1, 0), b) << bpp;
        EXPECT_EQ(c.At(0, 0), a) << bpp;
    }
}

TEST(GdiDib, TwentyFourBitRoundTripAndSmallDibFillsTopLeft)
{
    Dib dib(2, -2, 24); // top-down
    unsigned char* p = dib.bits.data();
    p[0] = 1, p[1] = 2, p[2] = 3;   // (0,0) blue, green, red
    // Row() is 8 here, so byte 11 is the first byte of the second pixel in the second row.
    p[dib.Row() + 3] = 9;           // (1,1) blue
    Canvas c(4, 4);
    // A non-black background makes pixels that the 2 x 2 DIB does not cover tell apart from pixels
    // overwritten with zero.
    c.Fill(RGB(7, 7, 7));
    SetDIBits(c.dc, c.bitmap, 0, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
    EXPECT_EQ(c.At(0, 0), RGB(3, 2, 1));
    EXPECT_EQ(c.At(1, 1), RGB(0, 0, 9));
    EXPECT_EQ(c.At(2, 0), RGB(7, 7, 7));
    EXPECT_EQ(c.At(0, 2), RGB(7, 7, 7));

    // Read back bottom-up at 24 bits; the size query pads rows to four bytes.
    Dib out(4, 4, 24);
    auto* hdr = &out.Info()->bmiHeader;
    // With a null buffer no pixels are copied; the call fills in biSizeImage from the width,
    // height and depth already in the header.
    ASSERT_NE(GetDIBits(c.dc, c.bitmap, 0, 4, nullptr, out.Info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(hdr->biSizeImage, 12u * 4); // 4 x 3 bytes a row, already a multiple of four
    ASSERT_EQ(GetDIBits(c.dc, c.bitmap, 0, 4, out.bits.data(), out.Info(), DIB_RGB_COLORS), 4);
    // Rows come back bottom-up, so the top picture row is the last of four, at byte 3 * 12 = 36.
    // It starts with the blue 1 and ends its first pixel with the red 3 set above.
    const unsigned char* top = out.bits.data() + 3 * out.Row();
    EXPECT_EQ(top[0], 1);
    EXPECT_EQ(top[2], 3);
}

TEST(GdiDib, BitfieldsAndSizeQuery)
{
    Canvas c(2, 1);
    SetPixel(c.dc, 0, 0, RGB(0x12, 0x34, 0x56));
    // The extra 12 bytes hold the three colour masks that follow the header when BI_BITFIELDS is
    // used.
    std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + 12);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    // Only biSize is set. The zero biBitCount left by the vector asks GetDIBits to describe the
    // bitmap instead of copying pixels, and the filled header is then reused for the real read.
    h->biSize = sizeof *h;
    ASSERT_EQ(GetDIBits(c.dc, c.bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), 0), 1);
    EXPECT_EQ(h->biWidth, 2);
    EXPECT_EQ(h->biHeight, 1);
    EXPECT_EQ(h->biBitCount, 32);
    h->biCompression = BI_BITFIELDS;
    // The masks are in red, green, blue order. Red 0x12 goes to bits 16 to 23, so the pixel reads
    // 0x123456, although the COLORREF itself is 0x563412.
    DWORD masks[3] = {0xFF0000, 0xFF00, 0xFF};
    std::memcpy(info.data() + sizeof *h, masks, sizeof masks);
    std::uint32_t px[2] = {};
    GetDIBits(c.dc, c.bitmap, 0, 1, px, reinterpret_cast<BITMAPINFO*>(info.data()), 0);
    EXPECT_EQ(px[0], 0x123456u);
}

TEST(GdiBlit, RasterOperationsFollowTheirTruthTables)
{
    // Each case pairs a raster operation with the same Boolean function written in C++, where p is
    // the brush, s the source and d the destination.
    struct Case {
        DWORD rop;
        std::uint32_t (*f)(std::uint32_t p, std::uint32_t s, std::uint32_t d);
    } cases[] = {
        {SRCCOPY, [](std::uint32_t, std::uint32_t s, std::uint32_t) { return s; }},
        {SRCPAINT, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s | d; }},
        {SRCAND, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s & d; }},
        {SRCINVERT, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s ^ d; }},
        {SRCERASE, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s & ~d; }},
        {NOTSRCCOPY, [](std::uint32_t, std::uint32_t s, std::uint32_t) { return ~s; }},
        {NOTSRCERASE, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return ~(s | d); }},
        {MERGECOPY, [](std::uint32_t p, std::uint32_t s, std::uint32_t) { return p & s; }},
        {MERGEPAINT, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return ~s | d; }},
        {PATCOPY, [](std::uint32_t p, std::uint32_t, std::uint32_t) { return p; }},
        {PATPAINT, [](std::uint32_t p, std::uint32_t s, std::uint32_t d) { return p | ~s | d; }},
        {PATINVERT, [](std::uint32_t p, std::uint32_t, std::uint32_t d) { return p ^ d; }},
        {DSTINVERT, [](std::uint32_t, std::uint32_t, std::uint32_t d) { return ~d; }},
        {BLACKNESS, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0u; }},
        {WHITENESS, [](std::uint32_t, std::uint32_t, std::uint32_t) { return ~0u; }},
        {0x00E20746, [](std::uint32_t p, std::uint32_t s, std::uint32_t d) { return (p & s) | (~s & d); }},
    };
    // Together these three colours contain all eight bit combinations of p, s and d. Green has p =
    // 1 with every s and d; red adds 0 1 1 and 0 0 0; blue adds 0 0 1 and 0 1 0. Changing one can
    // leave part of a truth table untested.
    const COLORREF src = RGB(0xF0, 0x0F, 0x5A), dst = RGB(0xCC, 0x33, 0xA5), pat = RGB(0x3C, 0xFF, 0x00);
    // Turns a COLORREF (0x00BBGGRR) into 0x00RRGGBB. The operations work bit by bit, so the
    // channel order does not affect the result as long as all operands use the same one.
    auto px = [](COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    for (const Case& k : cases) {
        Canvas s(3, 2), d(3, 2);
        s.Fill(src);
        d.Fill(dst);
        HBRUSH brush = CreateSolidBrush(pat);
        HGDIOBJ old = SelectObject(d.dc, brush);
        ASSERT_TRUE(BitBlt(d.dc, 0, 0, 3, 2, s.dc, 0, 0, k.rop));
        SelectObject(d.dc, old);
        DeleteObject(brush);
        // The mask drops the top byte, which the inverting functions set to ones: ~0x00CC33A5 is
        // 0xFF33CC5A, while the pixel holds only 0x33CC5A.
        std::uint32_t want = k.f(px(pat), px(src), px(dst)) & 0xFFFFFF;
        std::uint32_t got = px(d.At(2, 1));
        EXPECT_EQ(got, want) << std::hex << k.rop;
    }
}

TEST(GdiBlit, ClipsToBothPicturesAndTheClipRegion)
{
    Canvas s(4, 4), d(6, 6);
    s.Fill(RGB(255, 0, 0));
    d.Fill(0);
    // The source reaches only 2 x 2 pixels past (2, 2); the rest of the destination is untouched.
    BitBlt(d.dc, 3, 3, 10, 10, s.dc, 2, 2, SRCCOPY);
    // Source pixels (2, 2) to (3, 3) land on (3, 3) to (4, 4), so (5, 5) lies inside the requested
    // rectangle but has no source pixel.
    EXPECT_EQ(d.At(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(d.At(4, 4), RGB(255, 0, 0));
    EXPECT_EQ(d.At(5, 5), 0u);
    // Starting at -2, only the last of three columns and rows is visible: (0, 0) receives source
    // pixel (2, 2), and nothing reaches (1, 1).
    BitBlt(d.dc, -2, -2, 3, 3, s.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(d.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(d.At(1, 1), 0u);

    d.Fill(0);
    // Right and bottom are exclusive, so this clip lets through just the pixels (1, 1) and (1, 2).
    HRGN clip = CreateRectRgn(1, 1, 2, 3);
    SelectClipRgn(d.dc, clip);
    DeleteObject(clip); // the DC keeps its own copy
    BitBlt(d.dc, 0, 0, 4, 4, s.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(d.At(1, 2), RGB(255, 0, 0));
    // The clip has to go before the outside pixels are read, since GetPixel returns CLR_INVALID
    // for a point outside the clip region.
    SelectClipRgn(d.dc, nullptr);
    EXPECT_EQ(d.At(0, 0), 0u);
    EXPECT_EQ(d.At(2, 2), 0u);
}

TEST(GdiBlit, OverlappingCopyWithinOnePicture)
{
    Canvas c(5, 1);
    for (int x = 0; x < 5; ++x)
        SetPixel(c.dc, x, 0, RGB(x, 0, 0));
    // Reds 0 1 2 3 4 must become 0 0 1 2 3. A plain left-to-right copy would read pixels it had
    // just written and spread the 0 over the whole row.
    BitBlt(c.dc, 1, 0, 4, 1, c.dc, 0, 0, SRCCOPY);
    for (int x = 1; x < 5; ++x)
        EXPECT_EQ(c.At(x, 0), RGB(x - 1, 0, 0));
}

TEST(GdiBlit, StretchEnlargesShrinksAndMirrors)
{
    Canvas s(2, 2), d(4, 4);
    SetPixel(s.dc, 0, 0, RGB(1, 0, 0));
    SetPixel(s.dc, 1, 0, RGB(2, 0, 0));
    SetPixel(s.dc, 0, 1, RGB(3, 0, 0));
    SetPixel(s.dc, 1, 1, RGB(4, 0, 0));
    // Each source pixel becomes a 2 x 2 block, so x = 1 still shows the left column and x = 2
    // already the right one.
    StretchBlt(d.dc, 0, 0, 4, 4, s.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(d.At(1, 1), RGB(1, 0, 0));
    EXPECT_EQ(d.At(2, 1), RGB(2, 0, 0));
    EXPECT_EQ(d.At(3, 3), RGB(4, 0, 0));
    // Mirrored in x.
    StretchBlt(d.dc, 3, 0, -4, 4, s.dc, 0, 0, 2, 2, SRCCOPY);
    // A width of -4 from x = 3 runs leftwards over columns 3 to 0. The left edge now shows the
    // source's right column (2), and the bottom right corner its bottom left pixel (3).
    EXPECT_EQ(d.At(0, 0), RGB(2, 0, 0));
    EXPECT_EQ(d.At(3, 3), RGB(3, 0, 0));
    // 4 x 4 to 2 x 2 picks one pixel of each 2 x 2 block.
    Canvas small(2, 2);
    StretchBlt(small.dc, 0, 0, 2, 2, d.dc, 0, 0, 4, 4, SRCCOPY);
    // Each block of d has one colour, so the check holds whichever pixel of a block is picked.
    EXPECT_EQ(small.At(0, 0), d.At(1, 1));
    EXPECT_EQ(small.At(1, 1), d.At(3, 3));
}

TEST(GdiDraw, FillRectangleAndPixels)
{
    Canvas c(5, 5);
    c.Fill(RGB(255, 0, 255));
    EXPECT_EQ(c.At(4, 4), RGB(255, 0, 255));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(c.dc, pen);
    HGDIOBJ oldBrush = SelectObject(c.dc, brush);
    // Right and bottom are exclusive: the outline runs along 0 and 3, the brush fills 1 to 2, and
    // (4, 4) keeps the earlier fill.
    Rectangle(c.dc, 0, 0, 4, 4);
    EXPECT_EQ(c.At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(c.At(3, 3), RGB(0, 255, 0));
    EXPECT_EQ(c.At(1, 2), RGB(0, 0, 255));
    EXPECT_EQ(c.At(4, 4), RGB(255, 0, 255));
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    // Coordinates outside the 5 x 5 bitmap are reported with CLR_INVALID, both when reading and
    // when writing.
    EXPECT_EQ(GetPixel(c.dc, 5, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(c.dc, -1, 0, 0), CLR_INVALID);
}

TEST(GdiObjects, SelectionRulesAndStaleHandles)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 3, 2);
    HDC a = CreateCompatibleDC(screen);
    HDC b = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(a, bmp);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(SelectObject(b, bmp), nullptr); // one DC at a time
    EXPECT_FALSE(DeleteObject(bmp));          // still selected
    BITMAP info{};
    ASSERT_EQ(GetObject(bmp, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    DeleteDC(a); // deleting the DC frees the selection
    EXPECT_TRUE(DeleteObject(bmp));
    // The handle is stale from here on: a second delete and a selection into another DC must both
    // fail instead of touching freed data.
    EXPECT_FALSE(DeleteObject(bmp));
    EXPECT_EQ(SelectObject(b, bmp), nullptr);
    EXPECT_FALSE(DeleteDC(a));
    DeleteDC(b);
    ReleaseDC(nullptr, screen);
}

TEST(GdiObjects, DibSectionSharesItsPixels)
{
    Dib dib(2, 2, 32);
    void* bits = nullptr;
    // Only the header of dib is used. The section has its own pixel memory, returned through bits
    // and valid until the bitmap is deleted.
    HBITMAP bmp = CreateDIBSection(nullptr, dib.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    SetPixel(dc, 1, 0, RGB(9, 8, 7)); // top row = the second row of a bottom-up DIB
    // Memory row 1 is the top row, so (1, 0) is element 1 * 2 + 1 = 3, with red in bits 16 to 23.
    EXPECT_EQ(static_cast<std::uint32_t*>(bits)[3], 0x090807u);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
}

namespace {
// Pixel memory owned by the test and lent to a DC. It must outlive the DC, since deleting the DC
// calls Release, which records that it happened and the flag passed in.
struct FakeTarget : GdiTarget {
    std::uint32_t pixels[6] = {};
    bool released = false, drawn = false;
    // The picture is 2 x 2 but rows are 3 pixels apart, so code that steps by the width instead of
    // the stride hits the wrong element.
    GdiPixels Pixels() override { return {pixels, 2, 2, 3}; }
    void Release(bool d) override
    {
        released = true;
        drawn = d;
    }
};
} // namespace

TEST(GdiObjects, TargetDcDrawsIntoForeignPixels)
{
    FakeTarget t;
    HDC dc = CreateTargetDC(&t);
    SetPixel(dc, 1, 1, RGB(1, 2, 3));
    // (1, 1) is element 1 * 3 + 1 = 4; stepping by the width would have given 3.
    EXPECT_EQ(t.pixels[4], 0x010203u);
    DeleteDC(dc);
    EXPECT_TRUE(t.released);
    EXPECT_TRUE(t.drawn);
    // A window without a provider has no pixels.
    HDC w = GetDC(reinterpret_cast<HWND>(1));
    EXPECT_EQ(GetPixel(w, 0, 0), CLR_INVALID);
    ReleaseDC(reinterpret_cast<HWND>(1), w);
}

TEST(GdiRegion, CombineModes)
{
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    HRGN b = CreateRectRgn(2, 2, 6, 6);
    // CombineRgn writes into an existing region, so the destination is created empty first.
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    struct {
        int mode;
        int x, y;
        bool in;
    } probes[] = {
        {RGN_OR, 1, 1, true},   {RGN_OR, 5, 5, true},    {RGN_OR, 5, 1, false},  {RGN_AND, 3, 3, true},
        {RGN_AND, 1, 1, false}, {RGN_XOR, 3, 3, false},  {RGN_XOR, 1, 3, true},  {RGN_DIFF, 1, 1, true},
        {RGN_DIFF, 3, 3, false}, {RGN_DIFF, 5, 5, false}, {RGN_COPY, 1, 1, true},
    };
    for (auto p : probes) {
        EXPECT_NE(CombineRgn(r, a, b, p.mode), RGN_ERROR);
        EXPECT_EQ(PtInRegion(r, p.x, p.y) != 0, p.in) << p.mode << " " << p.x << "," << p.y;
    }
    EXPECT_EQ(CombineRgn(r, a, b, RGN_AND), SIMPLEREGION);
    RECT box;
    CombineRgn(r, a, b, RGN_OR);
    EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
    EXPECT_TRUE(Same(box, RECT{0, 0, 6, 6}));
    // Combining into one of the operands.
    CombineRgn(a, a, b, RGN_DIFF);
    EXPECT_FALSE(PtInRegion(a, 3, 3));
    // Left equals right, so the rectangle has no area and counts as empty despite its height.
    HRGN empty = CreateRectRgn(5, 5, 5, 9);
    EXPECT_EQ(CombineRgn(r, a, a, RGN_XOR), NULLREGION);
    EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
    for (HRGN h : {a, b, r, empty})
        DeleteObject(h);
}

TEST(GdiRegion, RectangleListEqualsUnionAndReadsBackBanded)
{
    // The last rectangle repeats part of the first and is out of top-to-bottom order, so building
    // the region has to sort and merge, not just store the list.
    const RECT parts[] = {{0, 0, 2, 1}, {3, 0, 5, 1}, {0, 1, 2, 2}, {3, 1, 5, 2}, {1, 2, 4, 3}, {1, 0, 2, 1}};
    std::vector<char> buf(sizeof(RGNDATAHEADER) + sizeof parts);
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    // The bounds are left at zero, so the region has to come out right from the rectangles alone.
    data->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, 6, sizeof parts, {}};
    std::memcpy(buf.data() + sizeof(RGNDATAHEADER), parts, sizeof parts);
    HRGN bulk = ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), data);
    ASSERT_NE(bulk, nullptr);
    HRGN acc = CreateRectRgnIndirect(&parts[0]);
    for (int i = 1; i < 6; ++i) {
        HRGN one = CreateRectRgnIndirect(&parts[i]);
        CombineRgn(acc, acc, one, RGN_OR);
        DeleteObject(one);
    }
    EXPECT_TRUE(EqualRgn(bulk, acc));
    // Rows 0 and 1 hold the same spans, so they merge into one band.
    auto rects = Rects(bulk);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_TRUE(Same(rects[0], RECT{0, 0, 2, 2}));
    EXPECT_TRUE(Same(rects[1], RECT{3, 0, 5, 2}));
    EXPECT_TRUE(Same(rects[2], RECT{1, 2, 4, 3}));
    OffsetRgn(bulk, 10, 20);
    // Moved back by (10, 20) this is (1, 2), inside the lowest rectangle.
    EXPECT_TRUE(PtInRegion(bulk, 11, 22));
    // A count past the data is refused.
    data->rdh.nCount = 7;
    EXPECT_EQ(ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), data), nullptr);
    DeleteObject(bulk);
    DeleteObject(acc);
}
