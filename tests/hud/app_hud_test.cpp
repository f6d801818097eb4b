// The HUD inside the application on the null backend with the game's own
// layout: the loader's labels, the status line, the camera buttons, the
// press routing by game state and the main buttons' releases.
#include "tests/app/AppFixture.h"

#include "engine/EngineFont.h"
#include "engine/InputManager.h"
#include "game/Demo.h"
#include "game/GameMessage.h"
#include "game/HudCameraGroup.h"
#include "game/HudManager.h"
#include "game/HudText.h"
#include "game/ScreenPicture.h"
#include "scene/CameraManager.h"

using namespace apptest;

namespace {

struct Point {
    float x, y;
};

Point Centre(const CHudPicture* w)
{
    return {(w->fX0 + w->fX1) / 2, (w->fY0 + w->fY1) / 2};
}

// Client pixels of a normalised point.
POINT Pixels(Point p)
{
    return {static_cast<LONG>((p.x + 1) * Device.iWidth / 2), static_cast<LONG>((p.y + 1) * Device.iHeight / 2)};
}

class AppHud : public AppWithHud {
protected:
    Point Camera(int i) { return Centre(hud->menu_cameras->Button(i)); }
    Point Main(int i) { return Centre(hud->menu_main->Button(i)); }
    int ActiveStyle() { return app->pCameraManager->Active() ? app->pCameraManager->Active()->style : -1; }
};

TEST_F(AppHud, LoaderBuildsTheHudWithColouredNamesAndTheStatusFollowsEveryState)
{
    EXPECT_EQ(pHud, hud);
    EXPECT_STREQ(hud->menu_own_name->szText, pGlobalSession->szLocalName);
    EXPECT_EQ(hud->menu_own_name->dwColor, 0xff00ff00u);
    EXPECT_EQ(hud->menu_party_name->dwColor, 0xffff0000u);
    // The colours outlive device creation: the name labels are centred.
    Device.DestroyList.Process();
    Device.CreateList.Process();
    EXPECT_EQ(hud->menu_own_name->dwColor, 0xff00ff00u);
    EXPECT_EQ(hud->menu_party_name->dwColor, 0xffff0000u);

    EXPECT_STREQ(hud->menu_top->szText, "SEA  BATTLE");
    app->SetState(gsReload);
    EXPECT_STREQ(hud->menu_top->szText, "Guns reloading ...");
    EXPECT_STREQ(hud->menu_top->szText, app->Status());
    app->SetState(gsMyTurn);
    EXPECT_EQ(std::string(hud->menu_top->szText), std::string(hud->menu_own_name->szText) + " turn");

    delete app;
    app = nullptr;
    EXPECT_EQ(pHud, nullptr);
}

TEST_F(AppHud, RenderWritesItsTextAndLeavesTheDeviceStatesAsItFoundThem)
{
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRENDERSTATE_ZENABLE, TRUE}, {D3DRENDERSTATE_ZWRITEENABLE, TRUE}, {D3DRENDERSTATE_LIGHTING, TRUE},
        {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE}, {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE}};
    for (const auto& [state, value] : states)
        pD3DDevice->SetRenderState(state, value);
    pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    hud->Render();
    EXPECT_EQ(app->pFont->Texts.count, 0); // queued and drawn
    for (const auto& [state, value] : states) {
        DWORD now = 0;
        pD3DDevice->GetRenderState(state, &now);
        EXPECT_EQ(now, value) << state;
    }
    DWORD colour = 0, alpha = 0;
    pD3DDevice->GetTextureStageState(0, D3DTSS_COLOROP, &colour);
    pD3DDevice->GetTextureStageState(0, D3DTSS_ALPHAOP, &alpha);
    EXPECT_EQ(colour, static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(alpha, static_cast<DWORD>(D3DTOP_SELECTARG2));
}

TEST_F(AppHud, FleetCountersShowShipsAfloatOutsideTheTitleOnly)
{
    app->pObjectManager->Counters().enemyAfloat[0] = 1;
    hud->Render();
    EXPECT_STREQ(hud->menu_own_ships->szText, "");
    app->SetState(gsWaitAnswer);
    hud->Render();
    EXPECT_STREQ(hud->menu_own_ships->szText, "10");
    EXPECT_STREQ(hud->menu_enemy_ships->szText, "7");
}

