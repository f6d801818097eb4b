// The session layer between objects of one process, all on 127.0.0.1.
#include "DPlayHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace dptest;

namespace {

// Opens a session and creates its server player on construction, so a test has a live host as soon
// as the object exists. The auto-reset event goes to CreatePlayer, and the tests wait on it for
// the messages that player gets. Clean-up closes and releases the session object first and closes
// the event last, so the handle outlives the object that was given it.
struct Host {
    IDirectPlay4A* dp = nullptr;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DPID id = 0;

    // Failures here use EXPECT because gtest's ASSERT macros are not meant for constructors. A
    // failed Open is therefore recorded, but the test body still runs with this object.
    explicit Host(DWORD maxPlayers = 2, const char* name = "harbour")
    {
        dp = Connected("");
        DPSESSIONDESC2 d = Description(name, maxPlayers);
        EXPECT_EQ(dp->Open(&d, DPOPEN_CREATE | DPOPEN_RETURNSTATUS), DP_OK);
        // The name text belongs to the description, not to the session, and is freed once Open has
        // returned.
        DPTextFree(d.lpszSessionNameA);
        DPNAME n{sizeof(DPNAME), 0, name, name};
        EXPECT_EQ(dp->CreatePlayer(&id, &n, event, nullptr, 0, DPPLAYER_SERVERPLAYER), DP_OK);
    }
    ~Host()
    {
        dp->Close();
        dp->Release();
        CloseHandle(event);
    }
};

// The client end. Construction only connects, so a test can browse, join and create the player
// step by step or let JoinFirst do all three. The id stays 0 until a player is created.
struct Joiner {
    IDirectPlay4A* dp = nullptr;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DPID id = 0;

    explicit Joiner(const char* inet = "") { dp = Connected(inet); }
    ~Joiner()
    {
        dp->Close();
        dp->Release();
        CloseHandle(event);
    }
    // Repeats the browse up to 40 times, since one pass may end before the host has answered. Each
    // pass replaces the list, so a session seen twice is not counted twice. After the last try the
    // list may still be shorter than asked for, so callers check its size.
    std::vector<Found> BrowseUntil(std::size_t count)
    {
        std::vector<Found> found;
        for (int i = 0; i < 40 && found.size() < count; ++i)
            found = Browse(dp);
        return found;
    }
    // Browses, joins the first session listed and creates a player with no flags, unlike the
    // host's server player. It passes on the first failure, or DPERR_NOSESSIONS when nothing was
    // found. It takes whatever comes first, so it suits tests that run one host.
    HRESULT JoinFirst()
    {
        auto found = BrowseUntil(1);
        if (found.empty())
            return DPERR_NOSESSIONS;
        HRESULT hr = Join(dp, found[0].instance);
        if (FAILED(hr))
            return hr;
        DPNAME n{sizeof(DPNAME), 0, "joiner", "joiner"};
        return dp->CreatePlayer(&id, &n, event, nullptr, 0, 0);
    }
};

class Session : public ::testing::Test {
protected:
    // Runs before the test body, and so before any Host or Joiner connects.
    void SetUp() override { UseLoopback(); }
};

TEST_F(Session, HostIsFoundJoinedAndSeesThePlayerCreated)
{
    Host host(2, "harbour");
    Joiner joiner;
    auto found = joiner.BrowseUntil(1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "harbour");
    EXPECT_EQ(found[0].max, 2u);
    // The host's own server player already exists here but is not counted, so a session for 2 has
    // room for two joiners.
    EXPECT_EQ(found[0].current, 0u);
    ASSERT_EQ(Join(joiner.dp, found[0].instance), DP_OK);
    DPNAME n{sizeof(DPNAME), 0, "j", "j"};
    ASSERT_EQ(joiner.dp->CreatePlayer(&joiner.id, &n, joiner.event, nullptr, 0, 0), DP_OK);
    EXPECT_GT(joiner.id, 0x1FFu);
    EXPECT_NE(joiner.id, DPID_UNKNOWN);
    EXPECT_GT(host.id, 0x1FFu);

    Received r;
    // The notice of the new player is queued ahead of any text from it and has to be taken out
    // before the text can be read.
    ASSERT_TRUE(Next(host.dp, host.event, r));
    EXPECT_EQ(r.from, DPID_SYSMSG);
    EXPECT_EQ(r.Type(), DPSYS_CREATEPLAYERORGROUP);
    EXPECT_EQ(r.SystemId(), joiner.id);

    // Both ways, to DPID 0: the joiner reaches the server, the server every joiner.
    const char hello[] = "ahoy";
    // The length of 5 is four letters and the terminating zero, which lets the receiving side read
    // the bytes as a C string.
    ASSERT_EQ(joiner.dp->SendEx(joiner.id, 0, DPSEND_GUARANTEED | DPSEND_ASYNC, hello, 5, 0, 0, nullptr, nullptr), DP_OK);
    ASSERT_TRUE(Next(host.dp, host.event, r));
    EXPECT_EQ(r.from, joiner.id);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.bytes.data())), "ahoy");
    ASSERT_EQ(host.dp->SendEx(host.id, 0, DPSEND_ASYNC, hello, 5, 0, 0, nullptr, nullptr), DP_OK);
    ASSERT_TRUE(Next(joiner.dp, joiner.event, r));
    EXPECT_EQ(r.from, host.id);
    EXPECT_EQ(r.to, joiner.id);

    // The host's address names the address it listens on.
    DWORD size = 0;
    // With no buffer the call only reports the size needed, and the second call fills a buffer of
    // that size.
    EXPECT_EQ(host.dp->GetPlayerAddress(host.id, nullptr, &size), DPERR_BUFFERTOOSMALL);
    std::vector<BYTE> address(size);
    ASSERT_EQ(host.dp->GetPlayerAddress(host.id, address.data(), &size), DP_OK);
    // Built from the whole range rather than as a C string, so zero bytes in the binary address do
    // not cut the search short.
    std::string text(address.begin(), address.end());
    EXPECT_NE(text.find("127.0.0.1"), std::string::npos);
}

