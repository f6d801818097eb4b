/*
 * Moves settings records between the settings file, the program's globals and the menu library,
 * and checks what each step changes. The SettingsBridge tests put a recorder in pSettingsTarget,
 * so the record's methods can be judged by the calls they make and the globals they leave. The
 * MenuBridge tests start the application with a stub menu library: an environment variable picks
 * the stub's answer, a request flag is raised, and one frame carries the answer back into the
 * game. Both fixtures undo their hooks before the base tear-down.
 */
#include "AppFixture.h"

#include "engine/BitmapImage.h"
#include "game/Demo.h"
#include "game/Exports.h"
#include "game/HandleTable.h"
#include "game/MenuParams.h"
#include "game/MenuPictures.h"
#include "game/ProgramSettings.h"
#include "engine/Device.h"
#include "engine/SoundManager.h"

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps its calls as text in the order they came, so that one vector comparison checks which parts
// were applied, their order and that nothing else was.
class RecordingTarget : public CSettingsTarget {
public:
    void RecreateDevice() override { calls.push_back("device"); }
    void ApplySound() override { calls.push_back("sound"); }
    void StartLocalGame() override { calls.push_back("game"); }
    void OnNoLocalGame() override { calls.push_back("no game"); }
    int CurrentEpisodeSet() const override { return current; }
    bool SelectEpisode(int index) override
    {
        calls.push_back("episode " + std::to_string(index));
        current = index;
        return true;
    }
    std::vector<std::string> calls;
    int current = 1;
};

class SettingsBridge : public apptest::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        pSettingsTarget = &target;
    }
    void TearDown() override
    {
        pSettingsTarget = nullptr;
        AppTest::TearDown();
    }
    RecordingTarget target;
};

} // namespace

// Each row holds the edit made to a freshly imported record, the two flags for Export and the
// exact calls expected. The same videoChanged gives a device call when applyVideo is true and none
// when it is false; with generalAndSoundOff the "no game" call drops out as well.
TEST_F(SettingsBridge, ExportAppliesThePartsInOrder)
{
    struct Case {
        const char* name;
        void (*edit)(MenuParams&);
        bool generalAndSoundOff, applyVideo;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"quit stops everything", [](MenuParams& r) { r.quitRequest = r.videoChanged = r.soundChanged = 1; }, false,
         true, {}},
        {"video only when asked", [](MenuParams& r) { r.videoChanged = 1; }, false, false, {"no game"}},
        {"video", [](MenuParams& r) { r.videoChanged = 1; }, true, true, {"device"}},
        {"sound, game, episode", [](MenuParams& r) { r.soundChanged = r.startLocalGame = 1, r.episode = 3; }, false,
         false, {"sound", "game", "episode 3"}},
        {"back to the game starts none", [](MenuParams& r) { r.startLocalGame = r.returnToGame = 1; }, false, false,
         {"no game"}},
    };
    for (const Case& c : cases) {
        target.calls.clear();
        // Back to episode 1 for each row: a row that leaves the imported episode alone expects no
        // episode call, and the 3 left by the fourth row would otherwise carry over to the fifth.
        target.current = 1;
        g_program = ProgramSettings{};
        MenuParams r{};
        r.Import();
        c.edit(r);
        r.Export(c.generalAndSoundOff, c.applyVideo);
        EXPECT_EQ(target.calls, c.calls) << c.name;
    }
    EXPECT_EQ(Quits(), 1);
}

TEST_F(SettingsBridge, SaveAndLoadRoundTripWithTheWidthOverride)
{
    iVideoWidth = 1024;
    g_program.fMusicVolume = 0.0f;
    g_program.iEpisode = 0;
    std::snprintf(g_program.szPlayerName, sizeof g_program.szPlayerName, "captain");
    std::snprintf(g_program.szMusicTitle, sizeof g_program.szMusicTitle, "harbour");
    // Save is called on an empty record and still stores the values set above: it collects them
    // from the globals itself.
    MenuParams().Save();
    g_program = ProgramSettings{};
    iVideoWidth = 640;
    g_program.bWidthOverride = true;
    g_program.iOverrideWidth = 800;
    MenuParams video{};
    // The video pass: the file says 1024 and the override 800, and 800 wins. The first flag keeps
    // the general part out, so the music volume stays at its default of 0.7 although the file
    // holds 0.
    video.Load(true, true);
    EXPECT_EQ(iVideoWidth, 800);
    EXPECT_FALSE(g_program.bWidthOverride); // applied once
    EXPECT_FLOAT_EQ(g_program.fMusicVolume, 0.7f); // not in the video pass
    MenuParams rest{};
    // The second pass takes the rest. It leaves the video part alone, or the stored 1024 would
    // replace the 800 just applied.
    rest.Load(false, false);
    EXPECT_FLOAT_EQ(g_program.fMusicVolume, 0.0f);
    EXPECT_EQ(g_program.iEpisode, 0);
    EXPECT_STREQ(g_program.szPlayerName, "captain");
    EXPECT_STREQ(g_program.szMusicTitle, "harbour");
    EXPECT_EQ(iVideoWidth, 800);
    EXPECT_EQ(std::count(target.calls.begin(), target.calls.end(), "game"), 0); // a stored record starts none
    MenuParams().Save();
    MenuParams stored{};
    ASSERT_TRUE(stored.ReadFile(kSettingsFile, MenuParams::Defaults()));
    EXPECT_EQ(stored.screenWidth, 800);
}

