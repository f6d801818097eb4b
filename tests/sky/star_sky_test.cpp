// The star sky: its generator under a fixed seed, the cache file written and
// read back, damaged cache files, the twinkle and the quality switch.
#include "SkyFixture.h"

#include "engine/Config.h"
#include "engine/Random.h"
#include "scene/StarSky.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Builds star skies from short config texts and checks the star records, quads, indices and cache
// bytes that result. The constructor reads its seed through the static clock hook, so g_seed has
// to be set before Make for it to count. StarBytes gives a sky as one block of bytes, which serves
// to compare two skies, a sky with its cache file, and a sky before and after Render. The fixture
// starts each test at seed 7 and puts the old hook back at the end.
std::uint32_t g_seed = 7;
std::uint32_t Seed() { return g_seed; }

class StarSky : public SkyFixture {
protected:
    void SetUp() override
    {
        SkyFixture::SetUp();
        CStarSky::pfnSeedClock = Seed;
        g_seed = 7;
    }
    void TearDown() override
    {
        CStarSky::pfnSeedClock = saved_;
        SkyFixture::TearDown();
    }
    // Appends the keys to a section that already has its name. Each call frees the config of the
    // call before, so a sky from an earlier call lives on without it.
    std::unique_ptr<CStarSky> Make(const std::string& keys)
    {
        config = std::make_unique<CConfig>(("[sky]\nname = stars\n" + keys).c_str(), 0, 1);
        return std::make_unique<CStarSky>(config.get(), "sky");
    }

    std::unique_ptr<CConfig> config;

private:
    std::uint32_t (*saved_)() = CStarSky::pfnSeedClock;
};