TEST_F(Session, FullSessionsAreNotListedAndRefuseAThirdJoiner)
{
    Host host(2);
    Joiner a, b, c;
    ASSERT_EQ(a.JoinFirst(), DP_OK);
    // One of the two places is taken, and the session must still be listed as available.
    auto found = b.BrowseUntil(1);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(Join(b.dp, found[0].instance), DP_OK);
    DPNAME n{sizeof(DPNAME), 0, "b", "b"};
    ASSERT_EQ(b.dp->CreatePlayer(&b.id, &n, b.event, nullptr, 0, 0), DP_OK);

    // Full now: the available-only browse no longer lists it, the full one does.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<Found> all;
    // The player count reaches the listing with a delay, so this polls until it shows 2. The later
    // checks would otherwise run against a session that does not look full yet.
    for (int i = 0; i < 40; ++i) {
        all = Browse(c.dp, DPENUMSESSIONS_ALL | DPENUMSESSIONS_ASYNC);
        if (!all.empty() && all[0].current == 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].current, 2u);
    EXPECT_TRUE(Browse(c.dp).empty());
    // The instance comes from the full listing, so the join is really tried and the refusal is not
    // just a failure to find the session.
    EXPECT_EQ(Join(c.dp, all[0].instance), DPERR_NONEWPLAYERS);
}

TEST_F(Session, JoinWithoutASessionFailsWithNoSessions)
{
    // Nobody answers on 127.0.0.1: the synchronous enumeration finds nothing
    // (quickly, since the port refuses), and the open has no session to join.
    Joiner joiner("127.0.0.1");
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.guidApplication = kApp;
    std::vector<Found> found;
    auto start = std::chrono::steady_clock::now();
    // The 30 s passed here is an upper limit. The 5 s bound below shows that the call came back
    // early instead of waiting it out.
    EXPECT_EQ(joiner.dp->EnumSessions(&d, 30000, Collect, &found, DPENUMSESSIONS_AVAILABLE), DP_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(Join(joiner.dp, d.guidInstance), DPERR_NOSESSIONS);
    // HRESULT is signed, so the code is cast before it is compared with the unsigned constant.
    EXPECT_EQ(static_cast<DWORD>(DPERR_NOSESSIONS), 0x887700DCu);
}

TEST_F(Session, UnicastEnumerationFindsTheHostByAddress)
{
    Host host(2, "by address");
    Joiner joiner("127.0.0.1");
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.guidApplication = kApp;
    std::vector<Found> found;
    // One synchronous call must be enough here, with no repeated browsing as in BrowseUntil.
    EXPECT_EQ(joiner.dp->EnumSessions(&d, 30000, Collect, &found, DPENUMSESSIONS_AVAILABLE), DP_OK);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "by address");
    EXPECT_EQ(Join(joiner.dp, found[0].instance), DP_OK);
}

TEST_F(Session, AnUnresolvableAddressIsAnInvalidParameter)
{
    Joiner joiner("no such host!");
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    std::vector<Found> found;
    // The bad host name is reported by the enumeration as an error, not as a successful search
    // with an empty list.
    EXPECT_EQ(joiner.dp->EnumSessions(&d, 1000, Collect, &found, DPENUMSESSIONS_AVAILABLE), DPERR_INVALIDPARAMS);
}

