/*
 * Plays whole games through CNetworkSession, over the loopback endpoints and over a fake network
 * class. Messages enter a session by QueueNetMessage, by OnNetworkMessage as memory blocks, or
 * from the peer endpoint, and wait in its incoming queue until OnFrame or DispatchNetMessages
 * hands them to the session's own handling and to the listeners. RecordingListener notes what
 * arrives, while g_errors, the log and the fake's state show the side effects. The error hook and
 * the COM class are shared by all sessions, so the fixture sets them before a session is built and
 * removes them after the sessions are gone.
 */
#include "FakeNetwork.h"
#include "TestSupport.h"

#include "engine/Device.h"
#include "engine/Random.h"
#include "game/NetworkSession.h"

#include <platform/com.h>
#include <platform/registry.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Seen = std::tuple<int, int, int>;

// Stays in the session's listener list for exactly its own lifetime. Declare it after the session,
// so that it is destroyed first and its destructor still finds the list.
class RecordingListener : public CNetListener {
public:
    explicit RecordingListener(CNetworkSession& s) : session(s) { session.listeners.Add(this, Monitor::kPriorityDefault); }
    ~RecordingListener() override { session.listeners.Remove(this); }
    // Records the message and then runs the optional hook. For messages with text the first value
    // leads to that text through GameMessageText, and the text is copied here so that it outlasts
    // the message.
    void OnNetMessage(int code, int a, int b) override
    {
        seen.emplace_back(code, a, b);
        if (const char* t = GameMessageText(a); t && (code == MSG_CHAT || code == MSG_NAME))
            texts.emplace_back(t);
        // Has to stay last: the hook may delete this listener, after which its members must not be
        // touched.
        if (onMessage)
            onMessage(code, a, b);
    }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (auto& s : seen)
            codes.push_back(std::get<0>(s));
        return codes;
    }
    CNetworkSession& session;
    std::vector<Seen> seen;
    std::vector<std::string> texts;
    // Lets a test act from inside a dispatch, for example queue more messages or remove a
    // listener.
    std::function<void(int, int, int)> onMessage;
};

// The session's error hook is a plain function pointer without a context, so the texts are
// gathered in a global that SetUp empties.
std::vector<std::string> g_errors;
void CaptureError(const char* text)
{
    g_errors.emplace_back(text);
}

class SessionFixture : public testsupport::SessionTest {
protected:
    // All of this must be in place before a test builds a session, because the constructor already
    // asks for the network class and may show an error.
    void SetUp() override
    {
        SessionTest::SetUp();
        g_errors.clear();
        CNetworkSession::pfnShowError = CaptureError;
        CoInitialize(nullptr);
        network.Register();
    }
    // The sessions are locals of the test bodies and have released their network objects by now,
    // so the class can be withdrawn before COM is closed.
    void TearDown() override
    {
        network.Revoke();
        CoUninitialize();
        CNetworkSession::pfnShowError = nullptr;
    }

    // The application's session hosts, the computer's joins, as in a
    // one-machine game.
    void ConnectLoopback(CNetworkSession& host, CNetworkSession& joiner)
    {
        // An array and not a literal, since Create may shorten the name in place.
        char name[] = "Admiral";
        ASSERT_TRUE(host.SelectProtocol(dpLOCAL));
        ASSERT_TRUE(host.ApplyProtocol());
        ASSERT_TRUE(host.Create(name));
        ASSERT_TRUE(joiner.SelectProtocol(dpLOCAL));
        ASSERT_TRUE(joiner.ApplyProtocol());
        // The host has to exist before this call, or the list would have no session to offer. The
        // list starts with the latest host, so its first node is the one created above.
        LocalSessionNode* list = nullptr;
        ASSERT_NE(joiner.GetSessionList(&list), nullptr);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on, and its
        // own checks fail in turn.
        ASSERT_TRUE(joiner.Join("Computer", list->id, nullptr));
        delete list;
    }

