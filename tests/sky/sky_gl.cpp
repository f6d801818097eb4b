// Pictures from the real device (OpenGL) with the generated pictures of the
// game folder: the star sky against black, and the sun with its flares and
// glow, in the open and behind something nearer.
#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "scene/CameraManager.h"
#include "scene/EpisodeView.h"
#include "scene/StarSky.h"
#include "scene/SunFlare.h"

#include <platform/d3dbackend.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Draws the star sky and the sun through the OpenGL backend, reads the picture back and judges it
// by loose bounds on brightness and colour. The fixture enters the game folder and starts the
// device; a test then aims the camera with Look, draws inside Picture and samples the pixels. The
// fixture's buffer holds the last picture read, so a value wanted for a later comparison is copied
// out before the next one. The sun also needs OnFrame between Look and Render. The fixed seed puts
// the generated stars in the same places on each run.
std::uint32_t FixedSeed() { return 1234; }

struct Rgb {
    int r, g, b;
    int Sum() const { return r + g + b; }
};

class SkyGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(KELVOR_BIN_DIR), 0);
        // Set only once the folder has changed: TearDown runs even after a failed SetUp and must
        // not go back to a cwd that was never filled.
        moved = true;
        LogCreate((std::string(::testing::TempDir()) + "sky_gl_" + std::to_string(getpid()) + ".log").c_str());
        ASSERT_TRUE(StartViewDevice(RenderBackend::GL, 640));
        view.SetRenderStates();
        pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        data = std::make_unique<CConfig>("data\\data.ltx", 0, 0);
    }
    void TearDown() override
    {
        // The seed hook is static and would otherwise reach the tests that run later in this
        // process.
        CStarSky::pfnSeedClock = savedSeed;
        StopViewDevice();
        if (moved) {
            ASSERT_EQ(chdir(cwd), 0);
        }
    }
    void Look(const D3DVECTOR& from, const D3DVECTOR& along)
    {
        D3DXMATRIX m = CameraViewMatrix(from, along, {0, 1, 0});
        pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &m);
    }
    template <typename Draw>
    void Picture(Draw draw)
    {
        ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        // Colour and depth both go, or the wall of one picture would still hide the sun in the
        // next.
        pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        draw();
        ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);
        ASSERT_TRUE(view.ReadBack(pixels, w, h));
    }
    // The pixel at normalised screen coordinates (y up).
    Rgb At(float sx, float sy) const
    {
        // Maps -1..1 to 0..w: with w = 640, sx = -0.98 gives column 6. The clamp is for sx = 1,
        // which would give column w, one past the row.
        const int x = std::clamp(static_cast<int>((sx + 1) / 2 * static_cast<float>(w)), 0, w - 1);
        const int y = std::clamp(static_cast<int>((1 - sy) / 2 * static_cast<float>(h)), 0, h - 1);
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }

    char cwd[4096];
    bool moved = false;
    CEpisodeView view;
    std::unique_ptr<CConfig> data;
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    // Filled when the fixture is constructed, so it holds the hook from before the test changes
    // it.
    std::uint32_t (*savedSeed)() = CStarSky::pfnSeedClock;
};

TEST_F(SkyGl, StarsAreSmallTintedPointsOnBlack)
{
    // Must come before the sky is built, because the constructor already places the stars.
    CStarSky::pfnSeedClock = FixedSeed;
    CConfig config("[sky]\nname = sky\nstar_count = 1500\nsky_radius = 150\nmax_height = 1.5\n", 0, 1);
    CStarSky sky(&config, "sky");
    sky.visible = true;
    Look({0, 0, 0}, {0, 0, 1});
    Picture([&] { sky.Render(); });
    int lit = 0, bright = 0, tinted = 0;
    for (std::uint32_t p : pixels) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r + g + b > 30)
            ++lit;
        if (std::max({r, g, b}) > 150) {
            ++bright;
            // A tinted star mixes channels of 0xCC and 0xFF, 51 apart at full strength, so a
            // spread above 25 still finds it at half brightness.
            tinted += std::max({r, g, b}) - std::min({r, g, b}) > 25;
        }
    }
    const double share = static_cast<double>(lit) / static_cast<double>(pixels.size());
    EXPECT_GT(share, 0.0005); // stars there ...
    EXPECT_LT(share, 0.05);   // ... as points, black between them
    EXPECT_GT(bright, 20);
    EXPECT_GT(tinted, 0); // not all of them white

    // The quality switch off: nothing at all.
    sky.reflections = false;
    Picture([&] { sky.Render(); });
    // Whole 32-bit pixels are counted, so the alpha byte must be 0 after the clear too.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), static_cast<long>(pixels.size()));
}

