// The menu library as the game loads it: the real library file, its real
// dialogs, driven by scripted input from the modal hook. This program stands
// in for the game: it exports the functions the library looks up by name.
#include "engine/MCIMusic.h"
#include "game/MenuParams.h"
#include "skivnetwork/NetMessage.h"

#include <platform/com.h>
#include <platform/dialog.h>
#include <platform/system.h>
#include <platform/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives the menu library through its two exported entry points while a modal hook plays one
// scripted step at each idle event. The fixture loads the library, builds a game window and resets
// the fakes; Run then hands the script to the hook and calls the menu, which returns once its
// dialogs have closed. A step posts clicks or injects keys, and their effect is checked in a later
// step or after the call, because the dialog's own loop has to handle them first. The faked
// exports write to the globals here, so tests judge the outcome from these and from the record the
// menu edits in place.
std::vector<std::string> g_log;
int g_disconnects = 0;
int g_enums = 0;
// Holds the head value each call came in with, saved before the fake clears it, so a test can tell
// whether the library started from an old list.
std::vector<SessionNode*> g_enumHeads;
std::vector<int> g_backgroundAsks;
// Linked into a two-node list by SetUp. Being static, the nodes stay valid through unloading and
// reloading the library.
SessionNode g_nodes[2];
HBITMAP g_background = nullptr;

} // namespace

// What the game exports, faked.
extern "C" {
// Default visibility keeps the name open to lookup even when the build hides symbols. A line
// longer than 255 characters is cut by vsnprintf before it is logged.
__attribute__((visibility("default"))) void _Msg(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_log.push_back(line);
}
// Leaves the list empty, so a session list has nothing to show until the library asks for a
// refresh.
__attribute__((visibility("default"))) int _net_EnumSessions(SessionNode** head)
{
    ++g_enums;
    // The real one appends at the tail of the list the head leads to.
    g_enumHeads.push_back(*head);
    *head = nullptr;
    return 0;
}
__attribute__((visibility("default"))) HRESULT _net_RefreshSessions(SessionNode** head)
{
    *head = &g_nodes[0];
    return 0;
}
__attribute__((visibility("default"))) void _net_Disconnect()
{
    ++g_disconnects;
}
// Hands out the same bitmap whatever the index, so tests check the picture choice through the
// recorded index and not through pixels.
__attribute__((visibility("default"))) HBITMAP _GetMenuBackground(std::uint32_t, int index)
{
    g_backgroundAsks.push_back(index);
    return g_background;
}
}

