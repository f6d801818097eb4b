// A hot-seat game on the real device and data set, driven only by synthetic
// input: "computer" typed in the console with a person as the opponent and
// placement by hand; each person chooses every ship in the ship palette and
// lays it by clicking a projected cell of their board, then both fire in
// turn until one fleet is sunk. With PALETTE_SHOTS naming a folder, frames
// of the placement are written there as .bmp.
#include "tests/GameDriver.h"

#include "tests/BackBuffer.h"

#include "game/Computer.h"
#include "game/HotSeat.h"
#include "game/HudButtonGroup.h"
#include "game/HudManager.h"
#include "game/HudStatusStatic.h"
#include "game/MenuParams.h"
#include "game/ShipPalette.h"

namespace {

using namespace gamedriver;

// Reads the finished frame after everything else was drawn.
class Shots : public CRenderListener {
public:
    void OnRender() override
    {
        const char* dir = std::getenv("PALETTE_SHOTS");
        if (!dir || name.empty())
            return;
        int w = 0, h = 0;
        const std::vector<std::uint32_t> px = ReadBackBuffer(w, h);
        if (!px.empty())
            WriteBmp(fs::path(dir) / (name + ".bmp"), w, h, px);
        name.clear();
    }
    std::string name;
};

class HotSeatPlayer : public Driver {
public:
    HotSeatPlayer() : Driver(12000)
    {
        // PALETTE_AGE ("sail", "now" ...) plays another episode.
        if (const char* age = std::getenv("PALETTE_AGE"))
            Type(std::string("`age ") + age + "\n");
        Type("`computer\n");
    }

    void Play(int state) override
    {
        if (state == gsWin || state == gsLose)
            result = state;
        if (result >= 0) {
            // The status message comes in under the status line for its 10 s.
            if (++afterEnd == 8) {
                const CHudStatusStatic& status = *pHud->menu_status;
                message = status.szMessage;
                messageShown = status.showState == hsShown || status.showState == hsSlidingIn;
                shots->name = "won";
            } else if (afterEnd > 9) {
                PostQuitMessage(0);
            }
            return;
        }
        if (state == gsEnemyTurn && !away) {
            ++turnsAway;
            away = true;
        } else if (state == gsMyTurn && away) {
            ++turnsBack;
            away = false;
        }
        if (frame - lastAction < 4)
            return;
        CObjectManager& om = *pApplication->pObjectManager;
        CInputListener* top = CInputManager::Active()->Top();
        if (state == gsPlacement && (top == pComputer) == secondPlayerPlacing)
            Place(om);
        else if (state == gsMyTurn && top == pApplication && hits == 8 && viewed < 2)
            ViewEnemyFleet();
        else if (state == gsMyTurn && top == pApplication && hits == 12 && cornerPresses < 3)
            PressPaletteCorner();
        else if (state == gsMyTurn && top == pApplication)
            FireFirst(om);
        else if (state == gsEnemyTurn && top == pComputer && pComputer)
            FireSecond(om);
    }

    // Hover over the first slot with a ship, then press it; with a ship
    // chosen, a click on the first cell of the board where it fits.
    void Place(CObjectManager& om)
    {
        CShipPalette* palette = HudPalette();
        if (!palette)
            return;
        maxY = static_cast<int>((palette->fY0 + 1.0f) * 0.5f * static_cast<float>(Device.iHeight));
        const bool second = secondPlayerPlacing;
        if (!om.pSelectedShip) {
            for (int i = 0; i < CShipPalette::kSlots; ++i) {
                const CHudColorButton* b = palette->Button(i);
                if (!b || b->eLook == bsAbsent)
                    continue;
                SDL_WarpMouseInWindow(WindowToSdl(Device.hWnd), palette->iCentreX[i], palette->iCentreY[i]);
                // Lit at the next frame; once, the frame is left to fade in.
                litFrames = b->eLook == bsLit ? litFrames + 1 : 0;
                if (litFrames < (placed[second] == 3 ? 8 : 1))
                    return;
                if (placed[second] == 3)
                    shots->name = second ? "second_hover" : "first_hover";
                ClickAt(palette->iCentreX[i], palette->iCentreY[i]);
                lastAction = frame;
                chose[second] = true;
                return;
            }
            return;
        }
        if (chose[second]) {
            ++choices[second];
            chose[second] = false;
            if (placed[second] == 5)
                shots->name = second ? "second_chosen" : "first_chosen";
        }
        CBoard& board = second ? om.EnemyBoard() : om.OwnBoard();
        for (int y = 0; y < kBoardSize; ++y)
            for (int x = 0; x < kBoardSize; ++x) {
                if (!board.CanPlaceShip(x, y, om.pSelectedShip, true) || !ClickCell(board, {x, y}))
                    continue;
                ++placed[second];
                lastAction = frame;
                return;
            }
        ++stuck;
    }

    // Once in the battle: a press on the enemy's side of the HUD opens the
    // palette on the enemy fleet, a second one closes it.
    void ViewEnemyFleet()
    {
        const CHudButton* area = pHud->show_enemy_ships->Button(0);
        const CShipPalette* palette = HudPalette();
        if (viewed == 1) {
            enemyShown = palette->bVisible && !palette->bOwnFleet && palette->bViewOnly;
            shots->name = "enemy_fleet";
        }
        ClickAt(static_cast<int>((area->fX0 + area->fX1 + 2) / 4 * static_cast<float>(Device.iWidth)),
                static_cast<int>((area->fY0 + area->fY1 + 2) / 4 * static_cast<float>(Device.iHeight)));
        ++viewed;
        lastAction = frame;
    }