TEST_F(SkyGl, TheSunShinesWithFlaresAndGlowUnlessSomethingNearerHidesIt)
{
    ASSERT_TRUE(data->SectionExists("sun"));
    CSunFlare sun(data.get(), "sun");
    // The camera turned so that the sun stands near (0.4, 0.3) on the screen.
    const D3DVECTOR toSun = Normalized({-sun.direction.x, -sun.direction.y, -sun.direction.z});
    // With y up and z ahead, side points right. The cross product vanishes for a sun straight
    // overhead, so the section's direction must not be vertical.
    const D3DVECTOR side = Normalized(Cross({0, 1, 0}, toSun)), up = Cross(toSun, side);
    // Undoes the projection: a screen place of 0.4 across is 0.4 / 1.299 = 0.308 sideways at
    // distance 1, and 0.3 up is 0.3 / 1.732 = 0.173. Turning the camera by these amounts also
    // turns its axes a little, hence the tolerance of 0.1 below.
    const float ax = 0.4f / (0.75f * 1.7320508f), ay = 0.3f / 1.7320508f;
    const D3DVECTOR along = Normalized({toSun.x - ax * side.x - ay * up.x, toSun.y - ax * side.y - ay * up.y,
                                        toSun.z - ax * side.z - ay * up.z});
    Look({0, 5, 0}, along);
    // Works out the screen place, visible and glowOn from the view set just before; Render then
    // draws from them.
    sun.OnFrame();
    ASSERT_TRUE(sun.visible);
    ASSERT_NEAR(sun.screenX, 0.4f, 0.1f);
    ASSERT_NEAR(sun.screenY, 0.3f, 0.1f);
    ASSERT_TRUE(sun.glowOn);
    Picture([&] { sun.Render(); });
    const Rgb disc = At(sun.screenX, sun.screenY), corner = At(-0.98f, -0.98f);
    EXPECT_GT(disc.r, 230);
    EXPECT_GT(disc.b, 200);
    // The glow lifts the whole picture with the light's warm colour.
    EXPECT_GT(corner.Sum(), 60);
    EXPECT_LT(corner.Sum(), 250);
    EXPECT_GE(corner.r, corner.b);
    // The big soft flare stands mirrored through the middle.
    EXPECT_GT(At(-sun.screenX, -sun.screenY).Sum(), corner.Sum() + 8);

    // A black wall halfway to the sun: the disc is hidden, flares and glow not.
    D3DLVERTEX wall[4];
    // 30 units from the camera at height 5, along the line to the sun. Half a side of 4 there
    // spans about 4 / 30 * 1.732 = 0.23 of the half screen height, so the corner sampled below
    // stays free of the wall.
    const D3DVECTOR mid{toSun.x * 30, 5 + toSun.y * 30, toSun.z * 30};
    const float s = 4;
    const float corners[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    for (int i = 0; i < 4; ++i)
        wall[i] = {mid.x + s * (corners[i][0] * side.x + corners[i][1] * up.x),
                   mid.y + s * (corners[i][0] * side.y + corners[i][1] * up.y),
                   mid.z + s * (corners[i][0] * side.z + corners[i][1] * up.z), 0, 0xFF000000u, 0, 0, 0};
    // The wall is drawn first so that its depth is in the buffer when the sun is tested. Its
    // corners are already in world space with their own colour, which is why lighting, texture and
    // world transform are put out of play.
    Picture([&] {
        pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        pD3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        TextureManager.Bind(-1);
        pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &IdentityMatrix);
        pD3DDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, wall, 4, 0);
        pD3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
        sun.Render();
    });
    const Rgb hidden = At(sun.screenX, sun.screenY);
    EXPECT_LT(hidden.Sum(), disc.Sum() / 2);
    EXPECT_GT(hidden.Sum(), 40); // the glow and the flare at the sun's place
    EXPECT_NEAR(At(-0.98f, -0.98f).Sum(), corner.Sum(), 6);

    // Turned away: nothing.
    Look({0, 5, 0}, {-toSun.x, -toSun.y, -toSun.z});
    sun.OnFrame();
    EXPECT_FALSE(sun.visible);
    Picture([&] { sun.Render(); });
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), static_cast<long>(pixels.size()));
}

TEST_F(SkyGl, TheSpaceEpisodesShowTheShippedStarSky)
{
    std::string error;
    ASSERT_TRUE(view.Load(data.get(), "now", error)) << error;
    auto it = std::find_if(view.objects.begin(), view.objects.end(),
                           [](const auto& o) { return dynamic_cast<CStarSky*>(o.get()) != nullptr; });
    ASSERT_NE(it, view.objects.end());
    auto* sky = dynamic_cast<CStarSky*>(it->get());
    EXPECT_TRUE(sky->preload);
    // With preload on, this number comes from the cache file and not from star_count.
    EXPECT_EQ(sky->stars.count, 1500);
    view.SetRenderStates();
    view.UseCamera(data.get(), "fly4");
    view.RenderFrame();
    std::vector<std::uint32_t> withStars;
    // Kept in a buffer of its own, since the second picture is read into pixels and the two are
    // compared index by index.
    ASSERT_TRUE(view.ReadBack(withStars, w, h));
    sky->reflections = false;
    view.RenderFrame();
    ASSERT_TRUE(view.ReadBack(pixels, w, h));
    // The stars brighten a few hundred pixels of the painted sky.
    int brighter = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        auto sum = [](std::uint32_t p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)); };
        brighter += sum(withStars[i]) > sum(pixels[i]) + 60;
    }
    EXPECT_GT(brighter, 200);
    // Objects and cameras must go while the device still runs: TearDown stops it before the
    // fixture's members are destroyed. The global pointer is cleared so that it does not carry
    // over into another test.
    view.objects.clear();
    view.cameras.reset();
    pCameraHost = nullptr;
}

} // namespace
