// The opponent's strength as ai-duel measures it: a guard against a change
// that weakens (or breaks) the shooting rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../RunTool.h"

TEST(AiDuel, ComputerNeedsFarFewerShotsThanRandomShooting)
{
    std::string out;
    ASSERT_EQ(RunTool("ai-duel", "400 7", &out), 0) << out;
    const auto at = out.find("computer   mean");
    ASSERT_NE(at, std::string::npos) << out;
    double computer = 0, random = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "computer mean %lf", &computer), 1) << out;
    const auto r = out.find("random     mean");
    ASSERT_NE(r, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + r, "random mean %lf", &random), 1) << out;
    // About 58 and 96 shots over many games.
    EXPECT_GT(computer, 52.0);
    EXPECT_LT(computer, 64.0);
    EXPECT_GT(random, 90.0);
}
