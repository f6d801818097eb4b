// Ship placement by mouse and at random on the own board.
#include <gtest/gtest.h>

#include <set>

#include "PickScene.h"
#include "engine/Config.h"
#include "engine/Random.h"
#include "game/HotSeat.h"
#include "game/NetworkSession.h"
#include "scene/CameraManager.h"

namespace {

using Placement = PickScene;

TEST_F(Placement, PickCellNamesTheBoardAndCellUnderTheCursor)
{
    // The own board starts at world x = 1, so the centre of column 9 is at 1 + 9 + 0.5 = 10.5. The
    // point is won back from a cursor position, hence the tolerance.
    Cell c;
    WorldPoint p;
    AimAtCell(om.OwnBoard(), 9, 2);
    EXPECT_EQ(om.PickCell(c, &p), coOwn);
    EXPECT_EQ(c, (Cell{9, 2}));
    EXPECT_NEAR(p.x, 10.5f, 0.05f);
    AimAtCell(om.EnemyBoard(), 0, 7);
    // The world point is optional: with null for it the board and the cell are still reported.
    EXPECT_EQ(om.PickCell(c, nullptr), coEnemy);
    EXPECT_EQ(c, (Cell{0, 7}));
    // x = 11.5 is in the gap between the own board, which ends before 11, and the enemy board,
    // which starts at 12. No cell is found, but the point on the water is still filled in.
    AimAt({11.5f, 0, 5});
    EXPECT_EQ(om.PickCell(c, &p), coNone);
    EXPECT_NEAR(p.z, 5.0f, 0.05f);
}

TEST_F(Placement, SelectShipTakesTheNextShipOfASizeByName)
{
    // The argument is the ship's length less one. The first digit of the name is that length, the
    // second agrees with the number of such ships still to place: 4 of length 1 give "ship14", 1
    // of length 4 gives "ship41".
    EXPECT_TRUE(om.SelectShip(0));
    EXPECT_STREQ(om.pSelectedShip->Name(), "ship14");
    EXPECT_EQ(om.GetSelectedSizeIndex(), 0);
    EXPECT_TRUE(om.pSelectedShip->bVisible);
    // The alpha target tells the player the state of the ship: 0.4 while it has no legal spot,
    // 0.95 over a legal one, 1.0 once it has landed.
    EXPECT_FLOAT_EQ(om.pSelectedShip->fAlphaTarget, 0.4f);
    EXPECT_TRUE(om.SelectShip(3));
    EXPECT_STREQ(om.pSelectedShip->Name(), "ship41");
    // During placement ownAfloat counts the ships still to be placed, so zero means that none of
    // this size can be selected. Index 4 is refused because the sizes end at 3.
    om.Counters().ownAfloat[3] = 0;
    EXPECT_FALSE(om.SelectShip(3));
    EXPECT_FALSE(om.SelectShip(4));
    // -1 is a valid request that empties the hand, so it returns true although no ship is selected
    // afterwards.
    EXPECT_TRUE(om.SelectShip(-1));
    EXPECT_EQ(om.pSelectedShip, nullptr);
    EXPECT_EQ(om.GetSelectedSizeIndex(), -1);
}

TEST_F(Placement, AClickLandsTheShipOnItsCellsTurnedAsTheDirectionSays)
{
    // Odd directions lie along x, even ones along y. The ship starts (length - 1) / 2 cells before
    // the clicked one: length 4 clicked at x = 4 covers 3 to 6, length 2 starts on the click
    // itself. It lands at the middle of its cells: 1 + 3 + 4 / 2 = 6.0.
    struct {
        int sizeIndex, direction, x, y;
        std::set<std::pair<int, int>> cells;
        WorldPoint landing;
    } cases[] = {
        {3, 1, 4, 4, {{3, 4}, {4, 4}, {5, 4}, {6, 4}}, {6.0f, 0, 5.5f}},
        {3, 0, 4, 4, {{4, 3}, {4, 4}, {4, 5}, {4, 6}}, {5.5f, 0, 6.0f}},
        {2, 3, 1, 8, {{0, 8}, {1, 8}, {2, 8}}, {2.5f, 0, 9.5f}},
        {1, 2, 8, 0, {{8, 0}, {8, 1}}, {9.5f, 0, 2.0f}},
        {0, 1, 9, 9, {{9, 9}}, {10.5f, 0, 10.5f}},
    };
    for (const auto& k : cases) {
        // Entering the placement state again refills the counters. The fleet has a single ship of
        // four cells, so without this the second case could not select it.
        om.OnGameStateChanged(CObjectManager::kPlacement);
        ASSERT_TRUE(om.SelectShip(k.sizeIndex));
        // Kept in a local because a successful placement sets om.pSelectedShip to null.
        CBoardShip* ship = om.pSelectedShip;
        om.Counters().placeDirection = k.direction;
        AimAtCell(om.OwnBoard(), k.x, k.y);
        om.UpdatePlacementPreview();
        EXPECT_FLOAT_EQ(ship->fAlphaTarget, 0.95f);
        om.PlaceSelectedShip();
        std::set<std::pair<int, int>> got;
        for (int i = 0; i < ship->CellCount(); ++i)
            got.insert({ship->CellAt(i).x, ship->CellAt(i).y});
        EXPECT_EQ(got, k.cells) << ship->Name();
        EXPECT_FLOAT_EQ(ship->position.x, k.landing.x) << ship->Name();
        EXPECT_FLOAT_EQ(ship->position.z, k.landing.z) << ship->Name();
        EXPECT_FLOAT_EQ(ship->fAlphaTarget, 1.0f);
        EXPECT_EQ(om.pSelectedShip, nullptr);
        EXPECT_EQ(om.Counters().ownAfloat[k.sizeIndex], kFleetCount[k.sizeIndex] - 1);
    }
    // The number in the log is how many ships are left: 10 - 1 = 9 after one landing, and 0 after
    // the tenth.
    EXPECT_NE(Log().find("Placed 9 ships"), std::string::npos);
}

TEST_F(Placement, AShipNextToAnotherIsRefusedAndNothingChanges)
{
    ASSERT_TRUE(om.SelectShip(0));
    AimAtCell(om.OwnBoard(), 5, 5);
    om.PlaceSelectedShip();
    ASSERT_TRUE(om.SelectShip(0));
    CBoardShip* second = om.pSelectedShip;
    const std::string before = Log();
    // The three spots touch the first ship by a corner, by a side, and cover it. Each must be
    // refused the same way, with the ship kept in hand and the log unchanged.
    for (Cell corner : {Cell{6, 6}, Cell{4, 5}, Cell{5, 5}}) {
        AimAtCell(om.OwnBoard(), corner.x, corner.y);
        om.UpdatePlacementPreview();
        EXPECT_FLOAT_EQ(second->fAlphaTarget, 0.4f);
        om.PlaceSelectedShip();
        EXPECT_EQ(om.pSelectedShip, second);
        EXPECT_EQ(second->CellCount(), 0);
    }
    // The enemy board is no place for the own fleet.
    AimAtCell(om.EnemyBoard(), 5, 5);
    om.PlaceSelectedShip();
    EXPECT_EQ(om.pSelectedShip, second);
    // Four ships of one cell less the one that landed; the refused clicks took nothing from the
    // count.
    EXPECT_EQ(om.Counters().ownAfloat[0], 3);
    EXPECT_EQ(Log(), before);
}

TEST_F(Placement, ATwoCellShipAlongXShowsHalfACellOnOnlyAgainstAPerson)
{
    for (bool human : {false, true}) {
        bProgramHuman = human;
        ASSERT_TRUE(om.SelectShip(1));
        om.Counters().placeDirection = 1;
        AimAt({om.OwnBoard().OriginX() + 3.5f, 0, om.OwnBoard().OriginZ() + 3.5f});
        WorldPoint p;
        Cell c;
        // The preview follows the exact point under the cursor, not the cell, so the shift is
        // measured from the picked point rather than from the aimed one.
        om.PickCell(c, &p);
        om.UpdatePlacementPreview();
        EXPECT_FLOAT_EQ(om.pSelectedShip->position.x - p.x, human ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(om.pSelectedShip->position.y, 0.5f);
    }
    // The flag is a global that outlives the test, so it is put back for the tests that follow.
    bProgramHuman = false;
}

TEST_F(Placement, TheTenthShipEndsThePlacement)
{
    const char text[] = "[camera_fly]\n";
    CConfig config(text, static_cast<int>(sizeof text - 1), 0, 1);
    CCameraManager cameras(&config);
    // Starting from the fixed camera makes the switch to the free one at the end visible.
    cameras.Activate(CObjectManager::kCameraFixed);
    om.pCameras = &cameras;
    placementActive = true;
    // Rows 0, 2 and 4 with a free cell between ships: no two ships touch.
    const Cell spots[] = {{1, 0}, {6, 0}, {1, 2}, {4, 2}, {7, 2}, {0, 4}, {3, 4}, {5, 4}, {7, 4}, {9, 4}};
    // With the clicks above, row 0 holds cells 0-3 and 5-7, row 2 holds 0-2, 4-5 and 7-8, row 4
    // holds 0-1, 3, 5, 7 and 9.
    const int sizes[] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0};
    om.Counters().placeDirection = 1;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(om.SelectShip(sizes[i]));
        AimAtCell(om.OwnBoard(), spots[i].x, spots[i].y);
        om.PlaceSelectedShip();
        ASSERT_EQ(om.pSelectedShip, nullptr) << i;
        EXPECT_EQ(stateSet, i == 9 ? CObjectManager::kWaitOpponent : 0);
    }
    EXPECT_NE(Log().find("Placed 0 ships"), std::string::npos);
    EXPECT_NE(Log().find("All ships placed"), std::string::npos);
    EXPECT_EQ(stateSet, CObjectManager::kWaitOpponent);
    // The counters ran down to zero during placement; now they must be full again, since from here
    // on they stand for the ships afloat.
    EXPECT_EQ(FleetCounters::Total(om.Counters().ownAfloat), kFleetShips);
    EXPECT_EQ(om.Counters().ownAfloat[3], 1);
    EXPECT_FALSE(placementActive);
    // The battle is watched with the free camera.
    ASSERT_NE(cameras.Active(), nullptr);
    EXPECT_EQ(cameras.Active()->style, CObjectManager::kCameraFree);
    // The camera manager is a local and goes before the fixture's object manager, which must not
    // keep a pointer to it.
    om.pCameras = nullptr;
}

