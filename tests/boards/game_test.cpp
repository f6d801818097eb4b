/*
 * Plays complete games against the computer opponent over an in-process session and checks that
 * its messages keep their order and that one side wins. In the first test a scripted host shoots
 * in reading order while a listener logs what the computer sends; in the second the computer's own
 * class plays both sides. The loops step both sessions by hand and then let the players act, up to
 * a frame limit. Each game seeds the random generator first, so a failing seed can be replayed.
 * The opponent lives in the global pComputer, so one game is stopped before the next starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Device.h"
#include "engine/Random.h"
#include "game/Board.h"
#include "game/Computer.h"
#include "game/FleetCounters.h"
#include "game/GameMessage.h"
#include "game/MessagePort.h"
#include "game/NetworkSession.h"
#include "game/SessionPort.h"

#include "ComputerProbe.h"

namespace {

struct Message {
    int code, a, b;
};

// The application's side, reduced to its rules: its own fleet at fixed
// places, shots in reading order over the enemy board, answers from its board.
struct ScriptedHost {
    CBoard own{kOwnBoardX, kBoardZ};
    CBoard enemy{kEnemyBoardX, kBoardZ};
    std::vector<std::unique_ptr<CBoardShip>> ships, enemyShips;
    FleetCounters counters;
    // Set by PlayGame before the game starts, and valid only while that call runs, because the
    // port is local to it.
    CMessagePort* out = nullptr;
    bool myTurn = false, waiting = false, won = false, lost = false, opponentReady = false;
    int next = 0;
    // The cell of the shot in flight. MSG_HIT and MSG_MISS bring no coordinates back, so the
    // answer is applied here.
    Cell aimed;

    ScriptedHost()
    {
        // One row for each ship in the order of the loops below: the four, two threes, three twos,
        // four ones. Ships lie along x, so the four at {1, 0} covers columns 1 to 4 and a free row
        // or column stays between neighbours.
        const int places[10][2] = {{1, 0}, {1, 2}, {6, 2}, {0, 4}, {4, 4}, {8, 4}, {0, 6}, {3, 6}, {6, 6}, {9, 6}};
        int i = 0;
        for (int size = 4; size >= 1; --size)
            for (int k = 1; k <= kFleetCount[size - 1]; ++k, ++i) {
                const std::string n = "ship" + std::to_string(size) + std::to_string(k);
                ships.push_back(std::make_unique<CBoardShip>(n.c_str(), size));
                enemyShips.push_back(std::make_unique<CBoardShip>((n + "_e").c_str(), size));
                own.PlaceShip(places[i][0], places[i][1], ships.back().get(), false);
                enemy.AddShip(enemyShips.back().get());
            }
        // Received cells name a ship, and the board asks this finder for the record. The lambda
        // keeps this, so the host must stay where it was built.
        enemy.SetShipFinder([this](const char* name) -> CBoardShip* {
            for (auto& s : enemyShips)
                if (std::string(s->Name()) == name)
                    return s.get();
            return nullptr;
        });
    }

    void Start()
    {
        own.SendFleetLayout(*out);
        out->Send(MSG_READY, 0, 0);
    }

    void OnMessage(const Message& m)
    {
        // A hit leaves the turn with the shooter and a miss passes it on, which is why myTurn
        // changes only in the miss branches, at the start and at the end of the game.
        switch (m.code) {
        case MSG_SEND_SHIP:
            EXPECT_TRUE(enemy.ReceiveShipCell(m.a, m.b));
            break;
        case MSG_SEND_SHIP_FINISH:
            enemy.ArrangeShips();
            break;
        case MSG_READY:
            opponentReady = myTurn = true; // the host starts
            break;
        case MSG_FIRE: {
            ASSERT_TRUE(InBoard(m.a, m.b));
            if (own.IsCellFree(m.a, m.b)) {
                out->Send(MSG_MISS, 0, 0);
                own.MarkMiss(m.a, m.b);
                myTurn = true;
            } else {
                own.MarkHitMap(m.a, m.b);
                // The first argument is the size of the ship this shot sank, or 0 if it still
                // floats. The hit map must be marked first, because the sunk test reads it.
                out->Send(MSG_HIT, own.CheckSunkByHitMap(m.a, m.b), 0);
                own.MarkHit(m.a, m.b);
                if (int size = own.CheckSunkByHitCells(m.a, m.b)) {
                    own.DestroyShip(size, m.a, m.b);
                    FleetCounters::Sink(counters.ownAfloat, size);
                }
            }
            break;
        }
        case MSG_MISS:
            enemy.MarkMiss(aimed.x, aimed.y);
            waiting = false;
            myTurn = false;
            break;
        case MSG_HIT:
            enemy.MarkHit(aimed.x, aimed.y);
            waiting = false;
            // The chain stops at the first failure: a plain hit has a 0 here, and only a sinking
            // that the board and the counters both accept can end the game. The winner sends
            // MSG_U_LOOSE, so receiving it means having lost.
            if (m.a && enemy.DestroyShip(m.a, aimed.x, aimed.y) && FleetCounters::Sink(counters.enemyAfloat, m.a) &&
                FleetCounters::Total(counters.enemyAfloat) == 0) {
                out->Send(MSG_U_LOOSE, 0, 0);
                won = true;
                myTurn = false;
            }
            break;
        case MSG_U_LOOSE:
            lost = true;
            myTurn = false;
            break;
        default:
            break;
        }
    }

    void Frame()
    {
        if (!myTurn || waiting || won || lost)
            return;
        // Column from the remainder, row from the quotient: on a board ten wide, shot 23 goes to
        // column 3, row 2.
        aimed = {next % kBoardSize, next / kBoardSize};
        ++next;
        // Blocks further shots until the answer arrives, so aimed can't be overwritten while a
        // shot is open.
        waiting = true;
        out->Send(MSG_SHOT_VISUAL, 0, 0);
        // The two sides see a board mirrored in x, so the column is turned into the receiver's
        // view; the answer is still marked at the unmirrored aimed cell.
        out->Send(MSG_FIRE, MirrorX(aimed.x), aimed.y);
    }
};

// Codes the computer may send next, given what it sent last.
void CheckComputerOrder(const std::vector<Message>& log)
{
    // The fleet has 4 + 2*3 + 3*2 + 4*1 = 20 cells, one message each, then the finish and the
    // ready message: 22 in all. The fixed indexes below rely on this length.
    ASSERT_GE(log.size(), 22u);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(log[i].code, MSG_SEND_SHIP) << i;
    ASSERT_EQ(log[20].code, MSG_SEND_SHIP_FINISH);
    ASSERT_EQ(log[21].code, MSG_READY);
    for (size_t i = 22; i < log.size(); ++i) {
        const int c = log[i].code;
        EXPECT_TRUE(c == MSG_SHOT_VISUAL || c == MSG_FIRE || c == MSG_MISS || c == MSG_HIT ||
                    c == MSG_SHOT_DONE || c == MSG_U_LOOSE)
            << c;
        if (c == MSG_SHOT_VISUAL) {
            ASSERT_EQ(log[i + 1].code, MSG_FIRE) << i;
        }
        if (c == MSG_FIRE) {
            EXPECT_EQ(log[i - 1].code, MSG_SHOT_VISUAL) << i;
        }
    }
}

// Two flags instead of one, so that a game cut off by the frame limit shows as neither side having
// won.
struct GameResult {
    bool hostWon = false, computerWon = false;
    int frames = 0;
};

// The host's listener: hands every message to the scripted host and keeps
// what the computer sent.
struct HostListener : CNetListener {
    ScriptedHost& host;
    std::vector<Message> fromComputer;
    std::set<std::pair<int, int>> computerShots;
    bool connected = false;
    explicit HostListener(ScriptedHost& h) : host(h) {}
    void OnNetMessage(int code, int a, int b) override
    {
        // The connection is answered with the host's layout and is kept out of the log, so entry 0
        // is the computer's first ship cell.
        if (code == MSG_CONNECTED) {
            connected = true;
            host.Start();
            return;
        }
        fromComputer.push_back({code, a, b});
        if (code == MSG_FIRE) {
            // insert reports false in second when the pair is already in the set, which exposes a
            // repeated shot.
            EXPECT_TRUE(computerShots.insert({a, b}).second) << "fired twice at " << a << "," << b;
        }
        host.OnMessage({code, a, b});
    }
};

GameResult PlayGame(unsigned seed, ScriptedHost& host, HostListener& listener)
{
    SRand(seed);
    CNetworkSession session;
    CSessionPort port(&session);
    // The port and the listener must be in place before the game starts, since the connected
    // message makes the host send at once.
    host.out = &port;
    session.listeners.Add(&listener, Monitor::kPriorityDefault);
    GameResult r;
    if (!StartComputerGame(session, true)) {
        ADD_FAILURE() << "the computer game did not start";
        return r;
    }
    CComputer* computer = pComputer;
    EXPECT_TRUE(Device.FrameList.Contains(computer));
    // The limit turns a stalled game into a failed test instead of an endless loop.
    for (; r.frames < 200000; ++r.frames) {
        session.OnFrame();
        if (!pComputer)
            break;
        pComputer->Session()->OnFrame();
        // Waiting for the computer to go inactive as well lets the final message reach it before
        // the game is stopped.
        if ((host.won || host.lost) && pComputer->GetState() == CComputer::gsInactive)
            break;
        pComputer->Advance(1.0f / 30.0f);
        host.Frame();
    }
    EXPECT_TRUE(listener.connected);
    StopComputerGame();
    // The kept pointer is only compared with the list entries here; the global is already null
    // after the stop.
    EXPECT_FALSE(Device.FrameList.Contains(computer));
    EXPECT_EQ(pComputer, nullptr);
    session.listeners.Remove(&listener);
    r.hostWon = host.won;
    r.computerWon = host.lost;
    return r;
}

struct ComputerGame : ::testing::Test {
    void SetUp() override
    {
        // The process id in the path keeps test processes running side by side from sharing one
        // registry.
        const std::string registry = ::testing::TempDir() + "boards_registry_" + std::to_string(::getpid());
        ::setenv("KELVOR_REGISTRY", registry.c_str(), 1);
        CNetworkSession::pfnShowError = nullptr;
    }
};

TEST_F(ComputerGame, OverTheLoopbackEveryGameEndsWithOneWinnerAndMessagesInOrder)
{
    int computerWins = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        ScriptedHost host;
        HostListener listener(host);
        const GameResult r = PlayGame(seed, host, listener);
        const std::vector<Message>& log = listener.fromComputer;
        // Fails both when nobody won and when both sides claim the win.
        ASSERT_NE(r.hostWon, r.computerWon) << "seed " << seed;
        CheckComputerOrder(log);
        int loses = 0;
        for (const Message& m : log)
            loses += m.code == MSG_U_LOOSE;
        // The winner announces the end, so the computer's log holds this code once if it won and
        // not at all otherwise.
        EXPECT_EQ(loses, r.computerWon ? 1 : 0);
        if (r.computerWon) {
            ++computerWins;
            EXPECT_EQ(FleetCounters::Total(host.counters.ownAfloat), 0);
        } else {
            EXPECT_EQ(FleetCounters::Total(host.counters.enemyAfloat), 0);
            for (auto& s : host.enemyShips)
                EXPECT_FALSE(s->bAfloat) << s->Name();
        }
    }
    // Shooting in reading order needs about 90 shots; the computer far fewer.
    EXPECT_GT(computerWins, 30);
}

// The application's side played by the computer's own rules: it hosts, so it
// is handed the first turn once both fleets are ready.
TEST_F(ComputerGame, ComputerAgainstComputerOverTheLoopbackAlwaysEndsWithAWinner)
{
    for (unsigned seed = 100; seed < 160; ++seed) {
        SRand(seed);
        CNetworkSession session;
        CSessionPort port(&session);
        CComputer host(&port);
        session.listeners.Add(&host, Monitor::kPriorityDefault);
        ASSERT_TRUE(StartComputerGame(session, true));
        CComputer& guest = *pComputer;
        bool kicked = false;
        int frames = 0;
        for (; frames < 200000; ++frames) {
            session.OnFrame();
            guest.Session()->OnFrame();
            if (host.GetState() == CComputer::gsInactive && guest.GetState() == CComputer::gsInactive)
                break;
            // With both fleets ready each side waits for the other, so the host is moved to its
            // turn by hand. The flag makes this happen once per game; later turns must come from
            // the messages.
            if (!kicked && host.GetState() == CComputer::gsEnemyTurn && guest.GetState() == CComputer::gsEnemyTurn) {
                ComputerProbe::SetState(host, CComputer::gsMyTurn);
                kicked = true;
            }
            host.Advance(0.25f);
            guest.Advance(0.25f);
        }
        ASSERT_LT(frames, 200000) << "seed " << seed;
        int hostSunk = 0, guestSunk = 0;
        for (int size = 1; size <= kMaxShipSize; ++size) {
            // Ships sunk are the fleet count less those remaining: with none left of any size this
            // gives 4 + 3 + 2 + 1 = 10, the whole fleet.
            hostSunk += kFleetCount[size - 1] - host.Remaining(size);
            guestSunk += kFleetCount[size - 1] - guest.Remaining(size);
        }
        // Exactly one side sank the whole fleet.
        EXPECT_NE(hostSunk == kFleetShips, guestSunk == kFleetShips) << "seed " << seed;
        EXPECT_LT(std::min(hostSunk, guestSunk), kFleetShips);
        StopComputerGame();
        // The host is destroyed before the session, so it has to leave the listener list first.
        session.listeners.Remove(&host);
    }
}

} // namespace
