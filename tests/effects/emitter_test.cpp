/*
 * Steps sprite emitters frame by frame and checks launching, fading, placing and drawing of their
 * particles. An emitter starts idle, launches while iMode is kEmitting, and after kStopped goes
 * back to idle by itself once its last particle has died. Render does both the ageing and the
 * drawing, and it launches after drawing, so a new particle is first drawn one frame later. The
 * tests therefore call Render at least twice before they look at vertices or draw calls.
 */
#include "EffectsFixture.h"

#include "engine/Config.h"
#include "scene/SpriteEmitter.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

using Emitter = EffectsFixture;

// State 2 marks a launched particle whose life is not over.
int Alive(CSpriteEmitter& e)
{
    int n = 0;
    for (int i = 0; i < e.ParticleCount(); ++i)
        n += e.ParticleAt(i).iState == 2;
    return n;
}

// The emitter gets a pointer to t, so callers declare the template first and it outlives the
// emitter.
std::unique_ptr<CSpriteEmitter> Make(CSpriteTemplate& t)
{
    const float at[3] = {0, 0, 0};
    return std::make_unique<CSpriteEmitter>(at, &t);
}

TEST_F(Emitter, DefaultTemplateLaunchesOneParticleEveryStartDelay)
{
    CSpriteTemplate t;
    auto e = Make(t);
    ASSERT_EQ(e->ParticleCount(), 20);
    EXPECT_EQ(e->iMode, CSpriteEmitter::kIdle);
    e->Render();
    EXPECT_EQ(Alive(*e), 0) << "idle emitters launch nothing";
    e->iMode = CSpriteEmitter::kEmitting;
    // Starting from a full delay makes the first launch wait: 0.25 s falls to 0.125 in frame 0 and
    // to 0 in frame 1. That first particle is 0.5 s old in frame 5, so none has died by the end of
    // the loop.
    e->fLaunchCountdown = t.start_delay;
    // Frames of 0.125 s: the first launch once 0.25 s have passed, then one
    // every second frame; no particle lives shorter than 0.67 s.
    const int expected[] = {0, 1, 1, 2, 2, 3};
    for (int frame = 0; frame < 6; ++frame) {
        // Clearing the log before each frame makes Count see the draws of that frame alone.
        RenderNullClearCalls();
        e->Render();
        EXPECT_EQ(Alive(*e), expected[frame]) << "frame " << frame;
        // Particles alive before this frame's launch were drawn.
        EXPECT_EQ(Count("Draw 5 0x1c4 4"), frame == 0 ? 0 : expected[frame - 1]);
    }
}

TEST_F(Emitter, SameClockSameParticles)
{
    CSpriteTemplate t;
    auto a = Make(t);
    auto b = Make(t);
    for (int i = 0; i < a->ParticleCount(); ++i) {
        // Exact equality is meant: emitters made at the same clock reading must draw the same
        // random values.
        EXPECT_EQ(a->ParticleAt(i).fRotationSpeed, b->ParticleAt(i).fRotationSpeed);
        EXPECT_EQ(a->ParticleAt(i).iFrame, b->ParticleAt(i).iFrame);
        EXPECT_EQ(a->ParticleAt(i).fLifetime, b->ParticleAt(i).fLifetime);
        // Frames anim_start .. anim_start + anim_count; later ones live longer.
        EXPECT_GE(a->ParticleAt(i).iFrame, t.anim_start);
        EXPECT_LE(a->ParticleAt(i).iFrame, t.anim_start + t.anim_count);
        // The life is life_time times the root of r, scaled by a random factor from 0.5 to 1.5.
        // With an anim_count of 4 and a life_time of 3, the first frame has r = 0.25 and a root of
        // 0.5, giving 0.75 to 2.25 s.
        const float r = static_cast<float>(a->ParticleAt(i).iFrame - t.anim_start + 1) / t.anim_count;
        EXPECT_GE(a->ParticleAt(i).fLifetime, 0.5f * std::sqrt(r) * t.life_time - 1e-4f);
        EXPECT_LE(a->ParticleAt(i).fLifetime, 1.5f * std::sqrt(r) * t.life_time + 1e-4f);
        const float* d = a->ParticleAt(i).direction;
        EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-5f);
        EXPECT_GT(d[1], 0.9f) << "the main direction is up";
    }
}

TEST_F(Emitter, StillSpritesAreUprightSquaresOfTheWholeTexture)
{
    CSpriteTemplate t;
    t.rot_speed = 0;
    t.anim = false;
    t.start_delay = 0;
    t.sprite_count = 1;
    auto e = Make(t);
    CSpriteParticle& p = e->ParticleAt(0);
    EXPECT_EQ(p.fRotationSpeed, 0.0f);
    EXPECT_NEAR(p.fPhase, 7 * kPi / 4, 1e-5f);
    e->iMode = CSpriteEmitter::kEmitting;
    e->Render(); // launched
    e->Render(); // drawn
    ASSERT_EQ(Alive(*e), 1);
    // Centre (320, 240); corners swing by the same amount on both axes.
    const D3DTLVERTEX* v = p.vertices;
    // The half side is taken from vertex 0 and then demanded of all four corners on both axes,
    // which proves a square without knowing the particle's size. Screen y grows downwards, so the
    // order is bottom left, top left, bottom right, top right.
    const float a = std::fabs(v[0].sx - 320.0f);
    EXPECT_GT(a, 1.0f);
    const float corner[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].sx, 320.0f + corner[i][0] * a, 1e-3f) << i;
        EXPECT_NEAR(v[i].sy, 240.0f + corner[i][1] * a, 1e-3f) << i;
        EXPECT_EQ(v[i].tu, uv[i][0]);
        EXPECT_EQ(v[i].tv, uv[i][1]);
    }
    EXPECT_NEAR(p.fPhase, 7 * kPi / 4, 1e-5f) << "no rotation";
}

