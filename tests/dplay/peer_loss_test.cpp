// Peers that vanish: a host process that stops answering, a joiner process
// that is killed, and bytes that are not the protocol on every port a host
// opens. Child processes are forked before this process starts any thread.
#include "DPlayHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>

#include "engine/Random.h"

using namespace dptest;

namespace {

// Runs body in a child that reports readiness on a pipe and then waits to be killed.
template <class Body>
pid_t Child(Body body, bool waitReady = true)
{
    // The child runs body after the fork and never returns from this function, so none of the
    // parent's test code runs twice. A body that opens a session keeps it alive until the process
    // is killed.
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        body();
        char one = 1;
        [[maybe_unused]] ssize_t n = write(ready[1], &one, 1);
        for (;;)
            pause();
    }
    // The parent gives up its copy of the writing end, so a child that dies early wakes the poll
    // at once instead of after 5 seconds.
    close(ready[1]);
    char one;
    pollfd p{ready[0], POLLIN, 0};
    if (waitReady && poll(&p, 1, 5000) > 0)
        [[maybe_unused]] ssize_t n = read(ready[0], &one, 1);
    close(ready[0]);
    return pid;
}

void Reap(pid_t pid)
{
    // SIGKILL also ends a process stopped with SIGSTOP, and waitpid collects it so that no zombie
    // stays behind.
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
}

void HostForever()
{
    // The session object is deliberately not released: it has to outlive this function while the
    // child waits.
    IDirectPlay4A* dp = Connected("");
    DPSESSIONDESC2 d = Description("child", 2);
    dp->Open(&d, DPOPEN_CREATE | DPOPEN_RETURNSTATUS);
    DPID id;
    DPNAME n{sizeof(DPNAME), 0, "child", "child"};
    dp->CreatePlayer(&id, &n, CreateEventA(nullptr, FALSE, FALSE, nullptr), nullptr, 0, DPPLAYER_SERVERPLAYER);
}

std::vector<Found> BrowseUntilFound(IDirectPlay4A* dp)
{
    std::vector<Found> found;
    // One browse may return before the host has answered, so up to 40 are made. An empty result
    // means that none of them found a session.
    for (int i = 0; i < 40 && found.empty(); ++i)
        found = Browse(dp);
    return found;
}

TEST(PeerLoss, SilentHostGivesDestroyPlayerThenSessionLost)
{
    // Set before the fork, so that host and joiner inherit the same discovery port and the same
    // short times.
    UseLoopback(100, 600);
    pid_t child = Child(HostForever);
    ASSERT_GT(child, 0);
    IDirectPlay4A* dp = Connected("");
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    auto found = BrowseUntilFound(dp);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(Join(dp, found[0].instance), DP_OK);
    DPID id;
    DPNAME n{sizeof(DPNAME), 0, "me", "me"};
    ASSERT_EQ(dp->CreatePlayer(&id, &n, event, nullptr, 0, 0), DP_OK);

    kill(child, SIGSTOP);  // the connection stays open, the host says nothing
    auto start = std::chrono::steady_clock::now();
    Received r;
    // The order matters: the host's player goes first and the session after it, so a game sees
    // both messages.
    ASSERT_TRUE(Next(dp, event, r, 5000));
    EXPECT_EQ(r.Type(), DPSYS_DESTROYPLAYERORGROUP);
    ASSERT_TRUE(Next(dp, event, r, 1000));
    EXPECT_EQ(r.Type(), DPSYS_SESSIONLOST);
    auto waited = std::chrono::steady_clock::now() - start;
    // The timeout is 600 ms, counted from the last sign of life. With a ping every 100 ms that
    // sign may be up to 100 ms older than the stop, hence the lower bound of 500.
    EXPECT_GE(waited, std::chrono::milliseconds(500));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    Reap(child);
    dp->Release();
    CloseHandle(event);
}

