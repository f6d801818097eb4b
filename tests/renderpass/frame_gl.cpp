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
    std::string bin, dir;
    fs::path previous;
    pid_t game = -1;
};

} // namespace

TEST_F(FrameTest, DemoFrameIsNotBlack)
{
    // On a display of its own, so that no other test's keys or clicks reach
    // it: the game runs until the demo has played a little, then the screen
    // is taken and the game ends.
    const std::string script = "'" + bin + "/kelvor' & game=$!; "
                               "for i in $(seq 1500); do grep -q 'Demo session created' kelvor.log 2>/dev/null && break; "
                               "sleep 0.1; done; sleep 2; "
                               "import -window root -depth 8 ppm:screen.ppm; kill -9 $game; wait $game; "
                               "grep -q 'Demo session created' kelvor.log";
    game = Spawn({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh", "-c", script});
    ASSERT_GT(game, 0);
    const int code = Wait(game, std::chrono::seconds(240));
    if (code != -1000)
        game = -1;
    ASSERT_EQ(code, 0) << "no demo within the time";
    const double lit = LitShare(Read(dir + "/screen.ppm"));
    ASSERT_GE(lit, 0.0) << "screenshot unreadable";
    // The window covers a part of the display; a black frame lights nothing.
    EXPECT_GT(lit, 0.05) << lit;
}
