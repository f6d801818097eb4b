// The dispatch thread over a DirectPlay object the caller hands in: one whose
// messages never run out must still let Close end the thread; a joiner that
// appears is told the game started before the host's own game hears it.
#include "SkivHarness.h"

#include "skivnetwork/FramePost.h"

#include <atomic>
#include <chrono>
#include <cstring>

using namespace skivtest;

namespace {

// A session that is already open with one local player, 0x2001; what it
// receives and what sending does is the subclass's.
class FakeDirectPlay : public IDirectPlay4A {
public:
    // Follows the COM rules: a null result pointer is refused, a known interface is handed out
    // with a reference added, and an unknown one clears the result.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDirectPlay4A) {
            *object = static_cast<IDirectPlay4A*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Only counts and does not delete, because the one instance is static; the test reads the
    // final count.
    ULONG Release() override { return --refs; }

    HRESULT EnumConnections(const GUID*, LPDPENUMCONNECTIONSCALLBACK, void*, DWORD) override { return DP_OK; }
    HRESULT InitializeConnection(const void*, DWORD) override { return DP_OK; }
    HRESULT GetCaps(DPCAPS*, DWORD) override { return DP_OK; }
    HRESULT EnumSessions(DPSESSIONDESC2*, DWORD, LPDPENUMSESSIONSCALLBACK2, void*, DWORD) override { return DP_OK; }
    HRESULT Open(DPSESSIONDESC2*, DWORD) override { return DP_OK; }
    HRESULT CreatePlayer(DPID* id, DPNAME*, HANDLE event, void*, DWORD, DWORD) override
    {
        *id = 0x2001;
        SetEvent(event);
        return DP_OK;
    }
    HRESULT GetPlayerAddress(DPID, void*, DWORD*) override { return DPERR_UNAVAILABLE; }
    HRESULT SendEx(DPID, DPID, DWORD, const void*, DWORD, DWORD, DWORD, void*, DWORD*) override { return DP_OK; }
    HRESULT DeletePlayerFromGroup(DPID, DPID) override { return DP_OK; }
    HRESULT DestroyPlayer(DPID) override { return DP_OK; }
    HRESULT Close() override { return DP_OK; }

    std::atomic<ULONG> refs{1};
};

// Always has one more small game frame waiting for its one local player.
class EndlessDirectPlay final : public FakeDirectPlay {
public:
    HRESULT Receive(DPID* from, DPID* to, DWORD, void* data, DWORD* size) override
    {
        NetMessage frame(58, msgToGroup, 0x3001, 1, nullptr, 0);
        if (*size < frame.TotalSize()) {
            *size = static_cast<DWORD>(frame.TotalSize());
            return DPERR_BUFFERTOOSMALL;
        }
        frame.Serialise(static_cast<std::uint8_t*>(data));
        *size = static_cast<DWORD>(frame.TotalSize());
        *from = 0x3001;
        *to = 0x2001;
        ++received;
        return DP_OK;
    }

    std::atomic<long> received{0};
};

TEST(Dispatch, CloseEndsTheThreadWhileMessagesNeverRunOut)
{
    CNetDriver driver;
    ASSERT_TRUE(driver.Loaded());
    static EndlessDirectPlay endless;  // outlives a thread that failed to stop
    auto* net = driver.Create<ISkivLANNetworkEx>(CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx);
    PlayerRecord player = MakePlayerRecord(kPlayerServer, "host", kNoPasswordText);
    GroupInfo group = MakeGroupInfo("host", "");
    GUID app = kApp;
    // No window: the frames are read and dropped, nothing piles up.
    ASSERT_EQ(net->Open(&endless, &app, 0, &player, &group, nullptr), S_OK);
    // Waits up to 200 * 10 ms = 2 s for the thread to be well into its reading, so that Close
    // meets it in the middle of the stream.
    for (int i = 0; i < 200 && endless.received < 1000; ++i)
        Sleep(10);
    ASSERT_GE(endless.received, 1000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net->Close(1, static_cast<int>(player.id)), S_OK);
    // The time limit catches a Close that returns only after giving up on the thread.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    long after = endless.received;
    Sleep(50);
    // A count that stands still for 50 ms after Close shows that the thread has stopped reading
    // and was not just told to.
    EXPECT_EQ(endless.received, after);
    net->Release();
    // The library must have returned each reference it took, which leaves the first one.
    EXPECT_EQ(endless.refs, 1u);
}

// One joiner appears; every frame sent leaves a mark on the host's window in
// the same queue as the library's own posts, so the two orders can be compared.
class OneJoinerDirectPlay final : public FakeDirectPlay {
public:
    static constexpr std::uint32_t kSentMark = 0xFFFF;  // idTo carries the sent cmd

    HRESULT SendEx(DPID, DPID, DWORD, const void* data, DWORD size, DWORD, DWORD, void*, DWORD*) override
    {
        if (size >= 4)
            PostFrame(window, RegisterWindowMessage(kNetWindowMessageName),
                      NetMessage(kSentMark, msgToPlayer, 0, GetU32(static_cast<const std::uint8_t*>(data)), nullptr, 0));
        return DP_OK;
    }
    HRESULT Receive(DPID* from, DPID* to, DWORD, void* data, DWORD* size) override
    {
        if (joined.exchange(true))
            return DPERR_NOMESSAGES;
        DPMSG_CREATEPLAYERORGROUP m{};
        m.dwType = DPSYS_CREATEPLAYERORGROUP;
        m.dwPlayerType = DPPLAYERTYPE_PLAYER;
        m.dpId = 0x3001;
        if (*size < sizeof m) {
            joined = false;
            *size = sizeof m;
            return DPERR_BUFFERTOOSMALL;
        }
        std::memcpy(data, &m, sizeof m);
        *size = sizeof m;
        *from = DPID_SYSMSG;
        *to = 0x2001;
        return DP_OK;
    }

    std::atomic<HWND> window{nullptr};
    std::atomic<bool> joined{false};
};

// The host's game answers its posted start at once (its name, who moves
// first); the opponent must have been sent the start before that.
TEST(Dispatch, HostSendsTheGameStartToTheOpponentBeforePostingItToItself)
{
    CNetDriver driver;
    ASSERT_TRUE(driver.Loaded());
    static OneJoinerDirectPlay fake;  // outlives a thread that failed to stop
    fake.window = driver.window;
    fake.joined = false;
    auto* net = driver.Create<ISkivLANNetworkEx>(CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx);
    PlayerRecord player = MakePlayerRecord(kPlayerServer, "host", kNoPasswordText);
    GroupInfo group = MakeGroupInfo("host", "");
    GUID app = kApp;
    ASSERT_EQ(net->Open(&fake, &app, 0, &player, &group, driver.window), S_OK);
    int sent = -1, posted = -1, seen = 0;
    while (sent < 0 || posted < 0) {
        auto m = driver.Next(3000);
        if (!m)
            break;
        if (m->cmd == OneJoinerDirectPlay::kSentMark && m->idTo == skivGameStart)
            sent = seen++;
        else if (m->cmd == skivGameStart)
            posted = seen++;
    }
    EXPECT_GE(sent, 0);
    EXPECT_GE(posted, 0);
    EXPECT_LT(sent, posted);
    EXPECT_EQ(net->Close(1, static_cast<int>(player.id)), S_OK);
    net->Release();
    EXPECT_EQ(fake.refs, 1u);
}

}  // namespace
