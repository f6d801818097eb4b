/*
 * Runs the ltx command-line tool on files in a temporary folder and compares the texts it
 * produces, then loads the game's own system configuration directly through CConfig.
 */
#include "engine/Config.h"
#include "tests/RunTool.h"

#include "tests/TestTemp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

int Ltx(const std::string& args, std::string* out = nullptr)
{
    return RunTool("ltx", args, out);
}

TEST(LtxTool, ScrambleUnscrambleCompileAndDumpAgree)
{
    fs::path dir = UniqueTempPath("ltx_tool");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "in.ltx") << "[Application]\r\napp_name = Test ; comment\r\nflag\r\n[b]\nk = 1,2\n";
    // q opens a single quote that each file name closes, so a folder name with blanks stays one
    // argument.
    std::string q = "'" + dir.string() + "/";
    ASSERT_EQ(Ltx("scramble " + q + "in.ltx' " + q + "s.binary'"), 0);
    ASSERT_EQ(Ltx("unscramble " + q + "s.binary' " + q + "back.ltx'"), 0);
    ASSERT_EQ(Ltx("compile " + q + "s.binary' " + q + "c.btx'"), 0);
    // Parsing and writing lower-case the section name, drop the comment, give flag an empty value
    // and end each section with a blank line.
    const std::string expected = "[application]\napp_name = Test\nflag = \n\n[b]\nk = 1,2\n\n";
    std::ifstream back(dir / "back.ltx");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), expected);
    for (const char* name : {"in.ltx'", "s.binary'", "c.btx'"}) {
        std::string dump;
        EXPECT_EQ(Ltx("dump " + q + name, &dump), 0);
        EXPECT_EQ(dump, expected) << name;
    }
    EXPECT_NE(Ltx("scramble " + q + "in.ltx' " + q + "wrong.txt'"), 0);
    EXPECT_NE(Ltx("dump " + q + "missing.ltx'"), 0);
    fs::remove_all(dir);
}

TEST(LtxTool, TheShippedSystemConfigurationNamesTheApplication)
{
    fs::path old = fs::current_path();
    // The name stays relative because the form is chosen by the first dot, and a folder in a full
    // path may hold one.
    fs::current_path(GameFolder());
    CConfig system("system.binary", 0, 0);
    fs::current_path(old);
    char name[kConfigValueSize];
    ASSERT_TRUE(system.GetString("application", "app_name", name));
    EXPECT_STREQ(name, "Kelvor");
    EXPECT_TRUE(system.GetString("application", "crypt_key", name));
}

} // namespace
