// The application's input face: the console typed key by key and its
// commands, the quick clicks, firing by click, the reveal chords and the
// keys that act while the attract demo runs.
#include "tests/app/AppFixture.h"

#include <platform/dinput.h>
#include <platform/system.h>

#include <cstring>

#include "game/ApplicationInput.h"
#include "game/Demo.h"
#include "game/GameMessage.h"
#include "scene/SceneObject.h"
#include "tests/picking/Camera.h"

namespace {

// Key presses and clicks go straight to the application's handlers and no test here runs a frame,
// so a flag such as bMenuPending stays up until the test clears it.
class AppInput : public apptest::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
    }
    void TearDown() override
    {
        g_revealChords = RevealChords{};
        AppTest::TearDown();
    }
    void Later(int ms) { clock.Later(ms); }
    // As a member the clock is built before SetUp runs and outlives TearDown, so the application
    // sees the held time from start to end.
    apptest::ManualClock clock;
    // Presses without releases: the keys stay down, which the reveal chords rely on.
    void Keys(std::initializer_list<int> keys)
    {
        for (int k : keys)
            app->OnKeyPress(k);
    }
    // Types a command into the console and runs it.
    void Console(const char* text)
    {
        app->OnKeyPress(DIK_GRAVE);
        // The text goes straight into the buffer behind the prefix, as if typed; Return then runs
        // it. When the first key doesn't open the console, as during the demo, Return runs no
        // command.
        std::strcpy(app->console.szConsole + ConsoleLine::kPrefixLength, text);
        app->OnKeyPress(DIK_RETURN);
    }
    // A fixed camera over both boards, and the cursor over a cell.
    void AimAt(const CBoard& board, int x, int y)
    {
        Device.mView = testcam::LookAt({11.5f, 14, -5}, {11.5f, 0, 6});
        float sx, sy;
        // The cell's middle on the ground is projected to a pixel: cell (7, 1) gives the board's
        // origin plus 7.5 and 1.5.
        ASSERT_TRUE(testcam::Project(Device.mView, {board.OriginX() + x + 0.5f, 0, board.OriginZ() + y + 0.5f},
                                     static_cast<float>(Device.iWidth), static_cast<float>(Device.iHeight), sx, sy));
        POINT p{static_cast<int>(sx), static_cast<int>(sy)};
        // SetCursorPos takes screen coordinates. The cursor is what picks the cell, since Click
        // passes 0, 0 to the handlers.
        ClientToScreen(Device.hWnd, &p);
        SetCursorPos(p.x, p.y);
    }
    void Click(int button)
    {
        app->OnMousePress(button, 0, 0);
        app->OnMouseRelease(button, 0, 0);
        // A second passes, so the next click isn't paired with this one as a quick double.
        Later(1000);
    }
};

TEST_F(AppInput, TheConsoleTypedKeyByKeyRunsItsCommand)
{
    Start(true, false);
    Keys({DIK_GRAVE, DIK_A, DIK_U, DIK_T, DIK_O, DIK_S, DIK_E, DIK_T, DIK_SPACE, DIK_O, DIK_N});
    EXPECT_TRUE(app->console.bConsoleOpen);
    EXPECT_STREQ(app->console.szConsole, "SAY: autoset on");
    // While it is open no key binding acts: Q is only a letter.
    app->OnKeyPress(DIK_Q);
    EXPECT_FALSE(app->bCornerHidden);
    // Takes off the typed q, else Return would run "autoset onq".
    app->OnKeyPress(DIK_BACK);
    app->OnKeyPress(DIK_RETURN);
    EXPECT_FALSE(app->console.bConsoleOpen);
    EXPECT_TRUE(bAutoPlacement);
    app->OnKeyPress(DIK_GRAVE);
    app->OnKeyPress(DIK_TAB);
    EXPECT_STREQ(app->console.szConsole, "SAY: autoset on");
    // Escape closes the console and is used up by that: no menu request follows.
    app->OnKeyPress(DIK_ESCAPE);
    EXPECT_FALSE(app->console.bConsoleOpen);
    EXPECT_FALSE(app->bMenuPending);
}

