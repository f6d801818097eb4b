// The program's resource pictures of the game folder: the window icon and the
// four system-cursor twins, 32 x 32 on magenta (transparent).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(ResourcePictures, IconAndCursorsAreKeyedPicturesWithTheirHotSpotTopLeft)
{
    constexpr std::uint32_t kMagenta = 0xFF00FF;
    const std::string res = std::string(KELVOR_BIN_DIR) + "/res/";
    for (const char* name : {"icon106.bmp", "cursor104.bmp", "cursor125.bmp", "cursor126.bmp", "cursor129.bmp"}) {
        // 24-bit, bottom row first, pixels right behind the 54-byte header.
        std::ifstream in(res + name, std::ios::binary);
        const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(b.size(), 54u + 32 * 32 * 3) << name;
        ASSERT_EQ(b[28], 24) << name;
        auto at = [&](int x, int y) {
            const unsigned char* p = &b[54 + (31 - y) * 96 + 3 * x];
            return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
        };
        std::vector<std::uint32_t> px;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                px.push_back(at(x, y));
        EXPECT_EQ(at(31, 0), kMagenta) << name;
        EXPECT_EQ(at(0, 31), kMagenta) << name;
        int shown = 0;
        for (std::uint32_t p : px)
            shown += p != kMagenta;
        EXPECT_GT(shown, 100) << name;
        if (std::string(name).rfind("cursor", 0) == 0)
            EXPECT_NE(at(0, 0), kMagenta) << name; // the arrow's tip is the hot spot
        else
            EXPECT_NE(at(16, 16), kMagenta) << name;
    }
}

} // namespace