namespace {

using ShowFn = void (*)(HMODULE, MenuParams*, int);
using BoxFn = void (*)(HMODULE, const char*);

enum Kind { kUnknown, kMain, kAbout, kOptions, kPlay, kNetwork, kSessions, kBox };

// Tells the dialogs apart by a control that is present, taking the first match. The order of the
// checks matters because control ids are reused between dialogs.
Kind KindOf(HWND dialog)
{
    RECT r{};
    GetWindowRect(dialog, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (GetDlgItem(dialog, 1018))
        return kMain;
    if (GetDlgItem(dialog, 1014))
        return kNetwork;
    if (GetDlgItem(dialog, 1019))
        return kBox;
    if (GetDlgItem(dialog, 1040))
        return kOptions;
    if (GetDlgItem(dialog, 1029))
        return kAbout;
    if (GetDlgItem(dialog, 9))
        return kPlay;
    // The network setup has a 1015 as well, its address field. This check therefore has to stay
    // behind the one for 1014, or a network setup would pass for a session list.
    if (GetDlgItem(dialog, 1015))
        return kSessions;
    (void)w, (void)h;
    return kUnknown;
}

// One expected dialog and what to do there. The action runs inside the hook, while that dialog's
// modal loop is idle.
struct Step {
    Kind kind;
    std::function<void(HWND)> act;
};

// Knows two ids and returns null for others. The text of 29 is the one the missing-address test
// expects to read in the message box.
const char* Strings(UINT id)
{
    switch (id) {
    case 29: return "Address Not Found";
    case 36: return "Open the web page";
    default: return nullptr;
    }
}

void Key(WPARAM vk)
{
    WindowInjectKey(vk, true);
    WindowInjectKey(vk, false);
}

// Posts the command instead of sending it, so the dialog handles it after the hook has returned
// and not in the middle of a step.
void Click(HWND dialog, int control)
{
    PostMessage(dialog, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(dialog, control)));
}

int FocusId()
{
    return GetDlgCtrlID(GetFocus());
}

class MenuDialogs : public ::testing::Test {
protected:
    // Static because the hook is a plain function pointer; the fixture comes back through the user
    // pointer given to SetModalHook.
    static void Hook(HWND dialog, int event, void* user)
    {
        auto* self = static_cast<MenuDialogs*>(user);
        // One entry per modal start, not per step: a dialog that stays open for three steps is
        // listed once.
        if (event == MODAL_START)
            self->seen.push_back(KindOf(dialog));
        if (event != MODAL_IDLE)
            return;
        if (self->script.empty()) {
            // Out of script: leave, so a wrong flow cannot hang the test.
            ++self->overruns;
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        // Copied before the pop, which destroys the queued element. Removing it before it acts
        // means a nested modal loop would go on with the next step.
        Step step = self->script.front();
        self->script.pop_front();
        const Kind kind = KindOf(dialog);
        EXPECT_EQ(kind, step.kind) << "step " << self->steps;
        ++self->steps;
        // The wrong dialog is cancelled and its step is used up, so the flow unwinds with failures
        // instead of waiting for a dialog that never comes.
        if (kind != step.kind) {
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        step.act(dialog);
    }

    // Headless mode is set before any window exists, and the hook is in place before a test can
    // open a dialog, which would otherwise wait for input.
    void SetUp() override
    {
        WindowForceHeadless(true);
        ASSERT_EQ(chdir(KELVOR_BIN_DIR), 0);
        library = LoadLibraryA(KELVOR_BIN_DIR "/libprandel.so");
        ASSERT_NE(library, nullptr);
        show = reinterpret_cast<ShowFn>(GetProcAddress(library, "ShowGameDialogQuil"));
        box = reinterpret_cast<BoxFn>(GetProcAddress(library, "KelvorMessageBoxQuil"));
        ASSERT_NE(show, nullptr);
        ASSERT_NE(box, nullptr);
        // Registered for the main module, the same one Run and the message-box test pass to the
        // library.
        SetModuleStrings(GetModuleHandle(nullptr), &Strings);
        WNDCLASS wc{};
        wc.lpfnWndProc = &DefWindowProc;
        wc.lpszClassName = "MenuTestGame";
        RegisterClass(&wc);
        // Its place at 0, 0 and its size of 800 x 600 are what the blend test computes the menu's
        // position from.
        game = CreateWindowEx(0, "MenuTestGame", "game", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                              nullptr, nullptr);
        SetActiveWindow(game);
        HDC screen = GetDC(nullptr);
        g_background = CreateCompatibleBitmap(screen, 1024, 768);
        ReleaseDC(nullptr, screen);
        SetModalHook(&Hook, this);
        g_log.clear();
        g_disconnects = g_enums = 0;
        g_enumHeads.clear();
        g_backgroundAsks.clear();
        // Both nodes are wiped first because one test fills a name without a terminator. The later
        // name in the alphabet goes in the first node, so that a sorted list shows them in the
        // opposite order.
        g_nodes[0] = {};
        g_nodes[1] = {};
        g_nodes[0].guidInstance.Data1 = 0xB0B;
        std::strcpy(g_nodes[0].name, "Zulu harbour");
        g_nodes[0].next = &g_nodes[1];
        g_nodes[1].guidInstance.Data1 = 0xA1A;
        std::strcpy(g_nodes[1].name, "Alpha bay");
        // The record is rebuilt for each test, but several Run calls within one test share it.
        // Kind 4 opens the main menu, while kind 5 goes straight to the play setup.
        record = MenuParams::Defaults();
        record.screenWidth = 800;
        record.connectionKind = 4;
        music.AddEntry("data\\musics\\none1.mp3", "First tide");
        music.AddEntry("data\\musics\\none2.mp3", "Second tide");
        pMCIMusic = &music;
    }

    // Runs even when an assertion in SetUp failed, hence the checks for null. The hook goes first
    // since it holds a pointer to this fixture, and the window goes before its class, which cannot
    // be unregistered while a window uses it.
    void TearDown() override
    {
        SetModalHook(nullptr, nullptr);
        pMCIMusic = nullptr;
        if (library)
            FreeLibrary(library);
        if (game)
            DestroyWindow(game);
        if (g_background)
            DeleteObject(g_background);
        UnregisterClass("MenuTestGame", nullptr);
        SetModuleStrings(GetModuleHandle(nullptr), nullptr);
        // The two checks cover opposite errors: steps left over mean the menu closed too early,
        // overruns mean it asked for more input than was scripted.
        EXPECT_TRUE(script.empty()) << script.size() << " steps left";
        EXPECT_EQ(overruns, 0) << "the flow ran past its script";
    }

    void Run(std::initializer_list<Step> steps)
    {
        script.assign(steps.begin(), steps.end());
        show(GetModuleHandle(nullptr), &record, 0);
    }

    HMODULE library = nullptr;
    ShowFn show = nullptr;
    BoxFn box = nullptr;
    HWND game = nullptr;
    MenuParams record{};
    CMCIMusic music;
    std::deque<Step> script;
    std::vector<Kind> seen;
    // Counts on across several Run calls in one test, so a reported step number can be larger than
    // the current script.
    int steps = 0;
    int overruns = 0;
};

TEST_F(MenuDialogs, EscapeReturnsToTheGameAndTheRingWraps)
{
    Run({{kMain,
          [](HWND) {
              EXPECT_EQ(FocusId(), 6) << "Play holds the focus first";
              Key(VK_UP);
          }},
         {kMain,
          [](HWND) {
              EXPECT_EQ(FocusId(), 1018) << "up from Play is Exit";
              Key(VK_DOWN);
          }},
         {kMain,
          [](HWND) {
              EXPECT_EQ(FocusId(), 6) << "down from Exit is Play";
              Key(VK_ESCAPE);
          }}});
    EXPECT_EQ(record.returnToGame, 1);
    EXPECT_EQ(record.quitRequest, 0);
    EXPECT_EQ(g_backgroundAsks, std::vector<int>{1});
}

TEST_F(MenuDialogs, ButtonsBlendOverTheCapturedScreenAndFocusFollowsTheMouse)
{
    // The game's screen is one colour; the menu sits centred on the 800 x 600 window.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, g_background);
    HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
    const RECT all{0, 0, 1024, 768};
    FillRect(mem, &all, red);
    DeleteObject(red);
    // The bitmap has to leave this device context before the menu uses it, since a bitmap can be
    // selected into just one at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    // Static, like the frame and its width, so the lambdas can use them without capturing.
    static HWND root;
    root = game;
    // Integer division puts the 315 x 447 menu at 242, 76. The mouse move below therefore lands at
    // 392, 300.
    const int left = (800 - 315) / 2, top = (600 - 447) / 2;
    static std::vector<std::uint32_t> frame;
    static int width;
    Run({{kMain,
          [](HWND) {
              int h = 0;
              // Taken at the first idle, before the mouse moves, so the pixels read after Run show
              // the menu with Play focused.
              ASSERT_TRUE(WindowComposeFrame(root, frame, width, h));
              WindowInjectMouse(root, WM_MOUSEMOVE, left + 150, top + 192 + 32);
          }},
         {kMain,
          [](HWND) {
              EXPECT_EQ(FocusId(), 5) << "the mouse moved onto Options";
              Key(VK_ESCAPE);
          }}});
    // Pixels lie row by row, so in a frame 800 wide the point 243, 77 is entry 61843. The mask
    // drops the top byte, and the red of 200 then reads as 0xC80000.
    auto at = [&](int x, int y) { return frame[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF; };
    EXPECT_EQ(at(left + 1, top + 1), 0xC80000u) << "outside the plate: the screen behind";
    EXPECT_EQ(at(left + 100, top + 280), 0xC80000u) << "the gap between Options and Return";
    EXPECT_NE(at(left + 150, top + 32), 0xC80000u) << "the plate itself";
    const std::uint32_t shadow = at(left + 150, top + 61);
    EXPECT_LT((shadow >> 16) & 0xFF, 200u) << "the soft shadow darkens the screen";
    EXPECT_GT((shadow >> 16) & 0xFF, 0u);
}

TEST_F(MenuDialogs, EntryPicksThePictureOrNone)
{
    record.episode = 3;
    Run({{kMain, [](HWND) { Key(VK_ESCAPE); }}});
    // At the same width of 800 the default record asks for picture 1; episode 3 moves the choice
    // to 4.
    EXPECT_EQ(g_backgroundAsks, std::vector<int>{4});
    g_backgroundAsks.clear();
    record.screenWidth = 1280;
    Run({{kMain, [](HWND d) { Click(d, 1018); }}});
    EXPECT_TRUE(g_backgroundAsks.empty());
    EXPECT_EQ(record.quitRequest, 1);
}

TEST_F(MenuDialogs, KindFiveOpensThePlaySetupAndItsCancelQuits)
{
    record.connectionKind = 5;
    Run({{kPlay, [](HWND) { Key(VK_ESCAPE); }}});
    EXPECT_EQ(seen, std::vector<Kind>{kPlay});
    EXPECT_EQ(record.startLocalGame, 1);
    EXPECT_EQ(record.quitRequest, 1);
}

TEST_F(MenuDialogs, PlayComputerOkStartsALocalGame)
{
    // Starts as human, so the 0 at the end can come only from the Computer button.
    record.bHuman = 1;
    Run({{kMain, [](HWND) { Key(VK_RETURN); }},
         {kPlay, [](HWND d) { Click(d, 4); }},
         {kPlay,
          [](HWND d) {
              EXPECT_EQ(GetWindowLongPtr(GetDlgItem(d, 4), GWLP_USERDATA), 1) << "Computer chosen";
              // A posted command does not move the focus, so OK still has it and Return confirms
              // the setup.
              EXPECT_EQ(FocusId(), 1);
              Key(VK_RETURN);
          }}});
    EXPECT_EQ(record.startLocalGame, 1);
    EXPECT_EQ(record.returnToGame, 0);
    EXPECT_EQ(record.bHuman, 0);
    EXPECT_EQ(record.connectionKind, 4);
    // Role 0 is what the play setup writes when no network setup was confirmed since the library
    // was loaded.
    EXPECT_EQ(record.networkRole, 0);
    EXPECT_EQ(g_disconnects, 1);
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "Disconnect"), g_log.end());
}

TEST_F(MenuDialogs, LocalJoinCancelledInTheListComesBackToTheMenu)
{
    // Control 3 opens the network setup, 5 there chooses to join and 1 is OK. Joining on the local
    // network puts the session list after the play setup.
    Run({{kMain, [](HWND d) { Click(d, 3); }},
         {kNetwork,
          [](HWND d) {
              char name[64] = {};
              GetDlgItemText(d, 1014, name, sizeof name);
              EXPECT_NE(name[0], 0) << "the computer's name";
              Click(d, 5);
          }},
         {kNetwork, [](HWND d) { Click(d, 1); }},
         {kPlay,
          [](HWND d) {
              EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 4))) << "a network game has a human opponent";
              Click(d, 1);
          }},
         {kSessions,
          [](HWND d) {
              // The enumeration runs when the list opens, before any refresh timer.
              EXPECT_EQ(g_enums, 1);
              Key(VK_ESCAPE);
          }},
         {kMain, [](HWND) { Key(VK_ESCAPE); }}});
    EXPECT_EQ(g_disconnects, 1);
    EXPECT_EQ(record.startLocalGame, 1);
    EXPECT_EQ(record.returnToGame, 1);
}

