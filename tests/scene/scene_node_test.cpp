/*
 * Scene nodes and the objects built on them are driven through their setters, configuration text
 * and repeated updates, and their pose is read back as numbers. The fixture runs without a device,
 * so it is position, axes and loaded settings that are tested. Motion depends on the global
 * Device.fFrameTime, which a test sets before it calls Update, and on the random generator, which
 * is seeded where the start values matter. Configuration comes from strings in memory, so the
 * sections stand next to the expectations.
 */
#include "SceneFixture.h"

#include "engine/Config.h"
#include "engine/Random.h"
#include "scene/BirdObject.h"
#include "scene/ObjectClasses.h"
#include "scene/SceneObject.h"
#include "scene/ShipObject.h"
#include "scene/StaticObject.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// Passing 0 for eps demands exact equality, which the rest pose checks below rely on.
void ExpectNear(const D3DVECTOR& v, float x, float y, float z, float eps = 1e-4f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

class SceneNodeTest : public SceneFixture {
protected:
    bool WithDevice() override { return false; }
};

} // namespace

TEST_F(SceneNodeTest, WorldAndInverseMatrices)
{
    CSceneNode n;
    n.SetDirection(1, 0, 0); // forward along x, up y: right = up x forward = -z
    n.SetPosition(2, 3, 4);
    ExpectNear(n.LocalToWorldPoint(0, 0, 1), 3, 3, 4);
    ExpectNear(n.LocalToWorldPoint(1, 0, 0), 2, 3, 3);
    ExpectNear(n.LocalToWorldVector(0, 1, 0), 0, 1, 0);
    ExpectNear(n.WorldToLocalPoint(3, 3, 4), 0, 0, 1);
    // Scaling: 1.00005 stays off, 1.001 turns on, and scale comes first.
    n.SetScale(1, 1, 1.00005f);
    EXPECT_FALSE(n.scalingOn);
    n.SetScale(2, 1, 1.001f);
    EXPECT_TRUE(n.scalingOn);
    // One unit along local x becomes two by the scale, then points along -z by the rotation: z = 4
    // - 2 = 2.
    ExpectNear(n.LocalToWorldPoint(1, 0, 0), 2, 3, 2);
    ExpectNear(n.WorldToLocalPoint(2, 3, 2), 1, 0, 0);
    // A normal along the direction: no right axis, and no NaN in the inverse.
    CSceneNode flat;
    // The normal equals the node's default direction, so their cross product is zero and cannot be
    // normalised.
    flat.SetNormal(0, 0, 1);
    D3DVECTOR p = flat.WorldToLocalPoint(1, 2, 3);
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
    EXPECT_EQ(flat.rotation._11, 0.0f);
}

TEST_F(SceneNodeTest, HoldBatchesChangesIntoOneRebuild)
{
    CSceneNode n;
    // While the count is above zero the setters only mark the matrix stale. Setting it back to 0
    // by hand rebuilds nothing; the next conversion does.
    n.holdCount = 1;
    n.SetPosition(1, 0, 0);
    n.SetDirection(0, 0, -1);
    n.SetNormal(0, 1, 0);
    EXPECT_TRUE(n.worldStale);
    EXPECT_EQ(n.world._41, 0.0f); // not rebuilt yet
    n.holdCount = 0;
    ExpectNear(n.LocalToWorldPoint(0, 0, 0), 1, 0, 0); // stale: rebuilt when asked
    EXPECT_FALSE(n.worldStale);
}

TEST_F(SceneNodeTest, Rotations)
{
    CSceneNode n;
    // A positive quarter turn about y takes z to x, the left-handed sense. The turn of kind 3
    // below undoes it.
    n.RotateAboutAxis(0, 1, 0, kPi / 2);
    ExpectNear(n.direction, 1, 0, 0);
    n.RotateAbout(3, -kPi / 2);
    ExpectNear(n.direction, 0, 0, 1);
    n.RotateAbout(9, 1.0f); // no such kind
    ExpectNear(n.direction, 0, 0, 1);
    n.SetPosition(2, 0, 0);
    // The arguments are the axis, a point on the line and the angle. Half a turn about the
    // vertical line through x = 1 takes x = 2 to 0 and reverses the direction as well.
    n.RotateAboutLine({0, 1, 0}, {1, 0, 0}, kPi);
    ExpectNear(n.position, 0, 0, 0);
    ExpectNear(n.direction, 0, 0, -1);
    CSceneNode e;
    e.RotateEuler(0, 0, 0);
    ExpectNear(e.direction, 0, 0, 1);
    ExpectNear(e.normal, 0, 1, 0);
}

