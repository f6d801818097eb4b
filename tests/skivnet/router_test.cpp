// The server role: a router object and clients of the library (and one raw
// session-layer client that lies in its login), all on 127.0.0.1.
#include "SkivHarness.h"

#include "skivnetwork/ServerTables.h"

using namespace skivtest;

namespace {

using Client = Member;

// Each test gets its own router in the server role and adds clients through Join. Router and
// clients post to separate windows, and that is how a test tells who received a frame, since one
// driver serves them all.
class Router : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseLoopback();
        ASSERT_TRUE(driver.Loaded());
        router = driver.Create<ISkivLANNetwork>(CLSID_SkivLANNetwork, IID_ISkivLANNetwork);
        routerWindow = driver.NewWindow();
        routerPlayer = MakePlayerRecord(kPlayerRouter, "server", kNoPasswordText);
        GroupInfo g = MakeGroupInfo("server", "");
        GUID app = kApp;
        ASSERT_EQ(router->Open(nullptr, &app, 0, &routerPlayer, &g, routerWindow), S_OK);
        // The record goes in as kPlayerRouter and has to come back as kPlayerServer, so Open
        // writes into the caller's record.
        EXPECT_EQ(routerPlayer.kind, kPlayerServer);
    }
    void TearDown() override
    {
        for (Client* c : clients) {
            c->net->Close(1, static_cast<int>(c->player.id));
            c->net->Release();
            delete c;
        }
        router->Close(1, static_cast<int>(routerPlayer.id));
        router->Release();
    }
    // Returns as soon as the client's own Join has. The router's verdict (start, refusal or
    // spectator data) comes later as a frame to the client's window, so a test must wait for it. A
    // browse that finds nothing records a failure and returns a client that never joined; ASSERT
    // cannot be used in a function with a result.
    Client& Join(const char* name, std::uint32_t kind, std::uint32_t group = 1)
    {
        Client* c = new Client;
        clients.push_back(c);
        c->net = driver.Create<ISkivLANNetworkEx>(CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx);
        c->window = driver.NewWindow();
        c->player = MakePlayerRecord(kind, name, kNoPasswordText);
        c->player.group = group;
        c->group = MakeGroupInfo(name, "");
        EXPECT_TRUE(BrowseUntilFound(c->net, &c->head));
        if (c->head) {
            EXPECT_EQ(c->net->Join(&c->head->guidInstance, &c->player, &c->group, c->window), S_OK);
        }
        return *c;
    }
    // The router has handled a login once it posts the login frame.
    void LoginSeen() { ASSERT_TRUE(driver.NextCmd(skivLogin, 3000, routerWindow)); }

    CNetDriver driver;
    ISkivLANNetwork* router = nullptr;
    HWND routerWindow = nullptr;
    PlayerRecord routerPlayer{};
    // Owns the clients. Pointers keep the references Join handed out valid when the vector grows.
    std::vector<Client*> clients;
};

TEST_F(Router, TwoCompetitorsStartTheGroupAThirdIsRefused)
{
    Client& a = Join("alice", kPlayerCompetitor);
    LoginSeen();
    Client& b = Join("bob", kPlayerCompetitor);
    auto startA = driver.NextCmd(skivGameStart, 3000, a.window);
    auto startB = driver.NextCmd(skivGameStart, 3000, b.window);
    ASSERT_TRUE(startA && startB);
    ASSERT_EQ(startA->size, 5u);
    ASSERT_EQ(startB->size, 5u);
    EXPECT_EQ(GetU32(startA->data), GetU32(startB->data));
    // The bytes are added as int, so a sum of 1 can only be 0 + 1 or 1 + 0; which side starts is
    // left open.
    EXPECT_EQ(startA->data[4] + startB->data[4], 1);  // one starts (0), the other waits (1)
    EXPECT_EQ(startA->idTo, a.player.id);

    Client& c = Join("carol", kPlayerCompetitor);
    auto refused = driver.NextCmd(skivLoginRefused, 3000, c.window);
    ASSERT_TRUE(refused);
    EXPECT_EQ(Text(*refused), "Sorry, we have all competitors already.\nTry other group please.");
    // sizeof counts the literal's closing zero, so the text has to travel with its terminator.
    EXPECT_EQ(refused->size, sizeof("Sorry, we have all competitors already.\nTry other group please."));
}

