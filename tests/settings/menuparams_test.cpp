/*
 * Checks that a settings record survives the trip to its binary file and back, that short or bad
 * files fall back to defaults, and how the string table answers lookups. The settings tests share
 * a fixture with one temporary path and a set of defaults: a test writes a record or raw bytes to
 * the path, then usually reads into a zeroed record with the defaults as fallback. The file holds
 * the record's leading bytes as they lie in memory, so tests can compare raw bytes or cut the file
 * at a chosen offset. The string table tests need no fixture.
 */
#include "game/MenuParams.h"
#include "game/StringTable.h"
#include "tests/TestTemp.h"

#include <platform/system.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = UniqueTempPath("settings_test.dat");
        // Clears any leftover so that each test starts with no file, which the missing-file test
        // depends on.
        std::remove(path.c_str());
    }
    void TearDown() override { std::remove(path.c_str()); }

    void WriteBytes(const std::vector<std::uint8_t>& bytes)
    {
        // Truncating makes the file exactly these bytes long, and the stream closes on return, so
        // a later read sees them all.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::uint8_t> ReadBytes()
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string path;
    MenuParams defaults = MenuParams::Defaults();
};

TEST_F(SettingsFile, RoundTripKeepsEveryField)
{
    MenuParams p = defaults;
    p.screenWidth = 1024;
    p.deviceFlags = 3;
    p.episode = 3;
    p.musicVolume = 0.25f;
    p.connectionKind = 6;
    p.session.Data1 = 0xDEADBEEF;
    std::strcpy(p.playerName, "Admiral");
    std::strcpy(p.musicTitle, "track02.mp3");
    p.bHuman = 1;
    ASSERT_TRUE(p.WriteFile(path.c_str()));
    EXPECT_EQ(ReadBytes().size(), 869u);

    // Starting from zeros means a field that ReadFile skipped would show up in the byte
    // comparison.
    MenuParams q{};
    ASSERT_TRUE(q.ReadFile(path.c_str(), defaults));
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
}

TEST_F(SettingsFile, MissingFileChangesNothing)
{
    MenuParams q = defaults;
    // The default episode is 1, so a 2 afterwards proves that a failed read did not copy the
    // defaults in.
    q.episode = 2;
    EXPECT_FALSE(q.ReadFile(path.c_str(), defaults));
    EXPECT_EQ(q.episode, 2);
}

TEST_F(SettingsFile, WriteDoesNotTruncateALongerFile)
{
    WriteBytes(std::vector<std::uint8_t>(1000, 0xAB));
    ASSERT_TRUE(defaults.WriteFile(path.c_str()));
    auto bytes = ReadBytes();
    ASSERT_EQ(bytes.size(), 1000u);
    // The record fills bytes 0 to 868, so byte 869 is the first of the 131 old bytes that must
    // survive.
    EXPECT_EQ(bytes[869], 0xAB);
    EXPECT_EQ(std::memcmp(bytes.data(), &defaults, 869), 0);
}

TEST_F(SettingsFile, OutOfRangeFieldsFallBackOneByOne)
{
    MenuParams bad = defaults;
    bad.screenWidth = 12345;
    bad.bitsPerPixel = 7;
    bad.episode = 9;
    bad.soundRate = -1;
    bad.sound3DAlgorithm = 44;
    // NaN fails every ordered comparison, so a check for "below minimum or above maximum" alone
    // would let it through.
    bad.masterVolume = std::nanf("");
    bad.effectsVolume = 3.0f;
    bad.connectionKind = 99;
    bad.networkRole = -5;
    bad.deviceFlags = 0xFFFFFFFF;
    bad.backgroundPictures = 0x1234;
    // These arrays are filled to the last byte with no terminator; the strlen checks below show
    // that reading ends the text itself.
    std::memset(bad.playerName, 'x', sizeof bad.playerName);
    std::memset(bad.musicTitle, 'y', sizeof bad.musicTitle);
    std::memset(bad.serverAddress, '9', sizeof bad.serverAddress);
    bad.musicVolume = 0.3f; // in range: kept
    ASSERT_TRUE(bad.WriteFile(path.c_str()));

    MenuParams q{};
    ASSERT_TRUE(q.ReadFile(path.c_str(), defaults));
    EXPECT_EQ(q.screenWidth, 640);
    EXPECT_EQ(q.bitsPerPixel, 32);
    EXPECT_EQ(q.episode, 1);
    EXPECT_EQ(q.soundRate, 0);
    EXPECT_EQ(q.sound3DAlgorithm, 0);
    EXPECT_FLOAT_EQ(q.masterVolume, 0.5f);
    EXPECT_FLOAT_EQ(q.effectsVolume, 0.7f);
    EXPECT_FLOAT_EQ(q.musicVolume, 0.3f);
    EXPECT_EQ(q.connectionKind, 0);
    EXPECT_EQ(q.networkRole, 2);
    EXPECT_EQ(q.deviceFlags, 3u);
    EXPECT_EQ(q.backgroundPictures, 0u);
    EXPECT_EQ(std::strlen(q.playerName), 255u);
    EXPECT_EQ(std::strlen(q.musicTitle), 255u);
    EXPECT_EQ(std::strlen(q.serverAddress), 15u);
}

TEST_F(SettingsFile, ShortFileKeepsDefaultsForFieldsItDoesNotHoldWhole)
{
    MenuParams p = defaults;
    p.screenWidth = 800;
    p.episode = 3;
    // On a little-endian machine the 2 sits in byte 24, inside the cut, so accepting a partial
    // field would give 2 instead of the default 0.
    p.soundRate = 2;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&p);
    // Ends in the middle of the sound rate at byte 24.
    WriteBytes(std::vector<std::uint8_t>(bytes, bytes + 26));

    MenuParams q{};
    ASSERT_TRUE(q.ReadFile(path.c_str(), defaults));
    EXPECT_EQ(q.screenWidth, 800);
    EXPECT_EQ(q.episode, 3);
    EXPECT_EQ(q.soundRate, 0);
    EXPECT_FLOAT_EQ(q.musicVolume, 0.7f);
}

TEST(StringTable, KnownMissingAndExactTexts)
{
    EXPECT_STREQ(LoadResString(22), "Engine error");
    EXPECT_STREQ(LoadResString(4), "SEA  BATTLE");
    EXPECT_STREQ(LoadResString(45), "Click here to see next episode and weapon  ");
    // An unused number inside the range gives null just as numbers outside it do, not an empty
    // string.
    EXPECT_EQ(LoadResString(17), nullptr);
    EXPECT_EQ(LoadResString(-1), nullptr);
    EXPECT_EQ(LoadResString(100000), nullptr);
}

} // namespace

namespace {

TEST(StringTable, OtherModulesFindTheTextsThroughTheProgramHandle)
{
    RegisterStringTable();
    char text[8];
    // Eight bytes hold seven characters and the terminator, so "Engine error" is cut to "Engine "
    // and the count returned is 7.
    EXPECT_EQ(LoadString(GetModuleHandle(nullptr), 22, text, sizeof text), 7);
    EXPECT_STREQ(text, "Engine ");
    EXPECT_EQ(LoadString(GetModuleHandle(nullptr), 17, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

} // namespace
