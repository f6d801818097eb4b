// A whole game against the computer on the real device and data set, driven
// only by synthetic input: the console typed key by key ("autoset on",
// "computer"), then left clicks on the projected cells of the enemy board
// until one fleet is sunk.
#include "tests/GameDriver.h"

#include "game/Computer.h"

namespace {

using namespace gamedriver;

class Player : public Driver {
public:
    Player() : Driver(12000) { Type("`autoset on\n`computer\n"); }

    void Play(int state) override
    {
        if (state == gsWin || state == gsLose) {
            won = state == gsWin;
            PostQuitMessage(0);
            return;
        }
        if (state == gsMyTurn && frame - lastClick > 3 && pComputer)
            ClickNextTarget();
    }

    // One miss first, so the computer gets its turn; then the cells of the
    // computer's fleet, read from its own map (its x is mirrored). The first
    // such cell that the camera shows is clicked.
    void ClickNextTarget()
    {
        const CBoard& enemy = pApplication->pObjectManager->EnemyBoard();
        for (int y = 0; y < kBoardSize; ++y)
            for (int x = 0; x < kBoardSize; ++x) {
                const BoardCell& c = enemy.CellAt(x, y);
                const bool ship = pComputer->FleetAt(MirrorX(x), y).shipSize != 0;
                if (c.hit || c.miss || ship != (misses > 0) || !ClickCell(enemy, {x, y}))
                    continue;
                lastClick = frame;
                ++clicks;
                misses += ship ? 0 : 1;
                Hold(SDL_SCANCODE_UNKNOWN);
                return;
            }
        LookAround();
    }

    int lastClick = 0;
    int clicks = 0;
    int misses = 0;
    bool won = false;
};

TEST(WholeGame, AgainstTheComputerWithClicksOnProjectedCells)
{
    Player player;
    std::string log;
    if (!RunGame(player, log))
        GTEST_SKIP() << "no game folder or GL display";

    EXPECT_TRUE(player.typed);
    // The automatic placement passes through gsPlacement within one frame.
    EXPECT_NE(log.find("All ships placed"), std::string::npos) << player.Seen();
    EXPECT_TRUE(player.Saw(gsEnemyTurn)) << "the computer never had its turn";
    EXPECT_TRUE(player.won) << player.Seen() << "\nframes " << player.frame << ", clicks " << player.clicks;
    EXPECT_EQ(player.clicks, kFleetCells + player.misses);
    EXPECT_NE(log.find("OnMousePress gsMyTurn end  OK"), std::string::npos);
}

} // namespace