TEST_F(Emitter, AnimatedParticlesShowTheirAtlasCell)
{
    CSpriteTemplate t;
    t.start_delay = 0;
    auto e = Make(t);
    e->iMode = CSpriteEmitter::kEmitting;
    for (int i = 0; i < 3; ++i)
        e->Render();
    for (int i = 0; i < e->ParticleCount(); ++i) {
        CSpriteParticle& p = e->ParticleAt(i);
        if (p.iState != 2)
            continue;
        // iFrame counts from 1 and the atlas has four cells a row. Frame 6 is cell 5: column 1,
        // row 1, so its top left corner is at (0.25, 0.25).
        const int cell = p.iFrame - 1;
        EXPECT_FLOAT_EQ(p.vertices[1].tu, 0.25f * static_cast<float>(cell % 4)) << cell;
        EXPECT_FLOAT_EQ(p.vertices[1].tv, 0.25f * static_cast<float>(cell / 4)) << cell;
        EXPECT_FLOAT_EQ(p.vertices[2].tu - p.vertices[1].tu, 0.25f);
        EXPECT_FLOAT_EQ(p.vertices[0].tv - p.vertices[1].tv, 0.25f);
    }
}

TEST_F(Emitter, FadeInReachesFullAlphaAndTheColourFollows)
{
    CSpriteTemplate t;
    t.sprite_count = 1;
    t.start_delay = 0;
    t.delta_stay = 0.25f;
    auto e = Make(t);
    CSpriteParticle& p = e->ParticleAt(0);
    e->iMode = CSpriteEmitter::kEmitting;
    // A frame of no length leaves the new particle at age 0, so the quarter steps below land
    // exactly on the chosen points of its life.
    Device.fFrameTime = 0;
    e->Render(); // launched without time passing
    const float life = p.fLifetime;
    // A quarter of the life: the end of the fade-in, nothing moved yet.
    Device.fFrameTime = life * 0.25f;
    e->Render();
    EXPECT_NEAR(p.fAlpha, 1.0f, 1e-4f);
    EXPECT_EQ(p.position[1], 0.0f);
    EXPECT_EQ(p.vertices[0].color >> 24, 0xFFu);
    // The channel is cut down to a whole number, so an alpha a hair under 1 may give 0xFE.
    EXPECT_GE(p.vertices[0].color & 0xFF, 0xFEu);
    // Half the life: fading out, moving, bigger.
    Device.fFrameTime = life * 0.25f;
    e->Render();
    // Fading out spreads over the remaining 0.75 of the life, and half the life is still left: 0.5
    // / 0.75 = 0.667.
    EXPECT_NEAR(p.fAlpha, 0.5f / 0.75f, 1e-4f);
    EXPECT_EQ(p.vertices[0].color & 0xFF, static_cast<unsigned>(p.fAlpha * 255.0f));
    EXPECT_EQ((p.vertices[0].color >> 8) & 0xFF, p.vertices[0].color & 0xFF);
    EXPECT_GT(p.position[1], 0.0f);
    EXPECT_NEAR(p.fSize, t.min_size + 0.5f * (t.max_size - t.min_size), 1e-4f);
}

TEST_F(Emitter, StoppingLetsTheParticlesFinishThenGoesIdle)
{
    CSpriteTemplate t;
    t.start_delay = 0.1f;
    t.life_time = 0.5f;
    auto e = Make(t);
    e->iMode = CSpriteEmitter::kEmitting;
    for (int i = 0; i < 4; ++i)
        e->Render();
    const int launched = Alive(*e);
    EXPECT_GT(launched, 0);
    e->iMode = CSpriteEmitter::kStopped;
    int frames = 0;
    // The frame limit ends the loop if the emitter never goes idle, and the mode check after it
    // then fails.
    while (e->iMode == CSpriteEmitter::kStopped && frames < 100) {
        e->Render();
        EXPECT_LE(Alive(*e), launched) << "no launches once stopped";
        ++frames;
    }
    EXPECT_EQ(e->iMode, CSpriteEmitter::kIdle);
    EXPECT_EQ(Alive(*e), 0);
    EXPECT_GT(frames, 1);
}

TEST_F(Emitter, PointsBehindTheCameraAreNotDrawn)
{
    CSpriteTemplate t;
    t.sprite_count = 1;
    t.start_delay = 0;
    const float behind[3] = {0, 0, 0};
    D3DXMatrixIdentity(&Device.mViewProjection);
    Device.mViewProjection._44 = -1; // w = -1 everywhere
    CSpriteEmitter e(behind, &t);
    e.iMode = CSpriteEmitter::kEmitting;
    e.Render();
    RenderNullClearCalls();
    e.Render();
    // The particle must be alive, or the absence of draws would prove nothing about the camera
    // test.
    EXPECT_EQ(Alive(e), 1);
    EXPECT_EQ(Count("Draw"), 0);
}

} // namespace
