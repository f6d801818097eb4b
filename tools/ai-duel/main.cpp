// ai-duel N [seed]: how many shots the computer opponent needs to sink a fleet
// laid out the way it lays out its own, next to a shooter firing at random
// untried cells of the same fleets. The figure by which a change to the
// opponent's shooting rules is judged.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/Log.h"
#include "engine/Random.h"
#include "game/Board.h"
#include "game/Computer.h"
#include "game/FleetCounters.h"
#include "game/GameMessage.h"
#include "game/MessagePort.h"

namespace {

// Keeps only the latest message. Two equal messages in a row would look like one, so count is what
// tells a caller whether a step sent anything new.
struct LastMessage : CMessagePort {
    int code = 0, a = 0, b = 0, count = 0;
    void Send(int c, int x, int y) override
    {
        code = c, a = x, b = y;
        ++count;
    }
};

// A fleet placed by the computer's own rule, answering shots from its map.
struct Target {
    // Declared before the fleet, which is built with its address, so it exists first and is
    // destroyed last.
    LastMessage out;
    CComputer fleet{&out};
    explicit Target(unsigned seed)
    {
        // The random generator is shared, so it is seeded right before the placement. The same
        // seed then gives the same fleet, which lets both shooters be measured against equal
        // targets.
        SRand(seed);
        fleet.OnNetMessage(MSG_CONNECTED, 0, 0);
        while (fleet.GetState() == CComputer::gsPlacement)
            fleet.Advance(0.0f);
        fleet.OnNetMessage(MSG_READY, 0, 0);
        fleet.Advance(0.0f);
    }
};

// Plays one game and returns the number of shots, or -1 if it gets stuck. Two computers are driven
// by hand: each shot goes from the shooter to the target and the answer goes back, and no time
// passes except the firing delay.
int ComputerShots(unsigned seed)
{
    Target target(seed);
    // The shooter is a computer whose opponent keeps missing: each miss on a
    // free cell of its own fleet hands it the turn again.
    LastMessage out;
    CComputer shooter(&out);
    // Must follow the building of the target, which seeds the same generator. The changed seed
    // keeps the shooter from repeating the target's placement.
    SRand(seed ^ 0x5bd1e995u);
    shooter.OnNetMessage(MSG_CONNECTED, 0, 0);
    while (shooter.GetState() == CComputer::gsPlacement)
        shooter.Advance(0.0f);
    shooter.OnNetMessage(MSG_READY, 0, 0);
    shooter.Advance(0.0f);
    std::vector<Cell> water;
    for (int y = 0; y < kBoardSize; ++y)
        for (int x = 0; x < kBoardSize; ++x)
            if (shooter.FleetAt(x, y).shipSize == 0)
                water.push_back({x, y});
    size_t nextWater = 0;
    int shots = 0;
    while (shooter.GetState() != CComputer::gsInactive) {
        if (shooter.GetState() == CComputer::gsEnemyTurn) {
            // No free cell is left to miss on, so the turn cannot be handed back and the game is
            // given up.
            if (nextWater >= water.size())
                return -1;
            const Cell w = water[nextWater++];
            shooter.OnNetMessage(MSG_FIRE, w.x, w.y);
            shooter.Advance(0.0f);
            continue;
        }
        const int before = out.count;
        // Slightly more than the delay, so that rounding cannot leave the shot waiting.
        shooter.Advance(CComputer::kFireDelay + 0.1f);
        // Nothing new was sent, or it was not a shot; the state is looked at again.
        if (out.count == before || out.code != MSG_FIRE)
            continue;
        ++shots;
        // The shot is given in the shooter's view of the board and has to be turned into the
        // target's.
        const Cell cell = Mirror({out.a, out.b});
        target.fleet.OnNetMessage(MSG_FIRE, cell.x, cell.y);
        // For a hit, the first value is the size of the ship just sunk, or 0 if it is still
        // afloat.
        const int code = target.out.code, sunk = target.out.a;
        shooter.OnNetMessage(code, code == MSG_HIT ? sunk : 0, 0);
        shooter.Advance(0.0f); // landed
        // More shots than cells means that cells are being repeated, so the loop is stopped.
        if (shots > kBoardSize * kBoardSize)
            return -1;
    }
    return shots;
}

int RandomShots(unsigned seed)
{
    Target target(seed);
    CBoard board(kEnemyBoardX, kBoardZ);
    FleetCounters counters;
    SRand(seed ^ 0x9e3779b9u);
    int shots = 0;
    while (FleetCounters::Total(counters.enemyAfloat) > 0) {
        int x, y;
        // Draws again until the cell is untried. A ship still afloat has cells that were not hit,
        // so there is always one to find.
        do {
            x = Rand() % kBoardSize;
            y = Rand() % kBoardSize;
        } while (board.CellAt(x, y).hit || board.CellAt(x, y).miss);
        ++shots;
        target.fleet.OnNetMessage(MSG_FIRE, MirrorX(x), y);
        if (target.out.code == MSG_HIT) {
            // The hit is marked before DestroyShip is asked to close the ship around that cell.
            // The loop ends when the counters reach zero, so a sinking must be counted once.
            board.MarkHit(x, y);
            if (target.out.a && board.DestroyShip(target.out.a, x, y))
                FleetCounters::Sink(counters.enemyAfloat, target.out.a);
        } else {
            board.MarkMiss(x, y);
        }
    }
    return shots;
}

struct Figures {
    double mean = 0, median = 0, sd = 0;
    int min = 0, max = 0;
};

// Takes a copy because it sorts. The list must not be empty; main refuses a game count of zero or
// less.
Figures Measure(std::vector<int> v)
{
    Figures f;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    for (int s : v)
        f.mean += s;
    f.mean /= static_cast<double>(n);
    // Needs the finished mean, hence a second pass. The sum is divided by n, not n - 1.
    for (int s : v)
        f.sd += (s - f.mean) * (s - f.mean);
    f.sd = std::sqrt(f.sd / static_cast<double>(n));
    // For 1, 2, 3, 4 the middle values are v[1] and v[2], giving (2 + 3) / 2.0 = 2.5. Dividing by
    // a whole 2 would lose the half.
    f.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    f.min = v.front();
    f.max = v.back();
    return f;
}

void Print(const char* name, const Figures& f)
{
    std::printf("%-10s mean %6.2f  median %5.1f  sd %5.2f  min %3d  max %3d\n", name, f.mean, f.median, f.sd, f.min,
                f.max);
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number becomes 0 and ends in the usage message.
    const int games = argc > 1 ? std::atoi(argv[1]) : 1000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    if (games <= 0) {
        std::fprintf(stderr, "usage: ai-duel GAMES [SEED]\n");
        return 2;
    }
    std::vector<int> computer, random;
    for (int g = 0; g < games; ++g) {
        // Each game has its own seed, so a game reported as not ending can be run alone by passing
        // 1 and that seed.
        const unsigned s = seed + static_cast<unsigned>(g);
        const int c = ComputerShots(s);
        if (c < 0) {
            std::fprintf(stderr, "game %d (seed %u) did not end\n", g, s);
            return 1;
        }
        computer.push_back(c);
        random.push_back(RandomShots(s));
    }
    std::printf("shots to sink the fleet over %d games\n", games);
    const Figures fc = Measure(computer), fr = Measure(random);
    Print("computer", fc);
    Print("random", fr);
    // Below 1 the computer needs fewer shots than chance does.
    std::printf("computer / random mean: %.3f\n", fc.mean / fr.mean);
    return 0;
}