TEST_F(SceneNodeTest, ObjectSectionsAndTheWreckName)
{
    // The suffix goes before the first dot, or at the end if there is none.
    EXPECT_EQ(SecondVisualName("boat"), "boat_2");
    EXPECT_EQ(SecondVisualName("boat.vcn"), "boat_2.vcn");
    EXPECT_EQ(SecondVisualName("a.b.c"), "a_2.b.c");
    std::string text = "[hull]\nposition = 1, 2, 3\nvisual = none.vcn\npriority = 4\nlighting = 0\n"
                       "[named]\nname = ship41\n[longname]\nname = " +
                       std::string(300, 'x') + "\n";
    CConfig config(text.c_str(), 0, 1);
    CSceneObject a;
    a.Load(&config, "hull");
    ExpectNear(a.position, 1, 2, 3);
    EXPECT_STREQ(a.name, ""); // the section name does not stay
    EXPECT_EQ(a.priority, 4);
    EXPECT_EQ(a.lighting, 0);
    EXPECT_EQ(a.firstVisual, nullptr);
    EXPECT_EQ(a.secondVisual, nullptr);
    a.visible = true;
    a.Render(); // nothing to draw, no crash
    CSceneObject b;
    b.Load(&config, "named");
    EXPECT_STREQ(b.name, "ship41");
    CSceneObject c;
    c.Load(&config, "longname");
    // An overlong name is cut to 63 characters instead of overrunning its field.
    EXPECT_EQ(std::strlen(c.name), 63u);
    // Alpha smoothing: 0.9 per update, below 0.05 after 29 frames.
    c.alphaTarget = 0;
    // Starting from 1, 28 updates leave 0.9^28 = 0.0523 and 29 leave 0.0471, so 29 is the first
    // count below 0.05.
    for (int i = 0; i < 29; ++i)
        c.Update();
    EXPECT_LT(c.Alpha(), 0.05f);
    EXPECT_GT(c.Alpha(), 0.04f);
}

TEST_F(SceneNodeTest, ClassTable)
{
    CConfig config("[a]\nclass = Ship3\n[b]\nclass = spaceship2\n[c]\nclass = boat\n[d]\nx = 1\n[e]\nclass = starsky\n",
                   0, 1);
    // Names match without regard to case. The numbered spaceships follow the four ships, so
    // spaceship2 is 4 + 2 = 6, and both an unknown name and a section without a class give 0.
    EXPECT_EQ(GetObjectClass(&config, "a"), 3);
    EXPECT_EQ(GetObjectClass(&config, "b"), 6);
    EXPECT_EQ(GetObjectClass(&config, "c"), 0);
    EXPECT_EQ(GetObjectClass(&config, "d"), 0);
    EXPECT_EQ(GetObjectClass(&config, "e"), 11);
}