TEST_F(Placement, AutomaticPlacementLaysALegalFleetLargestFirst)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SRand(seed);
        om.OnGameStateChanged(CObjectManager::kPlacement);
        // A ship is already in hand when the automatic placement starts; it must be let go and
        // still end up in the fleet once.
        ASSERT_TRUE(om.SelectShip(3));
        stateSet = 0;
        om.AutoPlaceFleet();
        ASSERT_EQ(stateSet, CObjectManager::kWaitOpponent) << seed;
        const CBoard& b = om.OwnBoard();
        ASSERT_EQ(b.ShipCount(), kFleetShips);
        int cells = 0;
        for (int i = 0; i < b.ShipCount(); ++i) {
            const CBoardShip* s = b.ShipAt(i);
            ASSERT_EQ(s->CellCount(), s->Size());
            cells += s->CellCount();
            // Largest first: 4, 3, 3, 2, 2, 2, 1, 1, 1, 1.
            EXPECT_EQ(s->Size(), i == 0 ? 4 : i < 3 ? 3 : i < 6 ? 2 : 1);
            for (int j = 0; j < i; ++j)
                for (int m = 0; m < s->CellCount(); ++m)
                    for (int n = 0; n < b.ShipAt(j)->CellCount(); ++n) {
                        const Cell p = s->CellAt(m), q = b.ShipAt(j)->CellAt(n);
                        // Two cells at most one step apart in both directions touch, if only by a
                        // corner. This also catches overlapping ships, where both differences are
                        // 0.
                        EXPECT_FALSE(std::abs(p.x - q.x) <= 1 && std::abs(p.y - q.y) <= 1) << seed;
                    }
        }
        EXPECT_EQ(cells, kFleetCells);
        EXPECT_EQ(om.pSelectedShip, nullptr);
        EXPECT_EQ(FleetCounters::Total(om.Counters().ownAfloat), kFleetShips);
    }
}

