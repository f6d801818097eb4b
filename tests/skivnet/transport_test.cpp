// Host and joiners as the game drives them, all in one process on 127.0.0.1.
#include "SkivHarness.h"

#include <atomic>

using namespace skivtest;

namespace {

using Side = Member;

// Each test builds its sides with New or Host, all served by one driver and told apart by their
// windows. Nothing is opened in SetUp, so a test decides who hosts, who joins and in which order.
class Transport : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseLoopback();
        ASSERT_TRUE(driver.Loaded());
    }
    // Sides close in the order they were made, including those a test has already closed or never
    // opened, so Close has to accept both.
    void TearDown() override
    {
        for (Side* s : sides) {
            s->net->Close(1, static_cast<int>(s->player.id));
            s->net->Release();
            delete s;
        }
    }
    // Makes a side that is neither hosting nor joined yet. The fixture owns it, and the reference
    // stays valid because the list holds pointers.
    Side& New(const char* name)
    {
        Side* s = new Side;
        s->net = driver.Create<ISkivLANNetworkEx>(CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx);
        s->window = driver.NewWindow();
        s->player = MakePlayerRecord(0, name, kNoPasswordText);
        s->group = MakeGroupInfo(name, "");
        sides.push_back(s);
        return *s;
    }
    // The server kind is what makes this Open create a session; with kind 0 and an address set,
    // the same call joins one.
    Side& Host(const char* name = "host")
    {
        Side& s = New(name);
        s.player.kind = kPlayerServer;
        GUID app = kApp;
        EXPECT_EQ(s.net->Open(nullptr, &app, 0, &s.player, &s.group, s.window), S_OK);
        return s;
    }
    // Passes the result on instead of checking it, so the caller can stop its test with ASSERT. A
    // browse without a result is reported as DPERR_NOSESSIONS.
    HRESULT Join(Side& s)
    {
        if (!BrowseUntilFound(s.net, &s.head))
            return DPERR_NOSESSIONS;
        return s.net->Join(&s.head->guidInstance, &s.player, &s.group, s.window);
    }
    CNetDriver driver;
    std::vector<Side*> sides;
};

TEST_F(Transport, FirstJoinerStartsTheGameSecondIsTold_SessionFull)
{
    Side& host = Host();
    EXPECT_GT(host.player.id, 0x1FFu);
    // Open fills in the address in the caller's group record; only the part that matters is
    // searched for.
    EXPECT_NE(std::string(host.group.address).find("127.0.0.1"), std::string::npos);
    Side& first = New("first");
    ASSERT_EQ(Join(first), S_OK);
    EXPECT_STREQ(first.head->name, "host");
    auto start = driver.NextCmd(skivGameStart, 3000, host.window);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->kind, msgToGroup);
    ASSERT_TRUE(driver.NextCmd(skivGameStart, 3000, first.window));

    // The host posts the joiner's login as it came (a payload of 676 bytes).
    auto login = driver.NextCmd(skivLogin, 3000, host.window);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->size, sizeof(LoginBlock));

    Side& second = New("second");
    // Joining a session that already has its opponent still succeeds; the news that it is full
    // comes afterwards as a frame.
    ASSERT_EQ(Join(second), S_OK);
    EXPECT_TRUE(driver.NextCmd(skivSessionFull, 3000, second.window));
    // Its frames are not the opponent's moves: the host only posts the opponent's.
    BYTE fire[20] = {59};
    // The stranger sends first, so its frame has had its chance to arrive by the time the
    // opponent's 58 is seen.
    ASSERT_EQ(second.net->SendToGroup(1, second.player.id, 59, fire, sizeof fire, 1), S_OK);
    ASSERT_EQ(first.net->SendToGroup(1, first.player.id, 58, fire, 4, 1), S_OK);
    bool opponents = false, stranger = false;
    // Waits up to 3 seconds for each message until the opponent's frame has come, then only 300 ms
    // more for a late 59.
    while (auto m = driver.Next(opponents ? 300 : 3000, host.window)) {
        opponents = opponents || m->cmd == 58;
        stranger = stranger || m->cmd == 59;
    }
    EXPECT_TRUE(opponents);
    EXPECT_FALSE(stranger);

    // Now full: a browse no longer lists it.
    Side& third = New("third");
    GUID app = kApp;
    third.net->EnumSessions(&app, &third.head);
    // Gives the host time to answer the search, so that the empty list after the refresh is not
    // just a matter of haste.
    Sleep(300);
    third.net->RefreshSessions(&app, &third.head);
    EXPECT_EQ(third.head, nullptr);
}

