// The JPEG conversion library: round trips with and without alpha, comments,
// and damaged input.
#include <wlynxjpeg.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, whatever the machine's own order: 5000 is 0x1388 and is stored as 88
// 13 00 00. The four bytes must lie inside the buffer, as nothing is checked.
void Put32(Bytes& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t Get32(const std::uint8_t* p)
{
    // The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24
    // doesn't fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Smooth test colours, so the lossy codec stays close.
std::uint8_t Red(int x, int y) { return static_cast<std::uint8_t>(x * 4); }
// With 48 rows the highest value is 188, and red reaches 252 with 64 columns, so neither wraps
// round in a byte.
std::uint8_t Green(int x, int y) { return static_cast<std::uint8_t>(y * 4); }
std::uint8_t Blue(int x, int y) { return static_cast<std::uint8_t>(128); }
// A hard step at column 32, transparent on the left and opaque on the right.
std::uint8_t Alpha(int x, int y) { return static_cast<std::uint8_t>(x < 32 ? 0 : 255); }

constexpr int kW = 64, kH = 48;

// A bottom-up .bmp of 24 or 32 bits; alpha 0 everywhere when told so.
Bytes MakeBmp(int bits, bool realAlpha)
{
    // Rows of a bitmap are padded to a multiple of four bytes. At this width they already fit,
    // with 192 bytes at 24 bits and 256 at 32.
    size_t stride = (static_cast<size_t>(kW) * bits / 8 + 3) & ~size_t{3};
    // The 54 bytes are the 14 of the file header and the 40 of the info header. Fields not set
    // below stay 0, which for the compression field means plain pixels.
    Bytes b(54 + stride * kH, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, kW);
    Put32(b, 22, kH);
    b[26] = 1;
    b[28] = static_cast<std::uint8_t>(bits);
    for (int y = 0; y < kH; ++y) {
        // The top row of the picture is stored last: y = 0 goes to row 47 of the file.
        std::uint8_t* row = &b[54 + stride * (kH - 1 - y)];
        for (int x = 0; x < kW; ++x) {
            std::uint8_t* p = row + x * bits / 8;
            p[0] = Blue(x, y);
            p[1] = Green(x, y);
            p[2] = Red(x, y);
            if (bits == 32)
                p[3] = realAlpha ? Alpha(x, y) : 0;
        }
    }
    return b;
}

Bytes Read(const fs::path& p)
{
    // A file that can't be opened gives an empty vector, which the size checks in the tests then
    // catch.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const Bytes& b)
{
    // The stream is a temporary, so the file is flushed and closed before the function returns and
    // the library can open it.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

class Jpeg : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One directory per test, emptied first, so files from another test or an earlier run
        // can't satisfy a check that a file exists.
        dir = fs::path("jpeg_test_files") / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

int Near(int a, int b) { return std::abs(a - b); }

TEST_F(Jpeg, RoundTripWithoutAlphaGivesA24BitBitmapInMemory)
{
    Write(Path("in.bmp"), MakeBmp(24, false));
    ASSERT_TRUE(ConvertToJPEG(Path("in.bmp").c_str(), Path("out.jpg").c_str(), 75));
    EXPECT_EQ(ReadJpegComments(Path("out.jpg").c_str()), nullptr);

    // The bitmap is allocated by the library and has to be given back through Jpeg_dll_free, not
    // with free or delete.
    auto* bmp = static_cast<std::uint8_t*>(GetMemoryBitmap(Path("out.jpg").c_str()));
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(bmp[0], 'B');
    EXPECT_EQ(Get32(bmp + 10), 54u);
    EXPECT_EQ(Get32(bmp + 18), static_cast<std::uint32_t>(kW));
    EXPECT_EQ(Get32(bmp + 22), static_cast<std::uint32_t>(kH)); // positive: bottom-up
    EXPECT_EQ(bmp[28], 24);
    // 64 pixels of 3 bytes make 192, a multiple of four, so no padding has to be added here.
    const size_t stride = kW * 3;
    int worst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::uint8_t* p = bmp + 54 + stride * (kH - 1 - y) + 3 * x;
            worst = std::max({worst, Near(p[2], Red(x, y)), Near(p[1], Green(x, y)), Near(p[0], Blue(x, y))});
        }
    // The codec is lossy, so the largest error over all pixels and channels is bounded instead of
    // asking for equal values.
    EXPECT_LE(worst, 12);
    Jpeg_dll_free(bmp);

    // The same through a file, with Windows separators in the path.
    std::string windowsPath = dir.string() + "\\back.bmp";
    ASSERT_TRUE(ConvertFromJPEG(Path("out.jpg").c_str(), windowsPath.c_str()));
    Bytes back = Read(dir / "back.bmp");
    ASSERT_EQ(back.size(), 54u + stride * kH);
    EXPECT_EQ(back[28], 24);
}

// Paths follow the game's file rules: either separator, doubled ones, any case.
TEST_F(Jpeg, PathsMatchFilesInAnyCase)
{
    fs::create_directories(dir / "Shots");
    Write(dir / "Shots" / "In.BMP", MakeBmp(32, true));
    // Holds a backslash, the directory in the wrong case and then two backslashes, so each call
    // below tests all three rules at once.
    std::string base = dir.string() + "\\SHOTS\\\\";
    ASSERT_TRUE(ConvertToJPEG((base + "in.bmp").c_str(), (base + "Pic.JPG").c_str(), 75));
    // The picture lands in the existing directory, and its own name keeps the case it was asked
    // for.
    ASSERT_TRUE(fs::exists(dir / "Shots" / "Pic.JPG"));
    char* comment = ReadJpegComments((base + "pic.jpg").c_str());
    ASSERT_NE(comment, nullptr);
    EXPECT_STREQ(comment, "Has alpha channel");
    Jpeg_dll_free(comment);
    void* bmp = GetMemoryBitmap((dir.string() + "/shots/PIC.jpg").c_str());
    EXPECT_NE(bmp, nullptr);
    Jpeg_dll_free(bmp);
    EXPECT_TRUE(ConvertFromJPEG((base + "pic.jpg").c_str(), (base + "out.tga").c_str()));
    EXPECT_TRUE(fs::exists(dir / "Shots" / "out.tga"));
}

TEST_F(Jpeg, AlphaTravelsAsFourComponentsMarkedByTheComment)
{
    Write(Path("in.bmp"), MakeBmp(32, true));
    ASSERT_TRUE(ConvertToJPEG(Path("in.bmp").c_str(), Path("out.jpg").c_str(), 75));
    char* comment = ReadJpegComments(Path("out.jpg").c_str());
    ASSERT_NE(comment, nullptr);
    EXPECT_STREQ(comment, "Has alpha channel");
    Jpeg_dll_free(comment);

    // The target format follows from the extension, here in capitals.
    ASSERT_TRUE(ConvertFromJPEG(Path("out.jpg").c_str(), Path("out.TGA").c_str()));
    Bytes tga = Read(dir / "out.TGA");
    // An 18-byte header and 64 * 48 pixels of 4 bytes, 12306 bytes together.
    ASSERT_EQ(tga.size(), 18u + kW * kH * 4);
    // Type 2 is an uncompressed true-colour image; byte 16 holds the bits per pixel, and the low
    // half of byte 17 the number of alpha bits.
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[16], 32);
    EXPECT_EQ(tga[17] & 0x0F, 8);
    int worstColour = 0, worstAlpha = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The rows are expected bottom-up, as in the bitmap, with blue first in each pixel.
            const std::uint8_t* p = &tga[18 + (static_cast<size_t>(kH - 1 - y) * kW + x) * 4];
            worstColour = std::max({worstColour, Near(p[2], Red(x, y)), Near(p[1], Green(x, y)),
                                    Near(p[0], Blue(x, y))});
            // Away from the hard edge the alpha plane is kept.
            if (std::abs(x - 32) > 3)
                worstAlpha = std::max(worstAlpha, Near(p[3], Alpha(x, y)));
        }
    EXPECT_LE(worstColour, 12);
    // Columns 29 to 35 are left out of this figure, since the compression smears the step at
    // column 32.
    EXPECT_LE(worstAlpha, 12);
}

TEST_F(Jpeg, AnUnusedFourthByteIsNoAlpha)
{
    Write(Path("in.bmp"), MakeBmp(32, false));
    ASSERT_TRUE(ConvertToJPEG(Path("in.bmp").c_str(), Path("out.jpg").c_str(), 75));
    // A fourth byte that is 0 in every pixel is taken as unused, so no alpha comment is written.
    // Read as real alpha it would make the whole picture invisible.
    EXPECT_EQ(ReadJpegComments(Path("out.jpg").c_str()), nullptr);
    ASSERT_TRUE(ConvertFromJPEG(Path("out.jpg").c_str(), Path("out.tga").c_str()));
    Bytes tga = Read(dir / "out.tga");
    ASSERT_EQ(tga.size(), 18u + kW * kH * 4);
    EXPECT_EQ(tga[18 + 3], 255); // opaque
}

TEST_F(Jpeg, CommentIsReadWithoutATrailingTerminator)
{
    Write(Path("in.bmp"), MakeBmp(24, false));
    ASSERT_TRUE(ConvertToJPEG(Path("in.bmp").c_str(), Path("plain.jpg").c_str(), 75));
    Bytes jpeg = Read(dir / "plain.jpg");
    // A comment segment right after the start marker, its terminator counted in.
    const std::string text = "made by hand";
    // The marker is followed by a big-endian length that counts its own two bytes: 2 + 12
    // characters + 1 terminator = 15. Only the low byte is filled in, so a text used here must
    // keep the sum below 256.
    Bytes segment = {0xFF, 0xFE, 0, static_cast<std::uint8_t>(2 + text.size() + 1)};
    segment.insert(segment.end(), text.begin(), text.end());
    segment.push_back(0);
    // The start marker takes the first two bytes and has to stay in front.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    Write(dir / "commented.jpg", jpeg);
    char* comment = ReadJpegComments(Path("commented.jpg").c_str());
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(std::string(comment), text);
    Jpeg_dll_free(comment);
    // The picture must still decode with the extra segment in it.
    void* bmp = GetMemoryBitmap(Path("commented.jpg").c_str());
    EXPECT_NE(bmp, nullptr);
    Jpeg_dll_free(bmp);
}

TEST_F(Jpeg, DamagedInputGivesNoResultAndWritesNothing)
{
    Write(Path("in.bmp"), MakeBmp(24, false));
    ASSERT_TRUE(ConvertToJPEG(Path("in.bmp").c_str(), Path("good.jpg").c_str(), 75));
    Bytes good = Read(dir / "good.jpg");
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes garbage = good;
    // Flips bits in every seventh byte from a third of the way in. The last two bytes, where a
    // JPEG has its end marker, are spared, so this case differs from the truncated one.
    for (size_t i = good.size() / 3; i < good.size() - 2; i += 7)
        garbage[i] = static_cast<std::uint8_t>(garbage[i] ^ 0x5A);
    Bytes headerOnly(good.begin(), good.begin() + 20);
    Write(dir / "truncated.jpg", truncated);
    Write(dir / "garbage.jpg", garbage);
    Write(dir / "header.jpg", headerOnly);
    Write(dir / "empty.jpg", {});
    Write(dir / "text.jpg", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    // The last name is never written, which covers a file that doesn't exist.
    for (const char* name : {"truncated.jpg", "garbage.jpg", "header.jpg", "empty.jpg", "text.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetMemoryBitmap(Path(name).c_str()), nullptr);
        EXPECT_FALSE(ConvertFromJPEG(Path(name).c_str(), Path("out.bmp").c_str()));
        // Checked after each input, so a partial file left behind is blamed on the one that caused
        // it.
        EXPECT_FALSE(fs::exists(dir / "out.bmp"));
    }
    EXPECT_EQ(ReadJpegComments(Path("empty.jpg").c_str()), nullptr);
    EXPECT_EQ(ReadJpegComments(Path("text.jpg").c_str()), nullptr);
    // Here the input is good and the extension alone is the reason for the refusal.
    EXPECT_FALSE(ConvertFromJPEG(Path("good.jpg").c_str(), Path("out.png").c_str()));

    // A bitmap whose header promises more pixels than the file holds.
    Bytes bmp = MakeBmp(24, false);
    // Offset 22 is the height. 5000 rows of 192 bytes would need 960000 bytes, while the file
    // holds 9216 bytes of pixels.
    Put32(bmp, 22, 5000);
    Write(dir / "short.bmp", bmp);
    EXPECT_FALSE(ConvertToJPEG(Path("short.bmp").c_str(), Path("short.jpg").c_str(), 75));
    EXPECT_FALSE(fs::exists(dir / "short.jpg"));
    // Cuts the file inside the info header, which would run up to byte 54.
    bmp.resize(30);
    Write(dir / "cut.bmp", bmp);
    EXPECT_FALSE(ConvertToJPEG(Path("cut.bmp").c_str(), Path("cut.jpg").c_str(), 75));
}

TEST_F(Jpeg, PalettedBitmapsConvert)
{
    // 8 bits, a two-colour palette, a left half of colour 0 and a right half of colour 1.
    const int w = 16, h = 8;
    // Room for a full palette of 256 entries of 4 bytes, though only two are declared as used. The
    // 16-byte rows need no padding.
    Bytes b(54 + 256 * 4 + w * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, 54 + 256 * 4);
    Put32(b, 14, 40);
    Put32(b, 18, w);
    Put32(b, 22, h);
    b[26] = 1;
    b[28] = 8;
    Put32(b, 46, 2);
    // A palette entry is stored as blue, green, red and a spare byte, so the lowest byte of the
    // number is blue.
    Put32(b, 54, 0x000000FF);     // blue
    Put32(b, 58, 0x00FF0000);     // red
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b[54 + 256 * 4 + y * w + x] = x < w / 2 ? 0 : 1;
    Write(dir / "pal.bmp", b);
    ASSERT_TRUE(ConvertToJPEG(Path("pal.bmp").c_str(), Path("pal.jpg").c_str(), 90));
    auto* bmp = static_cast<std::uint8_t*>(GetMemoryBitmap(Path("pal.jpg").c_str()));
    ASSERT_NE(bmp, nullptr);
    // One pixel in from each side in the first stored row, well away from the colour change in the
    // middle, where the codec would mix the two.
    const std::uint8_t* left = bmp + 54 + 1 * 3;
    const std::uint8_t* right = bmp + 54 + (w - 2) * 3;
    // The limits are wide because the values pass through lossy compression; they only have to
    // tell blue from red.
    EXPECT_GT(left[0], 200);  // blue
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 200); // red
    EXPECT_LT(right[0], 60);
    Jpeg_dll_free(bmp);
}

} // namespace