TEST_F(Router, SpectatorsAreRefusedBeforeTheStartAndGetTheStateAfter)
{
    Client& a = Join("alice", kPlayerCompetitor);
    // The spectator must meet a group with exactly one competitor, so alice's login has to be
    // through first.
    LoginSeen();
    Client& early = Join("early", kPlayerSpectator);
    auto refused = driver.NextCmd(skivLoginRefused, 3000, early.window);
    ASSERT_TRUE(refused);
    EXPECT_EQ(Text(*refused), "This session not started yet.\nRepeat your attempt some later.");

    Client& b = Join("bob", kPlayerCompetitor);
    ASSERT_TRUE(driver.NextCmd(skivGameStart, 3000, b.window));
    BYTE state[3] = {7, 8, 9};
    ASSERT_EQ(a.net->SendToServer(a.player.id, skivSetState, state, sizeof state, 1), S_OK);
    // Waits until the router has posted the state; if sam joined before that, his data could lack
    // it.
    auto stored = driver.NextCmd(skivSetState, 3000, routerWindow);
    ASSERT_TRUE(stored);

    // The refused spectator is in no table: its state is relayed, not stored.
    BYTE other[2] = {1, 1};
    ASSERT_EQ(early.net->SendToGroup(1, early.player.id, skivSetState, other, sizeof other, 1), S_OK);
    auto relayed = driver.NextCmd(skivSetState, 3000, b.window);
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->size, 2u);

    Client& s = Join("sam", kPlayerSpectator);
    auto data = driver.NextCmd(skivSpectatorData, 3000, s.window);
    ASSERT_TRUE(data);
    // Two competitor records, each behind its own 4-byte length, then the length of the stored
    // state and the state: 2 * 276 + 4 + 3 = 559 bytes. The second record's length is at 276, the
    // state's at 552, and the state itself at 556 to 558.
    ASSERT_EQ(data->size, 2u * (4 + 272) + 4 + sizeof state);
    EXPECT_EQ(GetU32(data->data), 272u);
    EXPECT_EQ(GetU32(data->data + 4), a.player.id);
    EXPECT_STREQ(reinterpret_cast<const char*>(data->data + 4 + 16), "alice");
    EXPECT_STREQ(reinterpret_cast<const char*>(data->data + 276 + 4 + 16), "bob");
    EXPECT_EQ(GetU32(data->data + 552), sizeof state);
    // 7 and 9 are the ends of alice's state, so the refused spectator's {1, 1} has not replaced
    // it.
    EXPECT_EQ(data->data[556], 7);
    EXPECT_EQ(data->data[558], 9);

    // Group traffic reaches the other competitor and the spectator.
    BYTE fire[20] = {59};
    ASSERT_EQ(a.net->SendToGroup(1, a.player.id, 59, fire, sizeof fire, 1), S_OK);
    EXPECT_TRUE(driver.NextCmd(59, 3000, b.window));
    EXPECT_TRUE(driver.NextCmd(59, 3000, s.window));
}

TEST_F(Router, ACompetitorLeavingStopsTheGroupANewOneStartsItAgain)
{
    Client& a = Join("alice", kPlayerCompetitor);
    LoginSeen();
    Client& b = Join("bob", kPlayerCompetitor);
    ASSERT_TRUE(driver.NextCmd(skivGameStart, 3000, a.window));
    ASSERT_TRUE(driver.NextCmd(skivGameStart, 3000, b.window));
    b.net->Close(1, static_cast<int>(b.player.id));
    EXPECT_TRUE(driver.NextCmd(skivGameStop, 3000, a.window));
    // Alice stayed in the group, so one newcomer makes it two again and both get a fresh start
    // frame.
    Client& c = Join("carol", kPlayerCompetitor);
    EXPECT_TRUE(driver.NextCmd(skivGameStart, 3000, c.window));
    EXPECT_TRUE(driver.NextCmd(skivGameStart, 3000, a.window));
}

TEST_F(Router, AFrameToTheRouterItselfIsNotRelayedAgain)
{
    Client& a = Join("alice", kPlayerCompetitor);
    LoginSeen();
    BYTE note[4] = {1, 2, 3, 4};
    ASSERT_EQ(a.net->Send(routerPlayer.id, a.player.id, 77, note, sizeof note, 1), S_OK);
    // One relay, one log line; sending it on to itself would go round for ever.
    int relays = 0;
    // Reads the log until it is silent for 500 ms, counting only the relay lines. The limit of 5
    // turns an endless relay into a failure instead of a hang.
    while (auto m = driver.NextCmd(skivLogText, 500, routerWindow))
        if (Text(*m) == "msgToPlayer" && ++relays > 5)
            break;
    EXPECT_EQ(relays, 1);
}

