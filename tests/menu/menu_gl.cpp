// The whole program with its menu on the display: Esc opens the main menu,
// Play, Computer and OK start a game against the computer.
#include "../Spawn.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

void Press(const char* key)
{
    pid_t p = Spawn({"xdotool", "key", key});
    ASSERT_GT(p, 0);
    Wait(p, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

TEST(MenuGame, PlayComputerOkStartsAGame)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const std::string bin = fs::absolute(KELVOR_BIN_DIR).string();
    char base[] = "/tmp/menu_gl_XXXXXX";
    const std::string dir = ::mkdtemp(base);
    fs::copy_file(bin + "/system.binary", dir + "/system.binary");
    fs::copy(bin + "/data", dir + "/data", fs::copy_options::recursive);
    fs::copy(bin + "/menudata", dir + "/menudata", fs::copy_options::recursive);
    fs::remove(dir + "/data/settings.dat");
    // The intro videos would wait for a key.
    fs::remove_all(dir + "/data/avi");
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    ::setenv("KELVOR_REGISTRY", (dir + "/registry").c_str(), 1);
    // The program runs as a person starts it: its dialogs wait for the keys
    // below instead of answering themselves as in automated runs.
    const char* automated = std::getenv("KELVOR_AUTOMATED");
    const std::string keep = automated ? automated : "";
    ::unsetenv("KELVOR_AUTOMATED");

    pid_t game = Spawn({bin + "/kelvor"});
    ASSERT_GT(game, 0);
    EXPECT_TRUE(WaitForText("kelvor.log", "DEVICE: Run", std::chrono::seconds(30)));
    // Keys reach the game once its first second of frames has passed, which
    // takes longer on a loaded machine: open and close the menu with Esc until
    // the game reports a menu call.
    for (int attempt = 0; attempt < 20 && Read("kelvor.log").find("Return from pShowGameDialog") == std::string::npos;
         ++attempt) {
        Press("Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    EXPECT_NE(Read("kelvor.log").find("Return from pShowGameDialog"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Press("Escape");
    // The view swings out, then the menu opens with Play focused.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Press("Return");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The play setup: OK holds the focus; Tab past Cancel and Human to Computer.
    Press("Tab");
    Press("Tab");
    Press("Tab");
    Press("Return");
    Press("shift+Tab");
    Press("shift+Tab");
    Press("shift+Tab");
    Press("Return");
    // The game that the menu asked for starts after the menu call returned.
    auto startedByMenu = [] {
        const std::string log = Read("kelvor.log");
        const std::size_t menu = log.rfind("Return from pShowGameDialog");
        return menu != std::string::npos && log.find("ENGINE: Starting Computer Game...", menu) != std::string::npos;
    };
    bool started = false;
    for (int i = 0; i < 200 && !(started = startedByMenu()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(started);

    EXPECT_EQ(QuitWithF12(game, 20), 0);
    const std::string log = Read("kelvor.log");
    EXPECT_NE(log.find("\nDisconnect\n"), std::string::npos) << "the play setup's OK";
    if (!started)
        std::fprintf(stderr, "%s\n", log.c_str());
    if (automated)
        ::setenv("KELVOR_AUTOMATED", keep.c_str(), 1);
    fs::current_path(previous);
    fs::remove_all(dir);
}

} // namespace