TEST_F(MenuDialogs, SessionListOkTakesTheFirstLineAfterARefresh)
{
    Run({{kMain, [](HWND d) { Click(d, 3); }},
         {kNetwork, [](HWND d) { Click(d, 5); }},
         {kNetwork, [](HWND d) { Click(d, 1); }},
         {kPlay, [](HWND d) { Click(d, 1); }},
         {kSessions, [](HWND d) { Click(d, 1); }},  // empty: stays open
         {kSessions, [](HWND d) { PostMessage(d, WM_TIMER, 222, 0); }},
         {kSessions,
          [](HWND d) {
              EXPECT_EQ(SendDlgItemMessage(d, 1015, LB_GETCOUNT, 0, 0), 2);
              Click(d, 1);
          }}});
    EXPECT_EQ(record.connectionKind, 6);
    EXPECT_EQ(record.session.Data1, 0xA1Au) << "the sorted list's first line";
    EXPECT_EQ(record.networkRole, 0);
    EXPECT_EQ(record.startLocalGame, 0);
}

// The bytes run from 0x80 to 0xE3, so none of them is zero and reading must stop at the field's
// size.
TEST_F(MenuDialogs, SessionNamesFromThePeerAreShownAsBoundedBytes)
{
    // A name that fills its field without a terminator, in any bytes.
    for (std::size_t i = 0; i < sizeof g_nodes[1].name; ++i)
        g_nodes[1].name[i] = static_cast<char>(0x80 + i % 100);
    Run({{kMain, [](HWND d) { Click(d, 3); }},
         {kNetwork, [](HWND d) { Click(d, 5); }},
         {kNetwork, [](HWND d) { Click(d, 1); }},
         {kPlay, [](HWND d) { Click(d, 1); }},
         {kSessions, [](HWND d) { PostMessage(d, WM_TIMER, 222, 0); }},
         {kSessions,
          [](HWND d) {
              EXPECT_EQ(SendDlgItemMessage(d, 1015, LB_GETCOUNT, 0, 0), 2);
              // Where the long name lands depends on the sort order, so the longer of the two
              // lines is taken.
              const LRESULT longest = std::max(SendDlgItemMessage(d, 1015, LB_GETTEXTLEN, 0, 0),
                                               SendDlgItemMessage(d, 1015, LB_GETTEXTLEN, 1, 0));
              EXPECT_EQ(longest, static_cast<LRESULT>(sizeof g_nodes[1].name));
              Key(VK_ESCAPE);
          }},
         {kMain, [](HWND) { Key(VK_ESCAPE); }}});
}