    void Frames(CNetworkSession& a, CNetworkSession& b, int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            a.OnFrame();
            b.OnFrame();
        }
    }

    // Copies the bytes into a global memory block as the network library would deliver it. The
    // block then belongs to OnNetworkMessage, which frees it.
    HGLOBAL Block(const std::vector<std::uint8_t>& bytes)
    {
        HGLOBAL h = GlobalAlloc(GHND, bytes.size());
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        return h;
    }

    // Wraps a message in a frame from sender 77. Without a payload the frame is just its header,
    // the form in which the library's own notices arrive here.
    HGLOBAL FrameBlock(std::uint32_t cmd, const GameMessage* payload)
    {
        std::vector<std::uint8_t> wire = payload ? EncodeGameMessage(*payload) : std::vector<std::uint8_t>{};
        NetMessage frame(cmd, msgToGroup, 77, 1, wire.data(), static_cast<std::uint32_t>(wire.size()));
        std::vector<std::uint8_t> bytes(frame.TotalSize());
        frame.Serialise(bytes.data());
        return Block(bytes);
    }

    testsupport::FakeNetworkFactory network;
};

TEST_F(SessionFixture, ScriptedLoopbackGame)
{
    CNetworkSession host, joiner;
    // As in ConnectLoopback, app listens on the hosting side and computer on the joining side.
    RecordingListener app(host), computer(joiner);
    ConnectLoopback(host, joiner);
    EXPECT_TRUE(host.bHost);
    EXPECT_FALSE(joiner.bHost);
    EXPECT_STREQ(joiner.psPeerName, "Admiral");
    EXPECT_STREQ(host.psProtocolName, "Local Protocol");

    Frames(host, joiner);
    // Each side finds its own Connected message in the queue at its first frame after the join.
    EXPECT_EQ(app.Codes(), std::vector<int>{MSG_CONNECTED});
    EXPECT_EQ(computer.Codes(), std::vector<int>{MSG_CONNECTED});
    EXPECT_STREQ(host.psPeerName, "Computer");

    // Placement, readiness, a shot with its answers, the end.
    joiner.SendMessage(new GameMessage(MSG_SEND_SHIP, (10 * 4 + 1) << 16 | 4, 3 << 16 | 7));
    joiner.SendMessage(new GameMessage(MSG_SEND_SHIP_FINISH));
    // The 5 and 6 do not travel, because Ready is sent as its code alone; the host sees zeros.
    joiner.SendMessage(new GameMessage(MSG_READY, 5, 6));
    host.SendMessage(new GameMessage(MSG_READY));
    host.SendMessage(new GameMessage(MSG_SHOT_VISUAL, 0, 1 | 2 << 6 | 3 << 11));
    host.SendMessage(new GameMessage(MSG_FIRE, 9 - 2, 7));
    // One round is enough for what was sent beforehand: SendMessage has already put it in the
    // peer's queue, and the peer's frame takes it out and dispatches it.
    Frames(host, joiner);
    joiner.SendMessage(new GameMessage(MSG_MISS));
    joiner.SendMessage(new GameMessage(MSG_SHOT_DONE));
    host.SendMessage(new GameMessage(MSG_CHAT, "no text crosses the loopback"));
    Frames(host, joiner);
    joiner.SendMessage(new GameMessage(MSG_HIT, 4));
    joiner.SendMessage(new GameMessage(MSG_U_LOOSE));
    Frames(host, joiner);

    // Packed values have to arrive unchanged. For the ship, 41 << 16 | 4 is 2686980 and 3 << 16 |
    // 7 is 196615.
    EXPECT_EQ(app.seen, (std::vector<Seen>{{MSG_CONNECTED, 0, 0},
                                            {MSG_SEND_SHIP, (10 * 4 + 1) << 16 | 4, 3 << 16 | 7},
                                            {MSG_SEND_SHIP_FINISH, 0, 0},
                                            {MSG_READY, 0, 0},
                                            {MSG_MISS, 0, 0},
                                            {MSG_SHOT_DONE, 0, 0},
                                            {MSG_HIT, 4, 0},
                                            {MSG_U_LOOSE, 0, 0}}));
    // The shot visual's second value is 1 + 128 + 6144 = 6273. The chat comes with zeros and no
    // text, as the session reads just the fixed part of a loopback buffer.
    EXPECT_EQ(computer.seen, (std::vector<Seen>{{MSG_CONNECTED, 0, 0},
                                                 {MSG_READY, 0, 0},
                                                 {MSG_SHOT_VISUAL, 0, 1 | 2 << 6 | 3 << 11},
                                                 {MSG_FIRE, 7, 7},
                                                 {MSG_CHAT, 0, 0}}));
    EXPECT_TRUE(computer.texts.empty());

    // The joiner leaves: the host disconnects too.
    joiner.Disconnect();
    // The side that leaves is disconnected at once. The other learns of it from a message and so
    // needs one more frame.
    EXPECT_FALSE(joiner.bConnected);
    EXPECT_EQ(joiner.pEndpoint, nullptr);
    host.OnFrame();
    EXPECT_FALSE(host.bConnected);
    EXPECT_EQ(host.psProtocolName, nullptr);
    EXPECT_FALSE(host.ApplyProtocol()); // a new game selects its protocol again

    // The prefix names the side that logs: SERVER for the host, CLIENT for the joiner.
    for (const char* line : {"CLIENT [SEND]:  LP_Join", "CLIENT [PUT]:  Connected", "SERVER [PUT]:  Connected",
                             "SERVER [RECEIVE]:  Connected", "CLIENT [SEND]:  send ship", "SERVER [RECEIVE]:  send ship finsh",
                             "SERVER [SEND]:  Fire", "CLIENT [RECEIVE]:  Fire", "CLIENT [SEND]:  Miss",
                             "SERVER [RECEIVE]:  Hit", "CLIENT [SEND]:  U_Loose", "SERVER [SEND]:  Chat",
                             "CLIENT [SEND]:  LP_Disconnect", "Remote player name \"Admiral\"", "Apply protocol"})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(CountLogged("SERVER [SEND]:  unknown"), 1); // the shot visual
}