TEST_F(Placement, AutomaticPlacementForTwoPeopleAtOneScreenHidesTheFirstFleet)
{
    // Both rounds are against a person. With dpLOCAL the two share the screen, so the first fleet
    // must be out of sight before the second player sits down; with the other kind it stays
    // visible.
    for (int kind : {dpLOCAL, 6}) {
        bProgramHuman = true;
        iPublishedConnectionKind = kind;
        om.OnGameStateChanged(CObjectManager::kPlacement);
        ASSERT_TRUE(om.SelectShip(3));
        om.AutoPlaceFleet();
        for (int i = 0; i < om.OwnBoard().ShipCount(); ++i)
            EXPECT_EQ(om.OwnBoard().ShipAt(i)->bVisible, kind != dpLOCAL);
    }
    bProgramHuman = false;
    iPublishedConnectionKind = 0;
}

} // namespace

namespace {

TEST(AutomaticPlacement, AFleetThatNeverFitsGivesUpInsteadOfHanging)
{
    CObjectManager om;
    om.AdoptShip(new CBoardShip("ship41", 7)); // no such length
    int state = 0;
    om.SetStateChanger([&state](int s) { state = s; });
    // The seven-cell ship goes by the name that index 3 looks up, so the automatic placement gets
    // a ship it cannot lay. It must return with the hand empty and must not move the game on to
    // waiting for the opponent.
    ASSERT_TRUE(om.SelectShip(3));
    om.AutoPlaceFleet();
    EXPECT_EQ(om.pSelectedShip, nullptr);
    EXPECT_EQ(state, 0);
}

} // namespace
