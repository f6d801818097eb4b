// The engine font on the null render backend: reading .fnt files (whole and
// damaged), where OutText puts its quads, measuring, and the draws per texture.
#include "FontFixture.h"

#include "engine/Files.h"
#include "engine/Pak.h"

#include <algorithm>
#include <cmath>

using namespace fonttest;

namespace {

class FontTest : public Folder {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartNull());
        WriteFile("data/maps/a.t", WhiteTexture(4));
        WriteFile("data/maps/b.t", WhiteTexture(4));
    }
    // 'A' 20 x 40 and 'B' 10 x 20 font units on texture 0, 'C' 30 x 40 on texture 1.
    void Standard()
    {
        WriteFile("data/fonts/test.fnt", FontBytes({"a.t", "b.t"}, {{'A', 0, 20, 40}, {'B', 0, 10, 20}, {'C', 1, 30, 40}}));
    }
    static std::vector<std::string> Draws()
    {
        std::vector<std::string> out;
        for (const std::string& c : RenderNullCalls())
            if (c.rfind("Draw ", 0) == 0)
                out.push_back(c);
        return out;
    }
};

} // namespace

TEST_F(FontTest, MissingFileIsLoggedAndDrawsNothing)
{
    CEngineFont font("data\\fonts\\none.fnt");
    EXPECT_FALSE(font.bLoaded);
    EXPECT_NE(ReadText("test.log").find("CEngineFont::Load -> file not found"), std::string::npos);
    EXPECT_EQ(font.OutText(0, 0, "%s", "ABC"), 3);
    EXPECT_EQ(font.Texts.count, 1); // queued all the same
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    font.OnRender();
    pD3DDevice->EndScene();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(font.Texts.count, 0);
}

TEST_F(FontTest, DamagedFilesLeaveAnEmptyFont)
{
    auto good = FontBytes({"a.t"}, {{'A', 0, 20, 40}});
    auto glyphField = [](unsigned char code, std::size_t offset) {
        return kFontGlyphsOffset + code * sizeof(SFontGlyph) + offset;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"cut in the glyphs", std::vector<unsigned char>(good.begin(), good.begin() + 3000)});
    cases.push_back({"cut in the names", std::vector<unsigned char>(good.begin(), good.end() - 8)});
    auto edit = [&](const char* what, auto change) {
        Case c{what, good};
        change(c.bytes);
        cases.push_back(c);
    };
    edit("no textures", [](auto& b) { Put32(b, 0, 0); });
    edit("negative count", [](auto& b) { Put32(b, 0, 0xFFFFFFFF); });
    edit("more textures than names", [](auto& b) { Put32(b, 0, 2); });
    edit("texture number past the count", [&](auto& b) { Put32(b, glyphField('A', 1), 1); });
    edit("negative texture number", [&](auto& b) { Put32(b, glyphField('A', 1), 0xFFFFFFFF); });
    edit("zero height", [&](auto& b) { Put32(b, glyphField('A', 25), 0); });
    edit("width not a number", [&](auto& b) { Put32(b, glyphField('A', 21), 0x7FC00000); });
    edit("name without its end", [](auto& b) { std::fill(b.end() - kFontNameSize, b.end(), 'x'); });
    edit("empty name", [](auto& b) { std::fill(b.end() - kFontNameSize, b.end(), 0); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("data/fonts/bad.fnt", c.bytes);
        CEngineFont font("data\\fonts\\bad.fnt");
        EXPECT_FALSE(font.bLoaded);
        EXPECT_EQ(font.TextureCount(), 0);
        SFontGlyph g;
        EXPECT_FALSE(font.Glyph('A', g));
        EXPECT_EQ(font.OutText(-1, -1, "%s", "AAA"), 3);
        EXPECT_GT(font.GetTextWidth("AAA"), 0.0f);
    }
    EXPECT_NE(ReadText("test.log").find("CEngineFont::Load -> damaged font file"), std::string::npos);
    EXPECT_EQ(TextureManager.Count(), 0); // no texture was acquired for a rejected file
}

