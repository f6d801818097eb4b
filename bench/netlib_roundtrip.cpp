// The network library's guaranteed round trip between two processes (send,
// post on the far side, answer, post back) against a raw TCP ping-pong of the
// same bytes, both on 127.0.0.1, printed as a ratio; and the time from
// EnumSessions to the first listed session.
#include "skivnetwork/NetDriver.h"
#include "tests/dplay/DPlayHarness.h"

#include <platform/dplay.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <csignal>
#include <map>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using dptest::kApp;
constexpr std::size_t kPayload = 20;  // a MSG_FIRE
constexpr std::size_t kFrame = kNetHeaderSize + kPayload;

// Called before EchoHost forks, so that the child inherits the same discovery port and both
// processes find each other on the loopback address.
void Loopback()
{
    DirectPlaySetDiscoveryPort(dptest::FreePort());
    DirectPlaySetBrowseTargets("127.0.0.1");
    DirectPlaySetBindAddress("127.0.0.1");
}

// A host process that answers every game frame with the same bytes.
pid_t EchoHost()
{
    pid_t pid = fork();
    // Only the parent returns. The child stays in this function until it exits or is killed, so it
    // never runs the caller's benchmark code.
    if (pid != 0)
        return pid;
    CNetDriver driver;
    auto* net = driver.Create<ISkivLANNetworkEx>(CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx);
    PlayerRecord player = MakePlayerRecord(kPlayerServer, "echo", kNoPasswordText);
    GroupInfo group = MakeGroupInfo("echo", "");
    GUID app = kApp;
    // _exit skips the exit handlers and the stdio buffers inherited from the parent, which would
    // otherwise be run or printed twice.
    if (!net || FAILED(net->Open(nullptr, &app, 0, &player, &group, driver.window)))
        _exit(1);
    // Commands outside 50 to 66 are consumed without an answer, and when Next returns nothing the
    // loop just waits again.
    for (;;)
        if (auto frame = driver.Next(1000))
            if (frame->cmd >= 50 && frame->cmd <= 66)
                net->SendToGroup(1, player.id, frame->cmd, frame->data, static_cast<int>(frame->size), 1);
}

void Stop(pid_t pid)
{
    // The echo host has no way out of its loop, so it is killed; waitpid then collects it so that
    // no zombie remains.
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
}

void LibraryRoundTrip(benchmark::State& state)
{
    Loopback();
    pid_t host = EchoHost();
    {
        // The inner scope ends the client's driver while the host is still alive; the host is
        // stopped only afterwards.
        CNetDriver driver;
        auto* net = driver.Create<ISkivLANNetworkEx>(CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx);
        PlayerRecord player = MakePlayerRecord(kPlayerCompetitor, "bench", kNoPasswordText);
        GroupInfo group = MakeGroupInfo("bench", "");
        net->SetAddress("127.0.0.1");
        GUID app = kApp;
        HRESULT hr = E_FAIL;
        // The host starts in parallel and may not have its session open yet, so joining is tried
        // up to 50 times with a pause of 50 ms after each failure.
        for (int i = 0; i < 50 && FAILED(hr); ++i) {
            hr = net->Open(nullptr, &app, 0, &player, &group, driver.window);
            if (FAILED(hr))
                Sleep(50);
        }
        // Waiting for the start of the game keeps the joining traffic out of the measured loop.
        if (FAILED(hr) || !driver.NextCmd(skivGameStart, 5000)) {
            state.SkipWithError("no session");
        } else {
            BYTE fire[kPayload] = {59};
            for (auto _ : state) {
                // Command 59 lies in the range the host echoes. The next send waits for the
                // answer, so one iteration is one full round trip.
                net->SendToGroup(1, player.id, 59, fire, sizeof fire, 1);
                auto back = driver.NextCmd(59, 5000);
                if (!back) {
                    state.SkipWithError("no answer");
                    // SkipWithError does not leave the loop by itself.
                    break;
                }
            }
        }
        net->Close(1, static_cast<int>(player.id));
        net->Release();
    }
    Stop(host);
}