TEST_F(Router, TheLoginsIdAndRoleComeFromTheTransport)
{
    // A raw client: a competitor player whose login claims another id and
    // the spectator's role.
    void* object = nullptr;
    ASSERT_EQ(DirectPlayCreateInstance(CLSID_DirectPlay, IID_IDirectPlay4A, &object), S_OK);
    auto* dp = static_cast<IDirectPlay4A*>(object);
    DPCOMPOUNDADDRESSELEMENT e[2] = {{DPAID_ServiceProvider, sizeof(GUID), &DPSPGUID_TCPIP}, {DPAID_INet, 1, ""}};
    BYTE address[128];
    DWORD size = sizeof address;
    void* lobby = nullptr;
    DirectPlayCreateInstance(CLSID_DirectPlayLobby, IID_IDirectPlayLobby3A, &lobby);
    static_cast<IDirectPlayLobby3A*>(lobby)->CreateCompoundAddress(e, 2, address, &size);
    static_cast<IDirectPlayLobby3A*>(lobby)->Release();
    ASSERT_EQ(dp->InitializeConnection(address, 0), DP_OK);
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.guidApplication = kApp;
    // d is both the search pattern and the callback's context: the callback copies the found
    // instance GUID into it for the Open below, and returning FALSE ends the search at the first
    // session. A timeout call brings no description to read, hence the flag test.
    ASSERT_EQ(dp->EnumSessions(&d, 500, [](const DPSESSIONDESC2* s, DWORD*, DWORD flags, void* c) -> BOOL {
        if (!(flags & DPESC_TIMEDOUT))
            static_cast<DPSESSIONDESC2*>(c)->guidInstance = s->guidInstance;
        return FALSE;
    }, &d, DPENUMSESSIONS_AVAILABLE), DP_OK);
    ASSERT_EQ(dp->Open(&d, DPOPEN_JOIN), DP_OK);
    DPID id = 0;
    DPNAME name{sizeof(DPNAME), 0, "liar", "liar"};
    // Flags of 0 make this an ordinary player, not a spectator; id receives the number the
    // transport assigned.
    ASSERT_EQ(dp->CreatePlayer(&id, &name, nullptr, nullptr, 0, 0), DP_OK);
    LoginBlock block{MakePlayerRecord(kPlayerSpectator, "liar", kNoPasswordText), MakeGroupInfo("liar", "")};
    // The false id goes into both places where a login names its sender, the record and the frame
    // header.
    block.player.id = 0x1234;
    NetMessage login(skivLogin, msgToServer, 0x1234, 0, &block, sizeof block);
    std::vector<BYTE> bytes(login.TotalSize());
    login.Serialise(bytes.data());
    ASSERT_EQ(dp->SendEx(id, 0, DPSEND_GUARANTEED, bytes.data(), static_cast<DWORD>(bytes.size()), 0, 0, nullptr,
                         nullptr), DP_OK);
    std::string line;
    for (int i = 0; i < 10 && line.find("Login") == std::string::npos; ++i)
        if (auto m = driver.NextCmd(skivLogText, 3000, routerWindow))
            line = Text(*m);
    // Neither claim may survive: the role is player, and the id is the one CreatePlayer returned,
    // not 0x1234.
    EXPECT_EQ(line, "Login ''liar'' as player to group 1, player ID=" + std::to_string(static_cast<int>(id)));
    dp->Close();
    dp->Release();
}

TEST(ServerTables, RemovingTheLastRowOfAFullTable)
{
    auto tables = std::make_unique<CServerTables>();
    for (int i = 0; i < kTableRows; ++i) {
        PlayerRecord r = MakePlayerRecord(0, "p", "");
        r.id = 0x1000 + i;
        r.group = 1 + i % 3;
        ASSERT_TRUE(tables->AddPlayer(r));
    }
    PlayerRecord extra = MakePlayerRecord(0, "x", "");
    extra.id = 0x9999;
    EXPECT_FALSE(tables->AddPlayer(extra));
    EXPECT_EQ(tables->playerCount, kTableRows);
    EXPECT_EQ(tables->groupCount, 3);
    // The last row of a full table is the edge case, as no row lies behind it. It has to end up
    // empty: all bits set in id and group, and no name.
    tables->RemovePlayer(0x1000 + kTableRows - 1);
    EXPECT_EQ(tables->playerCount, kTableRows - 1);
    EXPECT_EQ(tables->players[kTableRows - 1].id, 0xFFFFFFFFu);
    EXPECT_EQ(tables->players[kTableRows - 1].group, 0xFFFFFFFFu);
    EXPECT_EQ(tables->players[kTableRows - 1].name[0], '\0');
    // A row with a known id is overwritten, not added.
    PlayerRecord again = tables->players[0];
    CopyRecordText(again.name, sizeof again.name, "renamed");
    EXPECT_TRUE(tables->AddPlayer(again));
    // One row is free at this point, so a mistaken add would succeed; the unchanged count rules it
    // out.
    EXPECT_EQ(tables->playerCount, kTableRows - 1);
    EXPECT_STREQ(tables->FindPlayer(again.id)->name, "renamed");
    // A group goes with its last player.
    std::vector<std::uint32_t> group2;
    for (int i = 0; i < tables->playerCount; ++i)
        if (tables->players[i].group == 2)
            group2.push_back(tables->players[i].id);
    // The ids were gathered first because RemovePlayer changes the table and its count under a
    // loop that walks the rows.
    for (std::uint32_t id : group2)
        tables->RemovePlayer(id);
    EXPECT_EQ(tables->FindGroup(2), nullptr);
    EXPECT_EQ(tables->groupCount, 2);
    // Rows of kind 0 count as competitors, so with group 2 gone, groups 1 and 3 together account
    // for every remaining row.
    EXPECT_EQ(tables->CountCompetitors(1), tables->playerCount - tables->CountCompetitors(3));
}

}  // namespace
