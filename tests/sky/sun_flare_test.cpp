// The sun: where its billboard, flares and glow land for known views, when it
// is culled, what it tests against the depth buffer, and the light it sets.
#include "SkyFixture.h"

#include "engine/Config.h"
#include "scene/CameraManager.h"
#include "scene/SunFlare.h"

#include <cfloat>
#include <cstdio>
#include <cmath>
#include <memory>
#include <sstream>

namespace {

// Checks the sun's geometry, draw order and light against values worked out by hand, using the
// recorded device calls instead of pixels. Building a CSunFlare sets light 0 and takes its
// textures. OnFrame then reads the view and projection from the device and fills the quads, the
// screen place and the visible and glow flags, from which Render draws. A test therefore sets the
// camera or the direction first, then calls OnFrame and then Render.
constexpr float kCot30 = 1.7320508f; // the standard projection's 60 degrees

class Sun : public SkyFixture {
protected:
    void SetUp() override
    {
        SkyFixture::SetUp();
        D3DXMATRIX p;
        // Near plane 0.3, far plane 250: depth 0.3 maps to 0 and depth 250 to 1 after the division
        // by w, which is the view depth.
        const float zs = 250 / (250 - 0.3f);
        // The factor 0.75 is height over width of a 640 by 480 picture.
        p._11 = 0.75f * kCot30;
        p._22 = kCot30;
        p._33 = zs;
        p._34 = 1;
        p._43 = -0.3f * zs;
        p._44 = 0;
        pD3DDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
        Look({0, 0, 0}, {0, 0, 1});
        pD3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    }
    void Look(const D3DVECTOR& from, const D3DVECTOR& along)
    {
        D3DXMATRIX view = CameraViewMatrix(from, along, {0, 1, 0});
        pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    }
    // The first texture in the list is the sun's own and the other three serve the flares, so
    // flareTextures[2] is flare3.jpg.
    std::unique_ptr<CSunFlare> Make(const std::string& keys)
    {
        config = std::make_unique<CConfig>(("[sun]\ntextures = sun.jpg, flare1.jpg, flare2.jpg, flare3.jpg\n" + keys).c_str(), 0, 1);
        return std::make_unique<CSunFlare>(config.get(), "sun");
    }
    // Where the sun stands for a camera at the origin looking along +z:
    // the light comes from the point (x, y, 1).
    static std::string Toward(float x, float y)
    {
        // The section holds the way the light travels, so the signs are turned: (0.3, 0.2) becomes
        // direction -0.3, -0.2, -1.
        std::ostringstream s;
        s << "direction = " << -x << ", " << -y << ", -1\n";
        return s.str();
    }
    // The mean of the corners does not depend on how the quad is turned or where its corners
    // start.
    static D3DVECTOR Centre(const D3DLVERTEX* v)
    {
        return {(v[0].x + v[1].x + v[2].x + v[3].x) / 4, (v[0].y + v[1].y + v[2].y + v[3].y) / 4,
                (v[0].z + v[1].z + v[2].z + v[3].z) / 4};
    }
    static void ExpectNear(const D3DVECTOR& a, const D3DVECTOR& b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-3);
        EXPECT_NEAR(a.y, b.y, 1e-3);
        EXPECT_NEAR(a.z, b.z, 1e-3);
    }

    std::unique_ptr<CConfig> config;
};

