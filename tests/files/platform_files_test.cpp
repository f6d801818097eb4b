/*
 * Checks the layer that lets paths with backslashes, doubled separators and any letter case work
 * on a case-sensitive file system. Paths are resolved part by part against what exists on disk,
 * and opening, mapping, type checks and wildcard searches accept the same loose spelling. Each
 * test builds a small mixed-case tree and removes it afterwards.
 */
#include <platform/files.h>

#include "tests/TestTemp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class PlatformFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ctest runs tests side by side: one folder per test.
        root = UniqueTempPath("platform_files");
        fs::remove_all(root);
        fs::create_directories(root / "Data" / "Maps");
        std::ofstream(root / "Data" / "Maps" / "Sea.JPG") << "sea";
        std::ofstream(root / "Data" / "notes.txt") << "n";
        fs::create_directories(root / "Data" / "notes.dir");
    }
    void TearDown() override { fs::remove_all(root); }
    // Plain concatenation, so the argument must bring its own leading separator, in whichever
    // style is under test.
    std::string Path(const std::string& rest) const { return root.string() + rest; }
    fs::path root;
};

TEST_F(PlatformFilesTest, BothSeparatorsDoubledOnesAndAnyCaseFindTheFile)
{
    std::string expected = (root / "Data" / "Maps" / "Sea.JPG").string();
    for (const char* rest : {"/Data/Maps/Sea.JPG", "\\data\\maps\\sea.jpg", "//DATA\\\\maps//SEA.jpg",
                             "/data/maps/sea.jpg/"}) {
        SCOPED_TRACE(rest);
        EXPECT_EQ(ResolvePath(Path(rest).c_str()), expected);
        std::FILE* f = OpenFile(Path(rest).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
}

TEST_F(PlatformFilesTest, MissingPartsKeepTheirSpellingAndNewFilesLandInTheExistingFolder)
{
    // Only Data exists, so its case is corrected; the remaining parts keep their spelling and just
    // get forward slashes.
    EXPECT_EQ(ResolvePath(Path("\\DATA\\Screens\\Shot.jpg").c_str()), (root / "Data" / "Screens" / "Shot.jpg").string());
    std::FILE* f = OpenFile(Path("\\DATA\\New.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(root / "Data" / "New.dat"));
    EXPECT_EQ(OpenFile(Path("\\DATA\\missing.dat").c_str(), "rb"), nullptr);
}

TEST_F(PlatformFilesTest, AFolderNeverOpensAsAFile)
{
    // On Linux, opening a folder for reading succeeds and only the later read fails, so a folder
    // has to be turned away explicitly.
    EXPECT_EQ(OpenFile(Path("/data/maps").c_str(), "rb"), nullptr);
    EXPECT_LT(OpenFileDescriptor(Path("/data/maps").c_str(), 0), 0);
    EXPECT_TRUE(IsDirectory(Path("/DATA/MAPS").c_str()));
    EXPECT_FALSE(IsRegularFile(Path("/DATA/MAPS").c_str()));
    EXPECT_TRUE(IsRegularFile(Path("/data/NOTES.TXT").c_str()));
}

TEST_F(PlatformFilesTest, MappingGivesTheWholeFile)
{
    MappedFile map;
    ASSERT_TRUE(map.Open(Path("\\data\\maps\\sea.jpg").c_str()));
    ASSERT_EQ(map.Size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(map.Data()), 3), "sea");
    // Moving hands the mapping over and leaves the source closed but usable, as the next calls to
    // Open on it show.
    MappedFile moved = std::move(map);
    EXPECT_FALSE(map.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(map.Open(Path("/data/nothing").c_str()));
    std::ofstream(root / "empty.bin");
    // mmap refuses a length of zero, so an empty file needs its own path to count as open with
    // size 0.
    ASSERT_TRUE(map.Open(Path("/EMPTY.BIN").c_str()));
    EXPECT_EQ(map.Size(), 0u);
}

TEST_F(PlatformFilesTest, SearchMatchesWildcardsWithoutRegardToCaseInNameOrder)
{
    auto found = FindFiles(Path("\\DATA\\Notes.*").c_str());
    // Folders are returned along with files, and notes.dir sorts before notes.txt.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "notes.dir");
    EXPECT_TRUE(found[0].directory);
    EXPECT_EQ(found[1].name, "notes.txt");
    EXPECT_FALSE(found[1].directory);
    EXPECT_EQ(FindFiles(Path("/data/maps/s?a.*").c_str()).size(), 1u);
    // The three are Maps, notes.dir and notes.txt; the "." and ".." entries are left out.
    EXPECT_EQ(FindFiles(Path("/data/*").c_str()).size(), 3u);
    EXPECT_TRUE(FindFiles(Path("/nowhere/*").c_str()).empty());
}

} // namespace
