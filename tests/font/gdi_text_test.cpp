// GDI text in the free face that stands in for the one asked: measuring and
// drawing into memory bitmaps, background modes, clipping.
#include <platform/gdi.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Text is drawn through dc into a bitmap whose memory the tests read directly through pixels. The
// bitmap starts as zeros, and Touched relies on that.
class GdiText : public ::testing::Test {
protected:
    void SetUp() override
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kW;
        // A negative height puts the top row first, so y in the checks runs downwards like y in
        // GDI.
        info.bmiHeader.biHeight = -kH;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        // The memory belongs to the bitmap and goes with it in TearDown; it is not freed on its
        // own.
        pixels = static_cast<std::uint32_t*>(bits);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        // A negative height asks for characters of 20 pixels without the internal leading, so the
        // whole cell may be somewhat higher.
        font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, VARIABLE_PITCH, "Arial");
        ASSERT_NE(font, nullptr);
        SelectObject(dc, font);
    }
    void TearDown() override
    {
        // The DC goes first, because a bitmap or font should not be deleted while it is selected
        // into one.
        DeleteDC(dc);
        DeleteObject(bitmap);
        DeleteObject(font);
    }
    int Count(std::uint32_t colour, int x0 = 0, int y0 = 0, int x1 = kW, int y1 = kH) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += pixels[y * kW + x] == colour;
        return n;
    }
    int Touched(int x0, int y0, int x1, int y1) const
    {
        // Counts pixels that are no longer zero, so drawing in black would not be noticed. The
        // right and bottom limits are exclusive, as in Count.
        return (x1 - x0) * (y1 - y0) - Count(0, x0, y0, x1, y1);
    }

    static constexpr int kW = 200, kH = 60;
    HBITMAP bitmap = nullptr;
    std::uint32_t* pixels = nullptr;
    HDC dc = nullptr;
    HFONT font = nullptr;
};

} // namespace

TEST_F(GdiText, MeasuresLikeAProportionalFaceOfThatHeight)
{
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_GE(tm.tmHeight, 20);
    EXPECT_LE(tm.tmHeight, 26);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    SIZE i{}, w{}, both{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "i", 1, &i));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "W", 1, &w));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "iW", 2, &both));
    EXPECT_LT(i.cx * 2, w.cx);
    // The width of a string is the sum of its characters' widths, with no kerning between the
    // pair.
    EXPECT_EQ(both.cx, i.cx + w.cx);
    EXPECT_EQ(both.cy, tm.tmHeight);
    EXPECT_FALSE(GetTextExtentPoint32A(dc, nullptr, 3, &both));
}

TEST_F(GdiText, DrawsInTheTextColourInsideItsCell)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    SIZE size{};
    GetTextExtentPoint32A(dc, "Hello \x80", 7, &size); // the euro sign of Windows-1252
    ASSERT_TRUE(TextOutA(dc, 10, 5, "Hello \x80", 7));
    EXPECT_GT(Count(0xFFFFFF), 40); // solid stems
    // Pixels blended at the edges are neither black nor white, so they count as touched but not as
    // white.
    EXPECT_GT(Touched(10, 5, 10 + size.cx, 5 + size.cy), Count(0xFFFFFF)); // and softened edges
    EXPECT_EQ(Touched(0, 0, kW, 5), 0);
    // Two columns of slack are left for a last glyph that reaches slightly past its measured
    // width.
    EXPECT_EQ(Touched(10 + size.cx + 2, 0, kW, kH), 0);
    SIZE hello{};
    GetTextExtentPoint32A(dc, "Hello ", 6, &hello);
    EXPECT_GT(Touched(10 + hello.cx, 5, 10 + size.cx, 5 + size.cy), 10); // the euro sign was drawn
}

TEST_F(GdiText, OpaqueModeFillsTheCellAndClipsHold)
{
    // No SetBkMode call is needed, as a new DC starts in opaque mode. RGB keeps red in the low
    // byte while the bitmap keeps blue there, so this blue is 0x0000FF in the pixels.
    SetBkColor(dc, RGB(0, 0, 255));
    SetTextColor(dc, RGB(255, 255, 0));
    HRGN clip = CreateRectRgn(0, 0, 30, kH);
    SelectClipRgn(dc, clip);
    // SelectClipRgn works on a copy of the region, so the clip stays in force after the region is
    // deleted.
    DeleteObject(clip);
    SIZE size{};
    GetTextExtentPoint32A(dc, "MMMM", 4, &size);
    ASSERT_TRUE(TextOutA(dc, 0, 0, "MMMM", 4));
    EXPECT_GT(Count(0x0000FF, 0, 0, 30, size.cy), 100); // the background, blue
    EXPECT_GT(Count(0xFFFF00, 0, 0, 30, size.cy), 20);
    // This says something only because four M of this size run on past column 30.
    EXPECT_EQ(Touched(30, 0, kW, kH), 0); // nothing past the clip
    EXPECT_EQ(Touched(0, size.cy, kW, kH), 0);
}
