// The texture manager on the null render backend: sharing, lazy loading,
// device loss, the file kinds and damaged files.
#include "../scene/SceneFixture.h"

#include <wlynxjpeg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stores v low byte first whatever the byte order of the host, which is the order the .bmp header
// and the raw header need. Put32(b, 10, 54) writes 36 00 00 00 in hex. It never grows b, so at + 4
// must not pass the end of the buffer.
void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A bottom-up 24- or 32-bit .bmp whose every pixel is 0x00RRGGBB (plus alpha byte for 32).
std::vector<unsigned char> Bmp(int w, int h, int bpp, std::uint32_t pixel)
{
    // Bitmap rows are padded to a multiple of 4 bytes. Two pixels of 24 bits are 48 bits, (48 +
    // 31) / 32 = 2, so the row takes 8 bytes though the pixels fill only 6.
    std::size_t row = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
    std::vector<unsigned char> b(54 + row * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    // The pixels start after the 14-byte file header and the 40-byte info header.
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(w));
    Put32(b, 22, static_cast<std::uint32_t>(h));
    b[26] = 1;
    b[28] = static_cast<unsigned char>(bpp);
    // The low byte goes first, so 0x102030 is stored as 30 20 10: blue, green, red. For 32 bits
    // the top byte follows as alpha. The padding keeps its zeros.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < bpp / 8; ++k)
                b[54 + row * y + x * (bpp / 8) + k] = static_cast<unsigned char>(pixel >> (8 * k));
    return b;
}

// Builds a raw texture as a 128-byte header followed by 4 bytes per pixel, whatever the format.
// The format is at offset 0, the width at 8, the height at 12 and the row pitch at 20. The tests
// for damaged files start from this valid image and spoil one thing at a time, so a change of
// layout here changes what they prove.
std::vector<unsigned char> RawT(int format, int w, int h)
{
    std::vector<unsigned char> b(128 + static_cast<std::size_t>(w) * h * 4, 0x7F);
    std::fill(b.begin(), b.begin() + 128, 0);
    Put32(b, 0, static_cast<std::uint32_t>(format));
    Put32(b, 8, static_cast<std::uint32_t>(w));
    Put32(b, 12, static_cast<std::uint32_t>(h));
    Put32(b, 20, static_cast<std::uint32_t>(w) * 4);
    return b;
}

class TextureTest : public SceneFixture {
protected:
    // The path is relative to the current directory, while the tests acquire the same file by its
    // bare name. The temporary stream closes at the end of the statement, so the bytes are on disk
    // before a later Bind reads them.
    void Write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        std::ofstream(fs::path("data") / "maps" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CTexture* Loaded(int index)
    {
        // Binding comes first because Acquire only makes the entry. The format, size and alpha
        // that callers check are filled by the load that this Bind sets off.
        TextureManager.Bind(index);
        CTexture* t = TextureManager.Get(index);
        EXPECT_NE(t, nullptr);
        return t;
    }

};

} // namespace