TEST_F(Transport, GameFramesBothWaysAndVoiceGoesToTheHandlerOnly)
{
    // Static, so the handler can reach the counters without a capture, and atomic, so it may run
    // on another thread than the test.
    static std::atomic<int> voiceCalls{0};
    static std::atomic<int> voiceSize{0};
    Side& host = Host();
    host.net->SetVoiceChatHandler([](UINT cmd, const BYTE*, int size) {
        if (cmd == 150)
            ++voiceCalls, voiceSize = size;
    });
    Side& joiner = New("joiner");
    ASSERT_EQ(Join(joiner), S_OK);
    ASSERT_TRUE(driver.NextCmd(skivGameStart, 3000, joiner.window));
    // A second Join is refused and the frames keep going to the first window.
    EXPECT_EQ(joiner.net->Join(&joiner.head->guidInstance, &joiner.player, &joiner.group, driver.NewWindow()),
              DPERR_ALREADYINITIALIZED);
    BYTE voice[10] = {};
    ASSERT_EQ(joiner.net->SendToGroup(1, joiner.player.id, 150, voice, sizeof voice, 1), S_OK);
    BYTE fire[20] = {59};
    ASSERT_EQ(joiner.net->SendToGroup(1, joiner.player.id, 59, fire, sizeof fire, 1), S_OK);
    auto got = driver.NextCmd(59, 3000, host.window);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, msgToGroup);
    EXPECT_EQ(got->idFrom, joiner.player.id);
    EXPECT_EQ(got->size, 20u);
    // The voice frame was sent before the 59 that has just arrived, so the handler is expected to
    // have run and no further wait is made.
    EXPECT_EQ(voiceCalls, 1);
    EXPECT_EQ(voiceSize, 10);
    // Nothing of cmd 150 ever reached the window.
    while (auto m = driver.Next(100, host.window))
        EXPECT_NE(m->cmd, 150u);
    ASSERT_EQ(host.net->SendToGroup(1, host.player.id, 58, fire, 4, 1), S_OK);
    EXPECT_TRUE(driver.NextCmd(58, 3000, joiner.window));
    // Frames past the cap are refused at the sender.
    std::vector<BYTE> big(kNetMaxPayload + 1);
    EXPECT_EQ(host.net->SendToGroup(1, host.player.id, 58, big.data(), static_cast<int>(big.size()), 1), E_INVALIDARG);
}

TEST_F(Transport, EnumTwiceAppendsRefreshReplacesAndAForeignHeadStartsANewList)
{
    Host("listed");
    Side& browser = New("browser");
    ASSERT_TRUE(BrowseUntilFound(browser.net, &browser.head));
    GUID app = kApp;
    // The same host is found again and appended to the existing list, so one session gives two
    // nodes. The refresh below starts over and leaves one.
    ASSERT_EQ(browser.net->EnumSessions(&app, &browser.head), S_OK);
    int count = 0;
    for (SessionNode* n = browser.head; n; n = n->next)
        ++count;
    EXPECT_EQ(count, 2);
    ASSERT_EQ(browser.net->RefreshSessions(&app, &browser.head), S_OK);
    ASSERT_NE(browser.head, nullptr);
    EXPECT_EQ(browser.head->next, nullptr);
    // A head the object did not build is never walked.
    SessionNode foreign{};
    SessionNode* head = &foreign;
    ASSERT_EQ(browser.net->EnumSessions(&app, &head), S_OK);
    // Replies may take a while, so the search is repeated for up to 20 * 100 ms = 2 seconds until
    // the head has been replaced.
    for (int i = 0; i < 20 && head == &foreign; ++i) {
        Sleep(100);
        browser.net->EnumSessions(&app, &head);
    }
    EXPECT_NE(head, &foreign);
    // The caller's node must come through untouched, with no session linked behind it.
    EXPECT_EQ(foreign.next, nullptr);
}

TEST_F(Transport, JoinByAddressWithoutAHostFailsWithNoSessions)
{
    Side& s = New("lonely");
    s.net->SetAddress("127.0.0.1");
    GUID app = kApp;
    HRESULT hr = s.net->Open(nullptr, &app, 0, &s.player, &s.group, s.window);
    // 0x887700DC is DPERR_NOSESSIONS; the cast compares it as unsigned, since an HRESULT is signed
    // and failures are negative.
    EXPECT_EQ(static_cast<DWORD>(hr), 0x887700DCu);
}

TEST_F(Transport, JoinByAddressFindsTheHost)
{
    Side& host = Host("by address");
    Side& s = New("dialer");
    s.net->SetAddress("127.0.0.1");
    GUID app = kApp;
    ASSERT_EQ(s.net->Open(nullptr, &app, 0, &s.player, &s.group, s.window), S_OK);
    EXPECT_TRUE(driver.NextCmd(skivGameStart, 3000, s.window));
    EXPECT_TRUE(driver.NextCmd(skivGameStart, 3000, host.window));
}

TEST_F(Transport, AVanishedHostIsReportedToTheJoiner)
{
    Side& host = Host();
    Side& joiner = New("joiner");
    ASSERT_EQ(Join(joiner), S_OK);
    ASSERT_TRUE(driver.NextCmd(skivGameStart, 3000, joiner.window));
    // The joiner has to get two messages from this, the end of the game and the loss of the
    // session.
    host.net->Close(1, static_cast<int>(host.player.id));
    EXPECT_TRUE(driver.NextCmd(skivGameStop, 3000, joiner.window));
    EXPECT_TRUE(driver.NextCmd(skivSessionLost, 3000, joiner.window));
}

TEST_F(Transport, ADepartedJoinerIsReportedToTheHost)
{
    Side& host = Host();
    Side& joiner = New("joiner");
    ASSERT_EQ(Join(joiner), S_OK);
    ASSERT_TRUE(driver.NextCmd(skivGameStart, 3000, host.window));
    // A further player, told the session is full, leaving is not the opponent leaving.
    Side& late = New("late");
    ASSERT_EQ(Join(late), S_OK);
    ASSERT_TRUE(driver.NextCmd(skivSessionFull, 3000, late.window));
    late.net->Close(1, static_cast<int>(late.player.id));
    // Waits a full second for a stop that must not come. The late player has to leave before the
    // joiner, whose own departure does cause one.
    EXPECT_FALSE(driver.NextCmd(skivGameStop, 1000, host.window));
    joiner.net->Close(1, static_cast<int>(joiner.player.id));
    auto stop = driver.NextCmd(skivGameStop, 3000, host.window);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind, msgToGroup);
}

}  // namespace