TEST_F(AppInput, ConsoleCommandsAndTheirEffects)
{
    Start(true);
    Console("mode 800");
    EXPECT_EQ(iVideoWidth, 800);
    EXPECT_TRUE(Device.bCreated);
    // The flags as the commands leave them (a made device may fall back).
    Device.Destroy();
    Console("fullscreen on");
    EXPECT_EQ(dwDeviceFlags, kDeviceFullScreen);
    Console("tripple on");
    EXPECT_EQ(dwDeviceFlags, kDeviceFullScreen | kDeviceTripleBuffer);
    Console("fullscreen off");
    Console("tripple off");
    EXPECT_EQ(dwDeviceFlags, 0u);
    Console("reflect off");
    EXPECT_FALSE(g_program.bReflections);
    EXPECT_FALSE(app->pObjectManager->bReflections);
    Console("autoset on");
    Console("AUTOSET OFF");
    EXPECT_FALSE(bAutoPlacement);
    Console("autoset on ");
    EXPECT_FALSE(bAutoPlacement); // a trailing blank is another text
    Console("quit");
    EXPECT_EQ(Quits(), 1);
    Console("demo on");
    EXPECT_NE(app->pDemo, nullptr);
    // The console only opens outside the demo; one left open can end it.
    Console("demo off");
    EXPECT_NE(app->pDemo, nullptr);
    // The grave key doesn't open the console during the demo, so it is opened directly and the
    // whole line, prefix included, is written.
    app->console.Open();
    std::strcpy(app->console.szConsole, "SAY: demo off");
    app->OnKeyPress(DIK_RETURN);
    EXPECT_EQ(app->pDemo, nullptr);
    // Where the enemy is: every cell of its ships gets the hint.
    CBoard& enemy = app->pObjectManager->EnemyBoard();
    CBoardShip* ship = app->pObjectManager->FindShip("ship11_e");
    ASSERT_NE(ship, nullptr);
    // The ship is put on the board by hand, with (2, 3) as its cell, for the command to have
    // something to show.
    enemy.AddShip(ship);
    ship->AddCell({2, 3});
    Console("where enemy");
    EXPECT_EQ(enemy.CellAt(2, 3).hint, 1);
    Console("computer");
    EXPECT_NE(pComputer, nullptr);
    EXPECT_EQ(menuParams.connectionKind, dpLOCAL);
}

TEST_F(AppInput, QuickRightClicksAndARightDoubleClickOpenTheMenu)
{
    Start(true, false);
    app->OnMousePress(1, 5, 5);
    Later(100);
    // 100 ms after the first press counts as quick: the menu is asked for and no right drag
    // begins. After 1000 ms, further down, a press just starts the drag.
    app->OnMousePress(1, 5, 5);
    EXPECT_TRUE(app->bMenuPending);
    EXPECT_FALSE(app->bRightHeld);
    app->bMenuPending = false;
    app->OnMouseRelease(1, 5, 5);
    app->OnMouseDoubleClick(1, 5, 5);
    EXPECT_TRUE(app->bMenuPending);
    app->bMenuPending = false;
    Later(1000);
    app->OnMousePress(1, 5, 5);
    EXPECT_TRUE(app->bRightHeld);
    EXPECT_FALSE(app->bMenuPending);
    app->OnMouseRelease(1, 5, 5);
}

TEST_F(AppInput, TwoQuickLeftClicksOffTheBoardsToggleTheCornerControls)
{
    Start(true, false);
    SetCursorPos(0, 0); // the sky
    // The eye is 3 above the ground and looks level, so a ray through the top left corner rises
    // and can't meet the boards at height 0.
    Device.mView = testcam::LookAt({11.5f, 3, -5}, {11.5f, 3, 5});
    app->OnMousePress(0, 1, 1);
    app->OnMouseRelease(0, 1, 1);
    EXPECT_FALSE(app->bCornerHidden);
    Later(200);
    app->OnMousePress(0, 1, 1);
    EXPECT_TRUE(app->bQuickClick);
    EXPECT_FALSE(app->bLeftHeld); // no drag starts
    EXPECT_TRUE(app->bCornerHidden);
    app->OnMouseRelease(0, 1, 1);
}

TEST_F(AppInput, AClickFiresOnlyAtAFreeEnemyCellInTheOwnTurn)
{
    Start(true);
    app->SetState(gsPlacement);
    app->SetState(gsMyTurn);
    CBoard& enemy = app->pObjectManager->EnemyBoard();
    // A marked miss makes (4, 4) a cell already shot at, so the click there must leave the turn
    // alone.
    enemy.MarkMiss(4, 4);
    AimAt(enemy, 4, 4);
    Click(0);
    EXPECT_EQ(app->GetState(), gsMyTurn);
    AimAt(app->pObjectManager->OwnBoard(), 2, 2);
    Click(0);
    EXPECT_EQ(app->GetState(), gsMyTurn);
    AimAt(enemy, 7, 1);
    Click(0);
    EXPECT_EQ(app->GetState(), gsWaitAnswer);
    EXPECT_EQ(app->iAimX, 7);
    EXPECT_EQ(app->iAimY, 1);
    // Both ways of starting a shot are added up: a total of 1 also shows that the two refused
    // clicks fired nothing.
    EXPECT_EQ(shot.starts + shot.starts2, 1);
    EXPECT_EQ(CountLogged("OnMousePress gsMyTurn  SendMessage OK"), 1);
}

