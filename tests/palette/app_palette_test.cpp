// The palette and the status message inside the application on the null
// backend with the game's own layout: the HUD's fleet areas, placing by hand
// with a key cancelling the choice, and the won game's message.
#include "tests/app/AppFixture.h"

#include <platform/dinput.h>

#include "game/HudButtonGroup.h"
#include "game/HudManager.h"
#include "game/HudStatusStatic.h"
#include "game/HudText.h"
#include "game/ShipPalette.h"

using namespace apptest;

namespace {

// Adds the ship palette to the HUD fixture and puts back the global placement flag after each
// test.
class AppPalette : public AppWithHud {
protected:
    void SetUp() override
    {
        AppWithHud::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it is
        // checked here before hud is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        palette = hud->ship_palette;
        ASSERT_NE(palette, nullptr);
    }
    void TearDown() override
    {
        bAutoPlacement = false;
        AppTest::TearDown();
    }
    // Presses the middle of the group's first button, straight on the HUD and in the HUD's own
    // coordinates: edges at -1 and -0.5 give -0.75. The result is whatever OnMousePress returns.
    bool Press(const CHudButtonGroup* group)
    {
        const CHudPicture* b = group->Button(0);
        return hud->OnMousePress(0, (b->fX0 + b->fX1) / 2, (b->fY0 + b->fY1) / 2);
    }
    CShipPalette* palette = nullptr;
};

TEST_F(AppPalette, FleetAreasOpenThePaletteOnTheirSideAndASecondPressClosesIt)
{
    // Gives the opponent a known name, which szOpponentName must hold once the enemy's side has
    // been pressed.
    hud->menu_party_name->SetText("Opponent", 0.04f, 0xFFFFFFFF, true);
    EXPECT_TRUE(Press(hud->show_own_ships));
    EXPECT_TRUE(palette->bVisible);
    EXPECT_TRUE(palette->bOwnFleet);
    EXPECT_TRUE(palette->bViewOnly);
    EXPECT_STREQ(szOwnName, hud->menu_own_name->szText);
    EXPECT_TRUE(Press(hud->show_own_ships));
    EXPECT_FALSE(palette->bVisible);

    // Opened again on purpose: pressing the other side while the palette is open has to switch
    // fleets, not close it.
    EXPECT_TRUE(Press(hud->show_own_ships));
    EXPECT_TRUE(Press(hud->show_enemy_ships));
    EXPECT_TRUE(palette->bVisible);
    EXPECT_FALSE(palette->bOwnFleet);
    EXPECT_STREQ(szOpponentName, "Opponent");
}

TEST_F(AppPalette, PlacingByHandChoosesInThePaletteAndAnyKeyDropsTheChoice)
{
    // The flag must be set before the state changes, because entering gsPlacement decides whether
    // the palette opens.
    bAutoPlacement = false;
    app->SetState(gsPlacement);
    ASSERT_TRUE(palette->bVisible);
    EXPECT_FALSE(palette->bViewOnly);
    EXPECT_TRUE(palette->bOwnFleet);
    const CHudColorButton* slot = palette->Button(0);
    // This click goes through the application at the slot's iCentreX and iCentreY, unlike Press,
    // which calls the HUD directly.
    app->OnMousePress(0, palette->iCentreX[0], palette->iCentreY[0]);
    app->OnMouseRelease(0, palette->iCentreX[0], palette->iCentreY[0]);
    ASSERT_NE(app->pObjectManager->pSelectedShip, nullptr);
    EXPECT_STREQ(app->pObjectManager->pSelectedShip->Name(), "ship41");
    EXPECT_EQ(slot->eLook, bsPressed);

    app->OnKeyPress(DIK_SPACE);
    EXPECT_EQ(app->pObjectManager->pSelectedShip, nullptr);
    EXPECT_EQ(slot->eLook, bsNormal);
    EXPECT_FALSE(palette->bChoosing);

    // Automatic placement keeps it closed.
    palette->HideList();
    // Placement has to be left before it can be entered again with the flag turned on.
    app->SetState(gsInactive);
    bAutoPlacement = true;
    app->SetState(gsPlacement);
    EXPECT_FALSE(palette->bVisible);
}

TEST_F(AppPalette, AWonGameShowsItsStatusTextAndTheTitleHidesIt)
{
    CHudStatusStatic& status = *hud->menu_status;
    EXPECT_EQ(status.showState, hsHidden);
    app->SetState(gsWin);
    EXPECT_STREQ(status.szMessage, app->Status());
    EXPECT_FLOAT_EQ(status.fTimeLeft, 10.0f);
    EXPECT_EQ(status.showState, hsSlidingIn);
    // Set by hand in place of running frames until the slide ends, so that leaving gsWin starts
    // from a message fully shown.
    status.showState = hsShown; // arrived
    app->SetState(gsInactive);
    EXPECT_EQ(status.showState, hsSlidingOut);
}

} // namespace