TEST_F(Sun, ItsFlaresLieOnTheLineFromTheSunThroughTheMiddle)
{
    // A camera away from the origin shows that the quads move along with it.
    Look({1, 2, 3}, {0, 0, 1});
    auto sun = Make("source_radius = 0.1\nflares = yes\n" + Toward(0.3f, 0.2f));
    sun->OnFrame();
    ASSERT_TRUE(sun->visible);
    // The sun meets the plane 65 ahead where the line toward it does.
    const D3DVECTOR X{1 + 19.5f, 2 + 13, 3 + 65}, C{1, 2, 68};
    // 65 * 0.3 = 19.5 to the right and 65 * 0.2 = 13 up, added to the camera's place (1, 2, 3).
    ExpectNear(Centre(sun->sunQuad), X);
    // Half the side is source_radius times the distance: 0.1 * 65 = 6.5.
    ExpectNear({sun->sunQuad[0].x, sun->sunQuad[0].y, sun->sunQuad[0].z}, {X.x + 6.5f, X.y + 6.5f, X.z});
    EXPECT_FLOAT_EQ(sun->sunQuad[0].tu, 1);
    EXPECT_EQ(sun->sunQuad[0].color, 0xFFFFF2CCu);
    EXPECT_NEAR(sun->screenX, 19.5f * 0.75f * kCot30 / 65, 1e-4);
    EXPECT_NEAR(sun->screenY, 13 * kCot30 / 65, 1e-4);

    // Places on the line through C: 1 is the sun itself, 0 the middle and -1 the mirrored sun. The
    // last flare is centred on (1 - 19.5, 2 - 13, 68) = (-18.5, -11, 68). The sizes are half
    // sides, again fractions of 65, so 0.3 gives 19.5.
    const float position[6] = {1.3f, 1.0f, 0.5f, -0.3f, -0.6f, -1.0f};
    const float size[6] = {5.2f, 7.8f, 2.6f, 5.2f, 7.8f, 19.5f};
    const float brightness[6] = {0.06f, 0.04f, 0.1f, 0.08f, 0.04f, 0.04f};
    ASSERT_EQ(sun->flareCount, 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const D3DLVERTEX* v = &sun->flareVertices[4 * i];
        ExpectNear(Centre(v), {C.x + 19.5f * position[i], C.y + 13 * position[i], C.z});
        // Half-size along the line and across it.
        const float dx = v[0].x - v[3].x, dy = v[0].y - v[3].y;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 2 * size[i], 1e-3);
        EXPECT_NEAR(v[0].z, C.z, 1e-3);
        // Brightness goes into alpha and is cut, not rounded: 255 * 0.06 = 15.3 gives 15.
        const std::uint32_t a = static_cast<std::uint32_t>(255 * brightness[i]);
        EXPECT_EQ(sun->flareVertices[4 * i].color >> 24, a);
    }
    // Six flares share three textures; the first and the last flare use the same one.
    EXPECT_EQ(sun->flareTexture[0], sun->flareTextures[0]);
    EXPECT_EQ(sun->flareTexture[3], sun->flareTextures[1]);
    EXPECT_EQ(sun->flareTexture[4], sun->flareTextures[2]);
    EXPECT_EQ(sun->flareTexture[5], sun->flareTextures[0]);
}

TEST_F(Sun, TheGlowFadesTowardTheEdgesAndGoesBeyondThem)
{
    const float onePixel = 1 / 255.0f;
    // The values fit a factor of 1.5 - |v| for each axis, held between 0 and 1, with both factors
    // multiplied by 0.4. A sun at (0, -1.25) gets 0.25 * 0.4 = 0.1, and one at (1, 1) gets 0.5 *
    // 0.5 * 0.4 = 0.1.
    const struct {
        float x, y; // screen place of the sun
        bool glow;
        float intensity;
    } cases[] = {
        {0, 0, true, 0.4f},      {0.5f, -0.5f, true, 0.4f}, {1, 0, true, 0.2f},
        {0, -1.25f, true, 0.1f}, {1, 1, true, 0.1f},        {2, 0, false, 0}, {0, 1.6f, false, 0},
    };
    auto sun = Make("flares = on\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // Divides by the projection's scales so that the sun lands on the wanted screen place.
        // OnFrame takes the direction anew, so the same sun serves all the cases.
        sun->direction = Normalized(D3DVECTOR{-c.x / (0.75f * kCot30), -c.y / kCot30, -1});
        sun->OnFrame();
        // Visible means ahead of the camera: a sun outside the picture still counts, even when its
        // glow is out.
        EXPECT_TRUE(sun->visible);
        EXPECT_NEAR(sun->screenX, c.x, 1e-4);
        EXPECT_NEAR(sun->screenY, c.y, 1e-4);
        EXPECT_EQ(sun->glowOn, c.glow);
        if (!c.glow)
            continue;
        const std::uint32_t colour = sun->glowQuad[0].color;
        EXPECT_NEAR((colour >> 24) / 255.0f, c.intensity, 1.5f * onePixel);
        // Green of the default colour is 0xF2 = 242, so dividing by 242 gives the intensity back.
        EXPECT_NEAR(((colour >> 8) & 0xFF) / 242.0f, c.intensity, 1.5f * onePixel);
        // The glow is given in screen pixels with rhw 1 and covers the whole 640 by 480 picture
        // whatever the camera does.
        EXPECT_FLOAT_EQ(sun->glowQuad[3].sx, 640);
        EXPECT_FLOAT_EQ(sun->glowQuad[0].sy, 480);
        EXPECT_FLOAT_EQ(sun->glowQuad[1].rhw, 1);
    }
    // A sun in the middle: full strength, the default colour times 0.4.
    sun->direction = {0, 0, -1};
    sun->OnFrame();
    // Each channel times 0.4, cut to a whole number: 255 gives 102 (0x66), 242 gives 96 (0x60) and
    // 204 gives 81 (0x51).
    EXPECT_EQ(sun->glowQuad[2].color, 0x66666051u);
    // Every flare sits on the middle then.
    for (int i = 0; i < 6; ++i)
        ExpectNear(Centre(&sun->flareVertices[4 * i]), {0, 0, 65});
}

