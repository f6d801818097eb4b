/*
 * Runs the pak command-line tool as a separate program and judges it by its exit code, its listing
 * and the files it writes. A small source tree is created for each test, packed both with and
 * without compression, and extracted again for a byte-by-byte comparison. The last test opens the
 * game's own levels archive instead.
 */
#include "engine/Files.h"
#include "engine/Random.h"
#include "tests/RunTool.h"

#include "tests/TestTemp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Pak(const std::string& args, std::string* out = nullptr)
{
    return RunTool("pak", args, out);
}

class PakToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = UniqueTempPath("paktool");
        fs::remove_all(dir);
        fs::create_directories(dir / "src" / "Maps" / "deep");
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += "[ship" + std::to_string(i % 10) + "]\nlength = 4\n";
        // Pseudo-random bytes that do not shrink, so the tool has to fall back to storing them
        // plain.
        std::string noise;
        SRand(5);
        for (int i = 0; i < 3000; ++i)
            noise += static_cast<char>(Rand());
        // Also covers an empty file, a name with several dots, and mixed-case folders.
        files = {{"Maps/Sea.txt", text}, {"Maps/deep/noise.bin", noise}, {"empty.dat", ""}, {"a.b.c", "x"}};
        for (auto& [name, data] : files)
            std::ofstream(dir / "src" / name, std::ios::binary) << data;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Quotes the path so that one containing spaces stays a single argument.
    std::string Q(const fs::path& p) const { return "'" + p.string() + "'"; }

    fs::path dir;
    std::map<std::string, std::string> files;
};

TEST_F(PakToolTest, CreateThenExtractGivesEveryFileBack)
{
    for (bool store : {false, true}) {
        SCOPED_TRACE(store);
        fs::path archive = dir / "test.pak";
        ASSERT_EQ(Pak(std::string("create ") + (store ? "--store " : "") + Q(archive) + " " + Q(dir / "src")), 0);
        std::string listing;
        ASSERT_EQ(Pak("list " + Q(archive), &listing), 0);
        // A listing line holds the name in lower case with backslashes, a tab, then 1 for
        // compressed or 0 for plain.
        EXPECT_NE(listing.find("maps\\sea.txt\t" + std::string(store ? "0" : "1")), std::string::npos) << listing;
        EXPECT_NE(listing.find("maps\\deep\\noise.bin\t0"), std::string::npos) << "incompressible stays plain";
        for (auto& [name, data] : files) {
            SCOPED_TRACE(name);
            fs::path out = dir / "out.bin";
            // Extraction is given the original spelling, with forward slashes and capitals, and
            // must still find the entry.
            ASSERT_EQ(Pak("extract " + Q(archive) + " " + Q(name) + " " + Q(out)), 0);
            EXPECT_EQ(Slurp(out), data);
        }
    }
}

TEST_F(PakToolTest, BadArgumentsAndMissingEntriesFail)
{
    fs::path archive = dir / "test.pak";
    EXPECT_NE(Pak("create " + Q(archive) + " " + Q(dir / "nothing")), 0);
    // The failed create must not leave a readable archive behind.
    EXPECT_NE(Pak("list " + Q(archive)), 0);
    ASSERT_EQ(Pak("create " + Q(archive) + " " + Q(dir / "src")), 0);
    EXPECT_NE(Pak("extract " + Q(archive) + " none.txt " + Q(dir / "o")), 0);
    EXPECT_NE(Pak("frobnicate"), 0);
}

TEST(ShippedData, TheLevelsArchiveIsAnArchive)
{
    std::string path = GameFolder() + "/data/levels.pak";
    EXPECT_TRUE(OpenPak(path.c_str()));
    // The open archive is shared by the whole process, so it is released for whatever runs next.
    ClosePak();
}

} // namespace