TEST_F(AppHud, CameraButtonsSwitchAndResetTheCameraAndHideTheCornerControls)
{
    EXPECT_TRUE(hud->OnMousePress(0, Camera(1).x, Camera(1).y));
    EXPECT_EQ(ActiveStyle(), CHudCameraGroup::kFixedCamera);
    EXPECT_TRUE(app->bCornerHidden);
    EXPECT_EQ(hud->menu_cameras->Button(1)->look, bsLit);
    EXPECT_TRUE(hud->OnMousePress(0, Camera(0).x, Camera(0).y));
    EXPECT_EQ(ActiveStyle(), CHudCameraGroup::kFreeCamera);
    EXPECT_FALSE(app->bCornerHidden);

    // Already the free camera: pressed again, it still starts afresh.
    auto* free = static_cast<CCameraFree*>(app->pCameraManager->Active());
    free->dist = free->cfgDist + 4.0f;
    free->alpha = free->cfgAlpha + 1.0f;
    EXPECT_TRUE(hud->OnMousePress(0, Camera(0).x, Camera(0).y));
    EXPECT_FLOAT_EQ(free->dist, free->cfgDist);
    EXPECT_FLOAT_EQ(free->alpha, free->cfgAlpha);
    EXPECT_FALSE(hud->OnMousePress(1, Camera(1).x, Camera(1).y));
    EXPECT_EQ(ActiveStyle(), CHudCameraGroup::kFreeCamera);

    // Hover lights the button under the pointer only, and while the fly
    // camera runs, the button of its current point too.
    hud->OnMouseMove(Camera(1).x, Camera(1).y);
    EXPECT_EQ(hud->menu_cameras->Button(0)->look, bsNormal);
    EXPECT_EQ(hud->menu_cameras->Button(1)->look, bsLit);
    app->pCameraManager->Activate(CHudCameraGroup::kFlyCamera);
    auto* fly = dynamic_cast<CCameraFly*>(app->pCameraManager->Active());
    ASSERT_NE(fly, nullptr);
    fly->current = 0;
    hud->OnMouseMove(0.0f, 0.9f);
    EXPECT_EQ(hud->menu_cameras->Button(0)->look, bsLit);
    EXPECT_EQ(hud->menu_cameras->Button(1)->look, bsNormal);
}

TEST_F(AppHud, PressesAreRoutedByTheGameState)
{
    const Point own = Centre(hud->show_own_ships->Button(0));
    // Title screen: the fleet areas take a click.
    EXPECT_TRUE(hud->OnMousePress(0, own.x, own.y));
    EXPECT_EQ(hud->show_own_ships->iPressed, 0);
    EXPECT_FALSE(hud->OnMousePress(0, 0.0f, 0.5f));

    // Placement: the camera buttons and the fleet areas are not asked, the
    // main buttons are.
    app->SetState(gsPlacement);
    const int style = ActiveStyle();
    EXPECT_FALSE(hud->OnMousePress(0, Camera(1).x, Camera(1).y));
    EXPECT_EQ(ActiveStyle(), style);
    EXPECT_FALSE(app->bCornerHidden);
    EXPECT_FALSE(hud->OnMousePress(0, own.x, own.y));
    EXPECT_TRUE(hud->OnMousePress(0, Main(1).x, Main(1).y));
    // The replay keeps the fleet areas out as well.
    app->SetState(gsReplay);
    hud->show_own_ships->iPressed = -1;
    EXPECT_FALSE(hud->OnMousePress(0, own.x, own.y));
    EXPECT_EQ(hud->show_own_ships->iPressed, -1);
}

