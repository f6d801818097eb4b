/*
 * Writes through the logging functions and reads the file back while the log is still open, so
 * each line must have reached the disk when its call returns. Every test starts a fresh log at its
 * own path, whose two header lines push the first logged line to index 2.
 */
#include "engine/Log.h"
#include "tests/TestTemp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = UniqueTempPath("log_test.log");
        LogCreate(path.c_str());
    }
    std::string path;
};

TEST_F(LogTest, FreshLogHoldsDateLineThenEmptyLine)
{
    LogLine("first");
    auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0].empty());
    EXPECT_TRUE(lines[1].empty());
    EXPECT_EQ(lines[2], "first");
}

TEST_F(LogTest, TypedLinesAndTheirFormats)
{
    LogFloat("f", 0.5f);
    LogVector("v", 1, 2, 3);
    LogInt("i", -7);
    LogString("s", "text");
    auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "f 0.500000");
    EXPECT_EQ(lines[3], "v (1.000000,2.000000,3.000000)");
    EXPECT_EQ(lines[4], "i -7");
    EXPECT_EQ(lines[5], "s text");
}

TEST_F(LogTest, LongLinesAreCutTo255Characters)
{
    std::string longText(300, 'x');
    LogPrintf("%s", longText.c_str());
    // The limit covers the whole line: "label " takes 6 characters, which leaves room for 249 of
    // the 300.
    LogString("label", longText.c_str());
    auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].size(), 255u);
    EXPECT_EQ(lines[3].size(), 255u);
}

TEST_F(LogTest, FatalErrorLogsOneLineAndThrowsTheFailureValue)
{
    try {
        // The message and its detail are joined with ", ", which is why the logged line shows ": ,
        // " between them.
        FatalError("Can't open required file: ", "data\\missing.ltx");
        FAIL() << "FatalError returned";
    } catch (int value) {
        EXPECT_EQ(value, kFailure);
    }
    auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "! FATAL ERROR: Can't open required file: , data\\missing.ltx");
}

} // namespace