TEST_F(SessionFixture, TheDeviceFramesDriveTheSessions)
{
    {
        CNetworkSession host, joiner;
        // A session enters itself in the device's frame list when it is built, so no test code has
        // to call OnFrame here.
        EXPECT_TRUE(Device.FrameList.Contains(&host));
        RecordingListener app(host), computer(joiner);
        ConnectLoopback(host, joiner);
        Device.FrameList.Process();
        EXPECT_EQ(app.Codes(), std::vector<int>{MSG_CONNECTED});
        EXPECT_EQ(computer.Codes(), std::vector<int>{MSG_CONNECTED});
        joiner.SendMessage(new GameMessage(MSG_READY));
        Device.FrameList.Process();
        // The Ready sent above reached the host within a single pass over the list.
        EXPECT_EQ(app.Codes(), (std::vector<int>{MSG_CONNECTED, MSG_READY}));
    }
    // The sessions took themselves out on destruction; an entry left behind would be called at the
    // next frame.
    EXPECT_EQ(Device.FrameList.count, 0);
}

TEST_F(SessionFixture, MessagesQueuedDuringDispatchRunInTheSamePassInOrder)
{
    CNetworkSession s;
    RecordingListener first(s), second(s);
    // Each answer is queued while the queue is being worked through, so the dispatch must cope
    // with a queue that grows under it.
    first.onMessage = [&](int code, int, int) {
        if (code == MSG_FIRE)
            s.QueueNetMessage(new GameMessage(MSG_MISS));
        if (code == MSG_MISS)
            s.QueueNetMessage(new GameMessage(MSG_SHOT_DONE));
    };
    s.QueueNetMessage(new GameMessage(MSG_FIRE, 1, 2));
    s.QueueNetMessage(new GameMessage(MSG_HOST));
    s.OnFrame(); // not connected: nothing is dispatched, the queue waits
    EXPECT_TRUE(first.seen.empty());
    // Called directly, because OnFrame does nothing for a session that is not connected.
    s.DispatchNetMessages();
    // Miss comes after Host because Host was already waiting when Fire was handled: the queue goes
    // from Fire, Host to Host, Miss and then to Shot done.
    const std::vector<int> order = {MSG_FIRE, MSG_HOST, MSG_MISS, MSG_SHOT_DONE};
    EXPECT_EQ(first.Codes(), order);
    EXPECT_EQ(second.Codes(), order);
    EXPECT_EQ(s.incoming.count, 0);
    // Logged once per listener, handled once per message.
    EXPECT_EQ(CountLogged("CLIENT [RECEIVE]:  Fire"), 2);
    EXPECT_EQ(CountLogged("MSG_HOST received"), 1);
    EXPECT_TRUE(s.bHost);
}

