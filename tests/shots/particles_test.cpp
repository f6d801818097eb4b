// Puffs, their sorting, the glow, sparks and the sea splash.
#include "ShotFixture.h"

using namespace shottest;

namespace {

D3DMATERIAL7 LastMaterial()
{
    D3DMATERIAL7 m{};
    pD3DDevice->GetMaterial(&m);
    return m;
}

// Looks at x and y of the four corners and at spin. The corners' z and the puff's position are not
// looked at, so a bad value there would pass.
bool Finite(const CBulletPuff& p)
{
    for (const D3DLVERTEX& v : p.quad.v)
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            return false;
    return std::isfinite(p.spin);
}

TEST_F(ShotFixture, PuffLooksAndLifetimes)
{
    struct Case {
        int episode;
        bool trail;
        float width, step;
        int firstFrame;
        int steps; // to the end of the atlas or the fade
    } cases[] = {
        {0, false, 1.0f, 0.05f, 5, 11}, // ball or bomb: about 0.55 s
        {2, true, 1.8f, 0.09f, 0, 16},  // rocket smoke: about 1.4 s
        {3, true, 0.4f, 0.15f, 0, 16},  // light beam streak: about 2.4 s
    };
    for (const Case& c : cases) {
        iSceneEpisode = c.episode;
        CBulletPuff p(1, 2, 3, c.trail);
        EXPECT_FLOAT_EQ(p.quad.v[1].x - p.quad.v[0].x, c.width) << c.episode;
        EXPECT_FLOAT_EQ(p.step, c.step);
        EXPECT_EQ(p.frame, c.firstFrame);
        // The atlas is a grid of four by four cells, each 0.25 wide and high. Frame 5 sits in
        // column 5 % 4 = 1 and row 5 / 4 = 1, so both expected coordinates are 0.25; frame 0 gives
        // 0 and 0.
        EXPECT_FLOAT_EQ(p.quad.v[0].tu, 0.25f * static_cast<float>(c.firstFrame % 4));
        EXPECT_FLOAT_EQ(p.quad.v[2].tv, 0.25f * static_cast<float>(c.firstFrame / 4));
        Device.fFrameTime = 0.01f;
        float t = 0;
        // The limit on t ends the loop for a puff that does not finish; t then stands near 10 and
        // the check below fails instead of the test hanging.
        while (!p.finished && t < 10) {
            p.Render(true);
            t += 0.01f;
        }
        // A step lasts until its timer exceeds it: one or two frames more.
        const float steps = static_cast<float>(c.steps);
        // The band allows each step between 0.005 and 0.025 s beyond its nominal length. For the
        // ball that is 11 * 0.065 = 0.715 s, give or take 0.11 s.
        EXPECT_NEAR(t, steps * (c.step + 0.015f), steps * 0.01f) << c.episode;
    }
}

TEST_F(ShotFixture, AStreakShinesForFiveStepsThenDimsToBlackAndVanishes)
{
    iSceneEpisode = 3;
    CBulletPuff p(0, 0, 0, true);
    Device.fFrameTime = 0.2f; // every step lasts two frames
    std::vector<float> brightness;
    while (!p.finished) {
        // The material stays set on the device, so reading it after a Render that drew nothing
        // would record the previous brightness again. A grown call list shows that this frame did
        // reach the device.
        int before = RenderNullCalls().size();
        p.Render(true);
        if (static_cast<int>(RenderNullCalls().size()) > before)
            brightness.push_back(LastMaterial().diffuse.r);
    }
    // Sixteen steps make up the streak: fifteen of two frames each and a final one of a single
    // frame, 15 * 2 + 1 = 31.
    ASSERT_EQ(brightness.size(), 31u); // the last step shows once
    int full = static_cast<int>(std::count(brightness.begin(), brightness.end(), 1.0f));
    EXPECT_EQ(full, 10); // five steps
    // Entries 0 to 9 are the full ones and 10 is the first dimmed one, so 11 is the first with a
    // dimmed neighbour to compare with.
    for (std::size_t i = 11; i < brightness.size(); ++i)
        EXPECT_LE(brightness[i], brightness[i - 1]);
    // The cosine of 15 * pi / 20 is about -0.707. The curve is not clamped at zero, which the next
    // check states outright.
    EXPECT_NEAR(brightness.back(), std::cos(15 * 3.14159265f / 20), 1e-4f);
    EXPECT_LT(brightness.back(), 0.0f);
}

TEST_F(ShotFixture, PuffsNeverTurnIntoNonsense)
{
    // The spin and twist divide by a random draw that may be 0.
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        // Seeding anew for each puff makes a failure repeatable from the seed printed with it.
        // Even seeds make trail puffs and odd ones the other kind, 200 of each.
        SRand(seed);
        CBulletPuff p(0, 0, 0, seed % 2 == 0);
        ASSERT_TRUE(Finite(p)) << seed;
        p.Render(true);
        ASSERT_TRUE(Finite(p)) << seed;
    }
    CBulletGlow glow(1, 1, 1);
    // The same glow is rendered over and over and checked after each call, so a bad value is
    // caught in the frame that produced it.
    for (int i = 0; i < 200; ++i) {
        glow.Render();
        for (const D3DLVERTEX& v : glow.quad.v)
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
}

TEST_F(ShotFixture, SortingDropsFinishedPuffsAndPutsTheNearestFirst)
{
    PuffList list;
    const float zs[] = {30, 5, 20, 10, 2, 40};
    for (float z : zs)
        list.Append(new CBulletPuff(11.5f, 0, z, false));
    // The indices are those of the order of appending, so the flags must be set before the sort
    // moves or drops entries.
    list[0]->finished = true; // z 30
    list[4]->finished = true; // z 2
    SortPuffsByDistance(list);
    ASSERT_EQ(list.count, 4);
    const float expected[] = {5, 10, 20, 40};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(list[i]->position.z, expected[i]);
        // The sort also has to leave each puff's distance to the current camera in its field, not
        // just the right order.
        EXPECT_NEAR(list[i]->distance, Dist(list[i]->position, Device.vCameraPos), 1e-4f);
    }
}

