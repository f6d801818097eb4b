// The whole program under the display: start-up in its order, the title
// screen, F12, the settings written at exit; a missing main configuration
// ends the program with 3.
#include "../Spawn.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        bin = std::filesystem::absolute(KELVOR_BIN_DIR).string();
        char base[] = "/tmp/entry_XXXXXX";
        dir = ::mkdtemp(base);
        std::filesystem::copy_file(bin + "/system.binary", dir + "/system.binary");
        std::filesystem::copy(bin + "/data", dir + "/data", std::filesystem::copy_options::recursive);
        // A first run: what a game played in the game folder left there does not count.
        std::filesystem::remove(dir + "/data/settings.dat");
        std::filesystem::remove_all(dir + "/data/screens");
        ::setenv("KELVOR_AUTOMATED", "1", 1);
        ::setenv("KELVOR_REGISTRY", (dir + "/registry").c_str(), 1);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        if (dir.empty())
            return;
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    std::string bin, dir;
    std::filesystem::path previous;
};

} // namespace

TEST_F(EntryTest, StartsInOrderAndSavesTheSettingsAfterF12)
{
    pid_t game = Spawn({bin + "/kelvor", "-800"});
    ASSERT_GT(game, 0);
    ASSERT_TRUE(WaitForText("kelvor.log", "DEVICE: Run", std::chrono::seconds(30)));
    EXPECT_EQ(QuitWithF12(game, 40), 0);

    const std::string log = Read("kelvor.log");
    std::size_t at = 0;
    for (const char* line : {"NAME_OF_THE_APP = Kelvor", "DEVICE: Create", "Loader :: Load", "Load Sounds",
                             "Create CMIMuzic", "Load Muzic", "Play Muzic", "PRE Device Run", "DEVICE: Run",
                             "DEVICE: Destroy"}) {
        const std::size_t found = log.find(std::string("\n") + line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_EQ(Read("level.bin"), "1");
    const std::string settings = Read("data/settings.dat");
    ASSERT_EQ(settings.size(), 869u);
    EXPECT_EQ(settings[20], 2); // the first run's episode
    std::int32_t width = 0;
    std::memcpy(&width, settings.data() + 5, sizeof width);
    EXPECT_EQ(width, 800); // the command line's width holds on a first run too
}

TEST_F(EntryTest, MissingMainConfigurationEndsWithThree)
{
    std::filesystem::remove("data/data.ltx");
    pid_t game = Spawn({bin + "/kelvor"});
    ASSERT_GT(game, 0);
    const int code = Wait(game, std::chrono::seconds(30));
    if (code == -1000)
        kill(game, SIGKILL), waitpid(game, nullptr, 0);
    EXPECT_EQ(code, 3);
    // SetUp removed any settings file, so one found here could only come from this failed start.
    EXPECT_FALSE(std::filesystem::exists("data/settings.dat"));
}
