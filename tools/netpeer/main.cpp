// netpeer: drives the network library as the game does, for trying two
// machines (or two network namespaces) against each other.
//
//   netpeer host NAME            hosts a session and plays the host's side
//   netpeer list [ADDRESS]       prints the sessions found, one per line
//   netpeer join NAME [ADDRESS]  joins the session NAME and plays the joiner's side
//   netpeer serve NAME           runs the server role until interrupted
//
// Every frame sent and received is printed as netdump prints it. The scripted
// exchange: names, ready, fleet layout, fire, miss, hit, lose, shot done,
// disconnect. Exit status 0 when the exchange (or the listing) completed.
// The session layer's settings come from KELVOR_DPLAY_PORT,
// KELVOR_DPLAY_BROADCAST and KELVOR_DPLAY_BIND.
#include "game/GameMessage.h"
#include "game/NetworkSession.h"
#include "tools/netpeer/Script.h"
#include "skivnetwork/NetDriver.h"

#include <platform/dplay.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Sessions of the game itself.
constexpr GUID kApp = kNetworkAppGuid;
// Milliseconds allowed for each step awaited from the peer. Join also gives the host this long to
// start the game, and Host gives the joiner this long to leave after the last step.
constexpr DWORD kStepMs = 10000;

// Role passed to the log formatter. Host and Serve set it before the first frame is printed; on
// the joiner's side it stays false.
bool g_host = false;

// Serialises the frame and decodes it again through GameMessageFromFrame, the same path Receive
// uses, so the printed fields are those a receiver would get. The first letter of direction picks
// the log word: "send" gives SEND, anything not starting with 's' gives RECEIVE.
void Print(const char* direction, const NetMessage& frame)
{
    std::vector<std::uint8_t> bytes(frame.TotalSize());
    frame.Serialise(bytes.data());
    std::printf("%s frame: cmd %u, %s, from %u, to %u, %u payload bytes\n", direction, frame.cmd,
                NetMessageKindName(frame.kind), frame.idFrom, frame.idTo, frame.size);
    const char* error = nullptr;
    std::unique_ptr<GameMessage> m(GameMessageFromFrame(bytes.data(), bytes.size(), nullptr, &error));
    if (m && IsGameCode(static_cast<int>(frame.cmd))) {
        std::printf("  code %d from %d reserved %d a %d b %d", m->code, m->from, m->reserved, m->text ? 0 : m->a, m->b);
        if (m->text)
            std::printf(" text \"%s\"", m->text);
        char line[128];
        FormatNetLogLine(line, sizeof line, g_host, direction[0] == 's' ? "SEND" : "RECEIVE", m->code);
        std::printf("\n  %s\n", line);
    } else if (frame.cmd == skivLogText || frame.cmd == skivLoginRefused) {
        // The payload need not hold a terminator, so strnlen stops at frame.size; an empty payload
        // is never read and gives an empty text.
        std::string text(reinterpret_cast<const char*>(frame.data), frame.size ? strnlen(reinterpret_cast<const char*>(frame.data), frame.size) : 0);
        std::printf("  library text \"%s\"\n", text.c_str());
    } else {
        std::printf("  library command %u\n", frame.cmd);
    }
    // Standard output may be a pipe or a file, where lines would otherwise sit in the buffer while
    // the program waits for the peer.
    std::fflush(stdout);
}

// One side of the exchange: the driver that delivers frames, the network object made through it,
// and the player and group records handed to Open or Join. Send and Play use player.id, so they
// may run only after one of those calls has succeeded.
struct Peer {
    CNetDriver driver;
    ISkivLANNetworkEx* net = nullptr;
    PlayerRecord player{};
    GroupInfo group{};

    // Encodes the step and sends it to group 1. The NetMessage built here serves only the
    // printout; SendToGroup gets the encoded payload itself, so a change to the code, the sender
    // or the group must be made in both places.
    bool Send(const NetPeerStep& step)
    {
        // A text step carries its text and b; its a is not passed on.
        GameMessage m = step.text ? GameMessage(step.code, step.text, step.b) : GameMessage(step.code, step.a, step.b);
        m.from = static_cast<std::int32_t>(player.id);
        std::vector<std::uint8_t> wire = EncodeGameMessage(m);
        NetMessage frame(static_cast<std::uint32_t>(step.code), msgToGroup, player.id, 1, wire.data(),
                         static_cast<std::uint32_t>(wire.size()));
        // Printed before the call, so a send that fails still shows up in the output.
        Print("send", frame);
        return SUCCEEDED(net->SendToGroup(1, player.id, static_cast<UINT>(step.code), wire.data(),
                                          static_cast<int>(wire.size()), 1));
    }