TEST_F(SessionFixture, ListenersMayLeaveDuringDispatch)
{
    CNetworkSession s;
    // On the heap because its hook deletes it in the middle of the dispatch. It was added before
    // the other listener, so the list changes while entries are still to come.
    auto* leaving = new RecordingListener(s);
    RecordingListener staying(s);
    leaving->onMessage = [&](int, int, int) { delete leaving; };
    s.QueueNetMessage(new GameMessage(MSG_READY));
    s.QueueNetMessage(new GameMessage(MSG_MISS));
    s.DispatchNetMessages();
    EXPECT_EQ(s.listeners.count, 1);
    ASSERT_FALSE(staying.seen.empty());
    // Just the last message is checked; the test leaves open whether the remaining listener also
    // got the one during which the list changed.
    EXPECT_EQ(std::get<0>(staying.seen.back()), MSG_MISS);
    EXPECT_EQ(s.incoming.count, 0);
}

// What the session's own handling takes away is not called afterwards.
TEST_F(SessionFixture, ListenersTakenAwayByTheSessionsHandlingAreNotCalled)
{
    // The hook below has to be a lambda without captures to fit the function pointer, so the
    // listener is reached through a static.
    static RecordingListener* s_first = nullptr;
    CNetworkSession s;
    RecordingListener first(s), second(s);
    s_first = &first;
    // The session shows the opponent's leaving as an error before it calls the listeners, so the
    // removal falls between its own handling and theirs. The listener's destructor removes it a
    // second time, which Remove has to accept.
    CNetworkSession::pfnShowError = [](const char*) { s_first->session.listeners.Remove(s_first); };
    s.QueueNetMessage(new GameMessage(skivGameStop));
    s.DispatchNetMessages();
    EXPECT_TRUE(first.seen.empty());
    // The session queues the disconnect while handling the stop, so it arrives last in the same
    // pass.
    EXPECT_EQ(second.Codes().back(), MSG_DISCONNECT);
}

TEST_F(SessionFixture, SendingWhileUnconnectedSendsNothing)
{
    CNetworkSession host, joiner;
    ConnectLoopback(host, joiner);
    joiner.Disconnect();
    host.OnFrame(); // LP_Disconnect
    joiner.SendMessage(new GameMessage(MSG_FIRE));
    host.SendMessage(new GameMessage(MSG_FIRE));
    // The log line must be missing too: a message that is not sent must not appear as sent.
    EXPECT_EQ(CountLogged("CLIENT [SEND]:  Fire"), 0);
    EXPECT_EQ(CountLogged("SERVER [SEND]:  Fire"), 0);
}

TEST_F(SessionFixture, SelectProtocolAndCreateRules)
{
    CNetworkSession s;
    // Kinds 0 and 4 to 7 are accepted, 1 to 3 and 8 are not. The kind is stored even when it is
    // refused, and a protocol name exists just for the local one.
    const std::pair<int, bool> kinds[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true},
                                          {5, true}, {6, true},  {7, true},  {8, false}};
    for (auto [kind, ok] : kinds) {
        EXPECT_EQ(s.SelectProtocol(kind), ok) << kind;
        EXPECT_EQ(s.iConnectionKind, kind);
        EXPECT_EQ(s.psProtocolName != nullptr, kind == dpLOCAL) << kind;
    }
    ASSERT_TRUE(s.SelectProtocol(5));
    // The protocol type is a number of its own: kind 5 uses type 4.
    EXPECT_EQ(s.iProtocolType, 4);
    char name[] = "Kind five host";
    EXPECT_FALSE(s.Create(name));
    // The host flag is set even though Create failed, so it alone does not mean that a game is
    // running.
    EXPECT_TRUE(s.bHost);

    ASSERT_TRUE(s.SelectProtocol(dpLOCAL));
    ASSERT_TRUE(s.ApplyProtocol());
    char longName[] = "ABCDEFGHIJKLMNOPQRST"; // 20 characters
    ASSERT_TRUE(s.Create(longName));
    // Names are cut to 15 characters in the caller's own buffer, and the endpoint takes the
    // shortened form.
    EXPECT_STREQ(longName, "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(s.pEndpoint->name, "ABCDEFGHIJKLMNO");
}