TEST(PeerLoss, KilledJoinerGivesTheHostDestroyPlayer)
{
    UseLoopback(100, 600);
    // The joiner child finds the parent's host, so the parent hosts first:
    // but no thread may exist at fork, so the child waits for the go on a pipe.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = Child([&] {
        // The child drops its copy of the writing end, so the read below also ends if the parent
        // goes away without giving the go.
        close(go[1]);
        char c;
        [[maybe_unused]] ssize_t n = read(go[0], &c, 1);
        IDirectPlay4A* dp = Connected("127.0.0.1");
        DPSESSIONDESC2 d{};
        d.dwSize = sizeof d;
        d.guidApplication = kApp;
        std::vector<Found> found;
        // Without the asynchronous flag this call waits for replies itself, up to 5 seconds, so
        // one call is enough.
        dp->EnumSessions(&d, 5000, Collect, &found, DPENUMSESSIONS_AVAILABLE);
        // _exit leaves without the exit handlers and the test framework's output, which belong to
        // the parent.
        if (found.empty() || Join(dp, found[0].instance) != DP_OK)
            _exit(3);
        DPID id;
        DPNAME name{sizeof(DPNAME), 0, "c", "c"};
        dp->CreatePlayer(&id, &name, nullptr, nullptr, 0, 0);
    }, false);
    close(go[0]);
    IDirectPlay4A* host = Connected("");
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DPSESSIONDESC2 d = Description("parent", 2);
    ASSERT_EQ(host->Open(&d, DPOPEN_CREATE | DPOPEN_RETURNSTATUS), DP_OK);
    DPID id;
    DPNAME n{sizeof(DPNAME), 0, "p", "p"};
    ASSERT_EQ(host->CreatePlayer(&id, &n, event, nullptr, 0, DPPLAYER_SERVERPLAYER), DP_OK);
    // The go is given only once the host's player exists, so the joiner finds a complete session
    // and its arrival is the first message.
    ASSERT_EQ(write(go[1], "g", 1), 1);
    Received r;
    ASSERT_TRUE(Next(host, event, r, 5000));
    ASSERT_EQ(r.Type(), DPSYS_CREATEPLAYERORGROUP);
    DPID joiner = r.SystemId();
    // The kill gives the joiner no chance to say goodbye, so the host has to notice the loss by
    // itself.
    Reap(child);
    ASSERT_TRUE(Next(host, event, r, 2000));
    EXPECT_EQ(r.Type(), DPSYS_DESTROYPLAYERORGROUP);
    // The id is the one announced at creation, which shows that the right player was removed.
    EXPECT_EQ(r.SystemId(), joiner);
    close(go[1]);
    host->Close();
    host->Release();
    CloseHandle(event);
}