D3DVECTOR Diff(const D3DLVERTEX& a, const D3DLVERTEX& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

TEST_F(StarSky, AFixedSeedPlacesTheStarsInTheOrderOfTheDraws)
{
    auto sky = Make("star_count = 3\nsky_radius = 10\n");
    ASSERT_EQ(sky->stars.count, 3);
    // The first star from the same draws: azimuth, elevation, phase, speed,
    // then three colour bits.
    SRand(7);
    const float pi = 3.14159265f, maxh = pi / 4;
    const float a = RandUnit() * 2 * pi;
    // Elevation runs from maxh down through the lowest point and up the far side: a draw of 0
    // gives pi/4, a draw near 1 nearly -5pi/4. The sine at both ends is 0.7071, so no star rises
    // above that height.
    const float e = maxh - 2 * RandUnit() * (pi - maxh);
    // Declarators are evaluated from left to right, so phase takes the earlier draw. The order
    // matters here and in the next line, since each call moves the generator on.
    const float phase = RandUnit(), speed = RandUnit();
    const int r = Rand() & 1, g = Rand() & 1, b = Rand() & 1;
    const StarRecord& s = sky->stars[0];
    EXPECT_NEAR(s.x, 10 * std::cos(e) * std::sin(a), 1e-4);
    EXPECT_NEAR(s.y, 10 * std::sin(e), 1e-4);
    EXPECT_NEAR(s.z, 10 * std::cos(e) * std::cos(a), 1e-4);
    EXPECT_FLOAT_EQ(s.twinklePhase, phase);
    EXPECT_FLOAT_EQ(s.twinkleSpeed, speed);
    std::uint32_t colour = 0xFFCCCCCCu | (r ? 0xFF0000u : 0) | (g ? 0xFF00u : 0) | (b ? 0xFFu : 0);
    // With no colour bit set the star would be plain grey; it is made white instead.
    EXPECT_EQ(s.color, colour == 0xFFCCCCCCu ? 0xFFFFFFFFu : colour);
    // The spare bytes must be set, because StarBytes is compared byte by byte between skies.
    EXPECT_EQ(s.unused[0], 0);

    // Same seed, same sky; another clock, another sky.
    auto again = Make("star_count = 3\nsky_radius = 10\n");
    EXPECT_EQ(again->StarBytes(), sky->StarBytes());
    g_seed = 8;
    auto other = Make("star_count = 3\nsky_radius = 10\n");
    EXPECT_NE(other->StarBytes(), sky->StarBytes());
}

TEST_F(StarSky, StarsLieOnTheSphereBelowTheirHeightAsQuadsAroundThem)
{
    auto sky = Make("star_count = 2000\nsky_radius = 150\nmax_height = 1.5\n");
    // Four vertices and six indices for each of the 2000 stars.
    ASSERT_EQ(sky->vertices.count, 8000);
    ASSERT_EQ(sky->indices.count, 12000);
    int white = 0, polar = 0;
    for (int i = 0; i < sky->stars.count; ++i) {
        const StarRecord& s = sky->stars[i];
        const float len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
        EXPECT_NEAR(len, 150, 0.01);
        EXPECT_LE(s.y, 150 * std::sin(1.5f) + 0.01f);
        const std::uint32_t c = s.color;
        EXPECT_EQ(c >> 24, 0xFFu);
        for (int shift : {0, 8, 16})
            EXPECT_TRUE(((c >> shift) & 0xFF) == 0xCC || ((c >> shift) & 0xFF) == 0xFF);
        // Colour draws of 000 and 111 both end in white, 2 of 8 outcomes, so about 500 stars are
        // expected.
        white += c == 0xFFFFFFFFu;
        // Quad i: P-B-A, P-B+A, P+B+A, P+B-A around the star.
        const D3DLVERTEX* v = &sky->vertices[4 * i];
        EXPECT_NEAR((v[0].x + v[2].x) / 2, s.x, 1e-3);
        EXPECT_NEAR((v[1].y + v[3].y) / 2, s.y, 1e-3);
        EXPECT_FLOAT_EQ(v[1].tv, 1);
        EXPECT_FLOAT_EQ(v[2].tu, 1);
        // (P-B+A) - (P-B-A) leaves 2A, twice the side axis.
        const D3DVECTOR twoA = Diff(v[1], v[0]);
        // The side axis comes from the vertical, or from z near the poles.
        if (std::fabs(s.y / len) >= 0.9f) {
            ++polar;
            // An axis square to z has no z part, and one square to the vertical has no y part. At
            // radius 150 the change comes at a height of 135 above or below the middle.
            EXPECT_NEAR(twoA.z, 0, 1e-4);
        } else {
            EXPECT_NEAR(twoA.y, 0, 1e-4);
        }
        const float k = std::sqrt(twoA.x * twoA.x + twoA.y * twoA.y + twoA.z * twoA.z) / 2;
        EXPECT_LE(k, 1.5f + 1e-4f);
        const WORD* q = &sky->indices[6 * i];
        const WORD base = static_cast<WORD>(4 * i);
        // Two triangles share the diagonal from corner 0 to corner 2; star 1 gets 4, 6, 5 and 4,
        // 7, 6. The casts are needed because WORD plus int is an int, which the braces would not
        // narrow.
        EXPECT_EQ(std::vector<WORD>(q, q + 6),
                  (std::vector<WORD>{base, static_cast<WORD>(base + 2), static_cast<WORD>(base + 1), base,
                                     static_cast<WORD>(base + 3), static_cast<WORD>(base + 2)}));
    }
    // Makes sure that the branch for the poles was really tested.
    EXPECT_GT(polar, 0);
    // White when all three colour draws agree: one in four.
    EXPECT_NEAR(white / 2000.0, 0.25, 0.04);
}

TEST_F(StarSky, TheDefaultHeightKeepsEveryStarBelowAQuarterTurn)
{
    auto sky = Make("sky_radius = 10\n");
    ASSERT_EQ(sky->stars.count, 200);
    for (const StarRecord& s : sky->stars)
        EXPECT_LE(s.y, 10 * 0.70711f + 1e-4f);
    EXPECT_FLOAT_EQ(sky->maxBrightness, 1.0f);
    EXPECT_STREQ(sky->textureName, "white16.jpg");
    EXPECT_EQ(sky->kind, 11);
}

TEST_F(StarSky, AStarCountPastTheIndicesIsCut)
{
    auto sky = Make("star_count = 20000\n");
    EXPECT_EQ(sky->stars.count, CStarSky::kMaxStars);
    EXPECT_EQ(sky->vertices.count, 4 * CStarSky::kMaxStars);
    // Indices have 16 bits, which leaves room for 65536 / 4 = 16384 stars. The last star starts at
    // vertex 65532, and the next to last index is its corner 3, 65535.
    EXPECT_EQ(sky->indices[sky->indices.count - 2], 65535);
    auto none = Make("star_count = -5\n");
    EXPECT_EQ(none->stars.count, 0);
}

TEST_F(StarSky, ASavedSkyComesBackExactlyWhateverTheCountSays)
{
    std::vector<BYTE> saved;
    {
        auto sky = Make("star_count = 200\nsky_radius = 40\npostsave = yes\nsave_name = data\\meshes\\mine.dat\n");
        saved = sky->StarBytes();
    }
    const std::vector<BYTE> file = ReadBytes("data/meshes/mine.dat");
    // A count of 4 bytes and 204 bytes per star: 4 + 200 * 204 = 40804. Of the 204, four vertices
    // of 32 bytes take 128 and six indices take 12.
    EXPECT_EQ(file.size(), 40804u);
    EXPECT_EQ(file, saved);
    EXPECT_NE(Log().find("Save stars to \"data\\meshes\\mine.dat\""), std::string::npos);

    // Another seed and another count, so a newly generated sky could not pass for the loaded one.
    g_seed = 99;
    auto back = Make("star_count = 5\npreload = on\nsave_name = data\\meshes\\mine.dat\n");
    EXPECT_EQ(back->starCount, 200);
    EXPECT_EQ(back->stars.count, 200);
    EXPECT_EQ(back->StarBytes(), file);
    EXPECT_NE(Log().find("Load stars from: data\\meshes\\mine.dat"), std::string::npos);
}

TEST_F(StarSky, ADamagedCacheIsRefusedAndANewSkyMade)
{
    auto good = Make("star_count = 4\n");
    const std::vector<BYTE> bytes = good->StarBytes();
    auto damaged = [&](auto edit) {
        std::vector<BYTE> b = bytes;
        edit(b);
        return b;
    };
    // The good file of 4 stars has 820 bytes. A count of 5 would need 1024. The huge count is
    // 0x40000004, whose size cut to 32 bits is 820 again, so a size check in 32 bits would let it
    // through. Index 16 is one past the vertices 0 to 15.
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", {}},
        {"no whole count", {4, 0, 0}},
        {"short by one", damaged([](std::vector<BYTE>& b) { b.pop_back(); })},
        {"longer", damaged([](std::vector<BYTE>& b) { b.push_back(0); })},
        {"count past the bytes", damaged([](std::vector<BYTE>& b) { b[0] = 5; })},
        {"huge count", damaged([](std::vector<BYTE>& b) { b[3] = 0x40; })},
        {"index past the vertices", damaged([](std::vector<BYTE>& b) { b[b.size() - 2] = 16; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("data/meshes/stellarsky.dat", c.bytes);
        // No save_name is given, so the sky looks for the default cache, the file just written.
        // Once that is refused, star_count decides: 9 stars with 54 indices.
        auto sky = Make("star_count = 9\npreload = yes\n");
        EXPECT_EQ(sky->stars.count, 9);
        EXPECT_EQ(sky->indices.count, 54);
        const char* why = nullptr;
        // Called directly as well, to see the reason and that a refusal leaves the sky as it was.
        // An empty vector may hand over a null pointer, so the size has to be tested before a byte
        // is read.
        EXPECT_FALSE(sky->ReadStars(c.bytes.data(), c.bytes.size(), &why));
        EXPECT_NE(why, nullptr);
        EXPECT_EQ(sky->stars.count, 9); // nothing changed
    }
    EXPECT_NE(Log().find("! Damaged star file data\\meshes\\stellarsky.dat"), std::string::npos);

    // A file of no stars is a sky without stars.
    const std::vector<BYTE> empty = {0, 0, 0, 0};
    WriteBytes("data/meshes/stellarsky.dat", empty);
    EXPECT_EQ(Make("preload = yes\n")->stars.count, 0);
}

TEST_F(StarSky, ConstructionFailsWithoutSectionNameOrCache)
{
    // Three ways to fail: no such section, a section without a name, and preload with no cache
    // file. A missing cache throws, whereas a damaged one only leads to a new sky.
    CConfig c("[sky]\nstar_count = 2\n[named]\nname = n\npreload = yes\nsave_name = data\\meshes\\none.dat\n", 0, 1);
    EXPECT_THROW(CStarSky(&c, "missing"), int);
    EXPECT_THROW(CStarSky(&c, "sky"), int);
    EXPECT_THROW(CStarSky(&c, "named"), int);
    EXPECT_NE(Log().find("Can't open required file"), std::string::npos);
}

TEST_F(StarSky, ACacheIsWrittenOnlyInsideTheGameFolder)
{
    auto sky = Make("star_count = 2\n");
    // Absolute paths, drive letters and steps to the parent are refused, with either kind of slash
    // and also when the step comes in the middle of the path.
    for (const char* path : {"/tmp/stars.dat", "..\\stars.dat", "data/../../stars.dat", "\\stars.dat", "c:stars.dat"})
        EXPECT_FALSE(sky->SaveStars(path)) << path;
    EXPECT_FALSE(sky->SaveStars("data\\nofolder\\stars.dat"));
    EXPECT_NE(Log().find("! Cannot write the stars to"), std::string::npos);
    // Here the two dots only begin a file name. The check must go by whole path parts, or this
    // name would be refused.
    EXPECT_TRUE(sky->SaveStars("data\\meshes\\..stars.dat"));
    EXPECT_EQ(ReadBytes("data/meshes/..stars.dat").size(), StarFileSize(2));
}

TEST_F(StarSky, TheSkyTwinklesAndShowsOnlyWithTheQualitySwitch)
{
    auto sky = Make("star_count = 50\n");
    sky->visible = true;
    const std::vector<BYTE> before = sky->StarBytes();
    sky->reflections = false;
    RenderNullClearCalls();
    sky->Render();
    EXPECT_TRUE(Calls("Draw").empty());
    EXPECT_EQ(sky->StarBytes(), before); // no twinkle either

    sky->reflections = true;
    // Render must leave this value on the stage again, which is checked after the draw.
    pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    sky->Render();
    // The whole sky is one triangle list (4) of D3DFVF_LVERTEX (0x1e2): 50 stars make 200 vertices
    // and 300 indices.
    EXPECT_EQ(Calls("Draw"), (std::vector<std::string>{"Draw 4 0x1e2 200 300"}));
    DWORD value = 0;
    pD3DDevice->GetRenderState(D3DRENDERSTATE_LIGHTING, &value);
    EXPECT_EQ(value, 1u);
    pD3DDevice->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_SELECTARG1));
    bool changed = false;
    for (int i = 0; i < sky->stars.count; ++i) {
        const std::uint32_t base = sky->stars[i].color;
        for (int v = 0; v < 4; ++v) {
            const std::uint32_t c = sky->vertices[4 * i + v].color;
            EXPECT_EQ(c, sky->vertices[4 * i].color);
            EXPECT_EQ(c >> 24, base >> 24);
            for (int shift : {0, 8, 16}) {
                const int lit = static_cast<int>((c >> shift) & 0xFF), full = static_cast<int>((base >> shift) & 0xFF);
                // Twinkling scales a star to between 0.7 and 1 of its colour: 0xCC may fall to
                // 142, less 1 for rounding. The record keeps the full colour, and only the
                // vertices change.
                EXPECT_GE(lit, full * 7 / 10 - 1);
                EXPECT_LE(lit, full);
            }
            // Without this a Render that left the colours alone would pass the range checks.
            changed |= c != base;
        }
    }
    EXPECT_TRUE(changed);
}

TEST_F(StarSky, TheTextureIsReleasedOnceAcrossADeviceLoss)
{
    int index = -1;
    {
        auto sky = Make("star_count = 1\ntexture = white16.jpg\n");
        index = sky->texture;
        ASSERT_GE(index, 0);
        const int held = TextureManager.Get(index)->references;
        sky->OnDeviceDestroy();
        EXPECT_EQ(sky->texture, -1);
        EXPECT_EQ(TextureManager.Get(index)->references, held - 1);
        sky->OnDeviceCreate();
        EXPECT_EQ(TextureManager.Get(sky->texture)->references, held);
        // The sky is destroyed right after this with its texture already given back, so a second
        // release in the destructor would show in the count below.
        sky->OnDeviceDestroy();
    }
    EXPECT_EQ(TextureManager.Get(index)->references, 0);
    EXPECT_NE(Log().find("Destroy stars"), std::string::npos);
}

} // namespace
