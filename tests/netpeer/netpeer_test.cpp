// Host and joiner as two processes through netpeer: by address and by
// browsing on 127.0.0.1, and by broadcast between two network namespaces
// that the test makes itself.
#include <platform/system.h>

#include "tests/dplay/DPlayHarness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// KELVOR_BIN wins when set. Otherwise the folder is found from the test program's own path:
// /build/tests/prog gives /build/tests/../bin.
std::string GameFolder()
{
    if (const char* bin = std::getenv("KELVOR_BIN"))
        return bin;
    char path[4096];
    DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    std::string p(path, n);
    return p.substr(0, p.rfind('/')) + "/../bin";
}


struct Process {
    pid_t pid = -1;
    std::string output;  // the file its standard output and error go to
};

// Starts a child with this process's environment plus extraEnv and sends both its output streams
// to the file out, which is emptied first. A failed start is reported as pid -1, so callers must
// check it before waiting.
Process Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& out)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // The arrays borrow the strings of args and env, which must stay unchanged until the spawn
    // returns. The casts only satisfy the char* signature.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error copies descriptor 1, so this must follow the open above.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Process p;
    p.output = out;
    // The p variant searches PATH, which a bare name such as "ip" needs; a name with a slash is
    // used as given.
    if (posix_spawnp(&p.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return p;
}

// The exit status, or -1 when it had to be killed after ms.
int Wait(const Process& p, int ms)
{
    // A steady clock keeps the limit right if the system time is changed meanwhile.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        // WNOHANG returns 0 while the child runs. An end by signal has no exit code and is
        // reported as -1 too.
        if (waitpid(p.pid, &status, WNOHANG) == p.pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(p.pid, SIGKILL);
    // A killed child must still be reaped, or it would remain as a zombie.
    waitpid(p.pid, &status, 0);
    return -1;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Output is thrown away. A tool that can't start gives -1, so comparing with 0 covers both an
// absent tool and a failing one.
int RunTool(const std::vector<std::string>& args)
{
    Process p = Spawn(args, {}, "/dev/null");
    return p.pid < 0 ? -1 : Wait(p, 10000);
}

// The parameter is true for joining by address and false for finding the host by browsing.
class NetPeer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        netpeer = GameFolder() + "/netpeer";
        ASSERT_EQ(access(netpeer.c_str(), X_OK), 0) << netpeer;
        // Host and joiner get this same environment, so they meet on one free port and stay on the
        // loopback address.
        env = {"KELVOR_DPLAY_PORT=" + std::to_string(dptest::FreePort()), "KELVOR_DPLAY_BROADCAST=127.0.0.1",
               "KELVOR_DPLAY_BIND=127.0.0.1"};
        // A file name prefix, not a folder: "host.txt" is appended straight after the underscore.
        dir = ::testing::TempDir() + "netpeer_" + std::to_string(getpid()) + "_";
    }
    std::string netpeer;
    std::vector<std::string> env;
    std::string dir;
};

TEST_P(NetPeer, HostAndJoinerCompleteTheExchange)
{
    bool byAddress = GetParam();
    Process host = Spawn({netpeer, "host", "harbour"}, env, dir + "host.txt");
    ASSERT_GT(host.pid, 0);
    // Gives the host time to open its session before the joiner looks for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> join = {netpeer, "join", "harbour"};
    if (byAddress)
        join.push_back("127.0.0.1");
    Process joiner = Spawn(join, env, dir + "join.txt");
    // The joiner is waited for first, then the host with its own 20 seconds. Both files are read
    // only after that, when their writers are gone.
    int joined = Wait(joiner, 20000);
    int hosted = Wait(host, 20000);
    std::string hostOut = Read(host.output), joinOut = Read(joiner.output);
    EXPECT_EQ(joined, 0) << joinOut;
    EXPECT_EQ(hosted, 0) << hostOut;
    EXPECT_NE(joinOut.find("exchange complete"), std::string::npos);
    EXPECT_NE(hostOut.find("SERVER [RECEIVE]:  Fire"), std::string::npos) << hostOut;
    EXPECT_NE(joinOut.find("CLIENT [RECEIVE]:  Miss"), std::string::npos) << joinOut;
}

INSTANTIATE_TEST_SUITE_P(ByAddressOrBrowsing, NetPeer, ::testing::Values(true, false));

TEST(NetPeerNamespaces, BroadcastDiscoveryBetweenTwoNamespaces)
{
    std::string netpeer = GameFolder() + "/netpeer";
    // Linux limits interface names to 15 characters, so at most five digits are used: process
    // 1234567 gives kva34567.
    std::string tag = std::to_string(getpid() % 100000);
    std::string a = "kvna" + tag, b = "kvnb" + tag;
    std::string va = "kva" + tag, vb = "kvb" + tag;
    if (RunTool({"ip", "netns", "add", a}) != 0)
        GTEST_SKIP() << "network namespaces cannot be made here (needs root and iproute2)";
    RunTool({"ip", "netns", "add", b});
    // The destructor also runs when the test skips or fails early. Deletion errors are ignored,
    // since the second namespace may not exist.
    struct Cleanup {
        std::string a, b;
        ~Cleanup()
        {
            RunTool({"ip", "netns", "del", a});
            RunTool({"ip", "netns", "del", b});
        }
    } cleanup{a, b};
    // A veth pair between the two, 10.231.x.1 and .2, nothing else.
    std::string net = "10.231." + std::to_string(getpid() % 250) + ".";
    bool ok = RunTool({"ip", "link", "add", va, "type", "veth", "peer", "name", vb}) == 0 &&
              RunTool({"ip", "link", "set", va, "netns", a}) == 0 && RunTool({"ip", "link", "set", vb, "netns", b}) == 0 &&
              RunTool({"ip", "-n", a, "addr", "add", net + "1/24", "broadcast", net + "255", "dev", va}) == 0 &&
              RunTool({"ip", "-n", b, "addr", "add", net + "2/24", "broadcast", net + "255", "dev", vb}) == 0 &&
              RunTool({"ip", "-n", a, "link", "set", va, "up"}) == 0 && RunTool({"ip", "-n", b, "link", "set", vb, "up"}) == 0 &&
              RunTool({"ip", "-n", a, "link", "set", "lo", "up"}) == 0 && RunTool({"ip", "-n", b, "link", "set", "lo", "up"}) == 0;
    if (!ok)
        GTEST_SKIP() << "the veth pair between the namespaces cannot be made here";
    std::string dir = ::testing::TempDir() + "netns_" + tag + "_";
    std::vector<std::string> env = {"KELVOR_DPLAY_PORT=" + std::to_string(dptest::FreePort()), "KELVOR_DPLAY_BROADCAST=",
                                    "KELVOR_DPLAY_BIND="};
    // "ip netns exec" replaces itself with the command, so this pid is netpeer's own and Wait can
    // kill it directly.
    Process host = Spawn({"ip", "netns", "exec", a, netpeer, "host", "harbour"}, env, dir + "host.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Process list = Spawn({"ip", "netns", "exec", b, netpeer, "list"}, env, dir + "list.txt");
    // The listing must finish while the host still waits for a joiner, as the exchange below ends
    // the host.
    EXPECT_EQ(Wait(list, 10000), 0);
    EXPECT_EQ(Read(list.output).find("harbour\n") != std::string::npos, true) << Read(list.output);
    Process joiner = Spawn({"ip", "netns", "exec", b, netpeer, "join", "harbour"}, env, dir + "join.txt");
    int joined = Wait(joiner, 20000);
    int hosted = Wait(host, 20000);
    EXPECT_EQ(joined, 0) << Read(joiner.output);
    EXPECT_EQ(hosted, 0) << Read(host.output);
}

}  // namespace