TEST_F(Session, GuaranteedSendsArriveWholeAndInOrder)
{
    Host host;
    Joiner joiner;
    ASSERT_EQ(joiner.JoinFirst(), DP_OK);
    Received r;
    ASSERT_TRUE(Next(host.dp, host.event, r));  // the player's creation
    constexpr int kCount = 2000;
    for (int i = 0; i < kCount; ++i) {
        // Sizes run from 1 to 700 and start over: message 699 has 700 bytes, message 700 has 1.
        // The index is written over the first four bytes, or over as many as the message has.
        std::vector<BYTE> m(1 + i % 700, static_cast<BYTE>(i));
        std::memcpy(m.data(), &i, std::min<std::size_t>(4, m.size()));
        ASSERT_EQ(joiner.dp->SendEx(joiner.id, 0, DPSEND_GUARANTEED, m.data(), static_cast<DWORD>(m.size()), 0, 0,
                                    nullptr, nullptr), DP_OK);
    }
    // The host takes nothing until all 2000 messages are sent, so they must be kept in the
    // meantime without loss.
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(Next(host.dp, host.event, r)) << i;
        ASSERT_EQ(r.bytes.size(), static_cast<std::size_t>(1 + i % 700));
        // Messages of 1 to 3 bytes, such as numbers 700 to 702, cannot hold the whole index and
        // are checked by size alone.
        if (r.bytes.size() >= 4) {
            int seen;
            std::memcpy(&seen, r.bytes.data(), 4);
            ASSERT_EQ(seen, i);
        }
    }
    // One byte over the cap is refused by the send call itself.
    std::vector<BYTE> big(dpwire::kMaxMessage + 1);
    EXPECT_EQ(joiner.dp->SendEx(joiner.id, 0, DPSEND_GUARANTEED, big.data(), static_cast<DWORD>(big.size()), 0, 0,
                                nullptr, nullptr), DPERR_SENDTOOBIG);
}

TEST_F(Session, CloseOnEitherSideTellsTheOther)
{
    // Held by pointer so that the host can be destroyed in the middle of the test.
    auto host = std::make_unique<Host>();
    {
        Joiner joiner;
        ASSERT_EQ(joiner.JoinFirst(), DP_OK);
        Received r;
        ASSERT_TRUE(Next(host->dp, host->event, r));
        DPID joinerId = joiner.id;
        joiner.dp->Close();
        ASSERT_TRUE(Next(host->dp, host->event, r));
        EXPECT_EQ(r.Type(), DPSYS_DESTROYPLAYERORGROUP);
        EXPECT_EQ(r.SystemId(), joinerId);
    }
    Joiner joiner;
    ASSERT_EQ(joiner.JoinFirst(), DP_OK);
    // Copied now, because the host object is gone when the id is compared.
    DPID serverId = host->id;
    host.reset();
    Received r;
    // The order is fixed: first the server player's removal, then the loss of the session. After
    // that, sends fail with DPERR_SESSIONLOST.
    ASSERT_TRUE(Next(joiner.dp, joiner.event, r));
    EXPECT_EQ(r.Type(), DPSYS_DESTROYPLAYERORGROUP);
    EXPECT_EQ(r.SystemId(), serverId);
    ASSERT_TRUE(Next(joiner.dp, joiner.event, r));
    EXPECT_EQ(r.Type(), DPSYS_SESSIONLOST);
    EXPECT_EQ(joiner.dp->SendEx(joiner.id, 0, 0, "x", 1, 0, 0, nullptr, nullptr), DPERR_SESSIONLOST);
}

TEST_F(Session, ReceiveReportsTheSizeItNeeds)
{
    Host host;
    Joiner joiner;
    ASSERT_EQ(joiner.JoinFirst(), DP_OK);
    DPID from, to;
    DWORD size = 4;
    BYTE small[4];
    // Waits on the event directly instead of calling Next, which would take the message out of the
    // queue.
    ASSERT_EQ(WaitForSingleObject(host.event, 3000), WAIT_OBJECT_0);
    // A buffer that is too small leaves the message queued and puts the needed size in size, so
    // the second call gets the same message. The third call finds the queue empty.
    EXPECT_EQ(host.dp->Receive(&from, &to, DPRECEIVE_ALL, small, &size), DPERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, sizeof(DPMSG_CREATEPLAYERORGROUP));
    std::vector<BYTE> buffer(size);
    EXPECT_EQ(host.dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size), DP_OK);
    EXPECT_EQ(host.dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size), DPERR_NOMESSAGES);
}

}  // namespace
