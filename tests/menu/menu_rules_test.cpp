// The menu's record rules, checked without a screen: the entry's picture
// choice and message text, the main menu's commands and ring, the options,
// the play and network setups and the session-list pick.
#include "prandel/logic/MenuLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace prandel;

namespace {

// Calls the menu's rule functions directly on records, with no window involved. The starting
// record has a name, an address, a session and startLocalGame at 0, so a test can see when a rule
// clears or sets one of them. Main-menu commands return the step to take next, and the AfterMenu
// functions apply the result of the dialog that step opened. The setups and options edit a copy
// and write it to the record on OK, which is why cancel tests compare whole records.
MenuParams Record()
{
    MenuParams r = MenuParams::Defaults();
    std::strcpy(r.playerName, "Ahab");
    std::strcpy(r.serverAddress, "10.0.0.1");
    r.session.Data1 = 0x1234;
    r.connectionKind = 4;
    r.startLocalGame = 0;
    return r;
}

// Compares raw bytes, so a change in a field the test does not name is caught too. Floats count by
// bit pattern: 0.0f and -0.0f would differ.
bool Same(const MenuParams& a, const MenuParams& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(MenuEntry, BackgroundFollowsWidthAndEpisode)
{
    // Widths 640, 800 and 1024 give 0, 1 and 2, and episodes 2 and 3 add 3. For 800 with episode 3
    // that is 1 + 3 = 4.
    struct Case {
        int width, episode, index, w, h;
    } cases[] = {{640, 0, 0, 640, 480}, {800, 1, 1, 800, 600}, {1024, 1, 2, 1024, 768},
                 {640, 2, 3, 640, 480}, {800, 3, 4, 800, 600}, {1024, 2, 5, 1024, 768}};
    for (const Case& c : cases) {
        // Starting from zero proves that the call writes the size, whereas the unknown width below
        // has to leave both values alone.
        int w = 0, h = 0;
        EXPECT_EQ(BackgroundIndex(c.width, c.episode, w, h), c.index) << c.width << " " << c.episode;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    int w = 640, h = 480;
    EXPECT_EQ(BackgroundIndex(1280, 0, w, h), -1);
    EXPECT_EQ(w, 640) << "an unknown width keeps the screen size";
    EXPECT_EQ(h, 480);
}

TEST(MenuEntry, MessageTextIsCutAndEmptyShowsNothing)
{
    char text[1024];
    // Filled without a terminator, so the length of 1023 also shows that the copy ends its text
    // itself.
    std::memset(text, 'x', sizeof text);
    EXPECT_FALSE(CopyMessageText(text, ""));
    EXPECT_FALSE(CopyMessageText(text, nullptr));
    const std::string longText(2000, 'a');
    ASSERT_TRUE(CopyMessageText(text, longText.c_str()));
    EXPECT_EQ(std::strlen(text), 1023u);
}

TEST(MainMenu, RingRunsBothWays)
{
    const int ring[] = {id::kPlay, id::kNetwork, id::kAbout, id::kOptions, id::kReturn, id::kExit};
    // Checks each neighbouring pair in both directions. At i = 5 the remainder wraps to 0, so Exit
    // leads on to Play.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(NextInRing(ring[i], true), ring[(i + 1) % 6]);
        EXPECT_EQ(NextInRing(ring[(i + 1) % 6], false), ring[i]);
    }
    EXPECT_EQ(NextInRing(id::kExit, true), id::kPlay);
    EXPECT_EQ(NextInRing(id::kPlay, false), id::kExit);
}

TEST(MainMenu, CommandsWriteTheRequest)
{
    MenuParams saved{};
    {
        MenuParams r = Record();
        EXPECT_EQ(MainMenuCommand(r, saved, id::kCancel), MenuStep::End1);
        EXPECT_EQ(r.returnToGame, 1);
        // A fresh record for each command, since the one before has already written its request.
        r = Record();
        EXPECT_EQ(MainMenuCommand(r, saved, id::kReturn), MenuStep::End1);
        EXPECT_EQ(r.returnToGame, 1);
        r = Record();
        EXPECT_EQ(MainMenuCommand(r, saved, id::kExit), MenuStep::End0);
        EXPECT_EQ(r.quitRequest, 1);
    }
    {
        MenuParams r = Record();
        EXPECT_EQ(MainMenuCommand(r, saved, id::kNetwork), MenuStep::OpenNetwork);
        EXPECT_EQ(r.startLocalGame, 0);
        // A result of 0 from the network setup keeps the menu open and asks for a return to the
        // game; 1 closes the menu as well.
        EXPECT_EQ(AfterMenuNetwork(r, 0), MenuStep::Stay);
        EXPECT_EQ(r.returnToGame, 1);
        EXPECT_EQ(AfterMenuNetwork(r, 1), MenuStep::End1);
    }
    {
        MenuParams r = Record();
        EXPECT_EQ(MainMenuCommand(r, saved, id::kOptions), MenuStep::OpenOptions);
        AfterMenuOptions(r);
        EXPECT_EQ(r.returnToGame, 1);
    }
}

TEST(MainMenu, CancelledPlayRestoresEveryByteButTwo)
{
    MenuParams r = Record();
    const MenuParams before = r;
    MenuParams saved{};
    ASSERT_EQ(MainMenuCommand(r, saved, id::kPlay), MenuStep::OpenPlay);
    // Opening Play prepares the record for a local game and clears the session, after keeping the
    // old record in saved for a cancel.
    EXPECT_EQ(r.startLocalGame, 1);
    EXPECT_EQ(r.networkRole, 2);
    EXPECT_EQ(r.connectionKind, kKindLocal);
    EXPECT_EQ(r.session.Data1, 0u);
    // The play setup changes the record in between (a cancel writes byte 17).
    r.episode = 3;
    PlayCancel(r);
    EXPECT_EQ(AfterMenuPlay(r, saved, 0), MenuStep::Stay);
    // Built from the record before Play, so the role, the kind, the session and the episode
    // changed in between must all be back.
    MenuParams expected = before;
    expected.startLocalGame = 0;
    expected.returnToGame = 1;
    EXPECT_TRUE(Same(r, expected));
}

// A player that records what the options asked of it.
class FakeMusic final : public MusicPort {
public:
    std::vector<std::string> titles{"Harbour", "Broadside", "Becalmed"};
    int current = 0;
    bool enabled = false;
    // Records button-like calls in order. SetEnabled is left out, so switching the music on shows
    // as a lone "play".
    std::vector<std::string> calls;
    bool Available() const override { return true; }
    int Count() const override { return static_cast<int>(titles.size()); }
    const char* CurrentTitle() const override { return titles.empty() ? nullptr : titles[current].c_str(); }
    // Adding Count() - 1 steps back without a negative remainder: from 0 of 3 it gives 2, the last
    // title. The check for no titles avoids a remainder by zero.
    void Previous() override
    {
        calls.push_back("prev");
        if (!titles.empty())
            current = (current + Count() - 1) % Count();
    }
    void Next() override
    {
        calls.push_back("next");
        if (!titles.empty())
            current = (current + 1) % Count();
    }
    void Stop() override { calls.push_back("stop"); }
    void Play() override { calls.push_back("play"); }
    void SetEnabled(bool on) override { enabled = on; }
};

TEST(Options, VolumeStepsClampAtBothEnds)
{
    MenuParams record = Record(), copy = record;
    copy.effectsVolume = 0.0f;
    // Twenty steps are more than the range holds, so the volume has to stop at the top.
    for (int i = 0; i < 20; ++i)
        OptionsCommand(record, copy, id::kSoundUp, nullptr);
    EXPECT_FLOAT_EQ(copy.effectsVolume, 1.0f);
    EXPECT_LE(copy.effectsVolume, 1.0f);
    OptionsCommand(record, copy, id::kSoundUp, nullptr);
    // An exact comparison, because a tiny overshoot would still pass EXPECT_FLOAT_EQ.
    EXPECT_EQ(copy.effectsVolume, 1.0f);
    EXPECT_EQ(EffectsBarWidth(copy), 200);
    // Less than one step above zero, so a plain subtraction would go negative.
    copy.effectsVolume = 0.05f;
    OptionsCommand(record, copy, id::kSoundDown, nullptr);
    EXPECT_EQ(copy.effectsVolume, 0.0f);
    EXPECT_EQ(copy.soundChanged, 1);
    // A record from a damaged file never makes a bar wider than its slot.
    copy.effectsVolume = std::nanf("");
    // Comparisons with a NaN are false, so it can slip through a clamp; the bar has to be empty
    // for it.
    EXPECT_EQ(EffectsBarWidth(copy), 0);
    copy.effectsVolume = 1e9f;
    EXPECT_EQ(EffectsBarWidth(copy), 200);
}

TEST(Options, ResolutionChangesVideoOnlyWhenItDiffers)
{
    MenuParams record = Record(), copy = record;
    // Choosing the width already in the copy must not report a video change; choosing 1024
    // afterwards must.
    copy.screenWidth = 800;
    OptionsCommand(record, copy, id::k800, nullptr);
    EXPECT_EQ(copy.videoChanged, 0);
    EXPECT_TRUE(OptionChosen(copy, id::k800));
    OptionsCommand(record, copy, id::k1024, nullptr);
    EXPECT_EQ(copy.videoChanged, 1);
    EXPECT_EQ(copy.screenWidth, 1024);
    EXPECT_TRUE(OptionChosen(copy, id::k1024));
    EXPECT_FALSE(OptionChosen(copy, id::k800));
    // Full screen toggles its bit; quality and rate mark one of their group.
    OptionsCommand(record, copy, id::kFullScreen, nullptr);
    EXPECT_TRUE(OptionChosen(copy, id::kFullScreen));
    OptionsCommand(record, copy, id::kLow, nullptr);
    EXPECT_TRUE(OptionChosen(copy, id::kLow));
    EXPECT_FALSE(OptionChosen(copy, id::kHigh));
    OptionsCommand(record, copy, id::k44, nullptr);
    EXPECT_EQ(copy.soundRate, 2);
}

TEST(Options, MusicActsAtOnceAndCancelKeepsTheRecord)
{
    MenuParams record = Record();
    record.musicVolume = 0.0f;
    const MenuParams before = record;
    MenuParams copy = record;
    FakeMusic music;
    OptionsCommand(record, copy, id::kMusicOn, &music);
    EXPECT_TRUE(music.enabled);
    EXPECT_EQ(music.calls, std::vector<std::string>{"play"});
    // Switching music on from a volume of 0 raises it to full, as a silent player would seem to be
    // still off.
    EXPECT_EQ(copy.musicVolume, 1.0f);
    EXPECT_EQ(MusicBarWidth(copy), 200);
    EXPECT_EQ(OptionsCommand(record, copy, id::kCancel, &music).step, OptionsStep::End0);
    EXPECT_TRUE(Same(record, before));
    EXPECT_TRUE(music.enabled) << "the player keeps what the music buttons did";
}

TEST(Options, PreviousSetsTheTitleButNotSoundChanged)
{
    MenuParams record = Record(), copy = record;
    FakeMusic music;
    OptionsCommand(record, copy, id::kPrevMusic, &music);
    // The player starts at the first title, so Previous wraps to the last and Next wraps back to
    // the first.
    EXPECT_STREQ(copy.musicTitle, "Becalmed");
    EXPECT_EQ(copy.soundChanged, 0);
    OptionsCommand(record, copy, id::kNextMusic, &music);
    EXPECT_STREQ(copy.musicTitle, "Harbour");
    EXPECT_EQ(copy.soundChanged, 1);

    // With no titles the player reports a null title, and the record's title has to stay an empty
    // string.
    FakeMusic empty;
    empty.titles.clear();
    MenuParams other = Record();
    OptionsCommand(record, other, id::kPrevMusic, &empty);
    EXPECT_STREQ(other.musicTitle, "");
}

TEST(Options, OkWritesTheWholeCopy)
{
    MenuParams record = Record(), copy = record;
    copy.fullScreenBox = 1;
    OptionsCommand(record, copy, id::kHigh, nullptr);
    OptionsCommand(record, copy, id::kFunShoot, nullptr);
    EXPECT_EQ(OptionsCommand(record, copy, id::kOk, nullptr).step, OptionsStep::End1);
    EXPECT_TRUE(Same(record, copy));
    // The 1 set above is gone, and since the two records match, it is gone from the copy too.
    EXPECT_EQ(record.fullScreenBox, 0);
    EXPECT_EQ(record.funShoot, 0);
    EXPECT_EQ(record.reflections, 1);
}

TEST(PlaySetup, DirectCancelQuits)
{
    // The direct kind has no main menu to go back to, so cancel also asks to quit; with kind 4 it
    // does not.
    MenuParams r = Record();
    r.connectionKind = kKindDirect;
    PlayCancel(r);
    EXPECT_EQ(r.startLocalGame, 1);
    EXPECT_EQ(r.quitRequest, 1);
    MenuParams local = Record();
    PlayCancel(local);
    EXPECT_EQ(local.quitRequest, 0);
}

TEST(PlaySetup, ComingFromTheNetworkForcesAHuman)
{
    MenuParams copy = Record();
    // startLocalGame tells where the setup was opened from: 0 means the network setup, which
    // forces a human opponent, and 1 means the menu, where bHuman decides.
    copy.startLocalGame = 0;
    PlayState s = OpenPlay(copy);
    EXPECT_TRUE(s.human);
    EXPECT_TRUE(s.computerHidden);
    copy.startLocalGame = 1;
    copy.bHuman = 0;
    s = OpenPlay(copy);
    EXPECT_FALSE(s.human);
    EXPECT_FALSE(s.computerHidden);
    EXPECT_TRUE(PlayChosen(copy, s, id::kComputer));
}

TEST(PlaySetup, OkFromTheMenuIsALocalGameAgainstTheComputer)
{
    MenuParams r = Record();
    MenuParams saved{};
    MainMenuCommand(r, saved, id::kPlay);
    MenuParams copy = r;
    PlayState s = OpenPlay(copy);
    PlayCommand(copy, s, id::kComputer);
    PlayCommand(copy, s, id::kEpisode0 + 3);
    PlayCommand(copy, s, id::kAutoset);
    // The last argument is the network setup's role, here 0. False means no session list follows;
    // joining on the local network is the case that returns true.
    EXPECT_FALSE(PlayOk(r, copy, s, 0));
    EXPECT_EQ(r.networkRole, 0) << "the role of no network setup replaces the menu's 2";
    EXPECT_EQ(r.bHuman, 0);
    EXPECT_EQ(r.episode, 3);
    EXPECT_EQ(r.autoPlacement, 1);
    EXPECT_EQ(r.startLocalGame, 1);
}

TEST(NetworkSetup, NameIsCapitalisedAndFirstUpdateAlwaysRuns)
{
    EXPECT_EQ(PlayerNameFrom("MYHOST"), "Myhost");
    // A name of 300 characters is cut to 255.
    EXPECT_EQ(PlayerNameFrom(std::string(300, 'Q').c_str()).size(), 255u);
    MenuParams w = Record();
    NetworkState s = OpenNetwork(w, "BRIDGE");
    EXPECT_STREQ(w.playerName, "Bridge");
    EXPECT_EQ(w.connectionKind, kKindLan);
    // Reports a change although nothing was chosen yet, so the dialog gets its first layout; the
    // second call without a new command reports none.
    const NetworkUpdate first = UpdateNetwork(s, w);
    EXPECT_TRUE(first.changed);
    EXPECT_FALSE(first.addressShown);
    EXPECT_EQ(s.role, 1);
    EXPECT_FALSE(UpdateNetwork(s, w).changed);
    NetworkCommand(s, id::kInternet);
    // The address is shown for this pair of choices, internet and join. Hosting on the local
    // network, the opening state, hides it.
    NetworkCommand(s, id::kJoin);
    const NetworkUpdate joined = UpdateNetwork(s, w);
    EXPECT_TRUE(joined.addressShown);
    EXPECT_EQ(w.connectionKind, kKindInternet);
    EXPECT_EQ(s.role, 0);
    EXPECT_TRUE(NetworkChosen(s, id::kJoin));
    EXPECT_FALSE(NetworkChosen(s, id::kHost));
}

TEST(NetworkSetup, InternetJoinNeedsAnAddressCutTo15)
{
    MenuParams record = Record();
    const MenuParams before = record;
    MenuParams w = record;
    NetworkState s = OpenNetwork(w, "deck");
    NetworkCommand(s, id::kInternet);
    NetworkCommand(s, id::kJoin);
    UpdateNetwork(s, w);
    EXPECT_EQ(NetworkOk(record, w, s, "Nemo", ""), NetworkOkStep::NeedAddress);
    EXPECT_TRUE(Same(record, before)) << "the setup stays open and the record is untouched";
    // The address has eighteen characters; keeping fifteen leaves the dotted part and drops the
    // port. The name comes from the refused OK before, which stored it in the working copy but not
    // in the record.
    EXPECT_EQ(NetworkOk(record, w, s, "", "192.168.100.200:99"), NetworkOkStep::OpenPlay);
    EXPECT_STREQ(record.serverAddress, "192.168.100.200");
    EXPECT_STREQ(record.playerName, "Nemo") << "an empty name edit keeps the stored name";
    // Null stands for a string the game does not supply, and the built-in text takes its place.
    EXPECT_STREQ(MissingAddressText(nullptr), "Enter server address please");
    EXPECT_STREQ(MissingAddressText("Address Not Found"), "Address Not Found");
}

TEST(NetworkSetup, InternetHostThenPlayOkHostsWithoutAList)
{
    MenuParams record = Record(), w = record;
    NetworkState s = OpenNetwork(w, "deck");
    NetworkCommand(s, id::kInternet);
    UpdateNetwork(s, w);
    ASSERT_EQ(NetworkOk(record, w, s, "Nemo", "1.2.3.4"), NetworkOkStep::OpenPlay);
    // A host has no server to call, so both the typed address and the one stored earlier are
    // cleared.
    EXPECT_STREQ(record.serverAddress, "");
    MenuParams copy = record;
    PlayState p = OpenPlay(copy);
    EXPECT_FALSE(PlayOk(record, copy, p, s.role));
    EXPECT_EQ(record.networkRole, 1);
    EXPECT_EQ(record.connectionKind, kKindInternet);
}

TEST(NetworkSetup, LocalJoinOpensTheSessionListAndItsCancelComesBack)
{
    MenuParams record = Record(), w = record;
    NetworkState s = OpenNetwork(w, "deck");
    NetworkCommand(s, id::kJoin);
    UpdateNetwork(s, w);
    ASSERT_EQ(NetworkOk(record, w, s, "", ""), NetworkOkStep::OpenPlay);
    MenuParams copy = record;
    PlayState p = OpenPlay(copy);
    // True asks for the session list. Cancelling that sets startLocalGame back to 1, and the main
    // menu stays open.
    EXPECT_TRUE(PlayOk(record, copy, p, s.role));
    SessionListCancelled(record);
    EXPECT_EQ(record.startLocalGame, 1);
    EXPECT_EQ(AfterMenuNetwork(record, 0), MenuStep::Stay);
    EXPECT_EQ(record.returnToGame, 1);
}

TEST(SessionList, PickTakesTheSelectionOrTheFirst)
{
    EXPECT_EQ(PickSessionLine(0, -1), -1);
    EXPECT_EQ(PickSessionLine(3, -1), 0);
    EXPECT_EQ(PickSessionLine(3, 2), 2);
    EXPECT_EQ(PickSessionLine(3, 7), 0);
    MenuParams r = Record();
    GUID g{};
    g.Data1 = 0xCAFE;
    SessionChosen(r, g);
    EXPECT_EQ(r.connectionKind, kKindLan);
    EXPECT_EQ(r.session.Data1, 0xCAFEu);
}

} // namespace