// Returns a connected socket that the caller closes, or -1 when nobody accepts on the port.
int Tcp(WORD port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True when the host closed the connection within ms.
bool ClosedByHost(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The short polls of 50 ms let the time limit be checked between them. Data from the host is
    // read and dropped. A result of 0 is an orderly close and a negative one a reset; both count
    // as closed.
    while (std::chrono::steady_clock::now() < until) {
        if (poll(&p, 1, 50) > 0) {
            char buffer[256];
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
        }
    }
    return false;
}

WORD ListenPortOf(IDirectPlay4A* dp, DPID id)
{
    // The enumeration reply carries the TCP port; browsing reads it back.
    (void)dp;
    (void)id;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(DirectPlayDiscoveryPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Four letters and four bytes of header come first, then the application's GUID at offset 8;
    // the last four bytes stay zero.
    BYTE request[28] = {'K', 'V', 'D', 'P', 1, 1, 0, 0};
    std::memcpy(request + 8, &kApp, 16);
    sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    BYTE reply[512];
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 2000);
    // When the poll ran out of time there is nothing to read, and MSG_DONTWAIT makes recv fail at
    // once instead of blocking forever.
    ssize_t n = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
    close(fd);
    // Any other length, a failed read included, gives port 0, which the caller checks for.
    if (n != 188)
        return 0;
    // The port is stored low byte first: bytes 0x34 and 0x12 give 0x1234, which is 4660.
    return static_cast<WORD>(reply[44] | reply[45] << 8);
}

TEST(PeerLoss, HostSurvivesGarbageOnEveryPort)
{
    UseLoopback(100, 500);
    IDirectPlay4A* host = Connected("");
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DPSESSIONDESC2 d = Description("sturdy", 2);
    ASSERT_EQ(host->Open(&d, DPOPEN_CREATE | DPOPEN_RETURNSTATUS), DP_OK);
    DPID id;
    DPNAME n{sizeof(DPNAME), 0, "h", "h"};
    ASSERT_EQ(host->CreatePlayer(&id, &n, event, nullptr, 0, DPPLAYER_SERVERPLAYER), DP_OK);
    WORD port = ListenPortOf(host, id);
    ASSERT_NE(port, 0);

    // A fixed seed sends the same garbage in every run, so a failure can be repeated.
    SRand(1234);
    // Datagrams of random bytes and length, and ones that start right.
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(DirectPlayDiscoveryPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 300; ++i) {
        BYTE junk[400];
        // Sizes run from 0 to 399, so empty datagrams and ones that end inside the header can
        // occur.
        std::size_t size = static_cast<std::size_t>(Rand()) % sizeof junk;
        for (auto& b : junk)
            b = static_cast<BYTE>(Rand());
        if (i % 3 == 0)
            std::memcpy(junk, "KVDP\x01", 5);
        sendto(udp, junk, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    close(udp);

    // Stream garbage: random bytes, an over-long length, a wrong first message,
    // a hello cut in the middle, and a peer that says nothing at all.
    std::vector<int> dropped;
    for (int i = 0; i < 5; ++i) {
        int fd = Tcp(port);
        ASSERT_GE(fd, 0);
        BYTE junk[256];
        for (auto& b : junk)
            b = static_cast<BYTE>(Rand());
        // The host may already have closed the connection, and without MSG_NOSIGNAL the send would
        // then end the test process with SIGPIPE.
        send(fd, junk, sizeof junk, MSG_NOSIGNAL);
        dropped.push_back(fd);
    }
    int huge = Tcp(port);
    // Read low byte first, this announces 2147483647 bytes, of which one follows. The host has to
    // drop the peer instead of waiting for the rest.
    BYTE length[5] = {0xFF, 0xFF, 0xFF, 0x7F, 1};
    send(huge, length, sizeof length, MSG_NOSIGNAL);
    dropped.push_back(huge);
    int ping = Tcp(port);
    BYTE pingFirst[5] = {1, 0, 0, 0, 8};  // data before any hello
    send(ping, pingFirst, sizeof pingFirst, MSG_NOSIGNAL);
    dropped.push_back(ping);
    int cut = Tcp(port);
    // Announces 41 bytes but only 8 follow the length. This side closes the connection itself, so
    // it is not among those the host must drop.
    BYTE half[12] = {41, 0, 0, 0, 1, 'K', 'V', 'D', 'P', 1, 0, 0};
    send(cut, half, sizeof half, MSG_NOSIGNAL);
    close(cut);
    // Sends nothing, so only the host's own timeout of 500 ms can end it; the 3 seconds allowed
    // below leave room for that.
    int silent = Tcp(port);
    dropped.push_back(silent);

    for (int fd : dropped) {
        EXPECT_TRUE(ClosedByHost(fd, 3000));
        close(fd);
    }

    // Still a working host.
    IDirectPlay4A* joiner = Connected("");
    HANDLE joinerEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    auto found = BrowseUntilFound(joiner);
    ASSERT_EQ(found.size(), 1u);
    // None of the garbage connections may be left behind as a player, and the host's server player
    // is not counted either.
    EXPECT_EQ(found[0].current, 0u);
    ASSERT_EQ(Join(joiner, found[0].instance), DP_OK);
    DPID jid;
    ASSERT_EQ(joiner->CreatePlayer(&jid, &n, joinerEvent, nullptr, 0, 0), DP_OK);
    Received r;
    // The first message in the host's queue must be the real joiner, so the garbage has produced
    // no message before it.
    ASSERT_TRUE(Next(host, event, r));
    EXPECT_EQ(r.Type(), DPSYS_CREATEPLAYERORGROUP);
    joiner->Release();
    host->Release();
    CloseHandle(event);
    CloseHandle(joinerEvent);
}

}  // namespace