void RawTcpRoundTrip(benchmark::State& state)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0, so the system picks a free one; getsockname below writes it back into a
    // for the connect.
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Listening before the fork lets the parent's connect succeed even if the child has not
    // reached accept.
    listen(listener, 1);
    socklen_t n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    pid_t echo = fork();
    if (echo == 0) {
        int c = accept(listener, nullptr, nullptr);
        int on = 1;
        // Without TCP_NODELAY small frames could be held back to be merged with later ones. Both
        // ends set it, since each sends.
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        BYTE buffer[kFrame];
        for (;;) {
            std::size_t got = 0;
            // TCP has no message boundaries, so a frame may arrive in pieces; the answer goes out
            // only when kFrame bytes are there.
            while (got < kFrame) {
                ssize_t r = recv(c, buffer + got, kFrame - got, 0);
                if (r <= 0)
                    _exit(0);
                got += static_cast<std::size_t>(r);
            }
            send(c, buffer, kFrame, MSG_NOSIGNAL);
        }
    }
    // Closes only the parent's copy of the listener; the child accepts on its own.
    close(listener);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The answer is received into the same array, which therefore holds the same bytes for the
    // next send.
    BYTE frame[kFrame] = {59};
    for (auto _ : state) {
        send(fd, frame, kFrame, MSG_NOSIGNAL);
        std::size_t got = 0;
        while (got < kFrame) {
            ssize_t r = recv(fd, frame + got, kFrame - got, 0);
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
    }
    close(fd);
    Stop(echo);
}

void EnumSessionsToFirstSession(benchmark::State& state)
{
    Loopback();
    pid_t host = EchoHost();
    {
        CNetDriver driver;
        // Gives the host time to open its session, so that its start does not count in the first
        // iteration.
        Sleep(300);
        GUID app = kApp;
        for (auto _ : state) {
            auto* net = driver.Create<ISkivLANNetworkEx>(CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx);
            SessionNode* head = nullptr;
            // The clock starts after the network object is created, so only the search is
            // measured.
            auto start = std::chrono::steady_clock::now();
            net->EnumSessions(&app, &head);
            // A session listed by EnumSessions itself skips this loop. Otherwise the list is
            // polled at steps of at least 1 ms, which limits the precision of the result.
            for (int i = 0; i < 500 && !head; ++i) {
                Sleep(1);
                net->RefreshSessions(&app, &head);
            }
            auto took = std::chrono::steady_clock::now() - start;
            state.SetIterationTime(std::chrono::duration<double>(took).count());
            if (!head)
                state.SkipWithError("no session listed");
            net->Release();
        }
    }
    Stop(host);
}

BENCHMARK(RawTcpRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibraryRoundTrip)->Unit(benchmark::kMicrosecond);
// The iteration count and the manual timing become part of the reported name, which main looks up
// in full; a change here must be repeated there.
BENCHMARK(EnumSessionsToFirstSession)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Remembers each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Failed runs are left out, so main finds no entry for them and prints no ratio built on a
        // meaningless time.
        for (const Run& r : runs)
            if (r.error_occurred == false)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    // A write to a peer that has gone then returns an error instead of ending the process. Set
    // before any fork, it holds for the children too.
    signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto raw = reporter.times.find("RawTcpRoundTrip");
    auto lib = reporter.times.find("LibraryRoundTrip");
    // A filter or a failure can leave either entry missing. Both are in microseconds, so 30
    // against 20 prints 1.50x.
    if (raw != reporter.times.end() && lib != reporter.times.end() && raw->second > 0)
        std::printf("guaranteed frame round trip, library / raw TCP: %.2fx (aim: at most 2x)\n",
                    lib->second / raw->second);
    auto first = reporter.times.find("EnumSessionsToFirstSession/iterations:10/manual_time");
    if (first != reporter.times.end())
        std::printf("EnumSessions to the first listed session: %.1f ms\n", first->second);
    benchmark::Shutdown();
    return 0;
}
