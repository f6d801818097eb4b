/*
 * Tests CBitmapImage by building picture files byte by byte, loading them and comparing size,
 * pixels and log text with known values. MakeBmp produces a well-formed .bmp, which some tests
 * then cut or patch before ImageTest::Write stores it in the folder that SetUp makes for each
 * test. PixelAt reads results back through a memory DC. Further tests cover regions, masks,
 * resampling, drawing, the writers, archive lookup and JPEG.
 */
#include "engine/BitmapImage.h"
#include "engine/Log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stores the low n bytes of v, lowest byte first, as .bmp fields are laid out. It overwrites in
// place and never grows b, so the vector must already reach at + n.
void Put(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v, int n = 4)
{
    for (int i = 0; i < n; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A .bmp file as written by common tools: full palette, bottom-up rows.
// index(x, y) gives the palette index (or 0x00RRGGBB for 24/32 bits) of picture row y from the top.
std::vector<unsigned char> MakeBmp(int w, int h, int bpp, const std::function<std::uint32_t(int, int)>& index,
                                   int paletteEntries = -1)
{
    // -1 means a full palette, 2 to the power of bpp entries; 24 and 32 bits have none.
    int colors = bpp <= 8 ? (paletteEntries < 0 ? 1 << bpp : paletteEntries) : 0;
    // Rows are padded to four bytes: 5 pixels at 8 bits take (40 + 31) / 32 = 2 words, so 8 bytes.
    std::size_t row = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
    // Pixels start behind the 14-byte file header, the 40-byte info header and four bytes for each
    // palette entry.
    std::size_t offset = 54 + 4 * colors;
    std::vector<unsigned char> b(offset + row * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 2, static_cast<std::uint32_t>(b.size()));
    Put(b, 10, static_cast<std::uint32_t>(offset));
    Put(b, 14, 40);
    Put(b, 18, static_cast<std::uint32_t>(w));
    Put(b, 22, static_cast<std::uint32_t>(h));
    Put(b, 26, 1, 2);
    Put(b, 28, static_cast<std::uint32_t>(bpp), 2);
    // Zero in the colours-used field stands for a full palette; a shorter one has to state its
    // count.
    Put(b, 46, paletteEntries < 0 ? 0u : static_cast<std::uint32_t>(colors));
    for (int i = 0; i < colors; ++i)
        Put(b, 54 + 4 * i, static_cast<std::uint32_t>(i * 0x010203)); // colour i: red i*1, green i*2, blue i*3
    for (int y = 0; y < h; ++y) {
        // Picture row y goes to file row h - 1 - y. The pixel bits below are ORed in, which needs
        // the zero-filled buffer.
        unsigned char* r = b.data() + offset + row * (h - 1 - y);
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = index(x, y);
            switch (bpp) {
            case 1:
                r[x / 8] |= static_cast<unsigned char>(v << (7 - x % 8));
                break;
            case 4:
                r[x / 2] |= static_cast<unsigned char>(v << (x % 2 ? 0 : 4));
                break;
            case 8:
                r[x] = static_cast<unsigned char>(v);
                break;
            case 24:
                // Writing 0x00RRGGBB lowest byte first gives the blue, green, red order of the
                // file.
                Put(b, offset + row * (h - 1 - y) + 3 * x, v, 3);
                break;
            case 32:
                Put(b, offset + row * (h - 1 - y) + 4 * x, v);
                break;
            }
        }
    }
    return b;
}

// The colour MakeBmp gives palette entry i. The two agree up to i = 85; above that 3 * i no longer
// fits in a byte and carries into green in the file's entry.
COLORREF PaletteColor(int i)
{
    return RGB(i, 2 * i, 3 * i);
}

// Opens and deletes a DC for every pixel read. A bitmap can be selected into only one DC at a
// time, so a test that draws into an image deletes its own DC before calling this.
COLORREF PixelAt(CBitmapImage& img, int x, int y)
{
    HDC dc = img.CreateMemoryDC(nullptr);
    COLORREF c = GetPixel(dc, x, y);
    DeleteDC(dc);
    return c;
}

class ImageTest : public ::testing::Test {
protected:
    // Each test gets a folder named after itself, emptied of leftovers from an earlier run. The
    // log is opened last because its folder has to exist first.
    void SetUp() override
    {
        dir = fs::path(::testing::TempDir()) / ("image_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        LogCreate((dir / "test.log").c_str());
    }
    // Returns the full path of the written file. The stream is a temporary that closes at the end
    // of its statement, so the file is complete before the caller loads it.
    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }
    // Returns everything in the log file that SetUp opened for this test.
    std::string Log()
    {
        std::ifstream in(dir / "test.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

} // namespace

TEST_F(ImageTest, ReadsEveryDepth)
{
    // Gives only 0 or 1, so the same pattern is valid at 1 bit. The width of 5 leaves a half-used
    // byte at 4 bits and padding at all three depths.
    auto pattern = [](int x, int y) { return static_cast<std::uint32_t>((x + 2 * y) % 2); };
    for (int bpp : {1, 4, 8}) {
        std::string p = Write("p" + std::to_string(bpp) + ".bmp", MakeBmp(5, 3, bpp, pattern));
        CBitmapImage img(p.c_str());
        ASSERT_TRUE(img.loaded);
        EXPECT_EQ(img.width, 5);
        EXPECT_EQ(img.height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(PixelAt(img, x, y), PaletteColor(static_cast<int>(pattern(x, y)))) << bpp;
    }
    std::string p = Write("t24.bmp", MakeBmp(3, 2, 24, [](int x, int y) { return 0x102030u * (x + 1) + y; }));
    CBitmapImage img(p.c_str());
    // 0x102030 * 3 + 1 = 0x306091; the added row number shows up in blue and would expose swapped
    // rows.
    EXPECT_EQ(PixelAt(img, 2, 1), RGB(0x30, 0x60, 0x91));
    // Known by its lower-cased full path, but read by the name given (the folder has capitals).
    std::string lower = fs::absolute(p).string();
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_STREQ(img.path, lower.c_str());
}

TEST_F(ImageTest, ThirtyTwoBitsIsRefusedButLoaded)
{
    std::string p = Write("t32.bmp", MakeBmp(4, 2, 32, [](int, int) { return 0xFFFFFFu; }));
    CBitmapImage img(p.c_str());
    EXPECT_TRUE(img.loaded);
    EXPECT_EQ(img.width, 4);
    // The size is taken from the header even though the pixels are refused, so the picture is 4 x
    // 2 and black.
    EXPECT_EQ(PixelAt(img, 1, 1), RGB(0, 0, 0)); // pixels are not set: black
    EXPECT_NE(Log().find("Incorrect bit format: 32 bits"), std::string::npos);
}

TEST_F(ImageTest, ShortPaletteTakesPixelsAFullPaletteBehindTheHeader)
{
    // 256-colour header with a 2-entry palette: pixel data is read 1024 bytes behind
    // the info header, past the file's real pixels, and the missing rows stay black.
    auto bytes = MakeBmp(4, 4, 8, [](int, int) { return 1u; }, 2);
    std::string p = Write("short.bmp", bytes);
    CBitmapImage img(p.c_str());
    EXPECT_TRUE(img.loaded);
    EXPECT_EQ(img.width, 4);
    EXPECT_EQ(PixelAt(img, 0, 0), RGB(0, 0, 0));
    // With padding up to the place where the rows are expected, they are found there.
    bytes.resize(54 + 1024, 0);
    // Four rows of four pixels, all index 1. That entry lies within the two real palette entries,
    // so its colour is still right.
    for (int i = 0; i < 16; ++i)
        bytes.push_back(1);
    CBitmapImage padded(Write("padded.bmp", bytes).c_str());
    EXPECT_EQ(PixelAt(padded, 3, 3), PaletteColor(1));
}

TEST_F(ImageTest, DamagedFilesNeverReadPastTheirBytes)
{
    // The undamaged file has 8 rows of 24 bytes behind 54 header bytes, 246 in all. Every case
    // edits a fresh copy of it.
    auto good = MakeBmp(8, 8, 24, [](int, int) { return 0xFF0000u; });
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        int width; // expected width afterwards
    } cases[] = {
        {"truncated_rows", [](auto& b) { b.resize(54 + 24 * 3 + 5); }, 8},
        {"header_only", [](auto& b) { b.resize(54); }, 8},
        {"cut_header", [](auto& b) { b.resize(30); }, 0},
        {"empty", [](auto& b) { b.clear(); }, 0},
        {"bad_magic", [](auto& b) { b[0] = 'X'; }, 0},
        {"huge", [](auto& b) { Put(b, 18, 0x7FFFFFFF); Put(b, 22, 0x7FFFFFFF); }, 0},
        {"negative_width", [](auto& b) { Put(b, 18, static_cast<std::uint32_t>(-8)); }, 0},
        {"zero_height", [](auto& b) { Put(b, 22, 0); }, 0},
        {"odd_depth", [](auto& b) { Put(b, 28, 7, 2); }, 8},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        c.damage(bytes);
        CBitmapImage img(Write(std::string(c.name) + ".bmp", bytes).c_str());
        // Whatever the damage, the object ends up loaded with a usable bitmap. Only the width
        // tells them apart: 8 where the size fields could still be read and accepted, 0 where the
        // header was cut, wrong or out of range.
        EXPECT_TRUE(img.loaded) << c.name;
        EXPECT_EQ(img.width, c.width) << c.name;
        EXPECT_NE(img.bitmap, nullptr) << c.name;
    }
    // The rows that are there (the bottom three) are set, the missing ones black.
    auto bytes = good;
    bytes.resize(54 + 24 * 3);
    CBitmapImage part(Write("part.bmp", bytes).c_str());
    // Rows are stored bottom-up, so the 72 bytes left are y = 7, 6 and 5, and y = 4 is the first
    // missing row.
    EXPECT_EQ(PixelAt(part, 0, 7), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(part, 0, 4), RGB(0, 0, 0));
}

TEST_F(ImageTest, TopDownFileLoadsUpright)
{
    // Red on top and blue below, so a picture loaded upside down shows at once.
    auto bytes = MakeBmp(2, 2, 24, [](int, int y) { return y ? 0x0000FFu : 0xFF0000u; });
    // Flip into top-down order.
    std::vector<unsigned char> rows(bytes.begin() + 54, bytes.end());
    // A row is 6 bytes padded to 8. The swap reads from the separate copy in rows, since moving
    // the second row over the first would otherwise destroy it.
    std::copy(rows.begin() + 8, rows.end(), bytes.begin() + 54);
    std::copy(rows.begin(), rows.begin() + 8, bytes.begin() + 62);
    // A negative height marks the file as top-down; the loaded image must still report a height of
    // 2.
    Put(bytes, 22, static_cast<std::uint32_t>(-2));
    CBitmapImage img(Write("down.bmp", bytes).c_str());
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(PixelAt(img, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(img, 0, 1), RGB(0, 0, 255));
}

TEST_F(ImageTest, UnknownEndingsGiveBlankPictures)
{
    // None of these files exists, yet no load throws, unlike the missing .bmp in
    // MissingBmpIsFatal. The ending "jpeg" is not taken for "jpg" and gives a blank picture too.
    for (const char* name : {"a.jpeg", "a.png", "noext", "a.tga"}) {
        CBitmapImage img((dir / name).c_str());
        EXPECT_TRUE(img.loaded) << name;
        EXPECT_EQ(img.width, 0) << name;
        EXPECT_EQ(img.path[0], 0) << name;
    }
    EXPECT_NE(Log().find("Format \"tga\" under developing"), std::string::npos);
    CBitmapImage blank(3, 2);
    EXPECT_TRUE(blank.loaded);
    EXPECT_EQ(PixelAt(blank, 2, 1), RGB(0, 0, 0));
    // The extension is taken from the file name, so a dotted folder does not count.
    fs::create_directories(dir / "x.bmp.d");
    // Searching the whole path for a dot would find one in "x.bmp.d", although the file name "pic"
    // has none.
    CBitmapImage folder((dir / "x.bmp.d" / "pic").c_str());
    EXPECT_EQ(folder.width, 0);
}

TEST_F(ImageTest, MissingBmpIsFatal)
{
    // A missing .bmp throws an int, whereas JpegRoundTripLeavesNeighboursAlone expects a blank
    // picture for a missing .jpg.
    EXPECT_THROW(CBitmapImage((dir / "missing.bmp").c_str()), int);
}

TEST_F(ImageTest, RegionOfNonBlackPixels)
{
    CBitmapImage black(6, 4);
    // With no pixel to cover the result is a null handle, not an empty region, so callers have to
    // check before using it.
    EXPECT_EQ(black.CreateRegion(0, 0), nullptr);

    CBitmapImage img(6, 4);
    HDC dc = img.CreateMemoryDC(nullptr);
    SetPixel(dc, 3, 2, RGB(255, 255, 255));
    DeleteDC(dc);
    HRGN r = img.CreateRegion(10, 20);
    ASSERT_NE(r, nullptr);
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    // Pixel (3, 2) moved by (10, 20) covers 13 to 14 and 22 to 23, with right and bottom
    // exclusive.
    EXPECT_EQ(box.left, 13);
    EXPECT_EQ(box.top, 22);
    EXPECT_EQ(box.right, 14);
    EXPECT_EQ(box.bottom, 23);
    DeleteObject(r);

    // Two runs in one row and one in the next.
    dc = img.CreateMemoryDC(nullptr);
    // A value of 1 in any single channel is enough to count as non-black. The pixel set earlier at
    // (3, 2) is still there and belongs to the region as well.
    SetPixel(dc, 0, 0, RGB(1, 0, 0));
    SetPixel(dc, 1, 0, RGB(0, 0, 1));
    SetPixel(dc, 4, 0, RGB(0, 1, 0));
    DeleteDC(dc);
    r = img.CreateRegion(0, 0);
    EXPECT_TRUE(PtInRegion(r, 1, 0));
    // The gap between the runs at 0 to 1 and at 4 must stay out, so the row cannot be covered by
    // one rectangle.
    EXPECT_FALSE(PtInRegion(r, 2, 0));
    EXPECT_TRUE(PtInRegion(r, 4, 0));
    EXPECT_TRUE(PtInRegion(r, 3, 2));
    EXPECT_FALSE(PtInRegion(r, 3, 1));
    DeleteObject(r);
}

TEST_F(ImageTest, MaskAndClone)
{
    CBitmapImage img(2, 1);
    HDC dc = img.CreateMemoryDC(nullptr);
    SetPixel(dc, 1, 0, RGB(5, 0, 0));
    DeleteDC(dc);
    // Black pixels turn white in the mask and others black. CreateInverseMask and Clone both
    // return new images that the caller deletes.
    CBitmapImage* mask = img.CreateInverseMask();
    EXPECT_EQ(PixelAt(*mask, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(PixelAt(*mask, 1, 0), RGB(0, 0, 0));
    CBitmapImage* copy = img.Clone();
    EXPECT_EQ(PixelAt(*copy, 1, 0), RGB(5, 0, 0));
    delete mask;
    delete copy;
    // A default-constructed image holds no picture, and both calls answer that with null.
    CBitmapImage unloaded;
    EXPECT_EQ(unloaded.Clone(), nullptr);
    EXPECT_EQ(unloaded.CreateInverseMask(), nullptr);
}

TEST_F(ImageTest, ResampleBoxFilter)
{
    // Same size: unchanged.
    std::string p = Write("r.bmp", MakeBmp(4, 2, 24, [](int x, int y) { return 0x010101u * (10 * x + 50 * y); }));
    CBitmapImage same(p.c_str());
    same.Resample(4, 2);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(PixelAt(same, x, 1), RGB(10 * x + 50, 10 * x + 50, 10 * x + 50));
    // Half size: each target pixel is the mean of a 2 x 2 block, in the top-left corner.
    CBitmapImage half(p.c_str());
    half.Resample(2, 1);
    EXPECT_EQ(PixelAt(half, 0, 0), RGB(30, 30, 30)); // (0 + 10 + 50 + 60) / 4
    // (20 + 30 + 70 + 80) / 4 = 50.
    EXPECT_EQ(PixelAt(half, 1, 0), RGB(50, 50, 50));
    EXPECT_EQ(PixelAt(half, 3, 1), RGB(80, 80, 80)); // outside the target: old pixels
    // Resample rewrites pixels but keeps the bitmap's size, so the result fills only the top-left
    // 2 x 1 part.
    EXPECT_EQ(half.width, 4);
    // Nothing to scale: no crash, no change.
    CBitmapImage empty(0, 0);
    empty.Resample(10, 10);
    half.Resample(0, 5);
    EXPECT_EQ(PixelAt(half, 0, 0), RGB(30, 30, 30));
}

TEST_F(ImageTest, InterpolatedDrawStaysInsideThePicture)
{
    CBitmapImage img(2, 2);
    HDC dc = img.CreateMemoryDC(nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            SetPixel(dc, x, y, RGB(200, 200, 200));
    DeleteDC(dc);
    // The target starts black and the source is a uniform 200, so a black pixel after drawing can
    // only be one that was not written.
    CBitmapImage target(8, 8);
    HDC t = target.CreateMemoryDC(nullptr);
    img.DrawInterpolated(t, 0, 0, 2, 2); // enlarging would read past the last column unclamped
    EXPECT_EQ(GetPixel(t, 1, 1), RGB(0, 0, 0)); // last column and row: not computed
    DeleteDC(t);
}

TEST_F(ImageTest, WritersKeepTheirLayouts)
{
    // The left pixel is 0x445566 and the right one 0x112233; six different bytes make any mix-up
    // of order visible.
    std::string src = Write("w.bmp", MakeBmp(2, 1, 24, [](int x, int) { return x ? 0x112233u : 0x445566u; }));
    CBitmapImage img(src.c_str());
    std::string t = (dir / "w.t").string();
    img.SaveRawTexture(t.c_str());
    std::ifstream in(t, std::ios::binary);
    std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), {});
    // 128 bytes come before the pixels, then 2 pixels of 4 bytes each.
    ASSERT_EQ(raw.size(), 136u);
    EXPECT_EQ(raw[0], 3);
    // Bytes 8 and 12 match the picture's width of 2 and height of 1.
    EXPECT_EQ(raw[8], 2);
    EXPECT_EQ(raw[12], 1);
    EXPECT_EQ(raw[20], 8);
    // A pixel is stored as blue, green, red and a zero byte, so the second one starts at 132 with
    // its blue, 0x33.
    EXPECT_EQ(raw[128], 0x66);
    EXPECT_EQ(raw[130], 0x44);
    EXPECT_EQ(raw[131], 0);
    EXPECT_EQ(raw[132], 0x33);

    std::string out = (dir / "copy.bmp").string();
    img.SaveBmp(out.c_str());
    std::ifstream bin(out, std::ios::binary);
    std::vector<unsigned char> bmp((std::istreambuf_iterator<char>(bin)), {});
    ASSERT_EQ(bmp.size(), 54u + 8);
    // Pixels follow directly after the 54 header bytes, as a 24-bit file has no palette.
    EXPECT_EQ(bmp[10], 54);
    EXPECT_EQ(bmp[34], 8); // image size: one row of 6 bytes padded to 8
    CBitmapImage back(out.c_str());
    EXPECT_EQ(PixelAt(back, 1, 0), RGB(0x11, 0x22, 0x33));

    std::string px = (dir / "w.px").string();
    img.SaveRawPixels(px.c_str());
    EXPECT_EQ(fs::file_size(px), 8u);
    img.SaveBmp((dir / "no" / "such" / "dir.bmp").c_str()); // cannot open: writes nothing
}

#include "engine/Files.h"
#include "engine/Pak.h"

#include <unistd.h>

TEST_F(ImageTest, PictureInsideTheFoldersArchiveAndLooseFileWins)
{
    char cwd[4096];
    // The pictures are opened by relative paths below, so the test moves into its folder and has
    // to move back at the end for the tests that follow.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    auto red = MakeBmp(2, 2, 24, [](int, int) { return 0xFF0000u; });
    auto blue = MakeBmp(2, 2, 24, [](int, int) { return 0x0000FFu; });
    std::vector<unsigned char> archive;
    std::string error;
    // Both archive entries are red and the loose b.bmp is blue, so the colour shows which source
    // was used.
    ASSERT_TRUE(BuildPak({{"a.bmp", red}, {"b.bmp", red}}, false, archive, error)) << error;
    fs::create_directories("pics");
    Write("pics.pak", archive);
    Write("pics/b.bmp", blue);
    {
        // a.bmp exists only in pics.pak, which sits beside the folder of the same name. The
        // backslash path also has to work on a system with forward slashes.
        CBitmapImage inside("pics\\a.bmp");
        EXPECT_EQ(PixelAt(inside, 1, 1), RGB(255, 0, 0));
        CBitmapImage loose("pics\\b.bmp");
        EXPECT_EQ(PixelAt(loose, 1, 1), RGB(0, 0, 255));
    }
    // Closed after both images are gone, so no later test finds this archive still open.
    ClosePak();
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(ImageTest, JpegRoundTripLeavesNeighboursAlone)
{
    // The picture shares its base name with the JPEG to be written, so a writer that used pic.bmp
    // as a scratch file would damage it. The colours meet at x = 8, well away from the pixel
    // checked.
    std::string src = Write("pic.bmp", MakeBmp(16, 8, 24, [](int x, int) { return x < 8 ? 0xC02010u : 0x1040E0u; }));
    auto before = fs::file_size(src);
    CBitmapImage img(src.c_str());
    std::string jpg = (dir / "pic.jpg").string();
    img.SaveJpeg(jpg.c_str());
    ASSERT_TRUE(fs::exists(jpg));
    EXPECT_EQ(fs::file_size(src), before); // the real pic.bmp beside it survives
    CBitmapImage back(jpg.c_str());
    EXPECT_EQ(back.width, 16);
    EXPECT_EQ(back.height, 8);
    COLORREF c = PixelAt(back, 2, 3);
    // JPEG is lossy, so the channels are compared with a margin of 12 instead of exactly.
    EXPECT_NEAR(GetRValue(c), 0xC0, 12);
    EXPECT_NEAR(GetBValue(c), 0x10, 12);

    // A file that is no JPEG gives the blank 0 x 0 picture.
    CBitmapImage bad(Write("bad.jpg", {0xFF, 0xD8, 1, 2, 3}).c_str());
    EXPECT_TRUE(bad.loaded);
    EXPECT_EQ(bad.width, 0);
    CBitmapImage none((dir / "none.jpg").c_str());
    EXPECT_EQ(none.width, 0);
}
