/*
 * Checks the rules of the ten-by-ten board: placing, shots, sinking, the fleet exchange, resets,
 * counters and the events given to a presenter. The exchange tests play both ends: one board sends
 * its layout into a RecordingPort, and the recorded numbers are fed to a second board, which
 * mirrors x and finds the ships by name in its own Fleet. Boards work on ships handed over as
 * plain pointers, so a test keeps its ships alive while the board uses them. Shots are tracked
 * twice, in a hit map and in cell flags, and the tests query the two separately.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/Board.h"
#include "game/BoardPresenter.h"
#include "game/FleetCounters.h"
#include "game/FleetLayout.h"
#include "game/GameMessage.h"
#include "game/MessagePort.h"
#include "RecordingPort.h"

namespace {

// The own fleet, named as in the episode lists.
struct Fleet {
    std::vector<std::unique_ptr<CBoardShip>> ships;
    explicit Fleet(const char* suffix = "")
    {
        // Largest first, with rising numbers within a size: index 0 is ship41, 1 and 2 are ship31
        // and ship32, and 6 to 9 are the one-cell ships. The layout test pairs its places with
        // ships by this index.
        for (int size = 4; size >= 1; --size)
            for (int k = 1; k <= kFleetCount[size - 1]; ++k)
                ships.push_back(std::make_unique<CBoardShip>(
                    ("ship" + std::to_string(size) + std::to_string(k) + suffix).c_str(), size));
    }
    CBoardShip* Find(const char* name)
    {
        for (auto& s : ships)
            if (std::string(s->Name()) == name)
                return s.get();
        return nullptr;
    }
};

TEST(BoardPlacement, ShipsStayInsideTheBoard)
{
    // x and y name an anchor, not the ship's low end: size 4 covers anchor - 1 to anchor + 2, size
    // 3 anchor - 1 to anchor + 1, and size 2 the anchor and the next cell. So size 4 at x 7 fills
    // 6..9 and fits, while x 8 would need cell 10. The last two rows fail for their size alone.
    struct Case {
        int x, y, size;
        bool alongY, ok;
    } cases[] = {
        {0, 5, 4, false, false}, {1, 5, 4, false, true}, {7, 5, 4, false, true}, {8, 5, 4, false, false},
        {5, 0, 4, true, false},  {5, 1, 4, true, true},  {5, 7, 4, true, true},  {5, 8, 4, true, false},
        {0, 0, 3, false, false}, {1, 0, 3, false, true}, {8, 9, 3, false, true}, {9, 9, 3, false, false},
        {9, 3, 2, false, false}, {8, 3, 2, false, true}, {3, 9, 2, true, false}, {3, 8, 2, true, true},
        {0, 0, 1, false, true},  {9, 9, 1, true, true},  {-1, 4, 1, false, false}, {10, 4, 1, false, false},
        {4, 4, 0, false, false}, {4, 4, 5, false, false},
    };
    for (const Case& c : cases) {
        CBoard board(kOwnBoardX, kBoardZ);
        CBoardShip ship("ship", c.size);
        EXPECT_EQ(board.PlaceShip(c.x, c.y, &ship, c.alongY), c.ok)
            << c.x << "," << c.y << " size " << c.size << (c.alongY ? " along y" : " along x");
        // A refused ship must come back without cells, or it would carry a position the board
        // knows nothing of.
        EXPECT_EQ(ship.CellCount(), c.ok ? c.size : 0);
    }
}

TEST(BoardPlacement, ShipsNeverTouchNotEvenAtACorner)
{
    CBoard board(kOwnBoardX, kBoardZ);
    CBoardShip three("ship31", 3);
    ASSERT_TRUE(board.PlaceShip(4, 4, &three, false)); // (3..5, 4)
    // The first four rows touch the ship at its corners, the next four at its sides, at one end
    // and in its middle. The six after them leave one free cell between: (7, 4) is two columns
    // from the end at x 5.
    struct Case {
        int x, y, size;
        bool alongY, ok;
    } cases[] = {
        {2, 3, 1, false, false}, {6, 5, 1, false, false}, {2, 5, 1, false, false}, {6, 3, 1, false, false},
        {4, 3, 1, false, false}, {4, 5, 1, false, false}, {2, 4, 1, false, false}, {4, 4, 1, false, false},
        {1, 4, 1, false, true},  {7, 4, 1, false, true},  {4, 2, 1, false, true},  {4, 6, 1, false, true},
        {2, 2, 1, false, true},  {6, 6, 1, false, true},
        {4, 4, 3, true, false}, // crossing
        {6, 2, 3, true, false}, // ends at the corner (6, 3)
        {7, 2, 3, true, true},
    };
    for (const Case& c : cases) {
        CBoardShip ship("ship", c.size);
        // Asks without placing, so the board keeps its single ship and no case can block a later
        // one.
        EXPECT_EQ(board.CanPlaceShip(c.x, c.y, &ship, c.alongY), c.ok) << c.x << "," << c.y;
    }
}

TEST(BoardPlacement, PlacingWritesCellsOrDoesNothing)
{
    CBoard board(kOwnBoardX, kBoardZ);
    CBoardShip four("ship41", 4), two("ship21", 2);
    ASSERT_TRUE(board.PlaceShip(5, 2, &four, true)); // (5, 1..4)
    EXPECT_EQ(four.CellCount(), 4);
    EXPECT_EQ(four.CellAt(0), (Cell{5, 1}));
    EXPECT_EQ(four.CellAt(3), (Cell{5, 4}));
    for (int y = 1; y <= 4; ++y) {
        EXPECT_EQ(board.CellAt(5, y).shipSize, 4);
        EXPECT_EQ(board.CellAt(5, y).toPlace, 1); // shown for one drawing
    }
    EXPECT_FALSE(board.PlaceShip(6, 5, &two, false));
    EXPECT_EQ(two.CellCount(), 0);
    EXPECT_EQ(board.CellAt(6, 5).shipSize, 0);
    EXPECT_EQ(board.CellAt(5, 1).toPlace, 0);
    EXPECT_EQ(board.ShipCount(), 1);
}

TEST(BoardShots, AnswersMissHitAndSunk)
{
    CBoard board(kOwnBoardX, kBoardZ);
    CBoardShip two("ship21", 2), one("ship11", 1);
    ASSERT_TRUE(board.PlaceShip(0, 0, &two, false)); // (0..1, 0)
    ASSERT_TRUE(board.PlaceShip(9, 9, &one, false));
    EXPECT_TRUE(board.IsCellFree(5, 5));
    EXPECT_FALSE(board.IsCellFree(1, 0));

    // Distinct cells count, not shots: the ship lies on (0..1, 0), so two marks on (1, 0) leave it
    // afloat, and the mark on (0, 0) makes the check return its size, 2.
    board.MarkHitMap(1, 0);
    EXPECT_EQ(board.CheckSunkByHitMap(1, 0), 0);
    board.MarkHitMap(1, 0); // the same cell again is no second hit
    EXPECT_EQ(board.CheckSunkByHitMap(1, 0), 0);
    board.MarkHitMap(0, 0);
    EXPECT_EQ(board.CheckSunkByHitMap(0, 0), 2); // before any hit flag is set
    EXPECT_EQ(board.CellAt(0, 0).hit, 0);
    // Nothing was marked at (9, 9), yet the answer is 1: a one-cell ship has no other cell left to
    // wait for.
    EXPECT_EQ(board.CheckSunkByHitMap(9, 9), 1);

    // The flags are asked on their own: the hit map already holds both cells, but one flag is
    // still not enough here.
    board.MarkHit(0, 0);
    EXPECT_EQ(board.CheckSunkByHitCells(0, 0), 0);
    board.MarkHit(1, 0);
    EXPECT_EQ(board.CheckSunkByHitCells(1, 0), 2);
    board.MarkMiss(4, 4);
    EXPECT_EQ(board.CellAt(4, 4).miss, 1);
}

TEST(BoardShots, SinkingHintsTheSurroundingsAndSinksTheShip)
{
    CBoard board(kOwnBoardX, kBoardZ);
    CBoardShip one("ship11", 1), three("ship31", 3);
    ASSERT_TRUE(board.PlaceShip(0, 0, &one, false));
    ASSERT_TRUE(board.PlaceShip(5, 5, &three, true)); // (5, 4..6)
    one.bVisible = false;
    board.MarkHit(0, 0);
    ASSERT_TRUE(board.DestroyShip(1, 0, 0));
    // A corner cell has three neighbours on the board. Summing over the whole board as well as
    // naming the three shows that no hint lands elsewhere.
    int hints = 0;
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y)
            hints += board.CellAt(x, y).hint;
    EXPECT_EQ(hints, 3);
    EXPECT_EQ(board.CellAt(1, 0).hint + board.CellAt(0, 1).hint + board.CellAt(1, 1).hint, 3);
    EXPECT_FALSE(one.bAfloat);
    EXPECT_TRUE(one.bWreck);
    EXPECT_TRUE(one.bVisible);
    EXPECT_TRUE(three.bAfloat);

    for (int y = 4; y <= 6; ++y)
        board.MarkHit(5, y);
    // Given the end cell (5, 6), so the rest of the ship has to be found from there. The block
    // checked below is 3 by 5; less the ship's own three cells, 12 carry a hint.
    ASSERT_TRUE(board.DestroyShip(3, 5, 6));
    EXPECT_FALSE(three.bAfloat);
    for (int x = 4; x <= 6; ++x)
        for (int y = 3; y <= 7; ++y)
            EXPECT_EQ(board.CellAt(x, y).hint, x == 5 && y >= 4 && y <= 6 ? 0 : 1) << x << "," << y;
}

// Cells and sizes that come from a peer must never reach past the board.
TEST(BoardShots, DamagedCellsAndSizesAreIgnored)
{
    CBoard board(kEnemyBoardX, kBoardZ);
    // 10 is the first index past the edge. INT_MAX and INT_MIN matter because stepping to a
    // neighbour before the range check would overflow an int.
    const Cell bad[] = {{-1, 0}, {10, 0}, {11, 5}, {0, -1}, {3, 10}, {INT_MAX, 0}, {0, INT_MIN}};
    for (const Cell& c : bad) {
        board.MarkHitMap(c.x, c.y);
        board.MarkHit(c.x, c.y);
        board.MarkMiss(c.x, c.y);
        board.HintCell(c.x, c.y);
        EXPECT_EQ(board.CheckSunkByHitMap(c.x, c.y), 0);
        EXPECT_EQ(board.CheckSunkByHitCells(c.x, c.y), 0);
        EXPECT_FALSE(board.DestroyShip(2, c.x, c.y));
    }
    for (int size : {0, 5, -1, 61})
        EXPECT_FALSE(board.DestroyShip(size, 3, 3));
    // Return values alone would not show a stray write. In a flat array of ten by ten, for
    // example, (3, 10) is the same place as (4, 0), so the whole board is read back.
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y) {
            const BoardCell& c = board.CellAt(x, y);
            EXPECT_EQ(c.hit + c.miss + c.hint, 0);
            EXPECT_FALSE(board.HitMapAt(x, y));
        }
}

TEST(BoardLayout, SendsEveryCellInListOrderThenFinish)
{
    CBoard own(kOwnBoardX, kBoardZ);
    Fleet fleet;
    // Rows 0, 2, 4, ...: one ship per row start, never touching.
    const int places[10][2] = {{1, 0}, {1, 2}, {6, 2}, {0, 4}, {4, 4}, {8, 4}, {0, 6}, {3, 6}, {6, 6}, {9, 6}};
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(own.PlaceShip(places[i][0], places[i][1], fleet.ships[i].get(), false)) << i;
    RecordingPort port;
    own.SendFleetLayout(port);
    ASSERT_EQ(port.sent.size(), 21u);
    std::vector<int> numbers;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(port.sent[i].code, MSG_SEND_SHIP);
        // The high half of a holds the two-digit ship number and the low half the size, so the
        // first ship is 41 << 16 | 4. A number is noted when it changes; a ship whose cells were
        // not sent in one run would appear twice in the list.
        const int number = port.sent[i].a >> 16;
        if (numbers.empty() || numbers.back() != number)
            numbers.push_back(number);
        EXPECT_EQ(port.sent[i].a & 0xFFFF, number / 10);
    }
    EXPECT_EQ(numbers, (std::vector<int>{41, 32, 31, 23, 22, 21, 14, 13, 12, 11}));
    EXPECT_EQ(port.sent[0].b, (0 << 16) | 0);                   // ship41 from (0, 0)
    EXPECT_EQ(port.sent[20].code, MSG_SEND_SHIP_FINISH);

    // The peer's enemy board receives it mirrored and finds every ship.
    CBoard enemy(kEnemyBoardX, kBoardZ);
    Fleet enemyFleet("_e");
    enemy.SetShipFinder([&](const char* name) { return enemyFleet.Find(name); });
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(enemy.ReceiveShipCell(port.sent[i].a, port.sent[i].b));
    EXPECT_EQ(enemy.ShipCount(), 10);
    // The k-th ship of a size in list order is announced as number 10 x size + (count - k + 1).
    for (size_t i = 0; i < fleet.ships.size(); ++i) {
        const CBoardShip& mine = *fleet.ships[i];
        // Name() + 5 skips "ship" and the size digit. For ship11 the digit left is 1 and k is 4 -
        // 1 + 1 = 4, so it is looked up as ship14_e, while own ship14 becomes ship11_e.
        const int k = kFleetCount[mine.Size() - 1] - (std::stoi(mine.Name() + 5) % 10) + 1;
        const std::string name = "ship" + std::to_string(10 * mine.Size() + k) + "_e";
        const CBoardShip& seen = *enemyFleet.Find(name.c_str());
        ASSERT_EQ(seen.CellCount(), mine.CellCount()) << name;
        for (int c = 0; c < mine.CellCount(); ++c) {
            EXPECT_EQ(seen.CellAt(c), Mirror(mine.CellAt(c))) << name;
            // The stored word is the sent size less one.
            EXPECT_EQ(enemy.CellAt(seen.CellAt(c).x, seen.CellAt(c).y).shipSize, mine.Size() - 1);
        }
    }
    EXPECT_EQ(enemy.GetLastReceivedShip(), enemyFleet.Find("ship11_e")); // own ship14 went last
}

TEST(BoardLayout, ArrangeCentresEachShipOverItsCells)
{
    CBoard enemy(kEnemyBoardX, kBoardZ);
    Fleet fleet("_e");
    enemy.SetShipFinder([&](const char* name) { return fleet.Find(name); });
    // ship31_e along the sender's x at sender x 5..7, y 2 -> our x 2..4.
    for (int x = 5; x <= 7; ++x)
        ASSERT_TRUE(enemy.ReceiveShipCell(FleetLayout::PackShip(3, 1, 3), FleetLayout::PackCell(x, 2)));
    // ship21_e along y at (0, 8..9) -> our (9, 8..9).
    for (int y = 8; y <= 9; ++y)
        ASSERT_TRUE(enemy.ReceiveShipCell(FleetLayout::PackShip(2, 1, 2), FleetLayout::PackCell(0, y)));
    CBoardShip* three = fleet.Find("ship31_e");
    CBoardShip* two = fleet.Find("ship21_e");
    three->fDeltaH = 0.25f;
    enemy.ArrangeShips();
    // Cells 2..4 span 2 to 5, so the middle is 2 + 3 / 2 = 3.5, and across the ship it is half a
    // cell. The two-cell ship gets 8 + 2 / 2 = 9 along z.
    EXPECT_FLOAT_EQ(three->position.x, kEnemyBoardX + 2 + 1.5f);
    EXPECT_FLOAT_EQ(three->position.y, 0.25f);
    EXPECT_FLOAT_EQ(three->position.z, kBoardZ + 2 + 0.5f);
    EXPECT_FLOAT_EQ(three->direction.x, -1.0f);
    EXPECT_FLOAT_EQ(two->position.x, kEnemyBoardX + 9 + 0.5f);
    EXPECT_FLOAT_EQ(two->position.z, kBoardZ + 8 + 1.0f);
    EXPECT_FLOAT_EQ(two->direction.z, 1.0f);
    EXPECT_FLOAT_EQ(two->fAlphaTarget, 1.0f);
}

TEST(BoardLayout, DamagedLayoutMessagesAreIgnored)
{
    CBoard enemy(kEnemyBoardX, kBoardZ);
    Fleet fleet("_e");
    enemy.SetShipFinder([&](const char* name) { return fleet.Find(name); });
    // The rows spoil the number, the size word or the cell in turn; the last three use raw
    // negative words, whose high half stays negative after a shift by 16.
    const Sent bad[] = {
        {0, FleetLayout::PackShip(5, 1, 4), FleetLayout::PackCell(1, 1)},   // no ships of 5
        {0, FleetLayout::PackShip(4, 2, 4), FleetLayout::PackCell(1, 1)},   // one four-cell ship only
        {0, FleetLayout::PackShip(1, 0, 1), FleetLayout::PackCell(1, 1)},
        {0, FleetLayout::PackShip(2, 1, 0), FleetLayout::PackCell(1, 1)},   // size word 0
        {0, FleetLayout::PackShip(2, 1, 9), FleetLayout::PackCell(1, 1)},
        {0, FleetLayout::PackShip(2, 1, 2), FleetLayout::PackCell(10, 1)},
        {0, FleetLayout::PackShip(2, 1, 2), FleetLayout::PackCell(1, 10)},
        {0, FleetLayout::PackShip(2, 1, 2), -1},
        {0, -1, 0},
        {0, INT_MIN, INT_MIN},
    };
    for (const Sent& m : bad)
        EXPECT_FALSE(enemy.ReceiveShipCell(m.a, m.b));
    EXPECT_EQ(enemy.ShipCount(), 0);
    EXPECT_EQ(enemy.GetLastReceivedShip(), nullptr);

    // A ship never grows past its length; its third cell is refused.
    EXPECT_TRUE(enemy.ReceiveShipCell(FleetLayout::PackShip(2, 1, 2), FleetLayout::PackCell(3, 3)));
    EXPECT_TRUE(enemy.ReceiveShipCell(FleetLayout::PackShip(2, 1, 2), FleetLayout::PackCell(3, 4)));
    EXPECT_FALSE(enemy.ReceiveShipCell(FleetLayout::PackShip(2, 1, 2), FleetLayout::PackCell(3, 5)));
    EXPECT_EQ(fleet.Find("ship21_e")->CellCount(), 2);
    EXPECT_EQ(enemy.CellAt(MirrorX(3), 5).shipSize, 0);

    // A ship the episode does not have is ignored.
    CBoard lonely(kEnemyBoardX, kBoardZ);
    // The message itself is valid; this board was never given a finder.
    EXPECT_FALSE(lonely.ReceiveShipCell(FleetLayout::PackShip(1, 1, 1), FleetLayout::PackCell(0, 0)));
}

TEST(BoardLayout, ReceivedShipsJoinTheListAgainAfterItWasEmptied)
{
    CBoard enemy(kEnemyBoardX, kBoardZ);
    Fleet fleet("_e");
    enemy.SetShipFinder([&](const char* name) { return fleet.Find(name); });
    enemy.ClearShips();
    // The number says one cell while the size word says 2, and the message is accepted, so the two
    // need not match. The 2 leaves a stored 1 instead of 0, which keeps the cell from reading as
    // water.
    ASSERT_TRUE(enemy.ReceiveShipCell(FleetLayout::PackShip(1, 4, 2), FleetLayout::PackCell(0, 0)));
    ASSERT_EQ(enemy.ShipCount(), 1);
    EXPECT_EQ(enemy.ShipAt(0), fleet.Find("ship14_e"));
    EXPECT_EQ(enemy.CellAt(9, 0).shipSize, 1); // size word less one
    // A ship without cells is left where it is.
    fleet.Find("ship41_e")->position = {7, 7, 7};
    enemy.AddShip(fleet.Find("ship41_e"));
    enemy.ArrangeShips();
    EXPECT_FLOAT_EQ(fleet.Find("ship41_e")->position.x, 7.0f);
}

TEST(BoardReset, FullAndReplayForms)
{
    CBoard board(kOwnBoardX, kBoardZ);
    CBoardShip two("ship21", 2);
    ASSERT_TRUE(board.PlaceShip(3, 3, &two, false));
    board.MarkHit(3, 3);
    board.MarkMiss(0, 0);
    board.HintCell(9, 9);
    board.ResetForReplay();
    EXPECT_EQ(board.CellAt(3, 3).hit, 0);
    EXPECT_EQ(board.CellAt(0, 0).miss, 0);
    EXPECT_EQ(board.CellAt(9, 9).hint, 0);
    EXPECT_FALSE(board.HitMapAt(3, 3));
    EXPECT_EQ(board.CellAt(3, 3).shipSize, 2);
    EXPECT_EQ(board.ShipCount(), 1);
    EXPECT_EQ(two.CellCount(), 2);
    // Marked again because the replay form has just cleared the hit map while keeping the fleet.
    // The full form does the reverse: the fleet goes and the hit map stays, so a caller needing
    // both gone must do more than Reset.
    board.MarkHitMap(3, 3);
    board.Reset();
    EXPECT_EQ(board.CellAt(3, 3).shipSize, 0);
    EXPECT_EQ(board.ShipCount(), 0);
    EXPECT_TRUE(board.HitMapAt(3, 3)); // the state machine clears it
}

TEST(BoardTypes, MirroringAndWorldPositions)
{
    EXPECT_EQ(Mirror({0, 3}), (Cell{9, 3}));
    EXPECT_EQ(Mirror({9, 0}), (Cell{0, 0}));
    EXPECT_EQ(Mirror(Mirror({4, 7})), (Cell{4, 7}));
    CBoard enemy(kEnemyBoardX, kBoardZ);
    // The enemy board starts at x 12 and z 1, so the low corner of cell (3, 4) is 12 + 3 = 15 and
    // 1 + 4 = 5. Centres add 0.5, and the far edge is 12 + 10.
    EXPECT_FLOAT_EQ(enemy.GetRealPos(3, 4).x, 15.0f);
    EXPECT_FLOAT_EQ(enemy.GetRealPos(3, 4).z, 5.0f);
    EXPECT_FLOAT_EQ(enemy.GetCellCentre(9, 9).x, 21.5f);
    EXPECT_FLOAT_EQ(enemy.FarX(), 22.0f);
}

TEST(BoardDrawing, CellPictureByStateTheLaterWinning)
{
    // Rank rises from Zone through ToPlace, Hint and Hit to Miss, so a cell with both hint and hit
    // set shows Hit.
    struct Case {
        unsigned char hint, toPlace, hit, miss;
        CellPicture picture;
    } cases[] = {
        {0, 0, 0, 0, CellPicture::Zone}, {0, 1, 0, 0, CellPicture::ToPlace}, {1, 1, 0, 0, CellPicture::Hint},
        {1, 0, 1, 0, CellPicture::Hit},  {0, 0, 1, 1, CellPicture::Miss},    {1, 1, 1, 1, CellPicture::Miss},
    };
    for (const Case& c : cases) {
        BoardCell cell;
        cell.hint = c.hint, cell.toPlace = c.toPlace, cell.hit = c.hit, cell.miss = c.miss;
        EXPECT_EQ(PictureOf(cell), c.picture);
    }
    CBoard enemy(kEnemyBoardX, kBoardZ);
    const CellVertex* q = enemy.QuadAt(3, 4);
    EXPECT_FLOAT_EQ(q[0].x, 15.0f);
    EXPECT_FLOAT_EQ(q[0].z, 5.0f);
    EXPECT_FLOAT_EQ(q[1].z, 6.0f);
    EXPECT_FLOAT_EQ(q[1].v, 1.0f);
    EXPECT_FLOAT_EQ(q[2].x, 16.0f);
    EXPECT_FLOAT_EQ(q[2].u, 1.0f);
    EXPECT_FLOAT_EQ(q[3].ny, 1.0f);
}

TEST(FleetCountersTest, StartSinkAndReset)
{
    FleetCounters c;
    EXPECT_EQ(FleetCounters::Total(c.ownAfloat), kFleetShips);
    // Slots are indexed by size - 1, so size 4 lives in slot 3, which starts at 1. The second call
    // finds 0 there, and sizes 0 and 5 have no slot. The total thus falls only from 10 to 9.
    EXPECT_TRUE(FleetCounters::Sink(c.enemyAfloat, 4));
    EXPECT_FALSE(FleetCounters::Sink(c.enemyAfloat, 4)); // never below 0
    EXPECT_FALSE(FleetCounters::Sink(c.enemyAfloat, 0));
    EXPECT_FALSE(FleetCounters::Sink(c.enemyAfloat, 5));
    EXPECT_EQ(c.enemyAfloat[3], 0);
    EXPECT_EQ(FleetCounters::Total(c.enemyAfloat), 9);
    c.ResetAfloat();
    EXPECT_EQ(c.enemyAfloat[3], 1);
    EXPECT_EQ(c.enemyAfloat[0], 4);
}

// The effects each rule starts, in the order it starts them.
struct EffectLog : CBoardPresenter {
    std::vector<std::string> events;
    void OnShipPlaced(CBoard&, CBoardShip& s) override { events.push_back(std::string("placed ") + s.Name()); }
    void OnCellEffect(CBoard&, int x, int y, int code, bool queued) override
    {
        // The cell is written as two digits with nothing between, which is clear for 0 to 9:
        // "effect 4 43" is code 4 at (4, 3).
        events.push_back("effect " + std::to_string(code) + (queued ? " queued " : " ") + std::to_string(x) +
                         std::to_string(y));
    }
    void OnHit(CBoard&, int x, int y) override { events.push_back("hit"); }
    void OnMiss(CBoard&, int x, int y) override { events.push_back("miss"); }
    void OnShoot(CBoard&, int x, int y, bool enemy) override { events.push_back(enemy ? "shoot enemy" : "shoot"); }
    void OnShipDestroyed(CBoard&, int size, int x, int y) override { events.push_back("destroyed"); }
    void OnFleetLayoutSent(CBoard&) override { events.push_back("layout sent"); }
};

TEST(BoardEffects, SeaAndSpaceEpisodesStartTheirEffects)
{
    for (int episode : {0, 2}) {
        CBoard board(kOwnBoardX, kBoardZ);
        EffectLog log;
        board.SetPresenter(&log);
        board.SetEpisode(episode);
        CBoardShip two("ship21", 2);
        ASSERT_TRUE(board.PlaceShip(3, 3, &two, false));
        board.MarkHit(3, 3);
        board.MarkHit(4, 3);
        board.MarkMiss(0, 0);
        board.ExecuteShoot(3, 3);
        ASSERT_TRUE(board.DestroyShip(2, 4, 3));
        const std::string boom = episode == 0 ? "effect 0 " : "effect 1 ";
        // Order is part of the rule. A sinking starts at the cell given to DestroyShip, (4, 3),
        // and goes on to (3, 3); both direct effects precede the queued ones, and OnShipDestroyed
        // comes last. Episode 2 puts an effect before the miss and episode 0 has the miss alone,
        // giving 14 and 13 events.
        const std::vector<std::string> expected = {
            "placed ship21", "hit", "effect 4 33", "hit", "effect 4 43",
            episode == 0 ? "miss" : "effect 11 00", episode == 0 ? "" : "miss", "shoot", "effect 6 33",
            boom + "43", boom + "33", "effect 2 queued 43", "effect 2 queued 33", "destroyed"};
        std::vector<std::string> want;
        for (const auto& e : expected)
            if (!e.empty())
                want.push_back(e);
        EXPECT_EQ(log.events, want) << "episode " << episode;
    }
}

} // namespace