TEST_F(MenuDialogs, ASecondSessionListNeverWalksTheListOfTheFirst)
{
    const auto toList = std::initializer_list<Step>{
        {kMain, [](HWND d) { Click(d, 3); }},
        {kNetwork, [](HWND d) { Click(d, 5); }},
        {kNetwork, [](HWND d) { Click(d, 1); }},
        {kPlay, [](HWND d) { Click(d, 1); }},
        {kSessions, [](HWND d) { PostMessage(d, WM_TIMER, 222, 0); }},
        {kSessions, [](HWND) { Key(VK_ESCAPE); }},
        {kMain, [](HWND) { Key(VK_ESCAPE); }}};
    // Run copies the steps into its queue, so the same script can be played twice.
    Run(toList);
    // Between the two, Disconnect freed the nodes the head still points at.
    Run(toList);
    ASSERT_EQ(g_enumHeads.size(), 2u);
    EXPECT_EQ(g_enumHeads[1], nullptr);
    EXPECT_EQ(g_disconnects, 2);
}

TEST_F(MenuDialogs, EveryLoadStartsFresh)
{
    const auto hostThenCancel = std::initializer_list<Step>{{kMain, [](HWND d) { Click(d, 3); }},
                                                           {kNetwork, [](HWND d) { Click(d, 1); }},
                                                           {kPlay, [](HWND) { Key(VK_ESCAPE); }},
                                                           {kMain, [](HWND) { Key(VK_ESCAPE); }}};
    const auto playOk = std::initializer_list<Step>{{kMain, [](HWND) { Key(VK_RETURN); }},
                                                   {kPlay, [](HWND) { Key(VK_RETURN); }}};
    // Confirming the host setup leaves role 1 in the library even though the play setup is
    // cancelled; the next plain Play then picks that role up.
    Run(hostThenCancel);
    Run(playOk);
    EXPECT_EQ(record.networkRole, 1) << "the same load remembers the network setup's role";
    FreeLibrary(library);
    library = LoadLibraryA(KELVOR_BIN_DIR "/libprandel.so");
    ASSERT_NE(library, nullptr);
    // The old pointer led into the unloaded library, so the entry point is looked up again after
    // each load.
    show = reinterpret_cast<ShowFn>(GetProcAddress(library, "ShowGameDialogQuil"));
    // Puts role 1 into this load as well, so anything that outlived the unloading would show up in
    // the last run.
    Run(hostThenCancel);
    FreeLibrary(library);
    library = LoadLibraryA(KELVOR_BIN_DIR "/libprandel.so");
    show = reinterpret_cast<ShowFn>(GetProcAddress(library, "ShowGameDialogQuil"));
    Run(playOk);
    EXPECT_EQ(record.networkRole, 0) << "a new load has no network setup behind it";
}

