/*
 * Checks how the object manager keeps the ship records, boards, counters, bullet holes and scene
 * models in step as the game state, the screen or the episode changes. Most tests use a fixture
 * with both fleets and no models; the episode test loads models from a config text instead. A ship
 * record carries the game (cells, afloat, wreck) while a model only shows it, so records must
 * survive when models are replaced. The bullet tests run in a temporary folder and touch the
 * global Device, so they put the folder and screen size back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <set>
#include <string>
#include <utility>

#include "engine/Device.h"
#include "engine/Random.h"
#include "engine/Config.h"
#include "game/ObjectManager.h"
#include "game/MessagePort.h"
#include "scene/Camera.h"
#include "scene/CameraManager.h"
#include "scene/SceneObject.h"
#include "scene/ShipObject.h"

namespace {

// Gives each test both full fleets, ten ships a side, with the enemy's told apart by the suffix
// "_e". The records are handed to the manager and the fixture keeps no pointer to them; tests look
// them up by name.
struct Scene : ::testing::Test {
    CObjectManager om;
    void SetUp() override
    {
        for (const char* suffix : {"", "_e"})
            for (int size = 4; size >= 1; --size)
                for (int k = 1; k <= kFleetCount[size - 1]; ++k)
                    om.AdoptShip(new CBoardShip(("ship" + std::to_string(size) + std::to_string(k) + suffix).c_str(),
                                                size));
    }
    CBoardShip* Ship(const char* name) { return om.FindShip(name); }
};

TEST_F(Scene, EnteringPlacementStartsAFreshGame)
{
    // Leaves traces of an earlier game on one enemy ship and in the counters, so that the checks
    // below can tell a real reset from untouched defaults.
    CBoardShip* s = Ship("ship21_e");
    s->Sink();
    ASSERT_TRUE(s->AddCell({1, 1}));
    om.Counters().enemyAfloat[0] = 0;
    om.OnGameStateChanged(CObjectManager::kPlacement);
    EXPECT_EQ(FleetCounters::Total(om.Counters().enemyAfloat), kFleetShips);
    EXPECT_EQ(om.EnemyBoard().ShipCount(), kFleetShips);
    // The enemy fleet is listed at once because its cells arrive by message; the own board starts
    // empty, as each ship joins it when placed.
    EXPECT_EQ(om.OwnBoard().ShipCount(), 0);
    EXPECT_TRUE(s->bAfloat);
    EXPECT_FALSE(s->bWreck);
    EXPECT_FALSE(s->bVisible);
    EXPECT_EQ(s->CellCount(), 0);
    om.OnGameStateChanged(CObjectManager::kWaitOpponent);
    EXPECT_TRUE(Ship("ship41")->bBobbing);
}

TEST_F(Scene, ReplayKeepsTheFleetsAndRefloatsThem)
{
    om.OnGameStateChanged(CObjectManager::kPlacement);
    CBoardShip* two = Ship("ship21");
    ASSERT_TRUE(om.OwnBoard().PlaceShip(3, 3, two, false));
    // The two lies along x from (3, 3), so its cells are (3, 3) and (4, 3), and both are hit
    // before it is destroyed.
    om.OwnBoard().MarkHit(3, 3);
    om.OwnBoard().MarkHit(4, 3);
    ASSERT_TRUE(om.OwnBoard().DestroyShip(2, 3, 3));
    FleetCounters::Sink(om.Counters().ownAfloat, 2);
    om.OnGameStateChanged(CObjectManager::kReplay);
    EXPECT_TRUE(two->bAfloat);
    EXPECT_FALSE(two->bWreck);
    EXPECT_EQ(two->CellCount(), 2);
    // The replay drops the shots but not the layout: the cell loses its hit and still knows that a
    // ship of size 2 lies on it.
    EXPECT_EQ(om.OwnBoard().CellAt(3, 3).hit, 0);
    EXPECT_EQ(om.OwnBoard().CellAt(3, 3).shipSize, 2);
    // Counters are indexed by size less one. The two sunk above had lowered this entry to 2, and
    // the replay brings back the full 3.
    EXPECT_EQ(om.Counters().ownAfloat[1], 3);
}

TEST_F(Scene, LookupIgnoresCase)
{
    EXPECT_EQ(om.FindShip("SHIP41_E"), Ship("ship41_e"));
    EXPECT_NE(om.FindShip("ship41"), om.FindShip("ship41_e"));
    EXPECT_EQ(om.FindShip("ship51"), nullptr);
}

// Sets up four listed ships of which only two qualify: ship12 no longer floats and ship13 has no
// cells to fire from.
TEST_F(Scene, RandomLiveShipIsAfloatOfACountedSizeAndHasAGun)
{
    om.OnGameStateChanged(CObjectManager::kPlacement);
    CBoard& own = om.OwnBoard();
    ASSERT_TRUE(own.PlaceShip(1, 0, Ship("ship41"), false));
    ASSERT_TRUE(own.PlaceShip(9, 9, Ship("ship11"), false));
    ASSERT_TRUE(own.PlaceShip(9, 5, Ship("ship12"), false));
    own.AddShip(Ship("ship13")); // listed, but without cells
    Ship("ship12")->bAfloat = false;
    int* afloat = om.Counters().ownAfloat;
    // Only sizes 1 and 4 are counted as afloat, matching the two ships that may be drawn.
    afloat[0] = 1, afloat[1] = 0, afloat[2] = 0, afloat[3] = 1;
    SRand(9);
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
        if (CBoardShip* s = om.GetRandomOwnLiveShip()) {
            seen.insert(s->Name());
            Cell gun;
            EXPECT_TRUE(s->RandomCell(gun));
            EXPECT_TRUE(s->HasCell(gun));
        }
    EXPECT_EQ(seen, (std::set<std::string>{"ship11", "ship41"}));
    for (int& n : om.Counters().ownAfloat)
        n = 0;
    // With every counter at 0 no size can be chosen, although ships on the board still float.
    EXPECT_EQ(om.GetRandomOwnLiveShip(), nullptr);
    Cell none;
    EXPECT_FALSE(Ship("ship13")->RandomCell(none));
}

// Runs in a fresh folder holding the first `pictures` bullet pictures and
// one more after a gap.
struct BulletFolder {
    // The folder to return to. Pictures are looked up relative to the working directory, which is
    // why the object changes it for its lifetime.
    char cwd[4096];
    explicit BulletFolder(int pictures)
    {
        namespace fs = std::filesystem;
        EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
        const fs::path dir = fs::path(::testing::TempDir()) / ("boards_bullets_" + std::to_string(::getpid()) + "_" +
                                                               std::to_string(pictures));
        fs::remove_all(dir);
        fs::create_directories(dir / "data" / "maps" / "bullets");
        // One byte per file is enough, since the tests look at how many pictures are counted and
        // not at what they show.
        for (int n = 1; n <= pictures; ++n)
            std::ofstream(dir / "data" / "maps" / "bullets" / ("bullet" + std::to_string(n) + ".jpg")) << "x";
        // For one picture this writes bullet3.jpg beside bullet1.jpg; the missing number 2 must
        // end the count at 1.
        std::ofstream(dir / "data" / "maps" / "bullets" / ("bullet" + std::to_string(pictures + 2) + ".jpg")) << "x";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~BulletFolder() { EXPECT_EQ(chdir(cwd), 0); }
};

TEST_F(Scene, BulletPicturesCountUpToTheFirstGap)
{
    for (int pictures : {0, 1, 3}) {
        BulletFolder folder(pictures);
        // Called again for each folder without a destroy between, so the count must start over and
        // not add to the last one.
        om.OnDeviceCreate();
        EXPECT_EQ(om.BulletTextureCount(), pictures);
    }
    om.OnDeviceDestroy();
    EXPECT_EQ(om.BulletTextureCount(), 0);
}

TEST_F(Scene, AtMostThreeBulletHolesOnOneHitInFive)
{
    SRand(1);
    for (int i = 0; i < 200; ++i)
        om.AddBulletHole();
    EXPECT_EQ(om.BulletHoleCount(), 0); // no pictures: no holes
    BulletFolder folder(1);
    om.OnDeviceCreate();
    int calls = 0;
    // A hit leaves a hole only by chance, so the test calls until the first appears, with a limit
    // in case none ever does.
    while (om.BulletHoleCount() < 1 && calls < 1000)
        om.AddBulletHole(), ++calls;
    EXPECT_EQ(om.BulletHoleCount(), 1);
    for (int i = 0; i < 500; ++i)
        om.AddBulletHole();
    EXPECT_EQ(om.BulletHoleCount(), CObjectManager::kMaxBulletHoles);
    for (int i = 0; i < om.BulletHoleCount(); ++i) {
        const BulletHole& h = om.BulletHoleAt(i);
        EXPECT_EQ(h.texture, 0); // the only picture
        // Sizes and centres are fractions of the screen; the small margin allows for float
        // rounding at the ends of the range.
        EXPECT_GE(h.halfSize, 0.016f - 1e-6f);
        EXPECT_LE(h.halfSize, 0.03f + 1e-6f);
        // A centre at least half a size from the origin keeps the unturned square from crossing
        // the left or top edge.
        EXPECT_GE(h.centreX, h.halfSize);
        EXPECT_GE(h.centreY, h.halfSize);
    }
    om.ClearBulletHoles();
    EXPECT_EQ(om.BulletHoleCount(), 0);
}

TEST_F(Scene, BulletHolesLieOnTheDevicesScreenAndFollowANewMode)
{
    const int savedW = Device.iWidth, savedH = Device.iHeight;
    // Turning the square doesn't move the mean of its corners, so the average gives the centre
    // whatever the angle.
    auto centre = [](const BulletHole& h) {
        float x = 0, y = 0;
        for (const auto& v : h.vertices)
            x += v.x / 4, y += v.y / 4;
        return std::pair{x, y};
    };
    SRand(3);
    BulletFolder folder(1);
    Device.iWidth = 800, Device.iHeight = 600;
    om.OnDeviceCreate();
    while (om.BulletHoleCount() < 1)
        om.AddBulletHole();
    const BulletHole& h = om.BulletHoleAt(0);
    EXPECT_NEAR(centre(h).first, 800 * h.centreX, 0.01f);
    EXPECT_NEAR(centre(h).second, 600 * h.centreY, 0.01f);
    Device.iWidth = 1280, Device.iHeight = 1024;
    // A new device keeps the existing hole and rebuilds its vertices: a centre at 0.5 moves from
    // pixel 400 to pixel 640. The reference h stays in use across the call, so the hole must not
    // move in memory.
    om.OnDeviceCreate();
    EXPECT_NEAR(centre(om.BulletHoleAt(0)).first, 1280 * h.centreX, 0.01f);
    EXPECT_NEAR(centre(om.BulletHoleAt(0)).second, 1024 * h.centreY, 0.01f);
    Device.iWidth = savedW, Device.iHeight = savedH;
}

TEST(BulletHoleTest, VerticesAreTheTurnedSquareAsAStrip)
{
    BulletHole h;
    h.halfSize = 0.02f;
    h.centreX = 0.5f;
    h.centreY = 0.25f;
    h.angle = static_cast<float>(M_PI / 2);
    // The half size is scaled by the width for both axes: 0.02 * 1000 = 20 pixels. Scaling y by
    // the height would give 16 and stretch the square.
    h.Build(1000.0f, 800.0f);
    // s = 20 px; corner (-s, +s) turned by 90 degrees is (-s, -s).
    EXPECT_NEAR(h.vertices[0].x, 500.0f - 20.0f, 1e-3f);
    EXPECT_NEAR(h.vertices[0].y, 200.0f - 20.0f, 1e-3f);
    EXPECT_NEAR(h.vertices[3].x, 500.0f + 20.0f, 1e-3f);
    EXPECT_NEAR(h.vertices[3].y, 200.0f + 20.0f, 1e-3f);
    EXPECT_FLOAT_EQ(h.vertices[0].v, 1.0f);
    EXPECT_FLOAT_EQ(h.vertices[1].u, 0.0f);
    EXPECT_FLOAT_EQ(h.vertices[1].v, 0.0f);
    EXPECT_FLOAT_EQ(h.vertices[2].u, 1.0f);
    // The vertices are already in screen space, so rhw is 1, and opaque white leaves the picture's
    // colours as they are.
    EXPECT_FLOAT_EQ(h.vertices[2].rhw, 1.0f);
    EXPECT_EQ(h.vertices[2].diffuse, 0xFFFFFFFFu);
}

TEST_F(Scene, EnemyBoardFindsItsShipsForTheReceivedLayout)
{
    om.OnGameStateChanged(CObjectManager::kPlacement);
    // Placement has listed the whole enemy fleet, so the list is emptied to let the received cell
    // bring its ship in.
    om.EnemyBoard().ClearShips();
    // The first argument packs the ship number 41 above the size 4. The sender's column 0 arrives
    // mirrored as column 9.
    EXPECT_TRUE(om.EnemyBoard().ReceiveShipCell((41 << 16) | 4, (0 << 16) | 0));
    EXPECT_EQ(om.EnemyBoard().GetLastReceivedShip(), Ship("ship41_e"));
    EXPECT_TRUE(Ship("ship41_e")->HasCell({9, 0}));
}

} // namespace

namespace {

// Two episodes as the config describes them: a list of section names, then one section per object.
// The lists hold the special cases: sea entries out of priority order, SHIP11 in capitals, a ship
// the sea never loaded, and an unknown class.
const char kEpisodes[] = R"([sea_objects]
ship41_sea
isle
ship11_sea
ship41_e_sea
gull

[ship41_sea]
class = ship4
name = ship41
position = 3, 0.3, 4
priority = 5

[ship11_sea]
class = ship1
name = ship11
position = 9, 0.3, 9
priority = 5

[ship41_e_sea]
class = ship4
name = ship41_e
priority = 5

[isle]
class = static
name = isle
priority = 1

[gull]
class = bird
name = gull
priority = 5

[space_objects]
planet
ship41_space
ship11_space
ship41_e_space
ship99_space
nothing

[planet]
class = static
name = planet
transparent = 1
priority = 9

[ship41_space]
class = spaceship4
name = ship41
priority = 5

[ship11_space]
class = spaceship1
name = SHIP11
priority = 5

[ship41_e_space]
class = spaceship4
name = ship41_e
priority = 5

[ship99_space]
class = spaceship1
name = ship99

[nothing]
class = unknown
name = nothing
)";

TEST(SceneObjects, EpisodeChangeSwapsModelsAndKeepsEveryShipsGame)
{
    // The size leaves out the closing zero of the array, which isn't part of the text.
    CConfig config(kEpisodes, static_cast<int>(sizeof kEpisodes - 1), 0, 1);
    CObjectManager om;
    om.LoadObjects(&config, "sea_objects");
    ASSERT_EQ(om.ObjectCount(), 5);
    ASSERT_EQ(om.ShipCount(), 3);
    // Sorted by priority, equal priorities in list order.
    EXPECT_STREQ(om.ObjectAt(0)->name, "isle");
    EXPECT_STREQ(om.ObjectAt(1)->name, "ship41");
    EXPECT_STREQ(om.ObjectAt(2)->name, "ship11");
    EXPECT_STREQ(om.ObjectAt(3)->name, "ship41_e");
    EXPECT_STREQ(om.ObjectAt(4)->name, "gull");
    EXPECT_TRUE(om.FindObject("isle")->visible);
    EXPECT_EQ(om.FindObject("GULL"), om.ObjectAt(4));

    // From here to the next load the game gets a placed four, a sunk one and a received enemy
    // cell, all of which the new episode must keep.
    om.OnGameStateChanged(CObjectManager::kPlacement);
    CBoardShip* four = om.FindShip("ship41");
    CBoardShip* one = om.FindShip("ship11");
    ASSERT_TRUE(om.OwnBoard().PlaceShip(2, 2, four, false));
    ASSERT_TRUE(om.OwnBoard().PlaceShip(9, 9, one, false));
    om.OwnBoard().MarkHit(9, 9);
    ASSERT_TRUE(om.OwnBoard().DestroyShip(1, 9, 9));
    om.EnemyBoard().ReceiveShipCell((41 << 16) | 4, (0 << 16) | 0);
    CBoardShip* received = om.EnemyBoard().GetLastReceivedShip();
    ASSERT_EQ(received, om.FindShip("ship41_e"));
    om.OnFrame();
    // A frame has moved the model to its ship's place on the board, and this position is compared
    // with that of its successor.
    const float x = static_cast<CShipObject*>(om.FindObject("ship41"))->position.x;

    om.LoadObjects(&config, "space_objects");
    EXPECT_EQ(om.FindObject("isle"), nullptr);
    EXPECT_EQ(om.FindObject("gull"), nullptr);
    EXPECT_NE(om.FindObject("planet"), nullptr);
    EXPECT_EQ(om.FindObject("ship99"), nullptr); // named a ship never loaded: skipped
    // Of six listed objects ship99 and the unknown class are dropped, which leaves four.
    EXPECT_EQ(om.ObjectCount(), 4);
    EXPECT_EQ(om.ShipCount(), 3);
    auto* model = dynamic_cast<CSpaceshipObject*>(om.FindObject("ship41"));
    ASSERT_NE(model, nullptr);
    // Checked before the next frame runs, so the new model must have taken over the position
    // during the load itself.
    EXPECT_FLOAT_EQ(model->position.x, x);
    EXPECT_EQ(model->kind, 4);
    // The records kept their game and their boards.
    EXPECT_EQ(om.FindShip("ship41"), four);
    EXPECT_EQ(four->CellCount(), 4);
    EXPECT_TRUE(om.OwnBoard().HasShip(four));
    EXPECT_FALSE(one->bAfloat);
    EXPECT_EQ(om.EnemyBoard().GetLastReceivedShip(), received);
    om.OnFrame();
    auto* wreck = dynamic_cast<CShipObject*>(om.FindObject("ship11"));
    ASSERT_NE(wreck, nullptr);
    // The new model learns from the record that its ship is sunk and shows the wreck without
    // another hit.
    EXPECT_TRUE(wreck->useSecondVisual);
    EXPECT_FALSE(wreck->afloat);
    EXPECT_EQ(om.ObjectAt(om.ObjectCount() - 1), om.FindObject("planet"));
}

} // namespace

namespace {

// Sending a layout needs a port, but only its effect on the camera matters here, so the messages
// are dropped.
struct NullPort : CMessagePort {
    void Send(int, int, int) override {}
};

TEST(SceneCameras, SinkingShakesAndALayoutRestartsTheFlight)
{
    const char text[] = "[camera_fly]\np1\np2\n[p1]\ncenter = 5, 0, 5\n[p2]\ncenter = 15, 0, 5\n";
    CConfig config(text, static_cast<int>(sizeof text - 1), 0, 1);
    CCameraManager cameras(&config);
    CObjectManager om;
    // The cameras are declared before the manager and so outlive its pointer to them.
    om.pCameras = &cameras;
    CBoardShip one("ship11", 1);
    ASSERT_TRUE(om.OwnBoard().PlaceShip(0, 0, &one, false));
    om.OwnBoard().MarkHit(0, 0);
    ASSERT_TRUE(om.OwnBoard().DestroyShip(1, 0, 0));
    EXPECT_NE(dynamic_cast<CCameraShake*>(cameras.pModifier), nullptr);
    EXPECT_FLOAT_EQ(cameras.fModifierTime, 1.0f);

    cameras.Activate(1);
    auto* fly = dynamic_cast<CCameraFly*>(cameras.Active());
    ASSERT_NE(fly, nullptr);
    ASSERT_EQ(fly->points.count, 2);
    // Puts the flight in the middle of its path, so that the return to point 0 is visible.
    fly->current = 1;
    fly->restart = false;
    NullPort port;
    om.OwnBoard().SendFleetLayout(port);
    EXPECT_EQ(fly->current, 0);
    EXPECT_TRUE(fly->restart);
}

} // namespace