TEST_F(SessionFixture, PeerNamesAndTheOpponentLeaving)
{
    CNetworkSession s;
    RecordingListener app(s);
    // The cast picks the constructor that takes text; a peer that sends no name is called
    // Opponent.
    s.QueueNetMessage(new GameMessage(MSG_NAME, static_cast<const char*>(nullptr)));
    s.DispatchNetMessages();
    EXPECT_STREQ(s.psPeerName, "Opponent");
    s.QueueNetMessage(new GameMessage(MSG_NAME, "bosun"));
    s.DispatchNetMessages();
    EXPECT_STREQ(s.psPeerName, "bosun");
    EXPECT_EQ(app.texts, std::vector<std::string>{"bosun"});

    s.QueueNetMessage(new GameMessage(skivGameStop));
    // The second stop must not show the error again or queue another disconnect.
    s.QueueNetMessage(new GameMessage(skivGameStop));
    s.DispatchNetMessages();
    EXPECT_EQ(g_errors, std::vector<std::string>{"Your opponent left game"});
    // Both stops were waiting before the first was handled, so the disconnect it queued comes
    // behind them.
    EXPECT_EQ(app.Codes(), (std::vector<int>{MSG_NAME, MSG_NAME, skivGameStop, skivGameStop, MSG_DISCONNECT}));
}

TEST_F(SessionFixture, FramesFromTheLibraryAreCheckedBeforeQueueing)
{
    CNetworkSession s;
    RecordingListener app(s);
    GameMessage ready(MSG_READY, 9, 9);
    GameMessage fire(MSG_FIRE, 3, 5);
    EXPECT_EQ(s.OnNetworkMessage(MSG_READY, FrameBlock(MSG_READY, &ready)), 0);
    EXPECT_EQ(s.OnNetworkMessage(MSG_FIRE, FrameBlock(MSG_FIRE, &fire)), 0);
    // A frame without payload becomes a message whose code is the frame's command.
    EXPECT_EQ(s.OnNetworkMessage(skivSessionLost, FrameBlock(skivSessionLost, nullptr)), 0);

    // Damaged: a header cut short, a payload shorter than its size field says.
    std::vector<std::uint8_t> bytes(kNetHeaderSize + 20);
    // The block has 17 + 20 = 37 bytes while the header claims 200 of payload. The size has to be
    // checked against the block, or the decoder would read past its end.
    EncodeNetHeader({MSG_FIRE, msgToGroup, 1, 1, 200}, bytes.data());
    HGLOBAL lying = Block(bytes);
    EXPECT_EQ(s.OnNetworkMessage(MSG_FIRE, lying), 0);
    EXPECT_EQ(GlobalSize(lying), 0u) << "the block is freed also when refused";
    // A refused frame still counts as handled and returns 0; -1 is kept for a handle that is no
    // memory block at all.
    EXPECT_EQ(s.OnNetworkMessage(MSG_FIRE, Block(std::vector<std::uint8_t>(9, 1))), 0);
    EXPECT_EQ(s.OnNetworkMessage(MSG_FIRE, nullptr), -1);
    int notABlock = 0;
    // An address that did not come from GlobalAlloc has to be recognised, not locked and read.
    EXPECT_EQ(s.OnNetworkMessage(MSG_FIRE, &notABlock), -1);

    s.DispatchNetMessages();
    // Just the three good frames got through. Ready arrives with zeros in place of its nines, as
    // the code is all that it sends.
    EXPECT_EQ(app.seen, (std::vector<Seen>{{MSG_READY, 0, 0}, {MSG_FIRE, 3, 5}, {skivSessionLost, 0, 0}}));
    EXPECT_TRUE(Logged("OnNetworkMessage() frame 59 refused: payload shorter than the header says"));
    EXPECT_TRUE(Logged("OnNetworkMessage() frame 59 refused: frame shorter than its 17-byte header"));
}

