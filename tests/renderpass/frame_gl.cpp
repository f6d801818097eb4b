// The whole program under the display: once the attract demo plays, the
// screen shows the scene, not a black frame.
#include "../Spawn.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The share of pixels of a binary PPM picture that are clearly not black;
// -1 when it cannot be read.
double LitShare(const std::string& ppm)
{
    std::size_t at = 0;
    auto token = [&]() {
        while (at < ppm.size() && (std::isspace(static_cast<unsigned char>(ppm[at])) || ppm[at] == '#')) {
            if (ppm[at] == '#')
                while (at < ppm.size() && ppm[at] != '\n')
                    ++at;
            else
                ++at;
        }
        const std::size_t start = at;
        while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at])))
            ++at;
        return ppm.substr(start, at - start);
    };
    if (token() != "P6")
        return -1;
    const long w = std::atol(token().c_str()), h = std::atol(token().c_str());
    if (std::atol(token().c_str()) != 255 || w <= 0 || h <= 0)
        return -1;
    ++at;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (ppm.size() < at + 3 * n)
        return -1;
    std::size_t lit = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + at + 3 * i);
        lit += p[0] > 40 || p[1] > 40 || p[2] > 40;
    }
    return static_cast<double>(lit) / static_cast<double>(n);
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        bin = fs::absolute(KELVOR_BIN_DIR).string();
        if (!fs::exists(fs::path(bin) / "data" / "data.ltx"))
            GTEST_SKIP() << "no data set";
        char base[] = "/tmp/frame_XXXXXX";
        dir = ::mkdtemp(base);
        fs::copy_file(bin + "/system.binary", dir + "/system.binary");
        // The data set linked in: only what the run writes is new.
        fs::create_directories(dir + "/data");
        for (const auto& e : fs::directory_iterator(fs::path(bin) / "data"))
            if (e.path().filename() != "settings.dat")
                fs::create_symlink(e.path(), fs::path(dir) / "data" / e.path().filename());
        ::setenv("KELVOR_AUTOMATED", "1", 1);
        ::setenv("KELVOR_REGISTRY", (dir + "/registry").c_str(), 1);
        previous = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override
    {
        if (game > 0) {
            kill(game, SIGKILL);
            waitpid(game, nullptr, 0);
        }
        if (dir.empty())
            return;
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    bool WaitForLog(const std::string& line, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Read("kelvor.log").find(line) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string bin, dir;
    fs::path previous;
    pid_t game = -1;
};

} // namespace

TEST_F(FrameTest, DemoFrameIsNotBlack)
{
    game = Spawn({bin + "/kelvor"});
    ASSERT_GT(game, 0);
    ASSERT_TRUE(WaitForLog("Demo session created", std::chrono::seconds(60)));
    // A few frames of the demo's game.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const pid_t shot = Spawn({"import", "-window", "root", "-depth", "8", "ppm:" + dir + "/screen.ppm"});
    ASSERT_GT(shot, 0);
    ASSERT_EQ(Wait(shot, std::chrono::seconds(30)), 0);
    const double lit = LitShare(Read(dir + "/screen.ppm"));
    ASSERT_GE(lit, 0.0) << "screenshot unreadable";
    // The window covers a part of the display; a black frame lights nothing.
    EXPECT_GT(lit, 0.05) << lit;
}