TEST_F(AppHud, DuringTheDemoAnUnusedPressGoesBackWithoutAskingTheFleetAreas)
{
    ASSERT_TRUE(RunUntil(gsMyTurn, 400));
    ASSERT_NE(app->pDemo, nullptr);
    EXPECT_STREQ(hud->menu_own_name->szText, "Fleet 1");
    EXPECT_STREQ(hud->menu_party_name->szText, "Fleet 2");
    const Point own = Centre(hud->show_own_ships->Button(0));
    EXPECT_FALSE(hud->OnMousePress(0, own.x, own.y));
    EXPECT_EQ(hud->show_own_ships->iPressed, -1);
    EXPECT_TRUE(hud->OnMousePress(0, Camera(0).x, Camera(0).y));

    // The labels get their texts back with the demo's end.
    const std::string ownName = pGlobalSession->szLocalName;
    delete app->pDemo;
    app->pDemo = nullptr;
    EXPECT_EQ(hud->menu_own_name->szText, ownName);
    // The computer game of the demo disconnected first, naming the opponent.
    EXPECT_STREQ(hud->menu_party_name->szText, "Computer");
}

TEST_F(AppHud, MainButtonsOpenTheMenuOrTheHelpOnTheirRelease)
{
    Frames(30); // the application holds the input after the first second
    ASSERT_EQ(app->pInputManager->Top(), app);
    // Through the application's own handlers: the press stops at the HUD.
    const POINT menu = Pixels(Main(0));
    app->SetState(gsPlacement);
    app->OnMousePress(0, menu.x, menu.y);
    EXPECT_FALSE(app->bLeftHeld);
    EXPECT_EQ(hud->menu_main->Button(0)->look, bsPressed);
    EXPECT_FALSE(app->bMenuPending);
    app->OnMouseRelease(0, menu.x, menu.y);
    EXPECT_TRUE(app->bMenuPending);
    app->bMenuPending = false;
    // Moves light the button under the pointer.
    const POINT help = Pixels(Main(1));
    app->OnMouseMove(help.x, help.y);
    EXPECT_EQ(hud->menu_main->Button(0)->look, bsNormal);
    EXPECT_EQ(hud->menu_main->Button(1)->look, bsLit);

    // Pressed on help, released on the menu button: neither.
    EXPECT_TRUE(hud->OnMousePress(0, Main(1).x, Main(1).y));
    EXPECT_FALSE(hud->OnMouseRelease(0, Main(0).x, Main(0).y));
    EXPECT_FALSE(app->bMenuPending);
    EXPECT_TRUE(hud->OnMousePress(0, Main(1).x, Main(1).y));
    EXPECT_TRUE(hud->OnMouseRelease(0, Main(1).x, Main(1).y));
    EXPECT_EQ(app->pInputManager->Top(), app->pHelpPicture);
    EXPECT_FALSE(app->bMenuPending);
}

TEST_F(AppHud, TheOpponentsNameReachesItsLabelAndADisconnectGivesTheComputerBack)
{
    pGlobalSession->QueueNetMessage(new GameMessage(MSG_NAME, "Admiral of the Northern Fleet"));
    pGlobalSession->DispatchNetMessages();
    EXPECT_STREQ(hud->menu_party_name->szText, "Admiral of the Northern Fleet");
    EXPECT_STREQ(szOpponentName, "Admiral of the Nort");
    pGlobalSession->Disconnect();
    EXPECT_STREQ(hud->menu_party_name->szText, "Computer");
    EXPECT_STREQ(szOpponentName, "Computer");
}

} // namespace

namespace {

// A game on one machine chosen in the menu names the opponent by its kind.
TEST_F(AppHud, ALocalGameFromTheMenuNamesTheOpponent)
{
    SetMenuLibraryPath((std::filesystem::path(KELVOR_BIN_DIR).parent_path() / "tests" / "libmenustub.so").c_str());
    ::setenv("MENU_STUB", "local", 1);
    for (const auto& [human, name] : {std::pair{1, "Opponent"}, {0, "Computer"}}) {
        hud->menu_party_name->SetText("someone", 0.04f, 0xFFFFFFFF, true);
        bProgramHuman = human != 0; // what the menu starts from
        bMenuOpenRequest = true;
        Frame();
        EXPECT_STREQ(hud->menu_party_name->szText, name);
        EXPECT_STREQ(szOpponentName, name);
    }
    ::unsetenv("MENU_STUB");
    SetMenuLibraryPath(nullptr);
    bProgramHuman = false;
}

} // namespace