TEST_F(SessionFixture, NetworkHostOpensTheLibraryAndSendsToItsGroup)
{
    CNetworkSession s;
    RecordingListener app(s);
    ASSERT_NE(s.pNetwork, nullptr);
    ASSERT_TRUE(s.SelectProtocol(0));
    // ApplyProtocol fails for this network kind, and Create works without it.
    EXPECT_FALSE(s.ApplyProtocol());
    char name[] = "Admiral";
    ASSERT_TRUE(s.Create(name));
    EXPECT_EQ(network.state.opens, 1);
    EXPECT_EQ(network.state.address, "");
    EXPECT_TRUE(network.state.lastApp == kNetworkAppGuid);
    EXPECT_EQ(network.state.lastPlayer.kind, kPlayerServer);
    EXPECT_STREQ(network.state.lastPlayer.name, "Admiral");
    EXPECT_STREQ(network.state.lastPlayer.text, "no password");
    EXPECT_STREQ(network.state.lastGroup.name, "Admiral");
    EXPECT_EQ(network.state.lastGroup.words[0], 1u);
    // The player's number is assigned by the library and is used below as the sender of outgoing
    // frames.
    EXPECT_EQ(s.idPlayer, network.state.assignedId);
    // Without a registered number the window procedure could not tell the library's frames from
    // other messages.
    EXPECT_NE(CNetworkSession::uNetMessage, 0u);

    // The joiner appeared: the library posts the game start.
    SRand(1);
    EXPECT_EQ(s.OnNetworkMessage(skivGameStart, FrameBlock(skivGameStart, nullptr)), 0);
    s.OnFrame();
    // Handling the start queues the Connected message, which is dispatched in the same frame.
    EXPECT_EQ(app.Codes(), (std::vector<int>{skivGameStart, MSG_CONNECTED}));
    ASSERT_GE(network.state.sent.size(), 1u);
    // The name has to be the first thing sent, as the other side shows it for its peer.
    const testsupport::SentFrame& nameFrame = network.state.sent[0];
    EXPECT_EQ(nameFrame.cmd, static_cast<UINT>(MSG_NAME));
    EXPECT_EQ(nameFrame.idGroup, 1u);
    EXPECT_EQ(nameFrame.idFrom, network.state.assignedId);
    EXPECT_EQ(nameFrame.guaranteed, 1);
    // The sender's number is also written into the message itself, not just into the frame around
    // it.
    std::unique_ptr<GameMessage> sentName(DecodeGameMessage(nameFrame.data.data(), nameFrame.data.size()));
    ASSERT_NE(sentName, nullptr);
    EXPECT_STREQ(sentName->text, s.szLocalName);
    EXPECT_EQ(sentName->from, static_cast<std::int32_t>(network.state.assignedId));
    // MSG_HOST goes out exactly when this side did not draw the start.
    EXPECT_EQ(network.state.sent.size(), s.bHost ? 1u : 2u);

    // A second start before a disconnect is not handled again.
    s.QueueNetMessage(new GameMessage(skivGameStart));
    // A repeated start still reaches the log as received, but it must not send the name or draw
    // the host anew.
    s.OnFrame();
    EXPECT_EQ(CountLogged("skivMessageStart handled"), 1);
    EXPECT_EQ(CountLogged("skivMessageStart received"), 2);

    s.Disconnect();
    EXPECT_EQ(network.state.closes, 1);
    // Disconnect closes the connection and also releases the interface, so no object of the class
    // is left.
    EXPECT_EQ(network.state.objects, 0);
    EXPECT_EQ(s.pNetwork, nullptr);
}