TEST_F(MenuDialogs, InternetJoinWithoutAddressShowsTheMessage)
{
    // The first OK has no address and brings up the box; closing it returns to the same network
    // setup, where the second OK succeeds.
    Run({{kMain, [](HWND d) { Click(d, 3); }},
         {kNetwork, [](HWND d) { Click(d, 4); }},
         {kNetwork, [](HWND d) { Click(d, 5); }},
         {kNetwork,
          [](HWND d) {
              EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1015)));
              // An emptied name keeps the stored one, and the edit shows it again.
              SetDlgItemText(d, 1014, "");
              Click(d, 1);
          }},
         {kBox,
          [](HWND d) {
              char text[128] = {};
              GetDlgItemText(d, 1019, text, sizeof text);
              EXPECT_STREQ(text, "Address Not Found");
              Key(VK_RETURN);
          }},
         {kNetwork,
          [](HWND d) {
              char name[256] = {};
              GetDlgItemText(d, 1014, name, sizeof name);
              EXPECT_STRNE(name, "");
              SetDlgItemText(d, 1015, "10.1.2.3");
              Click(d, 1);
          }},
         {kPlay, [](HWND) { Key(VK_ESCAPE); }},
         {kMain, [](HWND) { Key(VK_ESCAPE); }}});
    // Cancelling the play setup does not undo the network setup: address and kind stay in the
    // record.
    EXPECT_STREQ(record.serverAddress, "10.1.2.3");
    EXPECT_EQ(record.connectionKind, 7);
}