TEST_F(AppInput, RevealChordsShowAndHideTheEnemyFleet)
{
    Start(true);
    CBoard& enemy = app->pObjectManager->EnemyBoard();
    CBoardShip* ship = app->pObjectManager->FindShip("ship41_e");
    enemy.AddShip(ship);
    ship->bVisible = false;
    Keys({DIK_LCONTROL, DIK_LSHIFT, DIK_F5});
    app->ApplyRevealChords();
    EXPECT_TRUE(ship->bVisible);
    app->OnKeyRelease(DIK_F5);
    // Control and Shift are still down from above, so F6 alone completes the other chord.
    app->OnKeyPress(DIK_F6);
    app->ApplyRevealChords();
    EXPECT_FALSE(ship->bVisible);
}

TEST_F(AppInput, DuringTheDemoOnlyEscEnterSpaceAndF1Act)
{
    Start(true);
    Console("demo on");
    ASSERT_NE(app->pDemo, nullptr);
    Keys({DIK_GRAVE, DIK_Q, DIK_F3});
    EXPECT_FALSE(app->console.bConsoleOpen);
    EXPECT_FALSE(app->bCornerHidden);
    EXPECT_FALSE(app->bMenuPending);
    app->OnKeyPress(DIK_SPACE);
    EXPECT_TRUE(app->bMenuPending);
}

TEST_F(AppInput, TheDemoLinkCyclesTheEpisodesWithoutTheLastMenuRequests)
{
    Start(true);
    menuParams.videoChanged = 1; // left by an earlier menu call
    menuParams.startLocalGame = 1;
    Console("demo on");
    // Counted after the demo has started, so that a rebuild caused by the old videoChanged during
    // the cycling would show as a difference.
    const int created = CountLogged("DEVICE: Create");
    g_program.iEpisode = 1;
    std::vector<int> episodes;
    for (int i = 0; i < 4; ++i) {
        app->ShowNextEpisodeDemo();
        ASSERT_NE(app->pDemo, nullptr);
        episodes.push_back(g_program.iEpisode);
    }
    // From 1 the link goes to 3, then 0, then 2 and back to 1, so four steps visit each episode
    // once.
    EXPECT_EQ(episodes, (std::vector<int>{3, 0, 2, 1}));
    EXPECT_EQ(shot.kind, 1);
    EXPECT_EQ(CountLogged("DEVICE: Create"), created);
}

TEST_F(AppInput, TheDemoLinkTintsTheBordersOfTheNextEpisode)
{
    apptest::WriteFile("data/data.ltx", "[sets]\nsea1 = episode0\nsea2 = episode1\nspace1 = episode2\n[episode0]\n"
                               "[episode2]\nobjects = data\\scene2.ltx\n");
    std::string scene = "[objects]\nown = own\nenemy = enemy\n";
    for (const auto& [name, x] : {std::pair{"own", "6"}, {"enemy", "17"}})
        scene += "[" + std::string(name) + "]\nclass = static\nvisual = border.ogf\nposition = " + x + ", 0, 6\n";
    apptest::WriteFile("data/scene2.ltx", scene);
    const auto meshes = std::filesystem::absolute(std::filesystem::path(KELVOR_BIN_DIR) / "data" / "meshes");
    if (!std::filesystem::exists(meshes))
        GTEST_SKIP() << "no data set";
    std::filesystem::create_directory_symlink(meshes, "data/meshes");
    apptest::WriteFile("level.bin", "1"); // not the first run, which would choose episode 2 itself
    g_program.iEpisode = 0;
    Start(true, false);
    // Episode 0 brings no objects, so the two found later must have come with the switch to
    // episode 2.
    ASSERT_EQ(app->pObjectManager->ObjectCount(), 0);
    Console("demo on");
    app->ShowNextEpisodeDemo();
    ASSERT_EQ(g_program.iEpisode, 2);
    CObjectManager& om = *app->pObjectManager;
    ASSERT_EQ(om.ObjectCount(), 2);
    // Objects stand in the order of the file's list, own before enemy; the own border turns green
    // and the enemy's red.
    const D3DCOLORVALUE own = om.ObjectAt(0)->material.diffuse, enemy = om.ObjectAt(1)->material.diffuse;
    EXPECT_EQ(own.r, 0.0f);
    EXPECT_EQ(own.g, 1.0f);
    EXPECT_EQ(enemy.r, 1.0f);
    EXPECT_EQ(enemy.g, 0.0f);
}

} // namespace
