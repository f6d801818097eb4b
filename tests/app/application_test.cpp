/*
 * Drives the application through the AppTest fixture: game messages go in through OnNetMessage,
 * time passes in frames of 0.05 s, and the tests then look at the state, counters, log and saved
 * settings. A shot or its answer stays pending in gsShotFlight until a frame finds that the
 * fixture's fake shell has landed, so the flight length set on shot decides when a turn ends.
 * Start has to run before app is used, and settings prepared for the loader must be on disk before
 * that. Frame also lays the own fleet when it meets gsPlacement, unless autoPlace is cleared.
 */
#include "AppFixture.h"

#include "engine/EngineFont.h"
#include "game/Demo.h"
#include "game/StatusText.h"
#include "game/GameMessage.h"
#include "game/StringTable.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>

using apptest::AppTest;

namespace {

// A file that cannot be opened gives an empty vector, so callers check the size or compare whole
// contents.
std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_F(AppTest, LoaderEndsOnTheTitleScreenAndSavesAtExit)
{
    Start(false, false);
    EXPECT_EQ(app->GetState(), gsInactive);
    EXPECT_STREQ(app->Status(), "SEA  BATTLE");
    EXPECT_EQ(app->iSetCount, 4);
    EXPECT_TRUE(Device.FrameList.Contains(app));
    EXPECT_TRUE(Device.FrameList.Contains(pReplay));
    EXPECT_EQ(Quits(), 0);
    // First run: the marker is written and the third episode chosen.
    EXPECT_EQ(ReadBytes("level.bin"), std::vector<unsigned char>{'1'});
    EXPECT_EQ(g_program.iEpisode, 2);
    EXPECT_EQ(app->CurrentEpisodeSet(), 2);
    // The settings are written on destruction. The pointer is cleared because TearDown deletes app
    // again.
    delete app;
    app = nullptr;
    auto saved = ReadBytes("data/settings.dat");
    // Has to stop the test on a mismatch, since the fixed offsets below would run past a short or
    // empty file.
    ASSERT_EQ(saved.size(), sizeof(MenuParams));
    // Offset 20 holds the episode, here the 2 chosen by the first run.
    EXPECT_EQ(saved[20], 2);
    EXPECT_EQ(saved[0], 0);
    EXPECT_EQ(saved[2], 1);
    EXPECT_EQ(saved[3], 1);
    EXPECT_EQ(saved[17], 0);
}

TEST_F(AppTest, SecondRunKeepsTheStoredEpisode)
{
    // With the marker already present the first-run choice of episode 2 is skipped, so the stored
    // 3 must survive loading.
    apptest::WriteFile("level.bin", "1");
    MenuParams stored = MenuParams::Defaults();
    stored.episode = 3;
    stored.soundChanged = stored.videoChanged = 1;
    ASSERT_TRUE(stored.WriteFile("data/settings.dat"));
    Start(false, false);
    EXPECT_EQ(g_program.iEpisode, 3);
    EXPECT_EQ(app->CurrentEpisodeSet(), 3);
}

// The stored episode 3 and volume 0 must not reach g_program, which keeps 1 and 0.7. The exit then
// overwrites the file, so byte 20 changes from 3 to 1.
TEST_F(AppTest, LightModeReadsNoSettingsButWritesThem)
{
    apptest::WriteFile("level.bin", "1");
    MenuParams stored = MenuParams::Defaults();
    stored.episode = 3;
    stored.musicVolume = 0.0f;
    stored.soundChanged = 1;
    ASSERT_TRUE(stored.WriteFile("data/settings.dat"));
    Start(true, false);
    EXPECT_EQ(g_program.iEpisode, 1);
    EXPECT_FLOAT_EQ(g_program.fMusicVolume, 0.7f);
    delete app;
    app = nullptr;
    EXPECT_EQ(ReadBytes("data/settings.dat")[20], 1);
}

TEST_F(AppTest, MissingLevelsArchivePostsQuitAfterLoading)
{
    // The fixture's empty archive is enough to load without a quit message; a missing one posts
    // exactly one, and loading still runs through to the title.
    std::filesystem::remove("data/levels.pak");
    Start(true, false);
    EXPECT_EQ(Quits(), 1);
    EXPECT_EQ(CountLogged("Can't open data//levels.pak"), 1);
    EXPECT_EQ(app->GetState(), gsInactive);
}

TEST_F(AppTest, SelectEpisodeRefusesIndicesOutsideTheSets)
{
    Start(true, false);
    const int before = app->CurrentEpisodeSet();
    // Four sets make 0 to 3 valid, so 4 and -1 are the nearest values outside on either side.
    EXPECT_FALSE(app->SelectEpisode(4));
    EXPECT_FALSE(app->SelectEpisode(-1));
    EXPECT_EQ(app->CurrentEpisodeSet(), before);
    // Made non-zero so that the reset by a successful selection can be seen.
    fStartupTime = 1.0f;
    EXPECT_TRUE(app->SelectEpisode(0));
    EXPECT_EQ(fStartupTime, 0.0f);
}

TEST_F(AppTest, SetStateToTheCurrentStateDoesNothing)
{
    Start(true, false);
    // Entering the title sets this to kTitleTime, so a surviving 1.0 shows that the state was not
    // entered a second time.
    app->fTitleTime = 1.0f;
    app->SetState(gsInactive);
    EXPECT_EQ(app->fTitleTime, 1.0f);
}

// One message or frame at a time against the table of transitions.
TEST_F(AppTest, TransitionsByMessageAndClock)
{
    Start(true);
    autoPlace = false;
    struct Step {
        int setup;   // state forced first (0: keep)
        int code;    // message (0: none)
        int a, b;
        int frames;  // frames run afterwards
        int expect;
    };
    // The rows share one application and run in order: the second has no setup and disconnects
    // from the gsPlacement that the first reached. Rows with 0 frames check what the message alone
    // does, which is why an accepted miss stops at gsShotFlight; no frame has yet found the shell
    // landed.
    const Step steps[] = {
        {0, MSG_CONNECTED, 0, 0, 0, gsPlacement},
        {0, MSG_DISCONNECT, 0, 0, 0, gsInactive},
        {gsWaitAnswer, MSG_MISS, 0, 0, 0, gsShotFlight},
        {gsMyTurn, MSG_MISS, 0, 0, 0, gsMyTurn},      // no answer is awaited
        {gsMyTurn, MSG_FIRE, 1, 1, 0, gsMyTurn},      // not the opponent's turn
        {gsEnemyTurn, MSG_FIRE, 5, 5, 0, gsShotFlight},
        {gsPlacement, MSG_U_LOOSE, 0, 0, 0, gsShotFlight},
        {gsWin, 0, 0, 0, 1, gsGameOver},
        {gsLose, 0, 0, 0, 1, gsGameOver},
    };
    for (const Step& s : steps) {
        if (s.setup)
            app->SetState(s.setup);
        if (s.code)
            app->OnNetMessage(s.code, s.a, s.b);
        Frames(s.frames);
        EXPECT_EQ(app->GetState(), s.expect) << "code " << s.code << " from " << s.setup;
    }
}

TEST_F(AppTest, ReloadLastsBySpaceOrSea)
{
    Start(true);
    autoPlace = false;
    for (int episode : {0, 1, 2, 3}) {
        g_program.iEpisode = episode;
        app->SetState(gsWaitAnswer);
        app->OnNetMessage(MSG_HIT, 0, 0);
        // The answer itself launches no shell in the fake, so nothing is in flight and a single
        // frame resolves it.
        Frame(); // landed: a plain hit reloads
        ASSERT_EQ(app->GetState(), gsReload);
        // At 0.05 s a frame the sea episodes 0 and 1 reload for 1.0 s, the space episodes 2 and 3
        // for 1.5 s. The first run stops one frame short, at 0.95 s or 1.45 s; the two frames
        // after it leave one spare for rounding in the summed time.
        const int frames = episode < 2 ? 20 : 30;
        Frames(frames - 1);
        EXPECT_EQ(app->GetState(), gsReload) << episode;
        Frames(2);
        EXPECT_EQ(app->GetState(), gsMyTurn) << episode;
    }
}

TEST_F(AppTest, ShotResultWaitsForTheShellToLand)
{
    Start(true);
    autoPlace = false;
    app->SetState(gsWaitAnswer);
    // Frame counts the shell down before the listeners run. After 8 frames 2 are left, and the
    // third of the next batch is slack; a miss then hands the turn over and clears the pending
    // code.
    shot.flightFrames = 10;
    shot.Start(0, 0, 0, 0);
    app->OnNetMessage(MSG_MISS, 0, 0);
    Frames(8);
    EXPECT_EQ(app->GetState(), gsShotFlight);
    Frames(3);
    EXPECT_EQ(app->GetState(), gsEnemyTurn);
    EXPECT_EQ(app->iPendingCode, -1);
}

TEST_F(AppTest, FireIsAnsweredFromTheOwnBoard)
{
    Start(true);
    autoPlace = false;
    CObjectManager& om = *app->pObjectManager;
    CBoardShip* two = om.FindShip("ship21");
    ASSERT_TRUE(om.OwnBoard().PlaceShip(2, 2, two, false));
    // The cells are read back from the placed ship, so the test does not depend on which way the
    // orientation flag lays it.
    const Cell c0 = two->CellAt(0), c1 = two->CellAt(1);
    struct Case {
        int x, y;
        int expectState; // after landing
    };
    // Off the board (F18): a miss, nothing marked. Then a hit, then the sinking hit.
    const Case cases[] = {{-3, 40, gsReload}, {c0.x, c0.y, gsEnemyTurn}, {c1.x, c1.y, gsEnemyTurn}};
    for (const Case& c : cases) {
        // Forced each round, because the off-board miss ends the opponent's turn while a hit lets
        // the opponent fire again.
        app->SetState(gsEnemyTurn);
        app->OnNetMessage(MSG_FIRE, c.x, c.y);
        EXPECT_EQ(app->GetState(), gsShotFlight);
        Frame();
        EXPECT_EQ(app->GetState(), c.expectState);
    }
    // The counters are indexed by size minus one: with ship21 sunk, two ships of size two remain.
    EXPECT_EQ(om.Counters().ownAfloat[1], 2);
    EXPECT_FALSE(two->bAfloat);
}

TEST_F(AppTest, HitSizeFromThePeerIsChecked)
{
    Start(true);
    autoPlace = false;
    // No ship has 9 or -2 cells. Such a size must not be used as a counter index, and the hit
    // counts as a plain one that ends in the reload.
    for (int size : {9, -2}) {
        app->SetState(gsWaitAnswer);
        app->OnNetMessage(MSG_HIT, size, 0);
        Frame();
        EXPECT_EQ(app->GetState(), gsReload);
    }
    // Bound by reference, so the writes reach the live counters. With a single ship of size 4
    // left, the next sinking hit of size 4 brings the total to zero and wins.
    int(&afloat)[kMaxShipSize] = app->pObjectManager->Counters().enemyAfloat;
    afloat[0] = afloat[1] = afloat[2] = 0;
    afloat[3] = 1;
    app->SetState(gsWaitAnswer);
    app->OnNetMessage(MSG_HIT, 4, 0);
    Frame();
    EXPECT_EQ(app->GetState(), gsWin);
    // Repeated: no size left, nothing sinks.
    app->SetState(gsWaitAnswer);
    app->OnNetMessage(MSG_HIT, 4, 0);
    Frame();
    EXPECT_EQ(app->GetState(), gsReload);
}

TEST_F(AppTest, LossWhileTheSinkingShotFliesShowsTheHitFirst)
{
    Start(true);
    autoPlace = false;
    CObjectManager& om = *app->pObjectManager;
    CBoardShip* one = om.FindShip("ship11");
    ASSERT_TRUE(om.OwnBoard().PlaceShip(4, 4, one, false));
    const Cell c = one->CellAt(0);
    shot.flightFrames = 5;
    app->SetState(gsEnemyTurn);
    app->OnNetMessage(MSG_FIRE, c.x, c.y);
    shot.Start(0, 0, 0, 0);
    // The loss arrives while the shot is still pending and must not displace it: the fifth frame
    // lands the shell, sinks the ship and only then enters gsLose.
    app->OnNetMessage(MSG_U_LOOSE, 0, 0);
    Frames(4);
    EXPECT_EQ(app->GetState(), gsShotFlight);
    Frame();
    EXPECT_FALSE(one->bAfloat);
    // Three ships of size one are still afloat, so the loss came from the message and not from an
    // emptied fleet.
    EXPECT_EQ(om.Counters().ownAfloat[0], 3);
    EXPECT_EQ(app->iLastResult, 1);
    EXPECT_EQ(app->GetState(), gsLose);
    Frame();
    EXPECT_EQ(app->GetState(), gsGameOver);
}

TEST_F(AppTest, NetworkShotWaitsForThePeerAndKeepsAnEarlyFire)
{
    Start(true);
    autoPlace = false;
    // Set after Start, which puts the kind back to dpLOCAL. Here a landed miss stops in gsShotDone
    // until the peer reports its own shot done, instead of going straight to gsEnemyTurn.
    menuParams.connectionKind = 6;
    app->SetState(gsWaitAnswer);
    app->OnNetMessage(MSG_MISS, 0, 0);
    Frame();
    EXPECT_EQ(app->GetState(), gsShotDone);
    // The peer's next shot comes with its shot-done in the same pass.
    app->OnNetMessage(MSG_FIRE, 3, 3);
    app->OnNetMessage(MSG_SHOT_DONE, 0, 0);
    Frame();
    EXPECT_EQ(app->GetState(), gsShotFlight);
    // This frame only takes up the kept shot; it is still unresolved, so the code and coordinate
    // must be those of the early message.
    EXPECT_EQ(app->iPendingCode, MSG_FIRE);
    EXPECT_EQ(app->iPendingA, 3);
}

TEST_F(AppTest, ShotVisualUnpacksTheCells)
{
    Start(true, false);
    // The column sits in the low bits, the height from bit 6 and the row from bit 11: 5 + 128 +
    // 14336 = 14469. Half a cell is added to column and row to reach the cell's centre, giving 5.5
    // and 7.5, but not to the height.
    const unsigned target = 5u | (2u << 6) | (7u << 11);
    app->OnNetMessage(MSG_SHOT_VISUAL, 0, static_cast<int>(target));
    EXPECT_EQ(shot.starts2, 1);
    EXPECT_FLOAT_EQ(shot.lastX, 5.5f);
    EXPECT_FLOAT_EQ(shot.lastH, 2.0f);
    EXPECT_FLOAT_EQ(shot.lastZ, 7.5f);
    // A non-zero first argument is the packed source cell and selects Start with both ends; zero
    // selected Start2 with the target only.
    app->OnNetMessage(MSG_SHOT_VISUAL, 3 | (4 << 11), static_cast<int>(target));
    EXPECT_EQ(shot.starts, 1);
}

TEST_F(AppTest, EnemyTurnNamesThePeerCutToTheNameSize)
{
    Start(true, false);
    // The test owns this buffer. It frees it and clears the pointer before TearDown deletes the
    // session.
    pGlobalSession->psPeerName = static_cast<char*>(std::malloc(600));
    std::memset(pGlobalSession->psPeerName, 'x', 599);
    pGlobalSession->psPeerName[599] = 0;
    app->SetState(gsEnemyTurn);
    EXPECT_EQ(std::string(app->Status()), std::string(19, 'x') + " turn");
    std::free(pGlobalSession->psPeerName);
    pGlobalSession->psPeerName = nullptr;
}

// The whole attract mode with no input: the idle title starts the demo, the
// two computer fleets play to the end, the game is replayed and the title
// comes back.
TEST_F(AppTest, AttractModePlaysAGameAndItsReplay)
{
    bAutoPlacement = false;
    Start(true);
    shot.flightFrames = 4;
    // 99 frames make 4.95 s, during which the title must still be waiting.
    Frames(99);
    EXPECT_EQ(app->pDemo, nullptr);
    ASSERT_TRUE(RunUntil(gsMyTurn, 2000)); // the host starts
    ASSERT_NE(app->pDemo, nullptr);
    EXPECT_EQ(CountLogged("Try to start demo session"), 1);
    EXPECT_EQ(CountLogged("Demo session created"), 1);
    EXPECT_TRUE(bAutoPlacement);

    ASSERT_TRUE(RunUntil(gsGameOver, 40000));
    EXPECT_EQ(app->pDemo, nullptr);
    EXPECT_FALSE(bAutoPlacement); // the user's setting is back
    const FleetCounters& counters = app->pObjectManager->Counters();
    const int enemyLeft = FleetCounters::Total(counters.enemyAfloat);
    const int ownLeft = FleetCounters::Total(counters.ownAfloat);
    EXPECT_TRUE(enemyLeft == 0 || ownLeft == 0);
    EXPECT_GT(CountLogged("Demo::fire begin"), 10);

    // Taken before the replay starts and compared again after it, to show that playing back does
    // not record.
    const int entries = pReplay->EntryCount();
    EXPECT_GT(entries, 20);
    ASSERT_TRUE(RunUntil(gsReplay, 200));
    // The replay begins with full fleets, ten ships, and has to sink them again to reach the same
    // totals.
    EXPECT_EQ(FleetCounters::Total(counters.enemyAfloat), 10);
    ASSERT_TRUE(RunUntil(gsInactive, 100000));
    // The replay acted out the same ending and recorded nothing of its own.
    EXPECT_EQ(FleetCounters::Total(counters.enemyAfloat), enemyLeft);
    EXPECT_EQ(FleetCounters::Total(counters.ownAfloat), ownLeft);
    EXPECT_EQ(pReplay->EntryCount(), entries);
    EXPECT_EQ(app->iLastResult, -1);
    EXPECT_FLOAT_EQ(app->fTitleTime, CApplication::kTitleTime);
}

// The demo switches bAutoPlacement on for itself. Leaving in the middle must still save the user's
// own value, byte 19, as 0.
TEST_F(AppTest, QuittingDuringTheDemoKeepsTheUserPlacementSetting)
{
    bAutoPlacement = false;
    Start(true);
    ASSERT_TRUE(RunUntil(gsMyTurn, 400));
    ASSERT_NE(app->pDemo, nullptr);
    delete app;
    app = nullptr;
    EXPECT_EQ(ReadBytes("data/settings.dat")[19], 0);
}

TEST_F(AppTest, DeviceCreationSetsTheViewAndTheRenderStates)
{
    Start(true, false);
    // Changed beforehand, so that the D3DCULL_CCW below can only come from OnDeviceCreate.
    pD3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    app->OnDeviceCreate();
    auto state = [](D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        pD3DDevice->GetRenderState(s, &v);
        return v;
    };
    EXPECT_EQ(state(D3DRENDERSTATE_CULLMODE), D3DCULL_CCW);
    EXPECT_EQ(state(D3DRENDERSTATE_AMBIENT), 0x7f7f7f7fu);
    EXPECT_EQ(state(D3DRENDERSTATE_LIGHTING), 1u);
    EXPECT_EQ(state(D3DRENDERSTATE_SRCBLEND), D3DBLEND_SRCALPHA);
    const D3DXMATRIX& p = Device.mProjection;
    // A vertical field of view of 60 degrees gives cot(30) = 1.7320508, and the 4:3 picture scales
    // the horizontal term by 0.75. With the near plane at 0.3 and the far plane at 250, the depth
    // terms are 250 / 249.7 and -0.3 times that.
    EXPECT_NEAR(p._22, 1.7320508f, 1e-5f);
    EXPECT_NEAR(p._11, 0.75f * 1.7320508f, 1e-5f);
    EXPECT_NEAR(p._33, 250.0f / 249.7f, 1e-5f);
    EXPECT_NEAR(p._43, -0.3f * 250.0f / 249.7f, 1e-5f);
    EXPECT_EQ(p._34, 1.0f);
    // The eye at (11, 3, 0) looks at (11, 0, 3): that point lies straight ahead.
    const D3DXMATRIX& v = Device.mView;
    // The point is multiplied as a row vector with w = 1. Its depth is the distance from the eye:
    // sqrt(0 + 9 + 9) = 4.243.
    const float x = 11 * v._11 + 0 * v._21 + 3 * v._31 + v._41;
    const float y = 11 * v._12 + 0 * v._22 + 3 * v._32 + v._42;
    const float z = 11 * v._13 + 0 * v._23 + 3 * v._33 + v._43;
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_NEAR(y, 0.0f, 1e-5f);
    EXPECT_NEAR(z, std::sqrt(18.0f), 1e-4f);
}

TEST_F(AppTest, InputFaceIsPushedOnceAfterTheFirstSecond)
{
    bInputCaptured = false;
    Start(true, false);
    // A title time this long keeps the demo from starting and changing the state.
    app->fTitleTime = 1e9f;
    const int depth = app->pInputManager->Depth();
    // 19 frames are 0.95 s, just short of the second; two more pass it even if the sum rounds low.
    Frames(19);
    EXPECT_EQ(app->pInputManager->Depth(), depth);
    Frames(2);
    EXPECT_EQ(app->pInputManager->Top(), app);
    // Leaving the title and coming back must not push the application again, so the depth stays
    // one above the start.
    app->SetState(gsMyTurn);
    app->SetState(gsInactive);
    app->SetState(gsMyTurn);
    EXPECT_EQ(app->pInputManager->Depth(), depth + 1);
}

// The same with the build's data set: the episode's scene, its ships and
// sounds, the real object manager placing the demo's fleet.
TEST_F(AppTest, AttractModeOnTheGameDataPlaysToTheReplay)
{
    if (!std::filesystem::exists(std::filesystem::path(KELVOR_BIN_DIR) / "data" / "data.ltx"))
        GTEST_SKIP() << "no data set";
    // Has to come before the application is built, because its constructor loads the data.
    UseGameData();
    pGlobalSession = new CNetworkSession;
    app = new CApplication(true);
    // Seeded after construction, since the loader seeds from the time. No ships are adopted by
    // hand here; the episode's data supplies them.
    SRand(11);
    EXPECT_GT(app->pObjectManager->ShipCount(), 0);
    shot.flightFrames = 6;
    ASSERT_TRUE(RunUntil(gsGameOver, 60000));
    EXPECT_EQ(CountLogged("All ships placed"), 1);
    const FleetCounters& c = app->pObjectManager->Counters();
    EXPECT_TRUE(FleetCounters::Total(c.enemyAfloat) == 0 || FleetCounters::Total(c.ownAfloat) == 0);
    ASSERT_TRUE(RunUntil(gsReplay, 200));
    ASSERT_TRUE(RunUntil(gsInactive, 100000));
    EXPECT_EQ(app->pDemo, nullptr);
}

TEST_F(AppTest, OpenConsoleLineIsDrawnEachFrameWithItsShadow)
{
    Start(true, false);
    app->fTitleTime = 1e9f;
    // Emptied so that the next frame shows that a closed console adds no text.
    app->pFont->Texts.count = 0;
    Frame();
    EXPECT_EQ(app->pFont->Texts.count, 0);
    app->console.Open();
    Frame();
    ASSERT_EQ(app->pFont->Texts.count, 2);
    // The shadow is queued before the line, so the line is drawn over it; it is the same text
    // moved by 0.005 in x and y.
    const STextEntry& shadow = app->pFont->Texts[0];
    const STextEntry& line = app->pFont->Texts[1];
    EXPECT_STREQ(line.text, "SAY: ");
    EXPECT_FLOAT_EQ(shadow.x, -0.995f);
    EXPECT_FLOAT_EQ(shadow.y, 0.705f);
    EXPECT_EQ(shadow.color, 0xff000000u);
    EXPECT_FLOAT_EQ(line.x, -1.0f);
    EXPECT_FLOAT_EQ(line.y, 0.7f);
    EXPECT_EQ(line.color, 0xffffee00u);
    EXPECT_FLOAT_EQ(line.size, 0.03f);
}

namespace {

TEST_F(AppTest, WinAndLoseShowTheOwnNameWithTheResultOnTheStatusLabel)
{
    Start(true, false);
    ASSERT_NE(app->pStatusText, nullptr);
    // The label text is composed when a state is entered, so the name has to be set first; no
    // frame is needed between the two changes.
    std::strcpy(szOwnName, "Admiral");
    app->SetState(gsWin);
    EXPECT_STREQ(app->pStatusText->szText, "Admiral WIN !");
    app->SetState(gsLose);
    EXPECT_STREQ(app->pStatusText->szText, "Admiral LOSE !");
}

} // namespace