    // The next game message from the peer; library frames are printed and passed over.
    std::unique_ptr<GameMessage> Receive(DWORD ms, std::uint32_t* libraryCmd = nullptr)
    {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x00000100 it still gives 512 ms. All frames passed over below share this one time
        // limit.
        DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            auto frame = driver.Next(ms - (GetTickCount() - start));
            if (!frame)
                break;
            Print("receive", *frame);
            if (!IsGameCode(static_cast<int>(frame->cmd))) {
                // A caller that passes libraryCmd wants to hear of the game's start or stop. The
                // variable must be zero on entry, because any non-zero value ends the wait at the
                // next library frame.
                if (libraryCmd && (frame->cmd == skivGameStart || frame->cmd == skivGameStop))
                    *libraryCmd = frame->cmd;
                if (libraryCmd && *libraryCmd)
                    return nullptr;
                continue;
            }
            std::vector<std::uint8_t> bytes(frame->TotalSize());
            frame->Serialise(bytes.data());
            const char* error = nullptr;
            std::unique_ptr<GameMessage> m(GameMessageFromFrame(bytes.data(), bytes.size(), nullptr, &error));
            // Either side may get these between two steps; returning one would make Play compare
            // it with the wrong step.
            if (m && NetPeerHandshake(m->code))
                continue;
            if (m)
                return m;
            // A frame that cannot be decoded is reported and skipped, and the wait goes on with
            // the time that is left.
            std::printf("  refused: %s\n", error ? error : "?");
        }
        return nullptr;
    }

    // Waits for one library command, skivGameStart or skivGameStop, by calling Receive until it
    // reports that one. If the other of the two arrives first, the loop goes on with the remaining
    // time.
    bool WaitFor(std::uint32_t cmd, DWORD ms)
    {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            std::uint32_t seen = 0;
            Receive(ms - (GetTickCount() - start), &seen);
            if (seen == cmd)
                return true;
            // Zero means that Receive ran out of time or returned a game message. Both end the
            // wait with false, and such a message is dropped.
            if (seen == 0)
                return false;
        }
        return false;
    }

    // Both sides walk the same script in step: each sends its own entries and blocks on the
    // other's. The joiner, for example, sends its name first while the host waits for it, then the
    // roles swap. The first failed send, late message or mismatch ends the exchange with 1.
    int Play(bool host, const char* hostName, const char* joinerName)
    {
        for (const NetPeerStep& step : NetPeerScript(hostName, joinerName)) {
            if (step.byHost == host) {
                if (!Send(step)) {
                    std::fprintf(stderr, "netpeer: send of %s failed\n", GameMessageLogName(step.code));
                    return 1;
                }
                continue;
            }
            auto m = Receive(kStepMs);
            // Text steps are compared by their text alone, the others by a and b. Both programs
            // must therefore be given the same two names, or the exchange stops at the first
            // MSG_NAME that differs.
            if (!m || m->code != step.code || (!step.text && (m->a != step.a || m->b != step.b)) ||
                (step.text && (!m->text || std::strcmp(m->text, step.text) != 0))) {
                std::fprintf(stderr, "netpeer: expected %s from the peer\n", GameMessageLogName(step.code));
                return 1;
            }
        }
        return 0;
    }

    bool Create()
    {
        if (!driver.Loaded()) {
            std::fprintf(stderr, "netpeer: libskivnetwork.so not found\n");
            return false;
        }
        net = driver.Create<ISkivLANNetworkEx>(CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx);
        return net != nullptr;
    }

    // The body runs before the members are destroyed, so the driver still exists while the network
    // object is closed and released. It also covers the early returns in Host, Join and List.
    ~Peer()
    {
        if (net) {
            net->Close(1, static_cast<int>(player.id));
            net->Release();
        }
    }
};

// Browses until a session named name (any when null) shows up, up to ms.
SessionNode* Find(ISkivLANNetworkEx* net, SessionNode** head, const char* name, DWORD ms)
{
    // The list is searched before the clock is checked, so at least one look happens even with ms
    // at zero. The node returned belongs to the list at head; Join copies its GUID out before
    // going on.
    GUID app = kApp;
    net->EnumSessions(&app, head);
    DWORD start = GetTickCount();
    for (;;) {
        for (SessionNode* n = *head; n; n = n->next)
            if (!name || std::strcmp(n->name, name) == 0)
                return n;
        if (GetTickCount() - start >= ms)
            return nullptr;
        Sleep(200);
        net->RefreshSessions(&app, head);
    }
}