TEST_F(TextureTest, SharedByNameAndLoadedOnFirstBindOnly)
{
    Write("sea.bmp", Bmp(8, 8, 24, 0x102030));
    int a = TextureManager.Acquire("sea.bmp", true);
    int b = TextureManager.Acquire("SEA.BMP", false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(TextureManager.Get(a)->references, 2);
    EXPECT_EQ(TextureManager.Get(a)->creationFlags, 0u); // the later acquisition changes nothing
    EXPECT_EQ(Count("CreateTexture"), 0);                 // acquiring reads no file
    TextureManager.Bind(a);
    EXPECT_EQ(Count("CreateTexture"), 1);
    TextureManager.Release(a);
    TextureManager.Release(a);
    EXPECT_EQ(TextureManager.Acquire("sea.bmp", true), a); // kept at 0 references
    // Without this change to no texture, the next Bind would repeat the current one and could not
    // show that the kept texture is reused.
    TextureManager.Bind(-1);
    TextureManager.Bind(a);
    EXPECT_EQ(Count("CreateTexture"), 1); // not read again
    // From here the texture is already bound, so Bind(a) is a repeat, the first Bind(-1) is a
    // change and the second is a repeat again. That leaves one call to count.
    RenderNullClearCalls();
    TextureManager.Bind(a);
    TextureManager.Bind(-1);
    TextureManager.Bind(-1);
    EXPECT_EQ(Count("Texture 0"), 1); // only the change to none reached the device
    TextureManager.Bind(12345);       // an index that names nothing binds nothing
    EXPECT_EQ(Device.iCurrentTexture, -1);
    // A name longer than the field finds the entry that holds its first characters.
    std::string longName(70, 'w');
    int count = TextureManager.Count();
    // Both calls must shorten the name in the same way before comparing. If the lookup used all 70
    // characters, it would miss the stored entry and the count would grow by two.
    EXPECT_EQ(TextureManager.Acquire(longName.c_str(), true), TextureManager.Acquire(longName.c_str(), true));
    EXPECT_EQ(TextureManager.Count(), count + 1);
}

TEST_F(TextureTest, DeviceLossReloadsOnlyWhatIsBoundAgain)
{
    Write("a.bmp", Bmp(4, 4, 24, 0xFF0000));
    Write("b.bmp", Bmp(4, 4, 24, 0x00FF00));
    int a = TextureManager.Acquire("a.bmp", true);
    int b = TextureManager.Acquire("b.bmp", true);
    TextureManager.Bind(a);
    TextureManager.Bind(b);
    Device.Destroy();
    // Losing the device drops the textures but keeps the entries, so the indices a and b stay
    // valid and can be bound again.
    EXPECT_EQ(TextureManager.Get(a)->texture, nullptr);
    EXPECT_EQ(TextureManager.Get(b)->texture, nullptr);
    Device.Create();
    // Clears the record of the two first loads, so that the count below holds only what follows
    // the new device.
    RenderNullClearCalls();
    TextureManager.Bind(a);
    EXPECT_NE(TextureManager.Get(a)->texture, nullptr);
    EXPECT_EQ(TextureManager.Get(b)->texture, nullptr);
    EXPECT_EQ(Count("CreateTexture"), 1);
}

TEST_F(TextureTest, BitmapAlphaCompanionOfTheSameSizeOnly)
{
    Write("sail.bmp", Bmp(8, 8, 24, 0x808080));
    Write("sail_alpha.bmp", Bmp(8, 8, 24, 0x00C000));
    Write("flag.bmp", Bmp(8, 8, 24, 0x808080));
    // At 4 by 4 this companion does not fit the 8 by 8 picture, so it is ignored and flag.bmp
    // loads as an opaque texture instead of failing.
    Write("flag_alpha.bmp", Bmp(4, 4, 24, 0x00C000));
    CTexture* sail = Loaded(TextureManager.Acquire("sail.bmp", true));
    EXPECT_EQ(sail->format, D3DX_SF_A4R4G4B4);
    EXPECT_TRUE(sail->alpha);
    CTexture* flag = Loaded(TextureManager.Acquire("flag.bmp", true));
    EXPECT_EQ(flag->format, D3DX_SF_R5G6B5);
    EXPECT_FALSE(flag->alpha);
    // The alpha is the companion's green.
    SRawImage raw;
    // Only green is set in this mask, so 0xC0 can come from no other channel. In the decoded pixel
    // green sits in bits 8 to 15.
    auto mask = Bmp(2, 1, 24, 0x00C000);
    ASSERT_TRUE(DecodeBmpToRaw(mask.data(), mask.size(), raw));
    EXPECT_EQ((raw.pixels[0] >> 8) & 0xFF, 0xC0u);
}

TEST_F(TextureTest, JpegsDecodeWithoutFilesBesideThem)
{
    CBitmapImage pic(16, 16);
    pic.SaveJpeg("data/maps/plain.jpg");
    // A real picture named like the old temporary file stays untouched.
    auto neighbour = Bmp(2, 2, 24, 0x123456);
    Write("plain.bmp", neighbour);
    // Three bytes are no usable picture. The load must get its alpha from the .jpg itself, and the
    // size check at the end shows that this file was not overwritten.
    Write("glass.tga", {1, 2, 3});
    Write("glass_src.bmp", Bmp(8, 8, 32, 0x80FFFFFF));
    ASSERT_TRUE(ConvertToJPEG("data/maps/glass_src.bmp", "data/maps/glass.jpg", 90));
    // Taken after all the inputs are written, so a file left behind by either load shows up as a
    // difference.
    auto before = std::distance(fs::directory_iterator("data/maps"), fs::directory_iterator());

    CTexture* plain = Loaded(TextureManager.Acquire("plain.jpg", true));
    // The D3DX loader's choice for the decoded picture, not the 16-bit raw path.
    EXPECT_EQ(plain->format, D3DX_SF_X8R8G8B8);
    EXPECT_FALSE(plain->alpha);
    EXPECT_EQ(plain->width, 16);
    // The name differs in case from glass.jpg on disk and must still find it.
    CTexture* glass = Loaded(TextureManager.Acquire("Glass.jpg", true));
    EXPECT_EQ(glass->format, D3DX_SF_A8R8G8B8);
    EXPECT_TRUE(glass->alpha);
    EXPECT_EQ(std::distance(fs::directory_iterator("data/maps"), fs::directory_iterator()), before);
    EXPECT_EQ(fs::file_size("data/maps/plain.bmp"), neighbour.size());
    EXPECT_EQ(fs::file_size("data/maps/glass.tga"), 3u);
}

TEST_F(TextureTest, RawTexturesAndDamagedFiles)
{
    Write("good.t", RawT(2, 4, 2));
    CTexture* good = Loaded(TextureManager.Acquire("good.t", false));
    EXPECT_EQ(good->format, D3DX_SF_A4R4G4B4);
    EXPECT_EQ(good->width, 4);

    // Each case breaks one thing. short.t ends inside the 128-byte header, cut.t has 191 of its
    // 192 bytes, and kind.t carries a format number that is refused. pitch.t claims 8 bytes for a
    // row of 4 pixels that takes 16, and huge.t claims a height far beyond its 64 bytes of pixels.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"short.t", std::vector<unsigned char>(100, 0)},
        {"cut.t", [] { auto b = RawT(3, 4, 4); b.resize(b.size() - 1); return b; }()},
        {"kind.t", RawT(7, 4, 4)},
        {"pitch.t", [] { auto b = RawT(3, 4, 4); Put32(b, 20, 8); return b; }()},
        {"huge.t", [] { auto b = RawT(3, 4, 4); Put32(b, 12, 0x7FFFFFFF); return b; }()},
    };
    for (const Case& c : cases) {
        Write(c.name, c.bytes);
        int i = TextureManager.Acquire(c.name, false);
        // Acquire succeeds even for a damaged file because it reads nothing. The failure comes out
        // of the first Bind as a thrown int.
        EXPECT_THROW(TextureManager.Bind(i), int) << c.name;
        TextureManager.Bind(-1);
    }
    // A damaged picture with a companion ends the same way; short rows are only black.
    Write("bad.bmp", {'B', 'M', 0, 0});
    Write("bad_alpha.bmp", Bmp(2, 2, 24, 0));
    EXPECT_THROW(TextureManager.Bind(TextureManager.Acquire("bad.bmp", true)), int);
    TextureManager.Bind(-1);
    auto cut = Bmp(8, 8, 24, 0xFFFFFF);
    // Keeps the 54 header bytes and 6 bytes of pixels, which is two pixels of the first stored
    // row. The header still says 8 by 8, so the size matches the companion and the alpha format is
    // chosen.
    cut.resize(60);
    Write("cut.bmp", cut);
    Write("cut_alpha.bmp", Bmp(8, 8, 24, 0xFFFFFF));
    EXPECT_EQ(Loaded(TextureManager.Acquire("cut.bmp", true))->format, D3DX_SF_A4R4G4B4);
}