TEST_F(Sun, AStrongGlowSaturatesInsteadOfWrapping)
{
    auto sun = Make("power = 3\ndirection = 0, 0, -1\n");
    sun->OnFrame();
    // Power 3 makes the factor 1.2: 255 and 242 go past 255 and stop there, while 204 * 1.2 =
    // 244.8 gives 0xF4.
    EXPECT_EQ(sun->glowQuad[0].color, 0xFFFFFFF4u);
}

TEST_F(Sun, BehindTheCameraNothingIsDrawnAndTheStatesComeBack)
{
    auto sun = Make("flares = on\ndirection = 0, 0, 1\n");
    sun->OnFrame();
    EXPECT_FALSE(sun->visible);
    // Beside the view counts as behind.
    sun->direction = {1, 0, 0};
    // At a right angle the sun's depth along the view is 0, and the line toward it never meets the
    // plane ahead.
    sun->OnFrame();
    EXPECT_FALSE(sun->visible);
    // These values differ from the ones expected after Render. It has to end at fixed states, not
    // at those it found, even when it draws nothing.
    pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    RenderNullClearCalls();
    sun->Render();
    EXPECT_TRUE(Calls("Draw").empty());
    DWORD v[4];
    pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &v[0]);
    pD3DDevice->GetRenderState(D3DRENDERSTATE_LIGHTING, &v[1]);
    pD3DDevice->GetRenderState(D3DRENDERSTATE_SRCBLEND, &v[2]);
    pD3DDevice->GetRenderState(D3DRENDERSTATE_DESTBLEND, &v[3]);
    EXPECT_EQ(std::vector<DWORD>(v, v + 4), (std::vector<DWORD>{TRUE, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}));
}

TEST_F(Sun, TheSunIsHiddenBehindTheSceneButFlaresAndGlowAreNot)
{
    // Each draw with the depth test and texture stage it ran with.
    auto draws = [&](CSunFlare& sun) {
        // The record holds only changes made after it is cleared, so the starting values are read
        // from the device. The loop then follows the changes and notes for each draw what was in
        // force.
        DWORD z = 0, op = 0;
        pD3DDevice->GetRenderState(D3DRENDERSTATE_ZENABLE, &z);
        pD3DDevice->GetTextureStageState(0, D3DTSS_COLOROP, &op);
        RenderNullClearCalls();
        sun.Render();
        std::vector<std::string> out;
        for (const std::string& c : RenderNullCalls()) {
            unsigned a = 0, b = 0, s = 0, t = 0;
            if (std::sscanf(c.c_str(), "RenderState %u %u", &a, &b) == 2 && a == D3DRENDERSTATE_ZENABLE)
                z = b;
            if (std::sscanf(c.c_str(), "StageState %u %u %u", &s, &a, &t) == 3 && s == 0 && a == D3DTSS_COLOROP)
                op = t;
            // rfind from position 0 tests whether the call begins with the word.
            if (c.rfind("Draw", 0) == 0)
                out.push_back(c + (z ? " z" : " -") + (op == D3DTOP_MODULATE ? " mod" : " other"));
        }
        DWORD after = 0;
        pD3DDevice->GetRenderState(D3DRENDERSTATE_ZENABLE, &after);
        EXPECT_EQ(after, static_cast<DWORD>(TRUE));
        pD3DDevice->GetTextureStageState(0, D3DTSS_COLOROP, &after);
        EXPECT_EQ(after, static_cast<DWORD>(D3DTOP_SELECTARG1));
        return out;
    };
    // What the scene pass leaves on the stage before the sun draws.
    pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    auto sun = Make("flares = on\n" + Toward(0.2f, 0.1f));
    sun->OnFrame();
    const std::string fan = "Draw 6 0x1e2 4 0";
    // The sun goes first and is the one draw with the depth test. Six flares and the glow follow
    // without it. In the calls, 6 is a triangle fan, 5 a strip, 0x1e2 D3DFVF_LVERTEX and 0x1c4
    // D3DFVF_TLVERTEX.
    EXPECT_EQ(draws(*sun), (std::vector<std::string>{fan + " z mod", fan + " - mod", fan + " - mod", fan + " - mod",
                                                      fan + " - mod", fan + " - mod", fan + " - mod",
                                                      "Draw 5 0x1c4 4 0 - mod"}));
    DWORD zwrite = 1;
    pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zwrite);
    EXPECT_EQ(zwrite, static_cast<DWORD>(TRUE));

    // No flares: the sun and the glow; no gradient: the sun and the flares.
    auto plain = Make("flares = off\n" + Toward(0.2f, 0.1f));
    plain->OnFrame();
    EXPECT_EQ(draws(*plain), (std::vector<std::string>{fan + " z mod", "Draw 5 0x1c4 4 0 - mod"}));
    auto flat = Make("flares = true\ngradient = false\n" + Toward(0.2f, 0.1f));
    flat->OnFrame();
    const std::vector<std::string> flatDraws = draws(*flat);
    // The sun and six flares, with no glow.
    EXPECT_EQ(flatDraws.size(), 7u);
    EXPECT_EQ(std::count(flatDraws.begin(), flatDraws.end(), fan + " - mod"), 6);
}

