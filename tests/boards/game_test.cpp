#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Random.h"
#include "game/Board.h"
#include "game/Computer.h"
#include "game/FleetCounters.h"
#include "game/MessagePort.h"

namespace {

struct Message {
    int code, a, b;
};

// Messages queue at the receiver and are dispatched at its next frame.
struct Link : CMessagePort {
    std::deque<Message> queue;
    std::vector<Message> log;
    void Send(int code, int a, int b) override
    {
        queue.push_back({code, a, b});
        log.push_back({code, a, b});
    }
};

// The application's side, reduced to its rules: its own fleet at fixed
// places, shots in reading order over the enemy board, answers from its board.
struct ScriptedHost {
    CBoard own{kOwnBoardX, kBoardZ};
    CBoard enemy{kEnemyBoardX, kBoardZ};
    std::vector<std::unique_ptr<CBoardShip>> ships, enemyShips;
    FleetCounters counters;
    CMessagePort* out = nullptr;
    bool myTurn = false, waiting = false, won = false, lost = false, opponentReady = false;
    int next = 0;
    Cell aimed;

    ScriptedHost()
    {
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
        out->Send(Code::kReady, 0, 0);
    }

    void OnMessage(const Message& m)
    {
        switch (m.code) {
        case Code::kSendShip:
            EXPECT_TRUE(enemy.ReceiveShipCell(m.a, m.b));
            break;
        case Code::kSendShipFinish:
            enemy.ArrangeShips();
            break;
        case Code::kReady:
            opponentReady = myTurn = true; // the host starts
            break;
        case Code::kFire: {
            ASSERT_TRUE(InBoard(m.a, m.b));
            if (own.IsCellFree(m.a, m.b)) {
                out->Send(Code::kMiss, 0, 0);
                own.MarkMiss(m.a, m.b);
                myTurn = true;
            } else {
                own.MarkHitMap(m.a, m.b);
                out->Send(Code::kHit, own.CheckSunkByHitMap(m.a, m.b), 0);
                own.MarkHit(m.a, m.b);
                if (int size = own.CheckSunkByHitCells(m.a, m.b)) {
                    own.DestroyShip(size, m.a, m.b);
                    FleetCounters::Sink(counters.ownAfloat, size);
                }
            }
            break;
        }
        case Code::kMiss:
            enemy.MarkMiss(aimed.x, aimed.y);
            waiting = false;
            myTurn = false;
            break;
        case Code::kHit:
            enemy.MarkHit(aimed.x, aimed.y);
            waiting = false;
            if (m.a && enemy.DestroyShip(m.a, aimed.x, aimed.y) && FleetCounters::Sink(counters.enemyAfloat, m.a) &&
                FleetCounters::Total(counters.enemyAfloat) == 0) {
                out->Send(Code::kYouLose, 0, 0);
                won = true;
                myTurn = false;
            }
            break;
        case Code::kYouLose:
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
        aimed = {next % kBoardSize, next / kBoardSize};
        ++next;
        waiting = true;
        out->Send(Code::kShotVisual, 0, 0);
        out->Send(Code::kFire, MirrorX(aimed.x), aimed.y);
    }
};

// Codes the computer may send next, given what it sent last.
void CheckComputerOrder(const std::vector<Message>& log)
{
    ASSERT_GE(log.size(), 22u);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(log[i].code, Code::kSendShip) << i;
    ASSERT_EQ(log[20].code, Code::kSendShipFinish);
    ASSERT_EQ(log[21].code, Code::kReady);
    for (size_t i = 22; i < log.size(); ++i) {
        const int c = log[i].code;
        EXPECT_TRUE(c == Code::kShotVisual || c == Code::kFire || c == Code::kMiss || c == Code::kHit ||
                    c == Code::kShotDone || c == Code::kYouLose)
            << c;
        if (c == Code::kShotVisual) {
            ASSERT_EQ(log[i + 1].code, Code::kFire) << i;
        }
        if (c == Code::kFire) {
            EXPECT_EQ(log[i - 1].code, Code::kShotVisual) << i;
        }
    }
}

struct GameResult {
    bool hostWon = false, computerWon = false;
    int frames = 0;
};

GameResult PlayGame(unsigned seed, ScriptedHost& host, std::vector<Message>& computerLog,
                    std::set<std::pair<int, int>>& computerShots)
{
    SRand(seed);
    Link toComputer, toHost;
    CComputer computer(&toHost);
    host.out = &toComputer;
    computer.OnNetMessage(Code::kConnected, 0, 0);
    host.Start();
    GameResult r;
    for (; r.frames < 200000; ++r.frames) {
        while (!toComputer.queue.empty()) {
            Message m = toComputer.queue.front();
            toComputer.queue.pop_front();
            computer.OnNetMessage(m.code, m.a, m.b);
        }
        while (!toHost.queue.empty()) {
            Message m = toHost.queue.front();
            toHost.queue.pop_front();
            if (m.code == Code::kFire) {
                EXPECT_TRUE(computerShots.insert({m.a, m.b}).second) << "fired twice at " << m.a << "," << m.b;
            }
            host.OnMessage(m);
        }
        if ((host.won || host.lost) && toComputer.queue.empty() && toHost.queue.empty() &&
            computer.GetState() == CComputer::gsInactive)
            break;
        computer.Advance(1.0f / 30.0f);
        host.Frame();
    }
    computerLog = toHost.log;
    r.hostWon = host.won;
    r.computerWon = host.lost;
    return r;
}

TEST(ComputerGame, EveryGameEndsWithOneWinnerAndMessagesInOrder)
{
    int computerWins = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        ScriptedHost host;
        std::vector<Message> log;
        std::set<std::pair<int, int>> shots;
        const GameResult r = PlayGame(seed, host, log, shots);
        ASSERT_NE(r.hostWon, r.computerWon) << "seed " << seed;
        CheckComputerOrder(log);
        int loses = 0;
        for (const Message& m : log)
            loses += m.code == Code::kYouLose;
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

} // namespace