TEST_F(ShotFixture, AQuadFacesTheViewer)
{
    CBulletPuff p(5, 1, 5, false);
    p.Render(true);
    D3DVECTOR corner[2];
    // Indices 0 and 3 are opposite corners of the quad. Render must have run first, as the turn
    // toward the camera is what is being tested.
    for (int i = 0; i < 2; ++i)
        corner[i] = p.LocalToWorldPoint(p.quad.v[i * 3].x, p.quad.v[i * 3].y, 0);
    D3DVECTOR diagonal{corner[1].x - corner[0].x, corner[1].y - corner[0].y, corner[1].z - corner[0].z};
    EXPECT_NEAR(Dot(diagonal, Device.vCameraDir), 0.0f, 1e-4f); // in the screen's plane
    // A collapsed quad would have a zero diagonal and pass the perpendicular check, so its squared
    // length must exceed 1.
    EXPECT_GT(Dot(diagonal, diagonal), 1.0f);
}

TEST_F(ShotFixture, AGlowDuringTheFlashStaysInFrontOfTheLandingPoint)
{
    CBullet& b = Bullet(3);
    b.Start(2, 3, 15.5f, 6.5f);
    FlyUntilLanded(0.02f);
    ASSERT_TRUE(b.pBeam->active);
    b.Render();
    // Subtracting a tenth of the view direction moves the point toward the viewer. Looking along
    // +z, the glow would stand at z 6.4 for a landing at 6.5.
    const D3DVECTOR expected{15.5f - 0.1f * Device.vCameraDir.x, 3.0f - 0.1f * Device.vCameraDir.y,
                             6.5f - 0.1f * Device.vCameraDir.z};
    EXPECT_LT(Dist(b.pGlow->position, expected), 1e-4f);
    EXPECT_TRUE(b.pGlow->large);
    // The beam stands upright from the water to 3.0.
    EXPECT_FLOAT_EQ(b.pBeam->position.y, 1.5f);
    // A y of 1.5 is the middle of a column from 0 to 3, and a normal with y = 1 points straight
    // up.
    EXPECT_FLOAT_EQ(b.pBeam->normal.y, 1.0f);
}

TEST_F(ShotFixture, ASparkLosesItsPuffsWhenItExpiresAndIsDeletedNextFrame)
{
    CBullet& b = Bullet(3);
    b.Start(2, 3, 15.5f, 6.5f);
    FlyUntilLanded(0.02f);
    ASSERT_GE(b.sparks.count, 10);
    // The clock stands still while the sparks fly out and trail.
    Device.fFrameTime = 0.05f;
    // Movement follows fFrameTime while age follows the clock, so these eight frames move the
    // sparks by 0.4 s without ageing them.
    for (int i = 0; i < 8; ++i)
        b.Render();
    CBulletSpark* first = b.sparks[0];
    EXPECT_GT(first->puffs.count, 0);
    // Its first step came in the landing frame.
    EXPECT_NEAR(Dist(first->position, {15.5f, 3, 6.5f}), 0.42f, 1e-3f);
    Advance(1.01f);
    b.Render();
    int n = b.sparks.count;
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(n, 0);
    for (CBulletSpark* s : b.sparks) {
        EXPECT_TRUE(s->expired);
        EXPECT_TRUE(s->finished);
        EXPECT_EQ(s->puffs.count, 0);
    }
    // Expired sparks stay in the list for the frame that empties their puffs; this Render removes
    // them, so first must not be used after it.
    b.Render();
    EXPECT_EQ(b.sparks.count, 0);
}

TEST_F(ShotFixture, ASparkAgesAcrossTheWrapOfTheTickCount)
{
    // The tick count is in milliseconds and wraps at 2^32. After 0.5 s it reads 299, yet the
    // unsigned difference from the start is still 500; after another 0.6 s it is 1100, and the
    // spark expires.
    g_nanoseconds = (0xFFFFFFFFll - 200) * 1'000'000; // 0.2 s before the wrap
    CBulletSpark s(-1, {0, 0, 0}, 1.0f, 1.0f);
    Device.fFrameTime = 0.05f;
    Advance(0.5f);
    s.Render();
    EXPECT_FALSE(s.expired);
    Advance(0.6f);
    s.Render();
    EXPECT_TRUE(s.expired);
    EXPECT_TRUE(s.finished);
}