TEST_F(Sun, ItLightsTheSceneFromTheSection)
{
    auto sun = Make("");
    D3DLIGHT7 light{};
    ASSERT_EQ(pD3DDevice->GetLight(0, &light), D3D_OK);
    EXPECT_EQ(light.dltType, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(light.dcvDiffuse.r, 1.0f);
    // The default colour as fractions: 242 / 255 = 0.949 and 204 / 255 = 0.8.
    EXPECT_NEAR(light.dcvDiffuse.g, 0.949f, 1e-3);
    EXPECT_NEAR(light.dcvDiffuse.b, 0.8f, 1e-3);
    EXPECT_FLOAT_EQ(light.dcvDiffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(light.dcvAmbient.r, 1.0f);
    EXPECT_FLOAT_EQ(light.dcvSpecular.b, 1.0f);
    EXPECT_FLOAT_EQ(light.dvRange, std::sqrt(FLT_MAX));
    // Length of the default direction (1, -0.7, 0), which reaches the light normalised.
    const float n = std::sqrt(1 + 0.49f);
    EXPECT_NEAR(light.dvDirection.x, 1 / n, 1e-5);
    EXPECT_NEAR(light.dvDirection.y, -0.7f / n, 1e-5);
    EXPECT_EQ(sun->flareCount, 0);
    EXPECT_FLOAT_EQ(sun->sourceRadius, 0);
    EXPECT_FALSE(Calls("Light 0 on").empty());

    auto red = Make("light_color = 255, 0, 0, 128\ndirection = 0, -2, 0\n");
    ASSERT_EQ(pD3DDevice->GetLight(0, &light), D3D_OK);
    EXPECT_FLOAT_EQ(light.dcvDiffuse.g, 0);
    EXPECT_NEAR(light.dcvDiffuse.a, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(light.dvDirection.y, -1);

    // No direction at all: the default one.
    auto none = Make("direction = 0, 0, 0\n");
    // A zero vector has no direction to normalise, so the default takes its place. Its z is 0,
    // which puts the sun beside this camera and out of view.
    EXPECT_NEAR(none->direction.x, 1 / n, 1e-5);
    none->OnFrame();
    EXPECT_FALSE(none->visible);
}

TEST_F(Sun, ItsTexturesAreReleasedWithIt)
{
    int sunTexture, flare;
    // Kept only to ask the frame list after the sun is gone; the pointer is compared and not
    // followed.
    const CFrameListener* face = nullptr;
    {
        auto sun = Make("flares = on\n");
        face = sun.get();
        sunTexture = sun->sunTexture;
        flare = sun->flareTextures[2];
        EXPECT_EQ(TextureManager.Get(sunTexture)->references, 1);
        EXPECT_STREQ(TextureManager.Get(flare)->name, "flare3.jpg");
        EXPECT_TRUE(Device.FrameList.Contains(sun.get()));
    }
    EXPECT_EQ(TextureManager.Get(sunTexture)->references, 0);
    EXPECT_EQ(TextureManager.Get(flare)->references, 0);
    EXPECT_FALSE(Device.FrameList.Contains(face));
}

} // namespace