TEST_F(SettingsBridge, OptionsTakenBeforeExitAreSavedAtExit)
{
    iVideoWidth = 640;
    MenuParams r{};
    r.Import();
    r.effectsVolume = 0.5f;
    r.screenWidth = 800;
    r.funShoot = 0;
    r.soundChanged = r.videoChanged = 1;
    // The quit comes together with changed options. Export must still copy them into the globals,
    // as the Save below reads from there, but may not have the target rebuild anything for a
    // program that is ending.
    r.quitRequest = 1;
    r.Export(false, true);
    EXPECT_EQ(Quits(), 1);
    EXPECT_TRUE(target.calls.empty()); // no device or sound work on the way out
    MenuParams().Save();
    MenuParams stored{};
    ASSERT_TRUE(stored.ReadFile(kSettingsFile, MenuParams::Defaults()));
    EXPECT_FLOAT_EQ(stored.effectsVolume, 0.5f);
    EXPECT_EQ(stored.screenWidth, 800);
    EXPECT_EQ(stored.funShoot, 0);
}

TEST_F(SettingsBridge, DamagedFileNeitherQuitsNorOverflows)
{
    MenuParams bad = MenuParams::Defaults();
    bad.quitRequest = 1;
    bad.episode = 77;
    // Both names are filled to the last byte with no terminator. The load has to cut them at 255
    // characters and end them, or the strlen calls below would run on past the text.
    std::memset(bad.playerName, 'n', sizeof bad.playerName);
    std::memset(bad.musicTitle, 't', sizeof bad.musicTitle);
    ASSERT_TRUE(bad.WriteFile(kSettingsFile));
    MenuParams r{};
    r.Load(false, false);
    EXPECT_EQ(Quits(), 0);
    EXPECT_EQ(g_program.iEpisode, 1);
    EXPECT_EQ(std::strlen(g_program.szPlayerName), 255u);
    EXPECT_EQ(std::strlen(g_program.szMusicTitle), 255u);
}

TEST_F(SettingsBridge, MissingFileChangesNothing)
{
    g_program.iEpisode = 3;
    MenuParams r{};
    // Both parts are asked for, yet with no file in the scratch folder the empty record must not
    // be applied: its zeros would replace episode 3.
    r.Load(false, true);
    EXPECT_EQ(g_program.iEpisode, 3);
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(SettingsBridge, FirstRunStillTakesTheCommandLineWidth)
{
    iVideoWidth = 640;
    g_program.iEpisode = 3;
    g_program.fMusicVolume = 0.25f;
    g_program.bWidthOverride = true;
    g_program.iOverrideWidth = 800;
    MenuParams video{};
    video.Load(true, true);
    EXPECT_EQ(iVideoWidth, 800);
    EXPECT_FALSE(g_program.bWidthOverride);
    EXPECT_EQ(target.calls, std::vector<std::string>{"device"});
    MenuParams rest{};
    rest.Load(false, false);
    EXPECT_EQ(iVideoWidth, 800);
    EXPECT_EQ(g_program.iEpisode, 3);
    EXPECT_FLOAT_EQ(g_program.fMusicVolume, 0.25f);
    EXPECT_EQ(target.calls.size(), 1u);
}

TEST_F(SettingsBridge, MenuWithoutItsLibraryLetsTheGameGoOn)
{
    Start(true, false);
    app->bMenuPending = true;
    bMenuOpenRequest = true;
    // One frame takes the request. With no library to show, both request flags have to be cleared,
    // or the next frame would find them again; the menu still counts as shown.
    Frame();
    EXPECT_FALSE(app->bMenuPending);
    EXPECT_FALSE(bMenuOpenRequest);
    EXPECT_TRUE(bMenuShown);
    EXPECT_EQ(app->GetState(), gsInactive);
}

namespace {

class MenuBridge : public apptest::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        SetMenuLibraryPath((std::filesystem::path(KELVOR_BIN_DIR).parent_path() / "tests" / "libmenustub.so").c_str());
        Start(true);
        app->fTitleTime = 1e9f;
    }
    void TearDown() override
    {
        SetMenuLibraryPath(nullptr);
        ::unsetenv("MENU_STUB");
        AppTest::TearDown();
    }
    // The stub reads MENU_STUB at each call, so the action is set first. The single frame sees the
    // request, shows the menu and applies the answer, and the caller can check the outcome right
    // away.
    void Menu(const char* action)
    {
        ::setenv("MENU_STUB", action, 1);
        bMenuOpenRequest = true;
        Frame();
    }
};

} // namespace