TEST_F(ShotFixture, ASplashRisesToFiveThenSinksAndGoesOut)
{
    CBullet& b = Bullet(0);
    CSplash& s = *b.pSplash;
    s.Start(3, 4);
    // Short frames: a puff every 0.2 units of the rise, not every frame.
    const float dt = 0.001f;
    Device.fFrameTime = dt;
    float t = 0, top = 0;
    int most = 0;
    while (s.active && t < 5) {
        s.Render();
        t += dt;
        top = std::max(top, s.y);
        // The maximum is kept because puffs burn out and leave the list, so the count at the end
        // would not tell how many stood at once.
        most = std::max(most, s.puffs.count);
    }
    EXPECT_NEAR(top, 5.0f, 0.02f);
    // Rising 5 units at 10 per second takes 0.5 s, and sinking the same 5 at 3 per second takes
    // 1.67 s, about 2.17 s in all.
    EXPECT_NEAR(t, 0.5f + 5.0f / 3.0f, 0.01f);
    // One puff per 0.2 units over a rise of 5 gives about 25; the range leaves room for rounding
    // at either end.
    EXPECT_GE(most, 23);
    EXPECT_LE(most, 25);
    // Every puff stood over the cell's centre.
    for (CBulletPuff* p : s.puffs) {
        EXPECT_FLOAT_EQ(p->position.x, 3.5f);
        EXPECT_FLOAT_EQ(p->position.z, 4.5f);
    }
    Device.fFrameTime = 0.01f;
    // Render still has to be called once the splash is inactive, since it is what ages the
    // remaining puffs. The cap of 300 frames is 3 s.
    for (int i = 0; i < 300 && s.puffs.count; ++i)
        s.Render();
    EXPECT_EQ(s.puffs.count, 0);
}

TEST_F(ShotFixture, ASplashStartedAgainKeepsItsPuffsAndRisesAfresh)
{
    CBullet& b = Bullet(0);
    CSplash& s = *b.pSplash;
    s.Start(3, 4);
    Device.fFrameTime = 0.01f;
    for (int i = 0; i < 30; ++i)
        s.Render();
    // By now the column has risen for 0.3 s, about 3 units, while keeping the puffs it laid on the
    // way.
    int puffs = s.puffs.count;
    ASSERT_GE(puffs, 8);
    s.Start(7, 8);
    EXPECT_FLOAT_EQ(s.y, 0.01f);
    EXPECT_FLOAT_EQ(s.riseSpeed, 10.0f);
    s.Render();
    // The first frame lifts y by only 10 * 0.01 = 0.1, less than the 0.2 between puffs, so the
    // count is still that of the first rise.
    EXPECT_EQ(s.puffs.count, puffs);
    // The rising column's puffs run back toward frame 5 and hold there.
    for (int i = 0; i < 30; ++i)
        s.Render();
    for (CBulletPuff* p : s.puffs)
        EXPECT_GE(p->frame, 5);
}

TEST_F(ShotFixture, ASplashWithoutAShotVisualDrawsNothing)
{
    // A precondition of the test: no bullet is made here, and the smoke texture must not be left
    // over from elsewhere.
    ASSERT_EQ(iSmokeTexture, -1);
    CSplash s;
    s.Start(3, 4);
    // Clearing after Start leaves only what the ten renders below record.
    RenderNullClearCalls();
    Device.fFrameTime = 0.05f;
    for (int i = 0; i < 10; ++i)
        s.Render();
    EXPECT_TRUE(RenderNullCalls().empty());
    EXPECT_EQ(s.puffs.count, 0);
}

TEST_F(ShotFixture, TheEffectsBlendByColourAndPutTheStatesBack)
{
    CBullet& b = Bullet(0);
    // The values set here differ from those the effects use, so a state that is not put back shows
    // up in the checks at the end.
    pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    b.Start(2, 3, 15.5f, 6.5f);
    b.pSplash->Start(3, 4);
    // The calls made by the setup above must not count toward the totals below.
    RenderNullClearCalls();
    for (int i = 0; i < 20; ++i) {
        b.Render();
        b.pSplash->Render();
    }
    // The text stands for a triangle strip (5) of four lit vertices (format 0x1e2). More than 20
    // in 20 frames means more than one quad per frame on average.
    EXPECT_GT(Count("Draw 5 0x1e2 4"), 20); // glow, trail and splash quads
    EXPECT_GT(Count("RenderState 20 4"), 0); // destination: inverse source colour
    DWORD v = 0;
    pD3DDevice->GetRenderState(D3DRENDERSTATE_DESTBLEND, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(TRUE));
    pD3DDevice->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_SELECTARG1));
}

} // namespace
