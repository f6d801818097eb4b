// The game's CNetworkSession hosting through the library (found through the
// registry as the game finds it), against netpeer joining by address from
// another process: the whole scripted exchange.
#include "game/NetworkRegistration.h"
#include "game/NetworkSession.h"
#include "skivnetwork/NetDriver.h"
#include "tools/netpeer/Script.h"

#include <platform/dplay.h>

#include "tests/dplay/DPlayHarness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>

// Declared at global scope, since inside the unnamed namespace it would name a different variable.
extern char** environ;

namespace {

struct Heard {
    int code, a, b;
    std::string text;
};

struct Recorder : CNetListener {
    std::deque<Heard> heard;
    void OnNetMessage(int code, int a, int b) override
    {
        // For MSG_NAME, a identifies a text. It is copied at once, so the later comparison doesn't
        // depend on how long the game keeps it.
        const char* text = code == MSG_NAME ? GameMessageText(a) : nullptr;
        heard.push_back({code, a, b, text ? text : ""});
    }
};


TEST(GameSession, HostsTheExchangeThroughTheLibrary)
{
    std::string registry = ::testing::TempDir() + "game_session_registry_" + std::to_string(getpid());
    // A registry left by an earlier process with the same id would spoil the run, so it goes
    // before anything registers.
    unlink(registry.c_str());
    setenv("KELVOR_REGISTRY", registry.c_str(), 1);
    // The host in this process and the joiner, through its environment, must use the same port.
    WORD port = dptest::FreePort();
    DirectPlaySetDiscoveryPort(port);
    DirectPlaySetBrowseTargets("127.0.0.1");
    DirectPlaySetBindAddress("127.0.0.1");

    CNetDriver driver;
    ASSERT_TRUE(driver.Loaded());
    // Registration has to come before the session is constructed, because the session finds the
    // library through the registry.
    ASSERT_TRUE(RegisterServerManually((driver.folder + "/").c_str()));
    // The session posts to the driver's window, and driver.Next reads the frames back from it in
    // pump.
    CNetworkSession::hMainWindow = driver.window;
    CNetworkSession session;
    ASSERT_NE(session.pNetwork, nullptr);
    Recorder recorder;
    session.listeners.Add(&recorder, 0);
    ASSERT_TRUE(session.SelectProtocol(0));
    char name[16];
    // The name passes through a 16-byte buffer and is written back, so the session name, the local
    // name and the joiner's argument are the same text.
    CopyRecordText(name, sizeof name, session.szLocalName[0] ? session.szLocalName : "harbour");
    CopyRecordText(session.szLocalName, sizeof session.szLocalName, name);
    ASSERT_TRUE(session.Create(name));

    std::string out = ::testing::TempDir() + "game_session_join_" + std::to_string(getpid()) + ".txt";
    std::string netpeer = driver.folder + "/netpeer";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("KELVOR_DPLAY_PORT=" + std::to_string(port));
    env.push_back("KELVOR_DPLAY_BROADCAST=127.0.0.1");
    env.push_back("KELVOR_DPLAY_BIND=127.0.0.1");
    std::vector<std::string> args = {netpeer, "join", name, "127.0.0.1"};
    // These hold pointers into args and env, so neither vector may change until the spawn is done.
    // Both arrays need a closing null.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 must be opened first, because descriptor 2 is then made a copy of it.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The game's window procedure: each posted block goes to the session.
    auto pump = [&](DWORD ms) {
        if (auto frame = driver.Next(ms)) {
            // OnNetworkMessage takes a global memory block, so the frame is written into one under
            // lock and unlocked before the hand-over.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, frame->TotalSize());
            frame->Serialise(static_cast<std::uint8_t*>(GlobalLock(block)));
            GlobalUnlock(block);
            session.OnNetworkMessage(frame->cmd, block);
        }
        // Runs even when no frame arrived, so messages already queued in the session still reach
        // the recorder.
        session.DispatchNetMessages();
    };
    auto next = [&]() -> std::optional<Heard> {
        DWORD start = GetTickCount();
        // Unsigned subtraction stays right when the tick count wraps. Each awaited message gets
        // ten seconds.
        while (GetTickCount() - start < 10000) {
            while (!recorder.heard.empty()) {
                Heard h = recorder.heard.front();
                recorder.heard.pop_front();
                // Handshake traffic is dropped here, so the script is compared with game messages
                // alone.
                if (IsGameCode(h.code) && !NetPeerHandshake(h.code))
                    return h;
            }
            pump(100);
        }
        return std::nullopt;
    };

    bool complete = true;
    for (const NetPeerStep& step : NetPeerScript(name, "joiner")) {
        if (step.byHost) {
            // The session sends its own name when the game starts.
            if (step.code != MSG_NAME)
                session.SendMessage(new GameMessage(step.code, step.a, step.b));
            continue;
        }
        auto h = next();
        // A step with text is compared by text only, as its a is an identifier and not a scripted
        // value. Other steps must match in both numbers.
        if (!h || h->code != step.code || (!step.text && (h->a != step.a || h->b != step.b)) ||
            (step.text && h->text != step.text)) {
            ADD_FAILURE() << "expected " << GameMessageLogName(step.code) << ", heard "
                          << (h ? GameMessageLogName(h->code) : "nothing");
            // Stop at the first mismatch; every later step would be compared out of place.
            complete = false;
            break;
        }
    }
    int status = -1;
    // Up to 200 rounds of 50 ms, about ten seconds. Pumping goes on so the session can process the
    // joiner's disconnect, which the bConnected check needs.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        pump(50);
    }
    // Zero means the child still runs. If the loop already reaped it, this returns -1 and the kill
    // is skipped.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(complete);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
    EXPECT_FALSE(session.bConnected);  // the joiner's disconnect ended it
    // The recorder was declared after the session and is destroyed first, so the session must drop
    // its pointer now.
    session.listeners.Remove(&recorder);
    unlink(registry.c_str());
}

}  // namespace
