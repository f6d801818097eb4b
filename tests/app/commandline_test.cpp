/*
 * Feeds whole command lines to ParseCommandLine and checks the light flag, the width override and
 * the width that come back.
 */
#include "game/CommandLine.h"

#include <gtest/gtest.h>

#include <string>

TEST(CommandLineTest, OptionsAnywhereInAnyCase)
{
    struct Case {
        std::string line;
        bool light, override;
        int width;
    };
    // "-LIGHT" counts here and "-light" does not; of two widths the larger wins in either order.
    // 250 blanks plus the five characters of "-1024" make exactly 255, so that option still
    // counts.
    const Case cases[] = {
        {"", false, false, 0},
        {"-LIGHT", true, false, 0},
        {"-light -800", false, true, 800},
        {"-640 -1024", false, true, 1024},
        {"-1024 -640", false, true, 1024},
        {"-800 -640", false, true, 800},
        {"x-640y", false, true, 640},
        {std::string(256, ' ') + "-1024", false, false, 0}, // beyond the copied 255 characters
        {std::string(250, ' ') + "-1024", false, true, 1024},
    };
    for (const Case& c : cases) {
        const CommandLine got = ParseCommandLine(c.line.c_str());
        EXPECT_EQ(got.bLight, c.light) << c.line;
        EXPECT_EQ(got.bWidthOverride, c.override) << c.line;
        EXPECT_EQ(got.iWidth, c.width) << c.line;
    }
    EXPECT_FALSE(ParseCommandLine(nullptr).bLight);
}
