/*
 * Checks the effects that a board runs in its cells, from the spawn by code to expiry, hand-over
 * and drawing. Most tests spawn on a CBoard and read the cell back: its running and queued effect,
 * age and life. Others drive an effect object directly. Time comes from Device.fFrameTime, so
 * tests set it before they update or render. Drawing is judged by the calls the null backend
 * recorded, which are cleared just before the pass that counts. The last test goes through
 * CObjectManager and a template file in the scratch folder.
 */
#include "EffectsFixture.h"

#include "engine/Config.h"
#include "game/Board.h"
#include "game/ObjectManager.h"
#include "scene/CellEffect.h"
#include "scene/EffectTemplates.h"
#include "scene/Explosion.h"

#include <cmath>
#include <fstream>
#include <string>
#include <typeinfo>

namespace {

// Templates short enough for every effect to show, as effects.ltx has them.
struct CellEffects : EffectsFixture {
    // Declared before the board, which is given a pointer to it. Members are destroyed in reverse
    // order, so the templates outlive the board.
    SEffectTemplates templates;
    CBoard board{12.0f, 1.0f};
    void SetUp() override
    {
        EffectsFixture::SetUp();
        for (CSpriteTemplate* t : {&templates.smoke, &templates.fire, &templates.explode, &templates.shootfire,
                                   &templates.shootsmoke, &templates.burst}) {
            // Must stay below the length of the shortest effect, the burst's 0.4 s, because an
            // effect stops launching once its time left is less than a particle's life.
            t->life_time = 0.1f;
            t->start_delay = 0.01f;
            t->sprite_count = 4;
        }
        // The two directions start with opposite signs, so a shot to either side has to turn one
        // of them.
        templates.shootsmoke.dir[0] = 0.5f;
        templates.shootfire.dir[0] = -0.25f;
        board.SetEffectTemplates(&templates);
    }
    // Gives only the running effect, not the queued one, and null when the cell has none.
    CCellEffect* Running(int x, int y) { return board.CellAt(x, y).effect; }
};

TEST_F(CellEffects, EachCodeMakesItsEffectWhereTheTableSays)
{
    struct Row {
        int code;
        const char* type;
        float x, y, z; // emitter position for cell (3, 4): corner (15, 5)
        float life;
    };
    // The board's origin of 12 and 1 plus the cell gives the corner 15 and 5, and adding 0.5 gives
    // the centre. Shots sit at 15.85 instead, 0.35 further along x.
    const Row rows[] = {
        {0, typeid(CExplodeEffect).name(), 15.5f, 0.5f, 5.5f, 1.5f},
        {1, typeid(CVN_PSB_Explosion).name(), 15.5f, 0.5f, 5.5f, 3.6e7f},
        {2, typeid(CSmokeEffect).name(), 15.5f, 0.1f, 5.5f, 15.0f},
        {4, typeid(CWreckFireEffect).name(), 15.5f, 0.75f, 5.5f, 3e5f},
        {5, typeid(CVN_PSB_Explosion).name(), 15.5f, 0.5f, 5.5f, 3.6e7f},
        {6, typeid(CShotEffect).name(), 15.85f, 0.5f, 5.5f, 2.0f},
        {8, typeid(CShotEffect).name(), 15.85f, 0.5f, 5.5f, 2.0f},
        {10, typeid(CBurstEffect).name(), 15.5f, 0.25f, 5.5f, 0.4f},
        {11, typeid(CVN_PSB_Explosion).name(), 15.5f, 0.5f, 5.5f, 3.6e7f},
    };
    for (const Row& r : rows) {
        // Every row uses the same cell, so each spawn also has to replace the effect before it and
        // start the age again from 0.
        board.SpawnCellEffect(3, 4, r.code, false);
        CCellEffect* e = Running(3, 4);
        ASSERT_NE(e, nullptr) << r.code;
        EXPECT_EQ(std::string(typeid(*e).name()), r.type) << r.code;
        EXPECT_FLOAT_EQ(board.CellAt(3, 4).effectLife, r.life) << r.code;
        EXPECT_EQ(board.CellAt(3, 4).effectAge, 0.0f);
        const float* at = nullptr;
        // Each kind keeps its position in a different place. A shot has two emitters, and its
        // smoke is the one compared.
        if (auto* one = dynamic_cast<CEmitterEffect*>(e))
            at = one->pEmitter->position;
        else if (auto* shot = dynamic_cast<CShotEffect*>(e))
            at = shot->pSmoke->position;
        else
            at = dynamic_cast<CVN_PSB_Explosion*>(e)->centre;
        EXPECT_FLOAT_EQ(at[0], r.x) << r.code;
        EXPECT_FLOAT_EQ(at[1], r.y) << r.code;
        EXPECT_FLOAT_EQ(at[2], r.z) << r.code;
        if (auto* one = dynamic_cast<CEmitterEffect*>(e)) {
            EXPECT_EQ(one->pEmitter->iMode, CSpriteEmitter::kEmitting);
        }
    }
    // The collect code and codes outside the table start nothing.
    board.SpawnCellEffect(3, 4, 13, true);
    EXPECT_EQ(board.CellAt(3, 4).queuedEffect, nullptr);
    for (int bad : {3, 7, 9, 12, 14})
        EXPECT_THROW(board.SpawnCellEffect(3, 4, bad, false), int) << bad;
    // Unlike a bad code, these coordinates must not make the call throw.
    board.SpawnCellEffect(-1, 4, 0, false);
    board.SpawnCellEffect(3, 10, 0, false);
}

TEST_F(CellEffects, ShotsLeanTheSharedTemplates)
{
    // A spawn changes the sign of dir[0] in the shared templates and keeps its size: to the right
    // the fire goes from -0.25 to 0.25, to the left the smoke goes from 0.5 to -0.5.
    board.SpawnCellEffect(2, 2, CellEffect::kShootRight, false);
    EXPECT_EQ(templates.shootsmoke.dir[0], 0.5f);
    EXPECT_EQ(templates.shootfire.dir[0], 0.25f);
    auto* first = dynamic_cast<CShotEffect*>(Running(2, 2));
    ASSERT_NE(first, nullptr);
    board.SpawnCellEffect(5, 5, CellEffect::kShootLeft, false);
    EXPECT_EQ(templates.shootsmoke.dir[0], -0.5f);
    EXPECT_EQ(templates.shootfire.dir[0], -0.25f);
    // The first shot's later launches lean the new way too.
    Device.fFrameTime = 0.05f;
    // The emitters read the direction when they launch, not when they are made, so a shot to the
    // left also turns this one, which was fired to the right.
    first->Render();
    for (int i = 0; i < first->pSmoke->ParticleCount(); ++i)
        if (first->pSmoke->ParticleAt(i).iState == 2) {
            EXPECT_LT(first->pSmoke->ParticleAt(i).direction[0], 0.0f);
        }
}

TEST_F(CellEffects, ShortEffectsWithTheDefaultLifeShowNothing)
{
    CSpriteTemplate plain; // life_time 3.0 > 0.4
    CBurstEffect burst(1, 1, &plain);
    Device.fFrameTime = 0.02f;
    // The first update already finds less time left than the 3.0 s a particle lives, so the
    // emitter stops before it has launched anything.
    burst.Update(0);
    EXPECT_EQ(burst.pEmitter->iMode, CSpriteEmitter::kStopped);
    RenderNullClearCalls();
    for (int i = 0; i < 30; ++i)
        burst.Render();
    EXPECT_EQ(Count("Draw"), 0);
    // With no particles left to finish, rendering moves the emitter from stopped to idle.
    EXPECT_EQ(burst.pEmitter->iMode, CSpriteEmitter::kIdle);
}

TEST_F(CellEffects, EffectsStopLaunchingOnceTheirTimeFallsBelowTheParticleLife)
{
    Device.fFrameTime = 0.05f;
    CExplodeEffect e(1, 1, &templates.explode);
    int frames = 0;
    // The limit of 100 ends the loop if the emitter never stops. After 28 steps about 0.1 s is
    // left, which is not yet below the particle life, and the 29th step leaves 0.05 s.
    while (e.pEmitter->iMode == CSpriteEmitter::kEmitting && frames < 100) {
        e.Update(0);
        ++frames;
    }
    // 1.5 s down to below 0.1 s in steps of 0.05 s.
    EXPECT_EQ(frames, 29);
    // Smoke counts down while it draws, not in its update.
    CSmokeEffect smoke(1, 1, &templates.smoke);
    // The 5.0 passed in must not shorten the smoke's life. The render that follows takes off one
    // frame, 15 - 0.05 = 14.95.
    smoke.Update(5.0f);
    EXPECT_FLOAT_EQ(smoke.GetTimeLeft(), 15.0f);
    smoke.Render();
    EXPECT_FLOAT_EQ(smoke.GetTimeLeft(), 14.95f);
}

TEST_F(CellEffects, TheMuzzleFlashJittersAtTheEnd)
{
    Device.fFrameTime = 0.05f;
    CShotEffect shot(1, 1, &templates.shootsmoke, &templates.shootfire);
    for (int i = 0; i < 3; ++i)
        shot.Update(0);
    const float speed = shot.pFire->ParticleAt(0).fSpeed;
    EXPECT_GT(speed, 0.0f) << "0.15 s of fire left: still drifting";
    // The fourth update brings the fire down to about 0.1 s, and from there each update turns the
    // speed round: negative now, positive again after the fifth.
    shot.Update(0);
    EXPECT_EQ(shot.pFire->ParticleAt(0).fSpeed, -speed);
    shot.Update(0);
    EXPECT_EQ(shot.pFire->ParticleAt(0).fSpeed, speed);
    EXPECT_FLOAT_EQ(shot.GetTimeLeft(), 2.0f - 5 * 0.05f);
}

TEST_F(CellEffects, TheBoardExpiresEffectsAndPromotesTheQueuedOne)
{
    board.SpawnCellEffect(1, 1, CellEffect::kBurst, false);
    // The last argument puts the smoke behind the burst instead of replacing it.
    board.SpawnCellEffect(1, 1, CellEffect::kSmoke, true);
    CCellEffect* smoke = board.CellAt(1, 1).queuedEffect;
    ASSERT_NE(smoke, nullptr);
    Device.fFrameTime = 0.125f;
    // Three frames make 0.375 s, just short of the burst's 0.4 s.
    for (int i = 0; i < 3; ++i) {
        board.UpdateCellEffects();
        EXPECT_NE(Running(1, 1), smoke) << "0.4 s not passed at " << i;
    }
    board.UpdateCellEffects(); // 0.5 s > 0.4 s
    EXPECT_EQ(Running(1, 1), smoke);
    EXPECT_EQ(board.CellAt(1, 1).queuedEffect, nullptr);
    // The promoted effect starts from zero with its own life. The 0.1 s by which the burst overran
    // is not carried over.
    EXPECT_EQ(board.CellAt(1, 1).effectAge, 0.0f);
    EXPECT_FLOAT_EQ(board.CellAt(1, 1).effectLife, 15.0f);
    // The board draws the running and the queued effect of each cell.
    board.SpawnCellEffect(1, 1, CellEffect::kFire, true);
    board.SpawnCellEffect(2, 2, CellEffect::kFire, false);
    // The first pass only gets particles going, so its calls are cleared and the second pass is
    // counted.
    board.RenderCellEffects(); // launches
    RenderNullClearCalls();
    board.RenderCellEffects();
    EXPECT_GT(Count("Draw 5 0x1c4 4"), 0);
    // A full reset takes every effect away; so does the replay's.
    board.Reset();
    EXPECT_EQ(Running(1, 1), nullptr);
    EXPECT_EQ(board.CellAt(1, 1).queuedEffect, nullptr);
    board.SpawnCellEffect(4, 4, CellEffect::kFire, false);
    board.SpawnCellEffect(4, 4, CellEffect::kSmoke, true);
    board.ResetForReplay();
    EXPECT_EQ(Running(4, 4), nullptr);
    EXPECT_EQ(board.CellAt(4, 4).queuedEffect, nullptr);
    EXPECT_EQ(board.CellAt(4, 4).effectLife, 0.0f);
}

TEST_F(CellEffects, SinkingShowsTheExplosionAndQueuesSmokeOnEveryCell)
{
    CBoardShip ship("ship31", 3);
    // A ship of length 3 placed at x = 4 covers x = 3 to 5, the cells hit below.
    ASSERT_TRUE(board.PlaceShip(4, 4, &ship, false));
    for (int x = 3; x <= 5; ++x)
        board.MarkHit(x, 4);
    EXPECT_NE(dynamic_cast<CWreckFireEffect*>(Running(4, 4)), nullptr);
    ASSERT_TRUE(board.DestroyShip(3, 4, 4));
    // The explosion takes the place of the fire in the running slot. The smoke waits behind it and
    // takes over when the explosion's time is up.
    for (int x = 3; x <= 5; ++x) {
        EXPECT_NE(dynamic_cast<CExplodeEffect*>(Running(x, 4)), nullptr) << x;
        EXPECT_NE(dynamic_cast<CSmokeEffect*>(board.CellAt(x, 4).queuedEffect), nullptr) << x;
    }
    board.SetEpisode(2);
    board.MarkMiss(0, 0);
    EXPECT_NE(dynamic_cast<CVN_PSB_Explosion*>(Running(0, 0)), nullptr);
}

TEST_F(CellEffects, WithoutTemplatesTheBoardStartsNoEffects)
{
    // Null is allowed and turns effects off. Updating and rendering must then cope with cells that
    // have none.
    board.SetEffectTemplates(nullptr);
    board.SpawnCellEffect(1, 1, CellEffect::kFire, false);
    EXPECT_EQ(Running(1, 1), nullptr);
    board.UpdateCellEffects();
    board.RenderCellEffects();
}

TEST_F(CellEffects, TheMirrorPassDrawsEffectsWithoutAdvancingThem)
{
    board.SpawnCellEffect(1, 1, CellEffect::kSmoke, false);
    auto* smoke = dynamic_cast<CSmokeEffect*>(Running(1, 1));
    ASSERT_NE(smoke, nullptr);
    Device.fFrameTime = 0.05f;
    // Two ordinary passes come first, so that there are live particles for the mirror pass to
    // draw.
    board.RenderCellEffects();
    board.RenderCellEffects();
    const float left = smoke->GetTimeLeft();
    // The fixture sets only the combined matrix, so the separate view and projection are set
    // before the mirror pass.
    D3DXMatrixIdentity(&Device.mView);
    D3DXMatrixIdentity(&Device.mProjection);
    RenderNullClearCalls();
    board.RenderReflection(true);
    // Compared exactly, since not even a tiny step may be taken off. The frame time must also be
    // back at its old value after the pass.
    EXPECT_EQ(smoke->GetTimeLeft(), left);
    EXPECT_EQ(Device.fFrameTime, 0.05f);
    EXPECT_GT(Count("Draw 5 0x1c4 4"), 0);
    board.RenderReflection(false);
    EXPECT_EQ(smoke->GetTimeLeft(), left);
}

TEST_F(CellEffects, TheObjectManagerReadsTheEffectsAndRunsThemEveryFrame)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the manager reads it.
    std::ofstream("data/effects.ltx") << "[burst]\nlife_time = 0.1\n[shootsmoke]\ndir = 0.7, 1, 0\n"
                                         "[spaceburst]\npcount_from = 5\npcount_difference = 2\n";
    {
        CObjectManager om;
        ASSERT_TRUE(om.HasEffectTemplates());
        EXPECT_EQ(om.EffectTemplates().burst.life_time, 0.1f);
        EXPECT_EQ(om.EffectTemplates().shootsmoke.dir[0], 0.7f);
        // The file has no smoke section, so the default stays.
        EXPECT_EQ(om.EffectTemplates().smoke.life_time, 3.0f);
        EXPECT_GE(om.EffectTemplates().spaceburst.iTexture, 0);
        om.OwnBoard().ExecuteShoot(2, 2);
        om.EnemyBoard().SetEpisode(3);
        om.EnemyBoard().MarkMiss(5, 5);
        EXPECT_NE(dynamic_cast<CShotEffect*>(om.OwnBoard().CellAt(2, 2).effect), nullptr);
        auto* burst = dynamic_cast<CVN_PSB_Explosion*>(om.EnemyBoard().CellAt(5, 5).effect);
        ASSERT_NE(burst, nullptr);
        // A start of 5 and a difference of 2 give at most 6, so the difference itself is never
        // fully added.
        EXPECT_LE(burst->particles.count, 6);
        Device.fFrameTime = 0.5f;
        // One call ages the effects of both boards by the frame time.
        om.OnFrame();
        EXPECT_FLOAT_EQ(om.OwnBoard().CellAt(2, 2).effectAge, 0.5f);
        EXPECT_FLOAT_EQ(om.EnemyBoard().CellAt(5, 5).effectAge, 0.5f);
        om.OnFrame();
        om.OnFrame();
        om.OnFrame();
        om.OnFrame(); // 2.5 s: the shot is over
        EXPECT_EQ(om.OwnBoard().CellAt(2, 2).effect, nullptr);
    }
    // Without the file the game plays on without effects.
    std::filesystem::remove("data/effects.ltx");
    // The first manager is already gone, and this one looks for the templates afresh.
    CObjectManager bare;
    EXPECT_FALSE(bare.HasEffectTemplates());
    // The hit must still be handled, with no effect started for it.
    bare.OwnBoard().MarkHit(1, 1);
    EXPECT_EQ(bare.OwnBoard().CellAt(1, 1).effect, nullptr);
}

} // namespace
