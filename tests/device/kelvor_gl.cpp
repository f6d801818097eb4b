// The program itself under the display: it opens its window, runs frames,
// writes the device's log lines and ends with code 0 on F12.
#include "../Spawn.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Kelvor, OpensItsWindowRunsAndQuitsOnF12)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const std::string bin = KELVOR_BIN_DIR;
    std::string dir = std::string(::testing::TempDir()) + "kelvor_gl_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    // The game reads its system configuration and its data from its working folder.
    ASSERT_EQ(std::system(("cp '" + bin + "/system.binary' '" + dir + "/'").c_str()), 0);
    ASSERT_EQ(std::system(("cp -r '" + bin + "/data' '" + dir + "/'").c_str()), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    pid_t game = Spawn({bin + "/kelvor"});
    ASSERT_GT(game, 0);

    // Wait until the loop runs, then press F12 on the display.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Read("kelvor.log").find("DEVICE: Run") == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pid_t key = Spawn({"xdotool", "key", "F12"});
    ASSERT_GT(key, 0);
    Wait(key, std::chrono::seconds(10));
    int code = Wait(game, std::chrono::seconds(10));
    if (code == -1000)
        kill(game, SIGKILL), waitpid(game, nullptr, 0);
    EXPECT_EQ(code, 0);

    std::string log = Read("kelvor.log");
    for (const char* line : {"DEVICE: Analysing hardware...", "DEVICE: Finish analysing hardware.",
                             "DEVICE: Selected device: -1", "DEVICE: Create", "DEVICE: CreateRenderWindow",
                             "640x480x32", "Ok", "DEVICE: Run", "DEVICE: Destroy"})
        EXPECT_NE(log.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    std::remove("kelvor.log");
}

} // namespace