TEST_F(MenuDialogs, OptionsMusicOnThenCancelKeepsTheRecord)
{
    record.musicVolume = 0.0f;
    music.enabled = 0;
    Run({{kMain, [](HWND d) { Click(d, 5); }},
         {kOptions, [](HWND d) { Click(d, 8); }},
         {kOptions, [](HWND d) { Click(d, 6); }},
         {kOptions, [](HWND) { Key(VK_ESCAPE); }},
         {kMain, [](HWND) { Key(VK_ESCAPE); }}});
    // The music buttons act on the player directly, so cancelling drops the edited copy but leaves
    // the player on and one title further.
    EXPECT_EQ(music.enabled, 1);
    EXPECT_EQ(music.currentIndex, 1) << "next acted on the player at once";
    EXPECT_EQ(record.musicVolume, 0.0f);
    EXPECT_STREQ(record.musicTitle, "");
    EXPECT_EQ(record.returnToGame, 1);
}

TEST_F(MenuDialogs, OptionsOkWritesTheCopy)
{
    Run({{kMain, [](HWND d) { Click(d, 5); }},
         {kOptions, [](HWND d) { Click(d, 1008); }},
         {kOptions, [](HWND d) { Click(d, 4); }},
         {kOptions, [](HWND) { Key(VK_RETURN); }},  // OK holds the focus
         {kMain, [](HWND) { Key(VK_ESCAPE); }}});
    EXPECT_EQ(record.screenWidth, 1024);
    EXPECT_EQ(record.videoChanged, 1);
    EXPECT_FLOAT_EQ(record.effectsVolume, 0.75f);
}

TEST_F(MenuDialogs, MessageBoxShowsTheTextCutAndPutsTheCursorBack)
{
    box(GetModuleHandle(nullptr), "");
    EXPECT_TRUE(seen.empty()) << "an empty text shows nothing";
    // ShowCursor returns the count after its change, so adding 1 gives the count before: from 0
    // the call returns -1, and -1 + 1 is 0. The next call puts it back.
    const int before = ShowCursor(FALSE) + 1;
    ShowCursor(TRUE);
    const std::string text(2000, 'w');
    static HWND root;
    root = game;
    // A different cursor is set beforehand, so the arrow found at the end must come from the box.
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // Filled directly because Run would open the menu instead of the message box.
    script = {{kBox,
               [](HWND d) {
                   // Larger than the text passed in, so a length of 1023 shows the library's cut
                   // and not one made by this buffer.
                   char shown[4096] = {};
                   GetDlgItemText(d, 1019, shown, sizeof shown);
                   EXPECT_EQ(std::strlen(shown), 1023u);
                   RECT r{};
                   GetWindowRect(d, &r);
                   WindowInjectMouse(root, WM_MOUSEMOVE, r.left + 20, r.top + 60);
               }},
              {kBox, [](HWND) { Key(VK_RETURN); }}};
    box(GetModuleHandle(nullptr), text.c_str());
    EXPECT_EQ(seen, (std::vector<Kind>{kBox}));
    const int after = ShowCursor(FALSE) + 1;
    ShowCursor(TRUE);
    EXPECT_EQ(after, before);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW)) << "the box leaves the arrow";
}

} // namespace