    // The corner button cycles the palette: the enemy fleet first, then closed.
    void PressPaletteCorner()
    {
        const CShipPalette* palette = HudPalette();
        if (cornerPresses == 1)
            cornerEnemy = palette->bVisible && !palette->bOwnFleet;
        if (cornerPresses == 2) {
            cornerClosed = !palette->bVisible;
            ++cornerPresses;
            return;
        }
        const CornerVertex(&quad)[CCornerControls::kVertices] = pApplication->corners.quads[4 + ccPalette];
        float x = 0, y = 0;
        for (const CornerVertex& v : quad)
            x += v.x / CCornerControls::kVertices, y += v.y / CCornerControls::kVertices;
        ClickAt(static_cast<int>(x), static_cast<int>(y));
        ++cornerPresses;
        lastAction = frame;
    }

    // The first person: the cells of the second fleet, read from the
    // computer's map (its x mirrored), with a miss before every fifth hit so
    // the turn goes over.
    void FireFirst(CObjectManager& om)
    {
        const CBoard& enemy = om.EnemyBoard();
        const bool miss = hits % 5 == 0 && missesFirst <= hits / 5;
        for (int y = 0; y < kBoardSize; ++y)
            for (int x = 0; x < kBoardSize; ++x) {
                const BoardCell& c = enemy.CellAt(x, y);
                const bool ship = pComputer->FleetAt(MirrorX(x), y).shipSize != 0;
                if (c.hit || c.miss || ship == miss || !ClickCell(enemy, {x, y}))
                    continue;
                (ship ? hits : missesFirst)++;
                lastAction = frame;
                Hold(SDL_SCANCODE_UNKNOWN);
                return;
            }
        LookAround();
    }

    // The second person misses: free cells of the first person's board.
    void FireSecond(CObjectManager& om)
    {
        const CBoard& own = om.OwnBoard();
        for (int y = 0; y < kBoardSize; ++y)
            for (int x = 0; x < kBoardSize; ++x) {
                const BoardCell& c = own.CellAt(x, y);
                if (c.hit || c.miss || c.shipSize != 0 || !ClickCell(own, {x, y}))
                    continue;
                ++missesSecond;
                lastAction = frame;
                Hold(SDL_SCANCODE_UNKNOWN);
                return;
            }
        LookAround();
    }

    Shots* shots = nullptr;
    int lastAction = 0;
    bool away = false;
    int result = -1;
    int afterEnd = 0;
    std::string message;
    bool messageShown = false;
    int viewed = 0;
    int cornerPresses = 0;
    bool cornerEnemy = false, cornerClosed = false;
    bool enemyShown = false;
    int litFrames = 0;
    bool chose[2] = {};
    int choices[2] = {};
    int placed[2] = {};
    int stuck = 0;
    int hits = 0, missesFirst = 0, missesSecond = 0;
    int turnsAway = 0, turnsBack = 0;
};

TEST(HotSeatGame, BothPeopleChooseInThePalettePlaceByClicksAndFireInTurn)
{
    HotSeatPlayer player;
    Shots shots;
    player.shots = &shots;
    // The top band of the HUD's buttons and names is never clicked for a cell.
    Driver::minY = 84;
    std::string log;
    const bool ran = RunGame(player, log, [&shots] {
        // A person as the opponent and placement by hand, as the menu sets them.
        menuParams.bHuman = 1;
        bProgramHuman = true;
        bAutoPlacement = false;
        Device.RenderList.Add(&shots, 1);
    });
    Device.RenderList.Remove(&shots);
    Driver::minY = 0;
    Driver::maxY = 1 << 30;
    if (!ran)
        GTEST_SKIP() << "no game folder or GL display";

    const std::string seen = player.Seen();
    EXPECT_EQ(player.choices[1], 10) << seen;
    EXPECT_EQ(player.placed[1], 10) << seen;
    EXPECT_EQ(player.choices[0], 10) << seen;
    EXPECT_EQ(player.placed[0], 10) << seen;
    EXPECT_EQ(player.stuck, 0);
    EXPECT_NE(log.find("All ships placed"), std::string::npos);
    EXPECT_EQ(player.result, gsWin) << seen << "\nframes " << player.frame;
    EXPECT_EQ(player.hits, kFleetCells);
    EXPECT_TRUE(player.messageShown);
    EXPECT_EQ(player.message, "YOU WIN !!!");
    EXPECT_EQ(player.viewed, 2);
    EXPECT_TRUE(player.enemyShown);
    EXPECT_TRUE(player.cornerEnemy);
    EXPECT_TRUE(player.cornerClosed);
    // Every miss of the first person gave the second a turn, and every miss
    // of the second gave it back.
    EXPECT_GE(player.missesFirst, 3);
    EXPECT_EQ(player.turnsAway, player.missesFirst);
    EXPECT_EQ(player.turnsBack, player.missesSecond);
    EXPECT_EQ(player.missesSecond, player.missesFirst);
}

} // namespace