TEST_F(SceneNodeTest, ShipsBobAndComeBackToRest)
{
    CConfig config("[s]\nposition = 5, 0.3, 5\ndirection = 1, 0, 0\ndelta_h = 0.2\n", 0, 1);
    CShipObject ship(&config, "s");
    EXPECT_FLOAT_EQ(ship.deltaH, 0.2f);
    EXPECT_TRUE(ship.afloat);
    SRand(1);
    ship.SetBobbing(true);
    // The phase advances by 0.0125 in a 0.01 s frame, so starting that far short makes Update land
    // on the extreme itself. The crest is the loaded height 0.3 and the trough lies 0.08 below it.
    ship.verticalPhase = kPi / 2 - 0.0125f; // one frame of 0.01 s before the crest
    Device.fFrameTime = 0.01f;
    ship.Update();
    EXPECT_NEAR(ship.position.y, 0.3f, 1e-5f);
    ship.verticalPhase = 3 * kPi / 2 - 0.0125f;
    ship.Update();
    EXPECT_NEAR(ship.position.y, 0.22f, 1e-5f);
    // The ship faces along x, so a roll tips the normal into z and the arcsine of that component
    // is the roll angle.
    EXPECT_LE(std::fabs(std::asin(std::fabs(ship.normal.z))), 0.0751f); // rolled about its forward axis (x)
    ship.SetBobbing(true); // again: the bobbed pose is not the new rest pose
    ship.SetBobbing(false);
    // With a tolerance of 0 the saved rest pose must come back unchanged, not be recomputed with
    // rounding.
    ExpectNear(ship.position, 5, 0.3f, 5, 0);
    ExpectNear(ship.normal, 0, 1, 0, 0);
    // 1000 seconds of motion at 0.01 s a step: the phase has to wrap at a full turn, as a growing
    // float would lose precision.
    for (int i = 0; i < 100000; ++i)
        ship.rollPhase += 0, ship.SetBobbing(true), ship.Update();
    EXPECT_LT(ship.rollPhase, 2 * kPi + 1e-3f);
}

TEST_F(SceneNodeTest, StaticScenery)
{
    CConfig config("[still]\nposition = 1, 0, 1\n[float]\nposition = 1, 0, 1\nnoise = yes\n"
                   "[mirror]\nreflect = on\nvisual = none.vcn\n",
                   0, 1);
    CStaticObject still(&config, "still");
    EXPECT_EQ(still.kind, 10);
    Device.fFrameTime = 0.05f;
    for (int i = 0; i < 50; ++i)
        still.Update();
    ExpectNear(still.position, 1, 0, 1, 0);
    CStaticObject floating(&config, "float");
    // The extremes start the wrong way round so that the first update replaces both.
    float lo = 1, hi = -1;
    // 400 steps of 0.05 s are 20 seconds, long enough for the sway to reach both ends of its range
    // of 0.04 either way.
    for (int i = 0; i < 400; ++i) {
        floating.Update();
        lo = std::min(lo, floating.position.y);
        hi = std::max(hi, floating.position.y);
        EXPECT_NEAR(floating.direction.z, 1, 1e-4f); // swaying about its own direction keeps it
    }
    EXPECT_NEAR(lo, -0.04f, 2e-3f);
    EXPECT_NEAR(hi, 0.04f, 2e-3f);
    CStaticObject mirror(&config, "mirror");
    EXPECT_EQ(mirror.reflect, 1);
}

TEST_F(SceneNodeTest, BirdsStartHighAndStayInTheirBand)
{
    CConfig config("[gull]\nposition = 100, 100, 100\n", 0, 1);
    SRand(7);
    // Start values are random, so twenty birds are drawn. The configured 100, 100, 100 is not
    // kept: height is exactly 20, x and z fall between -25 and 0, and the speed is 3.
    for (int k = 0; k < 20; ++k) {
        CBirdObject bird(&config, "gull");
        EXPECT_EQ(bird.kind, 9);
        EXPECT_FLOAT_EQ(bird.position.y, 20);
        EXPECT_GE(bird.position.x, -25);
        EXPECT_LE(bird.position.x, 0);
        EXPECT_GE(bird.position.z, -25);
        EXPECT_LE(bird.position.z, 0);
        EXPECT_NEAR(std::sqrt(Dot(bird.velocity, bird.velocity)), 3, 1e-4f);
    }
    CBirdObject high(&config, "gull");
    high.position.y = 30;
    high.velocity = {0, 1, 0};
    Device.fFrameTime = 0.02f;
    float vy = high.velocity.y;
    // Five steps cover a tenth of a second. A single step may still add a little upward speed, but
    // over all of them it must fall from 1 to below 0.8.
    for (int i = 0; i < 5; ++i) {
        high.Update();
        EXPECT_LT(high.velocity.y, vy + 0.06f);
        vy = high.velocity.y;
    }
    EXPECT_LT(vy, 0.8f);
}
