/*
 * Drives the computer opponent through messages and frame steps and reads its replies from a
 * RecordingPort. A normal run goes from connecting through placement, spread over frames, to ready
 * and then to turns, where a shot is answered at once but the turn passes on in Advance. Tests
 * that need a certain moment skip this path and write state, maps or counts through ComputerProbe.
 * The computer fires with mirrored x, while its layout and incoming shots are in its own frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/Random.h"
#include "game/Board.h"
#include "game/Computer.h"
#include "game/FleetLayout.h"
#include "game/GameLink.h"
#include "game/ShotVisual.h"
#include "game/GameMessage.h"
#include "game/MessagePort.h"
#include "ComputerProbe.h"
#include "RecordingPort.h"

namespace {

// Runs the computer's placement to the end, as frames.
void PlaceFleet(CComputer& c)
{
    // The message starts placement and each Advance carries it on; the cap turns an endless
    // placement into a failed assertion. That assertion leaves only this helper, so the caller
    // still runs on.
    c.OnNetMessage(MSG_CONNECTED, 0, 0);
    for (int frame = 0; frame < 100000 && c.GetState() == CComputer::gsPlacement; ++frame)
        c.Advance(0.02f);
    ASSERT_EQ(c.GetState(), CComputer::gsWaitOpponent);
}

// A fleet is legal when its ships are straight, of the right sizes, and no two
// touch: the 8-connected groups of ship cells are then exactly the ships.
bool LegalFleet(const CComputer& c, std::string& why)
{
    bool seen[kBoardSize][kBoardSize] = {};
    std::multiset<int> sizes;
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y) {
            if (seen[x][y] || c.FleetAt(x, y).shipSize == 0)
                continue;
            // Flood fill over the eight neighbours. Cells are marked seen when queued, not when
            // taken out, so none enters the group twice.
            std::vector<Cell> group, todo{{x, y}};
            seen[x][y] = true;
            while (!todo.empty()) {
                Cell p = todo.back();
                todo.pop_back();
                group.push_back(p);
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy) {
                        int nx = p.x + dx, ny = p.y + dy;
                        if (InBoard(nx, ny) && !seen[nx][ny] && c.FleetAt(nx, ny).shipSize != 0) {
                            seen[nx][ny] = true;
                            todo.push_back({nx, ny});
                        }
                    }
            }
            bool sameX = true, sameY = true;
            int minX = 10, maxX = -1, minY = 10, maxY = -1;
            for (Cell p : group) {
                sameX &= p.x == group[0].x;
                sameY &= p.y == group[0].y;
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
                // Catches ships touching end to end: a two and a one in line form a straight group
                // of 3, but their cells say 2 and 1. The comma sets why and then returns false.
                if (c.FleetAt(p.x, p.y).shipSize != static_cast<int>(group.size()))
                    return why = "size mismatch", false;
            }
            const int length = static_cast<int>(group.size());
            // The bounding box must hold exactly as many cells as the group; an L of three has a
            // box of four.
            if (!(sameX || sameY) || (maxX - minX + 1) * (maxY - minY + 1) != length)
                return why = "not a straight ship or ships touching", false;
            sizes.insert(length);
        }
    if (sizes != std::multiset<int>{1, 1, 1, 1, 2, 2, 2, 3, 3, 4})
        return why = "wrong fleet", false;
    return true;
}

TEST(ComputerPlacement, TenThousandFleetsAreLegal)
{
    for (unsigned seed = 1; seed <= 10000; ++seed) {
        SRand(seed);
        CComputer c(nullptr);
        PlaceFleet(c);
        std::string why;
        ASSERT_TRUE(LegalFleet(c, why)) << "seed " << seed << ": " << why;
        ASSERT_FALSE(c.PlacementFailed());
    }
}

TEST(ComputerPlacement, ADeadEndStopsWithAClearFailureInsteadOfLoopingForEver)
{
    RecordingPort port;
    CComputer c(&port);
    c.OnNetMessage(MSG_CONNECTED, 0, 0);
    // A board on which no ship fits any more.
    for (int x = 0; x < kBoardSize; x += 2)
        for (int y = 0; y < kBoardSize; y += 2)
            ComputerProbe::Fleet(c, x, y).shipSize = 1;
    // Ship cells at every even x and y leave no cell without a neighbour: even (9, 9) touches (8,
    // 8). Each frame makes one attempt, so the frames must equal the limit, and the 100000 only
    // stops a hang.
    int frames = 0;
    while (c.GetState() == CComputer::gsPlacement && frames < 100000)
        c.Advance(0.02f), ++frames;
    EXPECT_EQ(frames, CComputer::kMaxPlacementAttempts);
    EXPECT_TRUE(c.PlacementFailed());
    EXPECT_EQ(c.GetState(), CComputer::gsInactive);
    EXPECT_TRUE(port.sent.empty()); // never claims to be ready
}

TEST(ComputerPlacement, AnnouncesEveryCellThenFinishAndReady)
{
    SRand(7);
    RecordingPort port;
    CComputer c(&port);
    PlaceFleet(c);
    const auto sent = port.Take();
    ASSERT_EQ(sent.size(), 22u);
    std::vector<int> numbers;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(sent[i].code, MSG_SEND_SHIP);
        FleetLayout::ShipCell cell;
        ASSERT_TRUE(FleetLayout::Unpack(sent[i].a, sent[i].b, cell));
        EXPECT_EQ(c.FleetAt(cell.cell.x, cell.cell.y).shipSize, cell.size);
        // The receiving board stores the low word less one, so a one-cell ship sent as 1 would be
        // stored as 0. Sent as 2 it is stored as 1, and the true size is still in the number.
        EXPECT_EQ(cell.lowWord, cell.size == 1 ? 2 : cell.size); // no zero on the peer's board
        if (numbers.empty() || numbers.back() != cell.number)
            numbers.push_back(cell.number);
    }
    EXPECT_EQ(numbers, (std::vector<int>{41, 32, 31, 23, 22, 21, 14, 13, 12, 11}));
    EXPECT_EQ(sent[20].code, MSG_SEND_SHIP_FINISH);
    EXPECT_EQ(sent[21].code, MSG_READY);
    for (int size = 1; size <= 4; ++size)
        EXPECT_EQ(c.Remaining(size), kFleetCount[size - 1]);
}

TEST(ComputerPlacement, LayoutTableAndBorders)
{
    CComputer c(nullptr);
    c.OnNetMessage(MSG_CONNECTED, 0, 0);
    // true means along x here, the opposite of CBoard's alongY flag. The span depends on the
    // direction: along x a four covers anchor - 2 to anchor + 1, along y anchor - 1 to anchor + 2.
    // So x 1 would start at -1, while y 8 would end at 10.
    EXPECT_FALSE(c.PlaceShip4(1, 5, true)); // would need cell -1
    EXPECT_FALSE(c.PlaceShip4(9, 5, true)); // (7..10)
    EXPECT_FALSE(c.PlaceShip4(5, 0, false));
    EXPECT_FALSE(c.PlaceShip4(5, 8, false));
    EXPECT_TRUE(c.PlaceShip4(2, 0, true)); // (0..3, 0)
    for (int x = 0; x <= 3; ++x)
        EXPECT_EQ(c.FleetAt(x, 0).shipSize, 4);
    EXPECT_FALSE(c.PlaceShip4(7, 5, true)); // none of that size left
    EXPECT_FALSE(c.PlaceShip2(4, 1, true)); // (3..4, 1) touches along a side
    EXPECT_FALSE(c.PlaceShip2(5, 1, true)); // (4..5, 1) touches (3, 0) at a corner
    EXPECT_EQ(c.FleetAt(4, 1).shipSize, 0);
    EXPECT_TRUE(c.PlaceShip2(6, 1, true)); // (5..6, 1)
    EXPECT_EQ(c.FleetAt(5, 1).shipSize, 2);
}

TEST(ComputerPlacement, DrawnCellIsAnnouncedFirst)
{
    const ShipLayout four = CComputer::Layout(5, 5, 4, false);
    // The anchor comes first, then the cell before it, then onwards to the far end: y 5, 4, 6, 7.
    // cells[0] is therefore not the low end.
    ASSERT_EQ(four.count, 4);
    EXPECT_EQ(four.cells[0], (Cell{5, 5}));
    EXPECT_EQ(four.cells[1], (Cell{5, 4}));
    EXPECT_EQ(four.cells[3], (Cell{5, 7}));
    const ShipLayout two = CComputer::Layout(5, 5, 2, true);
    EXPECT_EQ(two.cells[0], (Cell{5, 5}));
    EXPECT_EQ(two.cells[1], (Cell{4, 5}));
}

TEST(ComputerAnswers, MatchItsBoardAndReportSinkings)
{
    SRand(3);
    RecordingPort port;
    CComputer c(&port);
    PlaceFleet(c);
    port.Take();
    c.OnNetMessage(MSG_READY, 0, 0);
    c.Advance(0.02f);
    ASSERT_EQ(c.GetState(), CComputer::gsEnemyTurn);
    int hits = 0, sunk = 0;
    std::multiset<int> sunkSizes;
    for (int y = 0; y < kBoardSize; ++y)
        for (int x = 0; x < kBoardSize; ++x) {
            const bool ship = c.FleetAt(x, y).shipSize != 0;
            c.OnNetMessage(MSG_FIRE, x, y);
            // The answer leaves before the shot has landed. a is 0 for a plain hit and the ship's
            // size for the hit that sinks it, so a ship adds to sunkSizes once.
            auto sent = port.Take();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].code, ship ? MSG_HIT : MSG_MISS);
            if (ship) {
                ++hits;
                if (sent[0].a) {
                    ++sunk;
                    sunkSizes.insert(sent[0].a);
                }
            }
            c.Advance(0.02f); // landed
            sent = port.Take();
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back().code, MSG_SHOT_DONE);
            // A miss hands it the turn; put it back into the waiting state.
            if (!ship) {
                EXPECT_EQ(c.GetState(), CComputer::gsMyTurn);
                // A hit leaves the turn with the shooter, so only misses need this; it saves
                // waiting for the computer's own shot.
                ComputerProbe::SetState(c, CComputer::gsEnemyTurn);
            }
        }
    EXPECT_EQ(hits, kFleetCells);
    EXPECT_EQ(sunkSizes, (std::multiset<int>{1, 1, 1, 1, 2, 2, 2, 3, 3, 4}));
}

TEST(ComputerAnswers, DamagedPeerInputIsIgnored)
{
    RecordingPort port;
    CComputer c(&port);
    ComputerProbe::SetState(c, CComputer::gsEnemyTurn);
    for (auto [a, b] : {std::pair{10, 0}, {-1, 3}, {0, 10}, {4, -7}, {1 << 20, 0}}) {
        c.OnNetMessage(MSG_FIRE, a, b);
        EXPECT_TRUE(port.sent.empty()) << a << "," << b;
        EXPECT_EQ(c.GetState(), CComputer::gsEnemyTurn);
    }
    ComputerProbe::SetState(c, CComputer::gsWaitAnswer);
    for (int size : {-1, 5, 61}) {
        c.OnNetMessage(MSG_HIT, size, 0);
        EXPECT_EQ(c.GetState(), CComputer::gsWaitAnswer);
    }
    // A sinking of a size already all sunk cannot drive the count below 0.
    ComputerProbe::SetRemaining(c, {4, 3, 2, 0});
    // The hit itself still counts and gives the computer its turn; only the count stays put.
    c.OnNetMessage(MSG_HIT, 4, 0);
    c.Advance(0.02f);
    EXPECT_EQ(c.Remaining(4), 0);
    EXPECT_EQ(c.GetState(), CComputer::gsMyTurn);
}

// The computer's turn from a clean shot map with a fixed delay already run out.
struct TurnFixture : ::testing::Test {
    RecordingPort port;
    CComputer c{&port};
    void SetUp() override
    {
        ComputerProbe::SetRemaining(c, {4, 3, 2, 1});
        ComputerProbe::SetState(c, CComputer::gsMyTurn);
    }
    // Lets it shoot once its delay has run out; returns its own-frame target.
    Cell Shoot()
    {
        // One step of 3 s outruns the 2 s delay at once. Short frames follow, in case the choice
        // of a cell takes more than one.
        float dt = 3.0f;
        for (int frame = 0; frame < 1000 && port.sent.empty(); ++frame, dt = 0.02f)
            c.Advance(dt);
        auto sent = port.Take();
        if (sent.size() != 2u) {
            ADD_FAILURE() << "no single shot";
            return {-1, -1};
        }
        EXPECT_EQ(sent[0].code, MSG_SHOT_VISUAL);
        EXPECT_EQ(sent[0].a, 0); // from off the board
        EXPECT_EQ(sent[1].code, MSG_FIRE);
        // The message carries the cell in the opponent's frame: a shot at own (5, 4) is sent as
        // (4, 4).
        return Mirror({sent[1].a, sent[1].b});
    }
    // The answer lands; after a miss the opponent's turn is skipped.
    void Answer(int code, int a = 0)
    {
        // The answer takes effect in Advance; a step of 0 applies it without using up any delay.
        c.OnNetMessage(code, a, 0);
        c.Advance(0.0f);
        port.Take();
        if (c.GetState() == CComputer::gsEnemyTurn)
            ComputerProbe::SetState(c, CComputer::gsMyTurn);
    }
    void FireAt(int x, int y)
    {
        ComputerProbe::SetState(c, CComputer::gsMyTurn);
        ASSERT_TRUE(c.Fire(x, y));
        port.Take();
    }
};

TEST_F(TurnFixture, ExtendsAHitInTheOrderRightLeftDownUp)
{
    // The cell left of the hit is already fired at, so it is skipped: right comes first, then
    // down, which is y + 1, then up. No answers are given, so the state has to be set back by hand
    // between shots.
    ComputerProbe::Shot(c, 4, 4).hit = 1;
    ComputerProbe::Shot(c, 4, 4).fired = 1;
    ComputerProbe::Shot(c, 3, 4).fired = 1;
    EXPECT_EQ(Shoot(), (Cell{5, 4}));
    ComputerProbe::SetState(c, CComputer::gsMyTurn);
    EXPECT_EQ(Shoot(), (Cell{4, 5}));
    ComputerProbe::SetState(c, CComputer::gsMyTurn);
    EXPECT_EQ(Shoot(), (Cell{4, 3}));
}

TEST_F(TurnFixture, HitsExcludeDiagonalsAndSinkingsTheSurroundings)
{
    SRand(11);
    // A plain hit rules out the diagonals only, since ships are straight and never touch; (1, 0)
    // may still belong to the same ship.
    FireAt(0, 0);
    Answer(MSG_HIT);
    EXPECT_TRUE(c.ShotAt(1, 1).excluded);
    EXPECT_FALSE(c.ShotAt(1, 0).excluded);
    FireAt(1, 0);
    Answer(MSG_HIT, 2);

    // A four-cell ship along x at (2..5, 5), sunk by its last cell.
    for (int x = 2; x <= 5; ++x) {
        FireAt(x, 5);
        Answer(MSG_HIT, x == 5 ? 4 : 0);
    }
    EXPECT_EQ(c.Remaining(4), 0);
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y) {
            const bool around = x >= 1 && x <= 6 && y >= 4 && y <= 6;
            const bool first = x <= 2 && y <= 1;
            EXPECT_EQ(c.ShotAt(x, y).excluded != 0, around || first) << x << "," << y;
            EXPECT_EQ(c.ShotAt(x, y).sunk != 0, (y == 5 && x >= 2 && x <= 5) || (y == 0 && x <= 1))
                << x << "," << y;
        }
    // Random shots never go there.
    std::set<std::pair<int, int>> shots;
    // 18 + 6 cells are excluded, so 76 remain and 60 shots cannot run out. Each is answered with a
    // miss, because a hit would make the computer follow it up instead of choosing freely.
    for (int shot = 0; shot < 60; ++shot) {
        const Cell t = Shoot();
        EXPECT_FALSE(t.x >= 1 && t.x <= 6 && t.y >= 4 && t.y <= 6) << t.x << "," << t.y;
        EXPECT_FALSE(t.x <= 2 && t.y <= 1) << t.x << "," << t.y;
        EXPECT_TRUE(shots.insert({t.x, t.y}).second) << "fired twice at " << t.x << "," << t.y;
        Answer(MSG_MISS);
    }
}

struct RecordingFlight : CShotFlight {
    std::vector<std::vector<float>> starts;
    bool InFlight() const override { return false; }
    void Start(float fx, float fz, float tx, float tz) override { starts.push_back({fx, fz, tx, tz}); }
    void Start2(float x, float h, float z, int last) override { starts.push_back({x, h, z}); }
    void Stop() override {}
    void SetKind(int) override {}
};

TEST(ComputerShotVisual, StartsThePeersShotFromItsGunOrFromOffTheBoard)
{
    RecordingFlight flight;
    // A global pointer to a local object, so it has to be null again before flight goes out of
    // scope.
    pShotFlight = &flight;
    CComputer c(nullptr);
    const int gun = ShotVisual::Pack({14.0f, 0.3f, 6.0f});
    const int target = ShotVisual::Pack({17.0f, 0.0f, 3.0f});
    // The shot starts at the gun's x and z and ends at the target's cell centre: 17 and 3 become
    // 17.5 and 3.5. With 0 for the gun, Start2 gets the target alone.
    c.OnNetMessage(MSG_SHOT_VISUAL, gun, target);
    c.OnNetMessage(MSG_SHOT_VISUAL, 0, target);
    pShotFlight = nullptr;
    c.OnNetMessage(MSG_SHOT_VISUAL, 0, target); // no shot visual: nothing
    EXPECT_EQ(flight.starts, (std::vector<std::vector<float>>{{14.0f, 6.0f, 17.5f, 3.5f}, {17.5f, 0.0f, 3.5f}}));
    // Fields are clamped to their width.
    EXPECT_EQ(ShotVisual::Pack({-3.0f, 40.0f, 99.0f}), 0 | 31 << 6 | 31 << 11);
}

TEST(ComputerDelays, WaitsTwoSecondsAfterAMissLandedAndAfterItsOwnHit)
{
    SRand(5);
    RecordingPort port;
    CComputer c(&port);
    PlaceFleet(c);
    c.OnNetMessage(MSG_READY, 0, 0);
    c.Advance(0.5f);
    // The application misses: find a free cell.
    int fx = 0, fy = 0;
    while (c.FleetAt(fx, fy).shipSize != 0)
        fx = (fx + 1) % kBoardSize, fy += fx == 0;
    bool flying = true;
    c.SetShotInFlight([&] { return flying; });
    c.OnNetMessage(MSG_FIRE, fx, fy);
    // 5 s in all, well past the 2 s delay, so any delay counted during the flight would shorten
    // the wait measured later.
    for (int i = 0; i < 10; ++i)
        c.Advance(0.5f); // still flying: nothing applies
    EXPECT_EQ(c.GetState(), CComputer::gsShotFlight);
    flying = false;
    port.Take();
    c.Advance(0.5f); // lands
    EXPECT_EQ(c.GetState(), CComputer::gsMyTurn);
    ASSERT_EQ(port.Take().back().code, MSG_SHOT_DONE);
    auto framesToShot = [&] {
        int frames = 0;
        while (port.sent.empty() && frames < 100)
            c.Advance(0.5f), ++frames;
        return frames;
    };
    // 2.0 s at 0.5 s a frame: the delay reaches 0 on the 4th frame and goes
    // below it on the 5th.
    EXPECT_EQ(framesToShot(), 5);
    port.Take();
    // A hit leaves the computer its turn. flying is false, so the next frame applies the answer
    // and a new delay of the same length begins.
    c.OnNetMessage(MSG_HIT, 0, 0);
    c.Advance(0.5f);
    port.Take();
    EXPECT_EQ(c.GetState(), CComputer::gsMyTurn);
    EXPECT_EQ(framesToShot(), 5);
}

} // namespace