TEST_F(MenuBridge, BackToTheGameKeepsItAndRestoresTheVolume)
{
    app->pSoundManager->SetMasterVolume(0.4f);
    app->SetState(gsEnemyTurn);
    Menu("return");
    EXPECT_EQ(app->GetState(), gsEnemyTurn);
    EXPECT_FALSE(app->bMenuPending);
    EXPECT_EQ(menuParams.returnToGame, 0);
    EXPECT_NEAR(app->pSoundManager->GetMasterVolume(), 0.4f, 0.01f);
    EXPECT_EQ(CountLogged("Return from pShowGameDialog"), 1);
    EXPECT_EQ(CountLogged("Return from ShowMainMenuEx()"), 0);
}

TEST_F(MenuBridge, ExitPostsTheQuit)
{
    Menu("quit");
    EXPECT_EQ(Quits(), 1);
}

TEST_F(MenuBridge, PlayStartsAGameOnThisMachine)
{
    Menu("local");
    EXPECT_NE(pComputer, nullptr);
    EXPECT_TRUE(bAutoPlacement);
    EXPECT_EQ(g_program.iEpisode, 0);
    EXPECT_EQ(app->CurrentEpisodeSet(), 0);
    EXPECT_EQ(iPublishedConnectionKind, dpLOCAL);
    // 2000 frames of 0.05 s give the game 100 s to get going. Either side may have the turn, so a
    // run that ends in the enemy's turn passes too.
    EXPECT_TRUE(RunUntil(gsMyTurn, 2000) || app->GetState() == gsEnemyTurn);
}

// The attract demo forces automatic placement for its own game: the menu
// shows and sets the player's choice, which the demo gives back when it ends.
TEST_F(MenuBridge, DuringTheDemoTheMenuShowsAndSetsThePlayersOwnPlacement)
{
    const std::string seen = folder + "/seen";
    ::setenv("MENU_STUB_SEEN", seen.c_str(), 1);
    // The stub rewrites the file at each call, before it acts, so the line is the value handed to
    // the menu and not the one it sets.
    auto shown = [&] {
        std::ifstream in(seen);
        std::string line;
        std::getline(in, line);
        return line;
    };
    bAutoPlacement = false;
    app->pDemo = new Demo;
    EXPECT_TRUE(bAutoPlacement);
    Menu("return");
    EXPECT_EQ(shown(), "autoset 0");
    EXPECT_TRUE(bAutoPlacement); // the demo still places its fleet itself
    // The menu still shows 0, the player's setting, while the demo holds the global at true; the 1
    // it answers takes effect at the demo's end.
    Menu("autoset");
    EXPECT_EQ(shown(), "autoset 0");
    delete app->pDemo;
    app->pDemo = nullptr;
    EXPECT_TRUE(bAutoPlacement); // the player's choice made during the demo
    app->pDemo = new Demo;
    Menu("return");
    EXPECT_EQ(shown(), "autoset 1");
    delete app->pDemo;
    app->pDemo = nullptr;
    ::unsetenv("MENU_STUB_SEEN");
    bAutoPlacement = false;
}

TEST_F(MenuBridge, FailedJoinRestoresTheStateAndAsksForALocalGame)
{
    Menu("join");
    EXPECT_EQ(CountLogged("Join failed :-(("), 1);
    EXPECT_EQ(app->GetState(), gsInactive);
    EXPECT_EQ(menuParams.startLocalGame, 1);
}