TEST_F(FontTest, QuadsStartAtTheNormalisedPositionAndAreScaledToTheTextHeight)
{
    Standard();
    CEngineFont font("data\\fonts\\test.fnt");
    ASSERT_TRUE(font.bLoaded);
    font.fSize = 0.05f; // 30 pixels on 600
    font.dwColor = 0xFFFFFFFF;
    EXPECT_EQ(font.OutText(-1, -1, "%s", "AB"), 2);
    const auto& batch = font.Batch(0);
    ASSERT_EQ(batch.count, 8);
    // Bottom left, top left, bottom right, top right; 'A' 20x40 -> 15x30.
    const SFontVertex& bl = batch[0];
    EXPECT_FLOAT_EQ(bl.x, 0);
    EXPECT_FLOAT_EQ(bl.y, 30);
    EXPECT_FLOAT_EQ(batch[1].y, 0);
    EXPECT_FLOAT_EQ(batch[2].x, 15);
    EXPECT_FLOAT_EQ(bl.z, 0.0001f);
    EXPECT_FLOAT_EQ(bl.rhw, 0.9999f);
    EXPECT_FLOAT_EQ(bl.u, 'A' / 256.0f);
    EXPECT_FLOAT_EQ(bl.v, 0.75f);
    EXPECT_FLOAT_EQ(batch[1].v, 0.25f);
    // White: the top keeps it, the bottom is half as bright with alpha kept.
    EXPECT_EQ(batch[1].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(bl.diffuse, 0xFF7F7F7Fu);
    EXPECT_EQ(bl.specular, bl.diffuse);
    // 'B' is 20 units high but the first glyph fixed the scale (7.5 wide) and
    // every glyph is drawn the text's height.
    EXPECT_FLOAT_EQ(batch[4].x, 15);
    EXPECT_FLOAT_EQ(batch[6].x, 22.5f);
    EXPECT_FLOAT_EQ(batch[4].y, 30);
    EXPECT_FLOAT_EQ(batch[5].y, 0);

    // The centre of the screen is (0, 0).
    font.OutText(0, 0, "%s", "A");
    EXPECT_FLOAT_EQ(batch[9].x, 400);
    EXPECT_FLOAT_EQ(batch[9].y, 300);
}

TEST_F(FontTest, GlyphsWithoutAGlyphAdvanceByTheLastWidth)
{
    WriteFile("data/fonts/test.fnt", FontBytes({"a.t"}, {{'W', 0, 20, 30}}));
    CEngineFont font("data\\fonts\\test.fnt");
    font.fSize = 0.05f; // W: 20 x 30 units -> 20 x 30 pixels
    font.OutText(-1, -1, "%s", "W W");
    const auto& batch = font.Batch(0);
    ASSERT_EQ(batch.count, 8);
    EXPECT_FLOAT_EQ(batch[4].x, 20 + 13); // 0.65 x 20
    font.OutText(-1, -1, "%s", " W");
    EXPECT_FLOAT_EQ(batch[8].x, 0.65f * 30); // a leading space: 0.65 x the text height
}

TEST_F(FontTest, TextWidthIsMeasuredFromTheLastCharacter)
{
    Standard();
    CEngineFont font("data\\fonts\\test.fnt");
    font.fSize = 0.05f; // s.H = 30
    // Walking back: B fixes scale 30/20; B = 15, then A = 1.5 x 20 = 30.
    EXPECT_FLOAT_EQ(font.GetTextWidth("AB"), 45);
    // A space before any glyph (from the end) counts 0.65 x 30; after B, 0.65 x 15.
    EXPECT_FLOAT_EQ(font.GetTextWidth("B "), 0.65f * 30 + 15);
    EXPECT_FLOAT_EQ(font.GetTextWidth(" B"), 15 + 0.65f * 15);
    EXPECT_FLOAT_EQ(font.GetTextWidth(""), 0);
}

TEST_F(FontTest, OneDrawPerTextureLastTextureFirstAndEveryTextDrawn)
{
    Standard();
    CEngineFont font("data\\fonts\\test.fnt");
    font.OutText(0, 0, "%s", "AC");
    font.OutText(0, 0, "%s", "AC"); // written twice, drawn twice
    EXPECT_EQ(font.Texts.count, 2);
    RenderNullClearCalls();
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    font.OnRender();
    pD3DDevice->EndScene();
    // Texture 1 holds two C quads, texture 0 two A quads: each 8 vertices, 12 indices.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw 4 0x1c4 8 12", "Draw 4 0x1c4 8 12"}));
    EXPECT_EQ(TextureManager.Get(Device.iCurrentTexture)->name, std::string("a.t")); // bound last
    EXPECT_EQ(font.Batch(0).count, 0);
    EXPECT_EQ(font.Batch(1).count, 0);
    EXPECT_EQ(font.Texts.count, 0);
    // Storage is kept; the next frame draws only what it wrote.
    RenderNullClearCalls();
    font.OutText(0, 0, "%s", "C");
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    font.OnRender();
    pD3DDevice->EndScene();
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw 4 0x1c4 4 6"}));
}

TEST_F(FontTest, BatchesBeyondTheSixteenBitIndicesAreDrawnInSteps)
{
    Standard();
    CEngineFont font("data\\fonts\\test.fnt");
    std::string line(255, 'A');
    for (int i = 0; i < 70; ++i) // 17850 quads
        font.OutText(-1, -1, "%s", line.c_str());
    RenderNullClearCalls();
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    font.OnRender();
    pD3DDevice->EndScene();
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw 4 0x1c4 65536 98304", "Draw 4 0x1c4 5864 8796"}));
}

TEST_F(FontTest, TextIsPlainAndCutAt255Characters)
{
    Standard();
    CEngineFont font("data\\fonts\\test.fnt");
    EXPECT_EQ(font.OutText(0, 0, "%s", "%s%n"), 4);
    EXPECT_STREQ(font.Texts[0].text, "%s%n");
    std::string longer(400, 'B');
    EXPECT_EQ(font.OutText(0, 0, "%s", longer.c_str()), 255);
    EXPECT_EQ(font.Batch(0).count, 255 * 4);
}

TEST_F(FontTest, TexturesAreHeldOnceAcrossDeviceLoss)
{
    Standard();
    int a;
    {
        CEngineFont font("data\\fonts\\test.fnt");
        a = TextureManager.Acquire("a.t", false);
        EXPECT_EQ(TextureManager.Get(a)->references, 2);
        Device.DestroyList.Process();
        EXPECT_EQ(TextureManager.Get(a)->references, 1);
        Device.CreateList.Process();
        Device.CreateList.Process();
        EXPECT_EQ(TextureManager.Get(a)->references, 2);
        Device.DestroyList.Process();
    }
    EXPECT_EQ(TextureManager.Get(a)->references, 1); // the destructor after the loss released nothing more
}

TEST_F(FontTest, AFontInAnArchiveOutlivesTheArchive)
{
    std::vector<BYTE> archive, other;
    std::string error;
    auto font = FontBytes({"a.t"}, {{'A', 0, 20, 40}});
    ASSERT_TRUE(BuildPak({{"test.fnt", std::vector<BYTE>(font.begin(), font.end())}}, true, archive, error)) << error;
    ASSERT_TRUE(BuildPak({{"x.txt", {'x'}}}, true, other, error)) << error;
    WriteFile("data/fonts.pak", std::vector<unsigned char>(archive.begin(), archive.end()));
    WriteFile("data/other.pak", std::vector<unsigned char>(other.begin(), other.end()));
    CEngineFont f("data\\fonts\\test.fnt");
    ASSERT_TRUE(f.bLoaded);
    // Another archive replaces the mapping the font was read from.
    ASSERT_TRUE(OpenPak("data\\other.pak"));
    ClosePak();
    f.fSize = 0.05f;
    f.OutText(-1, -1, "%s", "A");
    ASSERT_EQ(f.Batch(0).count, 4);
    EXPECT_FLOAT_EQ(f.Batch(0)[2].x, 15);
    EXPECT_FLOAT_EQ(f.GetTextWidth("A"), 15);
}
