/*
 * Builds particle bursts from fixed random seeds and follows them from creation to their end. The
 * constructor scatters the particles around the centre, Update moves and fades them, and Render
 * packs the visible ones into shared vertex and index arrays for a single draw. Both Update and
 * Render can clear bLive, which tells that the burst is over. SRand comes before each constructor
 * because the random numbers are drawn there.
 */
#include "EffectsFixture.h"

#include "engine/Random.h"
#include "scene/Explosion.h"

#include <cmath>

namespace {

using Explosion = EffectsFixture;

float Dist(const float* a, const float* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST_F(Explosion, DefaultBurstStartsSmallAndMostlySideways)
{
    int sumX = 0, sumZ = 0, n = 0;
    float sumY = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SRand(seed);
        CVN_PSB_Explosion e(5.5f, 7.5f, nullptr);
        EXPECT_GE(e.particles.count, 100);
        EXPECT_LE(e.particles.count, 119);
        // Each particle has room for two quads, its body and its trail, with 4 vertices and 6
        // indices apiece.
        EXPECT_EQ(e.indices.count, 12 * e.particles.count);
        EXPECT_EQ(e.vertices.count, 8 * e.particles.count);
        EXPECT_FLOAT_EQ(e.GetTimeLeft(), 3.6e7f);
        EXPECT_EQ(e.iTexture, -1);
        for (const ExplosionParticle& p : e.particles) {
            EXPECT_LE(Dist(p.position, e.centre), 0.05f + 1e-5f);
            EXPECT_NEAR(p.direction[0] * p.direction[0] + p.direction[1] * p.direction[1] +
                            p.direction[2] * p.direction[2], 1.0f, 1e-4f);
            sumY += std::fabs(p.direction[1]);
            ++n;
            EXPECT_EQ(p.flags, 0x10Du);
            EXPECT_EQ(p.alpha, 0.0f);
            // Only the signs are summed, so an even spread stays near 0. Of 400 particles, a split
            // of 240 to 160 would give 80 and fail.
            sumX += p.direction[0] > 0 ? 1 : -1;
            sumZ += p.direction[2] > 0 ? 1 : -1;
        }
    }
    EXPECT_LT(sumY / static_cast<float>(n), 0.1f);
    // No bias: the burst spreads both ways on x and z.
    EXPECT_LT(std::abs(sumX), 80);
    EXPECT_LT(std::abs(sumZ), 80);
}

TEST_F(Explosion, ParticlesFadeInFlyOutFadeOutAndTheBurstEnds)
{
    SRand(5);
    CVN_PSB_Explosion e(0, 0, nullptr);
    // The length of a step comes from this global, while the argument of Update is 0 throughout
    // these tests.
    Device.fFrameTime = 0.05f;
    e.Update(0);
    const ExplosionParticle& p = e.particles[0];
    EXPECT_NEAR(p.alpha, 0.05f * 1.2f, 1e-5f);
    EXPECT_GT(Dist(p.position, e.centre), Dist(p.previous, e.centre));
    int frames = 1;
    // At 0.05 s a frame the limit allows 100 s, so a burst that never ends fails the test instead
    // of hanging it.
    while (e.bLive && frames < 2000) {
        e.Update(0);
        ++frames;
    }
    EXPECT_FALSE(e.bLive);
    EXPECT_EQ(e.GetTimeLeft(), 0.0f);
    for (const ExplosionParticle& q : e.particles)
        EXPECT_EQ(q.flags & ExplosionParticle::kAlive, 0u);
}

TEST_F(Explosion, ReachingTheRadiusWhileFadingInTurnsToFadingOut)
{
    CExplosionTemplate t;
    t.max_radius = 0.1f;
    // A full fade-in at this rate takes 1 s, or 20 frames. Particles start within 0.05 of the
    // centre, so the radius of 0.1 is reached well before that, with alpha still below 1.
    t.s_attack = 1.0f;
    SRand(6);
    CVN_PSB_Explosion e(0, 0, &t);
    Device.fFrameTime = 0.05f;
    ExplosionParticle& p = e.particles[0];
    while (Dist(p.position, e.centre) < 0.1f) {
        ASSERT_TRUE(p.flags & ExplosionParticle::kFadingIn);
        e.Update(0);
    }
    EXPECT_FALSE(p.flags & ExplosionParticle::kFadingIn);
    EXPECT_TRUE(p.flags & ExplosionParticle::kFadingOut);
    const float from = p.alpha;
    EXPECT_LT(from, 1.0f);
    e.Update(0);
    EXPECT_NEAR(p.alpha, std::fmax(0.0f, from - 0.05f * t.s_decay), 1e-5f);
}

TEST_F(Explosion, OnlyVisibleParticlesTakeVerticesPackedFromTheStart)
{
    CExplosionTemplate t;
    // A difference of 1 leaves no random extra, so there are exactly 4 particles.
    t.pcount_from = 4;
    t.pcount_difference = 1;
    SRand(7);
    CVN_PSB_Explosion e(0, 0, &t);
    ASSERT_EQ(e.particles.count, 4);
    const float alphas[4] = {0.005f, 0.5f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        e.particles[i].alpha = alphas[i];
    RenderNullClearCalls();
    e.Render();
    EXPECT_EQ(e.iUsedIndices, 24);
    // The 32 covers the whole vertex array, 4 particles of 8, while the 24 indices belong to the
    // two visible particles. Alphas of 0.005 and 0 are too faint to be drawn.
    EXPECT_EQ(Count("Draw 4 0x1c4 32 24"), 1);
    const WORD quad[6] = {0, 2, 1, 0, 3, 2};
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(e.indices[q * 6 + k], q * 4 + quad[k]);
    // Particle 1 (alpha 0.5, size s): half extent 640 x 0.5 s around its
    // point on the screen; its trail is 0.6 of that.
    const ExplosionParticle& p = e.particles[1];
    // The matrix leaves positions as they are, so -1 to 1 spans the 640 by 480 screen, with y
    // turned over.
    const float h = 640.0f * 0.5f * p.size;
    const float cx = (p.position[0] + 1) * 320.0f, cy = (1 - p.position[1]) * 240.0f;
    EXPECT_NEAR(e.vertices[0].sx, cx - h, 1e-2f);
    EXPECT_NEAR(e.vertices[0].sy, cy + h, 1e-2f);
    EXPECT_NEAR(e.vertices[5].sx, cx + 0.6f * h, 1e-2f);
    EXPECT_EQ(e.vertices[2].tu, 1.0f);
    EXPECT_EQ(e.vertices[2].tv, 1.0f);
    // The capped alpha fades the colour; the trail of the last particle too.
    EXPECT_EQ(e.vertices[0].color >> 24, static_cast<DWORD>(0.5f * 255.0f));
    // Skipped particles take no space, so vertex 8 begins particle 3, the second visible one. Its
    // alpha of 1 is capped at 0.8, which gives 204 against 127 for particle 1.
    EXPECT_EQ(e.vertices[8].color >> 24, static_cast<DWORD>(0.8f * 255.0f));
    // Nothing visible: nothing drawn and the burst is over.
    for (ExplosionParticle& p : e.particles)
        p.alpha = 0;
    RenderNullClearCalls();
    e.Render();
    EXPECT_EQ(Count("Draw"), 0);
    EXPECT_FALSE(e.bLive);
}

TEST_F(Explosion, DamagedTemplatesStillMakeABurstThatEnds)
{
    // least and most are inclusive bounds for the particle count. From -20 with a difference of 3
    // the sum is -20 to -18, which has to end as no particles, not as a negative array size.
    struct Case {
        int from, difference;
        float sx, sy, sz;
        int least, most;
    };
    const Case cases[] = {
        {10, 0, 2, 0.1f, 2, 10, 10},         // no random extra: divides by nothing
        {10, -5, 2, 0.1f, 2, 10, 10},
        {-20, 3, 2, 0.1f, 2, 0, 2},          // no particles
        {2000000000, 20, 2, 0.1f, 2, CVN_PSB_Explosion::kMaxParticles, CVN_PSB_Explosion::kMaxParticles},
        {20, 1, 0, 0, 0, 20, 20},            // no spread at all
    };
    Device.fFrameTime = 0.05f;
    for (const Case& c : cases) {
        CExplosionTemplate t;
        t.pcount_from = c.from;
        t.pcount_difference = c.difference;
        t.sx = c.sx, t.sy = c.sy, t.sz = c.sz;
        SRand(8);
        CVN_PSB_Explosion e(0, 0, &t);
        EXPECT_GE(e.particles.count, c.least) << c.from;
        EXPECT_LE(e.particles.count, c.most) << c.from;
        // The burst at the upper limit is checked for its count alone, as stepping that many
        // particles would be slow.
        if (e.particles.count > 100)
            continue;
        // With no spread on any axis the direction would have length 0, yet it must still come out
        // as a unit vector.
        for (const ExplosionParticle& p : e.particles)
            EXPECT_NEAR(std::hypot(p.direction[0], p.direction[1], p.direction[2]), 1.0f, 1e-4f);
        int frames = 0;
        while (e.bLive && frames++ < 2000)
            e.Update(0);
        EXPECT_FALSE(e.bLive) << c.from;
    }
}

} // namespace