TEST_F(MenuBridge, WhatTheLibraryWritesIsCheckedLikeAFile)
{
    const int episode = g_program.iEpisode;
    Menu("garbage");
    EXPECT_EQ(g_program.iEpisode, episode);
    EXPECT_FLOAT_EQ(g_program.fMasterVolume, 0.5f);
    EXPECT_EQ(std::strlen(g_program.szPlayerName), 255u);
}

TEST_F(MenuBridge, BackgroundPicturesTravelAsAHandle)
{
    ASSERT_NE(app->pMenuPictures, nullptr);
    const std::uint32_t handle = app->pMenuPictures->Handle();
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(HandleTarget(handle), static_cast<const void*>(app->pMenuPictures->Pictures()));
    // The library draws them through the program's export.
    EXPECT_EQ(_GetMenuBackground(handle, 4), app->pMenuPictures->Pictures()[4]->bitmap);
    // Index 6 and a handle that was not given out both answer null instead of reading beyond the
    // pictures.
    EXPECT_EQ(_GetMenuBackground(handle, 6), nullptr);
    EXPECT_EQ(_GetMenuBackground(handle + 1, 0), nullptr);
    Menu("return");
    EXPECT_EQ(menuParams.backgroundPictures, 0u); // cleared with the rest of the library's answer
    // Deleting the application must also retire the handle, so that a library still holding it
    // gets null and not freed pictures. The pointer is cleared because TearDown deletes it again.
    delete app;
    app = nullptr;
    EXPECT_EQ(HandleTarget(handle), nullptr);
    EXPECT_EQ(_GetMenuBackground(handle, 0), nullptr);
}

TEST_F(MenuBridge, ErrorTextsGoToTheLibrarysBoxOrAPlainOne)
{
    const std::string boxes = folder + "/boxes.txt";
    ::setenv("MENU_STUB_BOXES", boxes.c_str(), 1);
    ShowEngineError("Game Server Not Found");
    ShowEngineError(nullptr);
    EXPECT_EQ(CountLogged("! Engine error: Game Server Not Found"), 1);
    std::ifstream in(boxes);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Game Server Not Found");
    // Without the library the plain box takes it (it only logs in automated runs).
    SetMenuLibraryPath((folder + "/missing.so").c_str());
    ShowEngineError("Address Not Found");
    EXPECT_EQ(CountLogged("! Engine error: Address Not Found"), 1);
    ::unsetenv("MENU_STUB_BOXES");
}

// Both the menu and the library's error box are shown over the display only
// after the flip, and only a full-screen display needs it.
TEST_F(MenuBridge, MenuAndErrorBoxFlipToGdiOnlyInFullScreen)
{
    // Counts the flips in the null backend's call record, which the loop clears before each step
    // so that menu and error box are judged apart.
    auto flips = [] {
        auto calls = RenderNullCalls();
        return std::count(calls.begin(), calls.end(), "FlipToGdi");
    };
    for (bool full : {false, true}) {
        Device.bFullScreen = full;
        RenderNullClearCalls();
        Menu("return");
        EXPECT_EQ(CountLogged("Return from pShowGameDialog"), full ? 2 : 1);
        EXPECT_EQ(flips(), full ? 1 : 0) << "menu, full screen " << full;
        RenderNullClearCalls();
        ShowEngineError("Game Server Not Found");
        EXPECT_EQ(flips(), full ? 1 : 0) << "error box, full screen " << full;
    }
    Device.bFullScreen = false;
}

// The second person placing holds the input through the computer's face: the
// menu takes it back, and only a return to the game hands it on again.
TEST_F(MenuBridge, HotSeatInputGoesBackOnlyOnReturnToTheGame)
{
    Menu("local");
    ASSERT_NE(pComputer, nullptr);
    bProgramHuman = hotSeat = true;
    for (int i = 0; i < 200 && !pComputer->HoldsInput(); ++i)
        Frame();
    ASSERT_TRUE(pComputer->HoldsInput());
    ASSERT_TRUE(secondPlayerPlacing);
    Menu("return");
    EXPECT_TRUE(pComputer->HoldsInput());
    EXPECT_EQ(app->pInputManager->Top(), pComputer);
    // Measured while the computer's face is on the stack: the failed join must take off that one
    // entry and leave the rest.
    const int depth = app->pInputManager->Depth();
    Menu("join");
    EXPECT_FALSE(pComputer->HoldsInput());
    EXPECT_NE(app->pInputManager->Top(), pComputer);
    EXPECT_EQ(app->pInputManager->Depth(), depth - 1);
    bProgramHuman = hotSeat = secondPlayerPlacing = false;
}