int Host(const char* name)
{
    g_host = true;
    Peer peer;
    if (!peer.Create())
        return 2;
    peer.player = MakePlayerRecord(kPlayerServer, name, kNoPasswordText);
    peer.group = MakeGroupInfo(name, "");
    GUID app = kApp;
    // The records are passed by address, and the id and the group address printed below are read
    // from them only after this call.
    HRESULT hr = peer.net->Open(nullptr, &app, 0, &peer.player, &peer.group, peer.driver.window);
    if (FAILED(hr)) {
        std::fprintf(stderr, "netpeer: cannot host (0x%08X)\n", static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("hosting \"%s\" as player %u at %s\n", name, peer.player.id, peer.group.address);
    std::fflush(stdout);
    if (!peer.WaitFor(skivGameStart, 60000)) {
        std::fprintf(stderr, "netpeer: nobody joined\n");
        return 1;
    }
    int status = peer.Play(true, name, "joiner");
    // The last script step is the joiner's disconnect. The host then waits for the library to
    // report the end of the game, but only if the exchange itself went well.
    if (status == 0 && !peer.WaitFor(skivGameStop, kStepMs)) {
        std::fprintf(stderr, "netpeer: the joiner did not leave\n");
        status = 1;
    }
    if (status == 0)
        std::printf("exchange complete\n");
    return status;
}

int Join(const char* name, const char* address)
{
    Peer peer;
    if (!peer.Create())
        return 2;
    peer.player = MakePlayerRecord(kPlayerCompetitor, "joiner", kNoPasswordText);
    peer.group = MakeGroupInfo("joiner", address ? address : "");
    HRESULT hr;
    // With an address the session is opened there directly and name plays no part in finding it;
    // without one, the sessions are browsed by name. In both cases name must be the host's own,
    // since Play expects it in the host's MSG_NAME.
    if (address) {
        peer.net->SetAddress(address);
        GUID app = kApp;
        hr = peer.net->Open(nullptr, &app, 0, &peer.player, &peer.group, peer.driver.window);
    } else {
        SessionNode* head = nullptr;
        SessionNode* found = Find(peer.net, &head, name, 10000);
        if (!found) {
            std::fprintf(stderr, "netpeer: no session \"%s\"\n", name);
            return 1;
        }
        GUID session = found->guidInstance;
        hr = peer.net->Join(&session, &peer.player, &peer.group, peer.driver.window);
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "netpeer: cannot join (0x%08X)\n", static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("joined \"%s\" as player %u\n", name, peer.player.id);
    std::fflush(stdout);
    if (!peer.WaitFor(skivGameStart, kStepMs)) {
        std::fprintf(stderr, "netpeer: the game did not start\n");
        return 1;
    }
    int status = peer.Play(false, name, "joiner");
    if (status == 0)
        std::printf("exchange complete\n");
    return status;
}

int List(const char* address)
{
    // The browse targets are set before the network object is created and the first enumeration
    // starts.
    if (address)
        DirectPlaySetBrowseTargets(address);
    Peer peer;
    if (!peer.Create())
        return 2;
    SessionNode* head = nullptr;
    GUID app = kApp;
    peer.net->EnumSessions(&app, &head);
    // Gives hosts time to answer the first enumeration before the list is refreshed and read once.
    Sleep(1500);
    peer.net->RefreshSessions(&app, &head);
    std::set<std::string> seen;
    // Sessions that share a name are printed once, at their first place in the list. Finding none
    // still counts as success.
    for (SessionNode* n = head; n; n = n->next)
        if (seen.insert(n->name).second)
            std::printf("%s\n", n->name);
    return 0;
}

// The signal handlers do nothing but set this flag; volatile sig_atomic_t is a type a handler may
// write while the main loop reads it.
volatile std::sig_atomic_t g_stop = 0;

int Serve(const char* name)
{
    g_host = true;
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    CNetDriver driver;
    if (!driver.Loaded())
        return 2;
    auto* net = driver.Create<ISkivLANNetwork>(CLSID_SkivLANNetwork, IID_ISkivLANNetwork);
    PlayerRecord player = MakePlayerRecord(kPlayerRouter, name, kNoPasswordText);
    GroupInfo group = MakeGroupInfo(name, "");
    GUID app = kApp;
    HRESULT hr = net->Open(nullptr, &app, 0, &player, &group, driver.window);
    if (FAILED(hr)) {
        std::fprintf(stderr, "netpeer: cannot serve (0x%08X)\n", static_cast<unsigned>(hr));
        net->Release();
        return 1;
    }
    std::printf("serving \"%s\" as player %u at %s\n", name, player.id, group.address);
    std::fflush(stdout);
    // The short wait lets a quiet server look at the flag about five times a second, so an
    // interrupt leads to the Close and Release below instead of cutting the session off.
    while (!g_stop)
        if (auto frame = driver.Next(200))
            Print("receive", *frame);
    net->Close(1, static_cast<int>(player.id));
    net->Release();
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: netpeer host NAME | list [ADDRESS] | join NAME [ADDRESS] | serve NAME\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    if (command == "host" && argc == 3)
        return Host(argv[2]);
    if (command == "list" && argc <= 3)
        return List(argc == 3 ? argv[2] : nullptr);
    if (command == "join" && (argc == 3 || argc == 4))
        return Join(argv[2], argc == 4 ? argv[3] : nullptr);
    if (command == "serve" && argc == 3)
        return Serve(argv[2]);
    return Usage();
}
