// The shot's four kinds, their flight paths and landing flag under a given
// frame time, their sounds, and the "Fun Shoot" switch.
#include "ShotFixture.h"

#include "scene/Visual.h"

using namespace shottest;

namespace {

// Seconds a ball needs for its whole arc, and for the falling half alone: a shot begun at the apex
// takes 2.34192 / 2 = 1.17096.
constexpr float kFlightTime = 2.34192f;
constexpr float kHalfTime = 1.17096f;

TEST_F(ShotFixture, EveryKindTakesItsLook)
{
    struct Case {
        int kind;
        const char* trail;
        bool glow, waypoints;
        int glowTexture; // 0 none, 1 small (spark texture), 2 large
    } cases[] = {
        {0, "eff_fire2.jpg", true, false, 1},
        {1, "eff_fire2.jpg", false, false, 0},
        {2, "eff_smk.jpg", false, true, 0},
        {3, "corona5.bmp", true, true, 2},
    };
    // One bullet is taken through all the kinds, so each SetKind must replace what the last one
    // chose. The four textures checked first do not depend on the kind.
    CBullet& b = Bullet(3);
    EXPECT_EQ(TextureName(iSmokeTexture), "eff_smk.jpg");
    EXPECT_EQ(TextureName(b.iSparkTexture), "eff_explodex.jpg");
    EXPECT_EQ(TextureName(b.iBeamTexture), "up_lght.jpg");
    EXPECT_EQ(TextureName(b.iLargeGlowTexture), "corona4.bmp");
    for (const Case& c : cases) {
        b.SetKind(c.kind);
        EXPECT_EQ(b.iKind, c.kind);
        EXPECT_EQ(TextureName(b.iTrailTexture), c.trail) << c.kind;
        EXPECT_EQ(b.bGlow, c.glow) << c.kind;
        EXPECT_EQ(b.bWaypointFlight, c.waypoints) << c.kind;
        ASSERT_NE(b.pMesh, nullptr) << c.kind;
        EXPECT_NE(std::string(b.pMesh->path).find(kMeshes[c.kind]), std::string::npos) << b.pMesh->path;
        // The glow has no texture of its own: its index equals either the spark texture's or the
        // large glow's. For kinds without a glow neither branch runs, as bGlow was already
        // checked.
        if (c.glowTexture == 1) {
            EXPECT_EQ(b.iGlowTexture, b.iSparkTexture);
            EXPECT_FALSE(b.pGlow->large);
        } else if (c.glowTexture == 2) {
            EXPECT_EQ(b.iGlowTexture, b.iLargeGlowTexture);
            EXPECT_TRUE(b.pGlow->large);
        }
    }
    // An episode out of range takes the nearest look instead of reading past the table.
    b.SetKind(7);
    EXPECT_EQ(b.iKind, 3);
    // From here b dangles. What can still be checked is the smoke texture index, which lives
    // outside the bullet and returns to -1 when the bullet goes.
    bullet.reset();
    EXPECT_EQ(iSmokeTexture, -1);
}

TEST_F(ShotFixture, ABallFromAFiringPointLandsOnTheTargetAlongItsArc)
{
    CBullet& b = Bullet(0);
    b.Start(2, 3, 5.5f, 7.5f);
    EXPECT_TRUE(b.bInFlight);
    const float dt = 0.01f;
    Device.fFrameTime = dt;
    float t = 0;
    D3DVECTOR before = b.position;
    // The loop is written out here because every frame's step is inspected. The tick clock is not
    // advanced, so the frame time alone has to carry the ball to its landing; the 5 second bound
    // ends the loop if it does not.
    while (b.bInFlight && t < 5) {
        b.Render();
        t += dt;
        D3DVECTOR step{b.position.x - before.x, b.position.y - before.y, b.position.z - before.z};
        float len = std::sqrt(Dot(step, step));
        // The nose points where the ball goes next: along the arc.
        if (b.bInFlight && len > 0) {
            // Dividing by the step length gives the cosine of the angle between nose and movement,
            // provided normal has unit length. A value of 0.98 allows about 11 degrees, and the
            // len > 0 test above prevents a division by zero.
            EXPECT_GT(Dot(b.normal, step) / len, 0.98f) << t;
        }
        before = b.position;
    }
    // Landing is noticed only at the end of a frame, so the count can run past the true time; two
    // frames, 0.02 s, are allowed.
    EXPECT_NEAR(t, kFlightTime, 2 * dt);
    EXPECT_LE(b.position.y, 0.0f);
    EXPECT_NEAR(b.position.x, 5.5f, 0.05f);
    EXPECT_NEAR(b.position.z, 7.5f, 0.05f);
    EXPECT_GT(b.puffs.count, 5); // a trail behind it
    EXPECT_NE(Log().find("Bullet Start Begin"), std::string::npos);
}

TEST_F(ShotFixture, ABallFromOffTheBoardFallsFromTheApexOnTheShootersSide)
{
    CBullet& b = Bullet(1);
    // Indexed by the starting z, which must be a whole number from 3 to 8, so nine entries
    // suffice. The assertions in the loop stop the test before a value outside that range could be
    // used as an index.
    bool seen[9] = {};
    // If the six rows are equally likely, a given row is missed by all 60 throws with a chance of
    // (5/6)^60, about 0.00002, and the fixed seed makes the outcome repeat.
    for (int i = 0; i < 60; ++i) {
        bool local = i % 2 == 0;
        b.Start2(15.5f, 0.1f, 6.5f, local);
        EXPECT_FLOAT_EQ(b.position.x, local ? 3.0f : 16.0f);
        EXPECT_NEAR(b.position.y, 8.7822f, 1e-3f);
        float z = b.position.z;
        ASSERT_EQ(z, std::floor(z));
        ASSERT_GE(z, 3.0f);
        ASSERT_LE(z, 8.0f);
        seen[static_cast<int>(z)] = true;
    }
    for (int z = 3; z <= 8; ++z)
        EXPECT_TRUE(seen[z]) << z;
    b.Start2(15.5f, 0.1f, 6.5f, false);
    float t = FlyUntilLanded(0.01f);
    EXPECT_NEAR(t, kHalfTime, 0.02f);
    EXPECT_NEAR(b.position.x, 15.5f, 0.1f);
    EXPECT_NEAR(b.position.z, 6.5f, 0.1f);
    std::string log = Log();
    EXPECT_NE(log.find("Bullet Start2  begin"), std::string::npos);
    EXPECT_NE(log.find("Bullet Start2  end"), std::string::npos);
}

TEST_F(ShotFixture, ALightBeamEndsExactlyOnItsPointThenFlashesAndThrowsSparks)
{
    CBullet& b = Bullet(3);
    // The longest frames the device gives: each step then spans more than
    // the waypoint's reach, which must not leave the shot circling it.
    struct Case {
        bool start2, local;
        float toX, toZ, dt;
    } cases[] = {
        {false, false, 15.5f, 6.5f, 0.05f}, {false, false, 21.5f, 10.5f, 0.05f}, {true, true, 21.5f, 1.5f, 0.05f},
        {true, false, 1.5f, 10.5f, 0.05f},  {true, true, 12.5f, 5.5f, 0.033f},   {false, false, 4.5f, 2.5f, 0.01f},
    };
    for (const Case& c : cases) {
        // Sparks from the previous landing would otherwise count towards the 10 to 49 expected
        // from this one.
        b.sparks.Clear();
        if (c.start2)
            b.Start2(c.toX, 0.1f, c.toZ, c.local);
        else
            b.Start(2, 3, c.toX, c.toZ);
        float t = FlyUntilLanded(c.dt);
        // A shot still circling its waypoint would use up the 30 second limit and come back in
        // flight, so this assertion is what catches it.
        ASSERT_FALSE(b.bInFlight) << c.toX << " " << c.toZ << " dt " << c.dt;
        EXPECT_LT(t, 6.0f);
        // The end point is matched to float precision, unlike the ball's, which has a tolerance.
        // The height is 3.0 even where Start2 was given 0.1.
        EXPECT_FLOAT_EQ(b.position.x, c.toX);
        EXPECT_FLOAT_EQ(b.position.y, 3.0f);
        EXPECT_FLOAT_EQ(b.position.z, c.toZ);
        EXPECT_TRUE(b.pBeam->active);
        EXPECT_GE(b.sparks.count, 10);
        EXPECT_LE(b.sparks.count, 49);
    }
    // The mesh stays at the landing point while the flash lasts, then goes.
    Device.fFrameTime = 0.05f;
    // Emptying the call list makes the count below cover a single frame.
    RenderNullClearCalls();
    b.Render();
    EXPECT_EQ(Count("Draw 4 "), 1); // the mesh, an indexed list
    // With the frame drawn above, these twelve make 13 x 0.05 = 0.65 s, by which time the flash
    // must have ended.
    for (int i = 0; i < 12; ++i)
        b.Render();
    EXPECT_FALSE(b.pBeam->active);
    RenderNullClearCalls();
    b.Render();
    EXPECT_EQ(Count("Draw 4 "), 0);
}

TEST_F(ShotFixture, ARocketClimbsFromTheWaterTurnsSmoothlyAndComesDownOnItsTarget)
{
    CBullet& b = Bullet(2);
    b.Start(2, 3, 15.5f, 6.5f);
    ASSERT_EQ(b.waypoints.count, 4);
    Device.fFrameTime = 0.02f;
    // Straight up from the water to the first waypoint.
    while (b.iWaypoint == 0 && b.bInFlight) {
        // While iWaypoint is 0 the rocket is still heading for its first waypoint, so x and z must
        // stay at the launch point (2, 3) and only the height may change.
        b.Render();
        EXPECT_NEAR(b.position.x, 2.0f, 1e-4f);
        EXPECT_NEAR(b.position.z, 3.0f, 1e-4f);
    }
    // Then the blended heading turns it over several frames, not at once.
    D3DVECTOR last = b.heading;
    int turning = 0;
    for (int i = 0; i < 40 && b.bInFlight; ++i) {
        b.Render();
        float cosine = Dot(last, b.heading);
        EXPECT_GT(cosine, 0.9f) << i; // under about 25 degrees a frame
        // A cosine below 0.99999 means a turn of more than about a quarter of a degree, so frames
        // of straight flight are not counted.
        if (cosine < 0.99999f)
            ++turning;
        last = b.heading;
    }
    EXPECT_GT(turning, 5);
    // Continues from wherever the forty frames above left the rocket and does not start it again.
    FlyUntilLanded(0.02f);
    ASSERT_FALSE(b.bInFlight);
    // A rocket may land up to one unit from its target, and it leaves neither sparks nor a flash,
    // unlike the light beam.
    EXPECT_LT(Dist(b.position, {15.5f, 0, 6.5f}), 1.0f);
    EXPECT_EQ(b.sparks.count, 0);
    EXPECT_FALSE(b.pBeam->active);
}

TEST_F(ShotFixture, ARocketInTheLongestFramesStillLandsFromEitherSide)
{
    CBullet& b = Bullet(2);
    for (bool local : {true, false}) {
        // The same bullet flies twice, so the second start must replace the waypoints and state
        // left by the first landing.
        b.Start2(local ? 17.5f : 5.5f, 0.1f, 4.5f, local);
        float t = FlyUntilLanded(0.05f);
        ASSERT_FALSE(b.bInFlight);
        EXPECT_LT(t, 10.0f);
        EXPECT_LT(Dist(b.position, {local ? 17.5f : 5.5f, 0, 4.5f}), 1.0f);
    }
}

TEST_F(ShotFixture, WithFunShootOffAShotShowsNothingSoundsNothingAndLandsAtOnce)
{
    // The manager is created so that the silence below comes from the switch and not from having
    // nothing to play on.
    CSoundManager& s = Sounds();
    CBullet& b = Bullet(2);
    bSceneFunShoot = false;
    b.Start(2, 3, 15.5f, 6.5f);
    EXPECT_EQ(b.pFlightSound, nullptr);
    EXPECT_FALSE(s.pSlots[SND_NONGRID]->IsPlaying());
    EXPECT_FALSE(s.pSlots[SND_HIT]->IsPlaying());
    // The shot still counts as in flight until the next Render, which lands it without drawing, so
    // code waiting on bInFlight sees the usual change from true to false.
    EXPECT_TRUE(b.bInFlight);
    RenderNullClearCalls();
    b.Render();
    EXPECT_FALSE(b.bInFlight);
    EXPECT_TRUE(RenderNullCalls().empty());
    EXPECT_EQ(b.puffs.count, 0);
}

TEST_F(ShotFixture, EachKindPlaysItsFlightSounds)
{
    CSoundManager& s = Sounds();
    struct Case {
        // first is the slot heard at launch. loop is the slot that sounds during the flight, or -1
        // for the balls, which have none.
        int kind, first;
        LONG volume;
        int loop;
    } cases[] = {
        {0, SND_SHOOT, 0, -1},
        {1, SND_SHOOT, 0, -1},
        {2, SND_HIT, -400, SND_NONGRID},
        {3, SND_SHOOT_SPACE, -1200, SND_LIGHT_FLY},
    };
    CBullet& b = Bullet(0);
    for (const Case& c : cases) {
        // Kinds 0 and 1 share a launch sound, so without this the second could pass on what the
        // first left playing.
        s.StopAll();
        b.SetKind(c.kind);
        b.Start(2, 3, 15.5f, 6.5f);
        CSound* first = s.pSlots[c.first];
        EXPECT_TRUE(first->IsPlaying()) << c.kind;
        EXPECT_EQ(first->iVolume, c.volume) << c.kind;
        if (c.loop < 0) {
            EXPECT_EQ(b.pFlightSound, nullptr);
        } else {
            EXPECT_EQ(b.pFlightSound, s.pSlots[c.loop]) << c.kind;
            EXPECT_TRUE(s.pSlots[c.loop]->IsPlaying());
            EXPECT_TRUE(s.pSlots[c.loop]->bCurLoop);
            // It stays where the shot set out.
            EXPECT_FLOAT_EQ(s.pSlots[c.loop]->params.vPosition.x, 2.0f);
            EXPECT_FLOAT_EQ(s.pSlots[c.loop]->params.vPosition.z, 3.0f);
        }
        FlyUntilLanded(0.02f);
        if (c.loop >= 0) {
            EXPECT_FALSE(s.pSlots[c.loop]->IsPlaying()) << c.kind;
        }
        EXPECT_EQ(b.pFlightSound, nullptr);
    }
    // The light beam's landing flash has its own sound.
    EXPECT_TRUE(s.pSlots[SND_LIGHT]->IsPlaying());
}

TEST_F(ShotFixture, StopSilencesTheRocketAndClearsItsTrailAtOnce)
{
    CSoundManager& s = Sounds();
    CBullet& b = Bullet(2);
    b.Start(2, 3, 15.5f, 6.5f);
    Device.fFrameTime = 0.02f;
    for (int i = 0; i < 30; ++i)
        b.Render();
    // Confirms that after 30 x 0.02 = 0.6 s there is a trail and a playing loop, since otherwise
    // the checks after Stop would prove nothing.
    ASSERT_GT(b.puffs.count, 0);
    ASSERT_TRUE(s.pSlots[SND_NONGRID]->IsPlaying());
    b.Stop();
    EXPECT_FALSE(b.bInFlight);
    EXPECT_EQ(b.puffs.count, 0);
    EXPECT_FALSE(s.pSlots[SND_NONGRID]->IsPlaying());
    EXPECT_EQ(b.pFlightSound, nullptr);
}

TEST_F(ShotFixture, ARestartInFlightKeepsHoldOfTheLoopingSound)
{
    CSoundManager& s = Sounds();
    CBullet& b = Bullet(2);
    b.Start(2, 3, 15.5f, 6.5f);
    Device.fFrameTime = 0.02f;
    for (int i = 0; i < 10; ++i)
        b.Render();
    // The loop is still playing when the next shot starts.
    b.Start(4, 5, 18.5f, 2.5f);
    // Both shots use the same slot. If the restart lost this pointer, the landing would have no
    // way to stop the loop, which the last check would show.
    EXPECT_EQ(b.pFlightSound, s.pSlots[SND_NONGRID]);
    FlyUntilLanded(0.02f);
    EXPECT_FALSE(s.pSlots[SND_NONGRID]->IsPlaying());
}

TEST_F(ShotFixture, WithoutASoundManagerTheShotFliesSilently)
{
    // Sounds() is not called in this test, so the bullet has no manager to ask and pFlightSound
    // must stay null. The landing flash does not depend on sound and still appears.
    CBullet& b = Bullet(3);
    b.Start(2, 3, 15.5f, 6.5f);
    EXPECT_EQ(b.pFlightSound, nullptr);
    FlyUntilLanded(0.02f);
    EXPECT_FALSE(b.bInFlight);
    EXPECT_TRUE(b.pBeam->active);
}

} // namespace
