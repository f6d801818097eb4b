/*
 * Checks the program's C interface from two sides. The first test runs nm on the built binary and
 * searches its dynamic symbol names for the expected exports and for class names that must stay
 * hidden. The second calls the exported functions in-process, with a local session behind the
 * global pointer, and reads back the log they write to.
 */
#include "game/Exports.h"
#include "game/NetworkSession.h"
#include "engine/Log.h"
#include "tests/RunTool.h"
#include "tests/TestTemp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

extern CNetworkSession* pGlobalSession;

namespace {

TEST(Exports, TheProgramExportsExactlyItsFunctionsAndTheMusicPlayer)
{
    std::string out;
    // Errors from nm are discarded and popen succeeds once the shell starts, so a missing binary
    // shows up as empty output and then as failed name checks below.
    FILE* p = popen(("nm -D --defined-only '" + GameFolder() + "/kelvor' 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    std::set<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The name is the last column of an nm line. Without a space, npos + 1 wraps to 0 and the
        // whole line is kept.
        auto space = line.find_last_of(' ');
        names.insert(line.substr(space + 1));
    }
    for (const char* name : {"_net_bConnected", "_net_bHost", "_net_psProtocolName", "_net_SelectProtocol",
                             "_net_ApplyProtocol", "_net_EnumSessions", "_net_RefreshSessions", "_net_Create",
                             "_net_Join", "_net_Disconnect", "_OnFrame", "_Msg", "_GetBackBuffer", "_GetMenuBackground",
                             "pMCIMusic"})
        EXPECT_TRUE(names.count(name)) << name;
    // The game's own classes stay hidden; only the music player is exported.
    for (const std::string& name : names) {
        // A substring search, because mangled C++ names carry the class name inside them.
        for (const char* hidden : {"CApplication", "CNetworkSession", "CObjectManager", "CBoard", "CDevice",
                                   "CComputer", "LogPrintf"}) {
            EXPECT_EQ(name.find(hidden), std::string::npos) << name;
        }
    }
}

TEST(Exports, ForwardToTheGlobalSessionAndTheLog)
{
    std::string log = UniqueTempPath("exports.log");
    LogCreate(log.c_str());
    CNetworkSession session;
    // The session lives on this stack frame, so the pointer is reset before the test returns.
    pGlobalSession = &session;
    EXPECT_EQ(_net_psProtocolName(), nullptr);
    EXPECT_EQ(_net_bConnected(), 0);
    EXPECT_TRUE(_net_SelectProtocol(dpLOCAL));
    EXPECT_STREQ(_net_psProtocolName(), "Local Protocol");
    _net_Disconnect();
    EXPECT_EQ(_net_bConnected(), 0);
    std::string longText(300, 'y');
    // Formats to 302 characters. The log keeps 255, so the " 7" at the end is lost and the last
    // line is nothing but y.
    _Msg("%s %d", longText.c_str(), 7);
    pGlobalSession = nullptr;

    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    EXPECT_EQ(last, std::string(255, 'y'));
}

} // namespace