TEST_F(SessionFixture, FailedOpensShowTheirTextAndDropTheInterface)
{
    const std::pair<HRESULT, const char*> cases[] = {{E_INVALIDARG, "Address Not Found"},
                                                     {MakeHResult(0x887700DC), "Game Server Not Found"},
                                                     {E_FAIL, "Can't start network."}};
    for (auto [hr, text] : cases) {
        g_errors.clear();
        network.state.openResult = hr;
        // A new session for each case, because a failed opening drops the interface.
        CNetworkSession s;
        ASSERT_TRUE(s.SelectProtocol(7));
        EXPECT_FALSE(s.Join("Sailor", GUID{}, "192.0.2.1"));
        EXPECT_EQ(network.state.address, "192.0.2.1");
        EXPECT_EQ(g_errors, std::vector<std::string>{text});
        EXPECT_EQ(s.pNetwork, nullptr);
        EXPECT_EQ(network.state.objects, 0);
    }
    // A join by address without an address fails quietly.
    g_errors.clear();
    network.state.openResult = S_OK;
    CNetworkSession s;
    ASSERT_TRUE(s.SelectProtocol(0));
    // The count goes on from the cases above, so it is compared with its value here and not with
    // zero.
    int opensBefore = network.state.opens;
    EXPECT_FALSE(s.Join("Sailor", GUID{}, ""));
    // The fake would have let the opening succeed. An unchanged count shows that the join gave up
    // before asking the library.
    EXPECT_EQ(network.state.opens, opensBefore);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(SessionFixture, JoinBySessionIdentifier)
{
    CNetworkSession s;
    ASSERT_TRUE(s.SelectProtocol(6));
    const GUID session = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Without an address the session identifier decides, and it is passed to the library
    // unchanged.
    ASSERT_TRUE(s.Join("Sailor", session, nullptr));
    EXPECT_EQ(network.state.joins, 1);
    EXPECT_TRUE(network.state.lastSession == session);
    EXPECT_EQ(network.state.lastPlayer.kind, kPlayerCompetitor);
    EXPECT_FALSE(s.bCreator);
    EXPECT_FALSE(s.bHost);
    EXPECT_EQ(s.idPlayer, network.state.assignedId);
    EXPECT_TRUE(Logged("Host false"));
    // The host's name is not known at this point; it comes later in a name message.
    EXPECT_TRUE(Logged("Remote player name \"(null)\""));
    SessionNode* list = nullptr;
    EXPECT_TRUE(s.EnumSessions(&list));
    EXPECT_EQ(s.RefreshSessions(&list), S_OK);
}

TEST_F(SessionFixture, LateFramesOfAnEarlierGameDoNotReachTheNextOne)
{
    CNetworkSession host, joiner;
    RecordingListener app(host);
    // Left over from an earlier game: while the session is unconnected its frames dispatch
    // nothing, so this message would wait. Starting the new game has to empty the queue, or the
    // first frame would end the game at once.
    host.QueueNetMessage(new GameMessage(MSG_DISCONNECT));
    ConnectLoopback(host, joiner);
    Frames(host, joiner);
    EXPECT_EQ(app.Codes(), std::vector<int>{MSG_CONNECTED});
    EXPECT_TRUE(host.bConnected);
}

TEST_F(SessionFixture, WithoutTheClassTheSessionSaysSoAndStillPlaysLocally)
{
    // The class must be gone before the session is built, as the constructor looks for it.
    // TearDown withdraws it a second time.
    network.Revoke();
    CNetworkSession host;
    EXPECT_EQ(host.pNetwork, nullptr);
    EXPECT_EQ(g_errors, std::vector<std::string>{"Network interface is not registered"});
    // The game wrote the class keys itself before giving up.
    HKEY key = nullptr;
    // Having the keys is not enough: they name a library that cannot be loaded here, so the
    // session stays without an interface.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{8E1A9C05-7ADC-11D5-B8DB-0040053DDE98}\\InprocServer32", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_TRUE(host.SelectProtocol(0));
    char name[] = "Admiral";
    g_errors.clear();
    EXPECT_FALSE(host.Create(name));
    // Create tries again to get the interface, so the first text comes back before the one about
    // starting the network.
    EXPECT_EQ(g_errors, (std::vector<std::string>{"Network interface is not registered", "Can't start network."}));

    CNetworkSession joiner;
    // The same session then switches to the local protocol; the failed network attempt must leave
    // nothing that stops it.
    ConnectLoopback(host, joiner);
    Frames(host, joiner);
    EXPECT_TRUE(host.bConnected);
    EXPECT_TRUE(joiner.bConnected);
}

} // namespace
