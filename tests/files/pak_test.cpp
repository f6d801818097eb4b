/*
 * Tests how files are found and loaded, either loose on disk or inside a pak archive, and how
 * archives are built and checked. A loose file comes first; otherwise leading folders of the path
 * are tried as archive names, and the first archive that opens settles the matter. One archive
 * stays open between calls as shared state, so the tests close it whenever an archive on disk is
 * about to be replaced. Fatal errors arrive as a thrown int with the reason on the log's last
 * line.
 */
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Lzhuf.h"
#include "engine/Pak.h"
#include "engine/Random.h"

#include "tests/TestTemp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

void Write(const fs::path& path, const Bytes& data)
{
    // A bare file name has an empty parent path, which create_directories would not accept as a
    // folder, so "." stands in for it.
    fs::create_directories(path.parent_path().empty() ? "." : path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::streamsize>(data.size()));
}

// With store set, entries are kept plain; otherwise those that gain from it are compressed.
Bytes Pak(const std::vector<SPakFile>& files, bool store)
{
    Bytes archive;
    std::string error;
    EXPECT_TRUE(BuildPak(files, store, archive, error)) << error;
    return archive;
}

std::string LastLogLine()
{
    std::ifstream in(LogPath());
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    return last;
}

// Each test runs in a folder of its own as the working folder, as the game
// does, with no archive open.
class PakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = fs::current_path();
        dir = UniqueTempPath("pak");
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The log name and the tests' paths are relative, so the folder has to be changed before
        // the log is created.
        fs::current_path(dir);
        LogCreate("test.log");
        ClosePak();
    }
    void TearDown() override
    {
        // The archive is closed and the working folder left before the folder is deleted.
        ClosePak();
        fs::current_path(old);
        fs::remove_all(dir);
    }

    // The file's bytes and whether LoadFile handed them over as owned.
    Bytes Load(const char* path, bool* ownedOut = nullptr)
    {
        DWORD size = 0;
        bool owned = false;
        BYTE* data = LoadFile(path, size, owned);
        // Copied before anything is freed, so the result stays valid even after the archive behind
        // a borrowed pointer is closed.
        Bytes out(data, data + size);
        // Owned data is a heap block with an extra zero byte after its end. Borrowed data points
        // into the mapped archive, so it must not be freed and has no such byte to rely on.
        if (owned) {
            EXPECT_EQ(data[size], 0);
            std::free(data);
        }
        if (ownedOut)
            *ownedOut = owned;
        return out;
    }

    fs::path old, dir;
};

// Repetitive enough that the archive builder compresses it when asked to.
const std::string kLongText = [] {
    std::string s;
    for (int i = 0; i < 200; ++i)
        s += "water splash " + std::to_string(i % 7) + "\n";
    return s;
}();

TEST_F(PakTest, LooseFileWinsOverTheArchive)
{
    Write("data.pak", Pak({{"maps/sea.jpg", Text("packed")}}, true));
    Write("data/maps/sea.jpg", Text("loose"));
    bool owned = false;
    EXPECT_EQ(Load("data\\maps\\sea.jpg", &owned), Text("loose"));
    EXPECT_TRUE(owned);
}

TEST_F(PakTest, PlainEntriesAreBorrowedAndCompressedOnesOwned)
{
    Write("data.pak", Pak({{"maps/sea.jpg", Text("packed")}, {"Maps\\Long.txt", Text(kLongText)}}, false));
    // The flag starts with the opposite of the expected value, so the check fails if Load leaves
    // it alone.
    bool owned = true;
    // Although compression was allowed, this short text comes back borrowed, so it was stored
    // plain.
    EXPECT_EQ(Load("data\\maps\\sea.jpg", &owned), Text("packed"));
    EXPECT_FALSE(owned);
    EXPECT_EQ(Load("DATA\\MAPS\\LONG.TXT", &owned), Text(kLongText));
    EXPECT_TRUE(owned);
}

TEST_F(PakTest, DoubledAndForwardSeparatorsFindTheSameEntry)
{
    Write("data.pak", Pak({{"maps/sea.jpg", Text("packed")}}, true));
    for (const char* path : {"data\\maps\\sea.jpg", "data\\\\maps\\\\sea.jpg", "data//maps/sea.jpg"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Load(path), Text("packed"));
        EXPECT_TRUE(FileExists(path));
    }
}

TEST_F(PakTest, TheFirstArchiveThatOpensDecides)
{
    Write("data.pak", Pak({{"other.txt", Text("x")}}, true));
    Write("data/maps.pak", Pak({{"sea.jpg", Text("deeper")}}, true));
    // data.pak opens and lacks the entry, which ends the search: data/maps.pak is not tried even
    // though it holds the file.
    EXPECT_THROW(Load("data\\maps\\sea.jpg"), int);
    EXPECT_EQ(LastLogLine(), "! FATAL ERROR: File not found in PAK, maps\\sea.jpg");
    EXPECT_FALSE(FileExists("data\\maps\\sea.jpg"));
    // Without data.pak the deeper archive is reached.
    fs::remove("data.pak");
    // Deleting the file does not undo a mapping already held, so without this call the old archive
    // would still answer.
    ClosePak();
    EXPECT_EQ(Load("data\\maps\\sea.jpg"), Text("deeper"));
}

TEST_F(PakTest, AWrongMagicIsNoArchive)
{
    Bytes fake = Pak({{"maps/sea.jpg", Text("fake")}}, true);
    // Flipping a single bit of the first byte is enough for the archive to be passed over, and the
    // search goes on to the deeper one.
    fake[0] ^= 1;
    Write("data.pak", fake);
    Write("data/maps.pak", Pak({{"sea.jpg", Text("real")}}, true));
    EXPECT_FALSE(OpenPak("data.pak"));
    EXPECT_EQ(Load("data\\maps\\sea.jpg"), Text("real"));
}

TEST_F(PakTest, NoFileAndNoArchiveIsFatal)
{
    EXPECT_THROW(Load("data\\maps\\none.jpg"), int);
    EXPECT_EQ(LastLogLine(), "! FATAL ERROR: Can't open required file: , data\\maps\\none.jpg");
    EXPECT_FALSE(FileExists("data\\maps\\none.jpg"));
    // This path has no folder part that could name an archive.
    EXPECT_THROW(Load("nofolder.txt"), int);
}

TEST_F(PakTest, OpeningAnotherArchiveUnmapsTheFirst)
{
    Write("data.pak", Pak({{"a.txt", Text("first")}}, true));
    Write("sounds.pak", Pak({{"b.txt", Text("second")}}, true));
    // The kernel lists a process's file mappings with their paths in /proc/self/maps, so a name
    // found there means that archive is still mapped.
    auto mapped = [](const char* name) {
        std::ifstream maps("/proc/self/maps");
        std::stringstream all;
        all << maps.rdbuf();
        return all.str().find(name) != std::string::npos;
    };
    EXPECT_EQ(Load("data\\a.txt"), Text("first"));
    EXPECT_TRUE(mapped("/data.pak"));
    EXPECT_EQ(Load("sounds\\b.txt"), Text("second"));
    EXPECT_FALSE(mapped("/data.pak"));
    EXPECT_TRUE(mapped("/sounds.pak"));
    EXPECT_TRUE(OpenPak("SOUNDS.PAK")) << "the open archive, named in another case";
}

TEST_F(PakTest, EmptyLooseFilesAndFoldersNamedLikeFiles)
{
    Write("data/empty.txt", {});
    bool owned = false;
    EXPECT_TRUE(Load("data\\empty.txt", &owned).empty());
    EXPECT_TRUE(owned);
    // A folder with a matching name does not count as a loose file, and no archive exists to fall
    // back on, so the load is fatal.
    fs::create_directories("data/folder.txt");
    EXPECT_THROW(Load("data\\folder.txt"), int);
}

TEST_F(PakTest, FindFileExtensionOnDiskAndInArchives)
{
    std::string ext;
    Write("data/tex/wood.bmp", Text("b"));
    // The path comes without an extension, and the one found is returned with its dot.
    EXPECT_TRUE(FindFileExtension("data\\TEX\\wood", ext));
    EXPECT_EQ(ext, ".bmp");
    // A folder first in name order: the next match is taken.
    fs::create_directories("data/tex/rock.a");
    Write("data/tex/rock.jpg", Text("j"));
    EXPECT_TRUE(FindFileExtension("data\\tex\\rock", ext));
    EXPECT_EQ(ext, ".jpg");
    Write("data/fonts.pak", Pak({{"arial.fnt", Text("f")}, {"arial_x.t", Text("t")}}, true));
    EXPECT_TRUE(FindFileExtension("data\\fonts\\arial", ext));
    EXPECT_EQ(ext, ".fnt");
    EXPECT_FALSE(FindFileExtension("data\\fonts\\times", ext));
    EXPECT_FALSE(FindFileExtension("data\\none\\x", ext));
}

TEST_F(PakTest, BuildRefusesNamesTwiceAndNamesTooLong)
{
    Bytes archive;
    std::string error;
    // Names are compared in lower case, so these two are the same entry.
    EXPECT_FALSE(BuildPak({{"A.txt", Text("1")}, {"a.TXT", Text("2")}}, false, archive, error));
    // The name field has 260 bytes and needs a closing zero, so 259 characters is the longest name
    // that fits.
    EXPECT_FALSE(BuildPak({{std::string(260, 'n'), Text("1")}}, false, archive, error));
    // Names sort by their lower-case bytes: '\\' (0x5C) after '.' and '0'.
    ASSERT_TRUE(BuildPak({{"b_c", {}}, {"B\\a", {}}, {"b.x", {}}, {"b0", {}}}, true, archive, error));
    std::vector<SPakEntry> dir;
    // A null result means the directory was accepted.
    ASSERT_EQ(ReadPakDirectory(archive.data(), archive.size(), dir), nullptr);
    std::vector<std::string> names;
    for (const SPakEntry& e : dir)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b.x", "b0", "b\\a", "b_c"}));
}

// Offsets of the first directory entry's fields.
constexpr std::size_t kFlags = 8, kOffset = 12, kSize = 16, kName = 20;

// Stores the value low byte first, the order the archive uses for its numbers.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

TEST_F(PakTest, DamagedArchivesAreRefusedAndTheOpenOneStays)
{
    Write("sounds.pak", Pak({{"ok.txt", Text("fine")}}, true));
    const Bytes good = Pak({{"a.txt", Text("first")}, {"b.txt", Text(kLongText)}}, false);
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    };
    // Each case breaks one rule of the format. Cutting at 8 + 272 + 100 leaves the first entry
    // whole and the second partial. A size equal to the whole archive must run past the end, since
    // the data starts after the directory. Renaming a.txt to z.txt puts it before b.txt, against
    // the sort order. A compressed entry of 3 bytes cannot even hold the 4-byte size its stream
    // begins with.
    const Case cases[] = {
        {"count past the end", [](Bytes& b) { PutU32(b, 4, 0x01000000); }},
        {"directory cut", [](Bytes& b) { b.resize(8 + 272 + 100); }},
        {"offset past the end", [](Bytes& b) { PutU32(b, kOffset, 0xFFFFFFF0u); }},
        {"size past the end", [](Bytes& b) { PutU32(b, kSize, static_cast<std::uint32_t>(b.size())); }},
        {"name without end", [](Bytes& b) { std::memset(b.data() + kName, 'a', 260); }},
        {"wrong order", [](Bytes& b) { b[kName] = 'z'; }},
        {"compressed without size", [](Bytes& b) { PutU32(b, kFlags, 1); PutU32(b, kSize, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.damage(bad);
        Write("data.pak", bad);
        // Makes sounds.pak the open archive before the damaged one is tried.
        ASSERT_EQ(Load("sounds\\ok.txt"), Text("fine"));
        EXPECT_FALSE(OpenPak("data.pak"));
        EXPECT_THROW(Load("data\\a.txt"), int);
        EXPECT_TRUE(OpenPak("sounds.pak"));
        EXPECT_EQ(Load("sounds\\ok.txt"), Text("fine"));
    }
}

TEST_F(PakTest, AnOverClaimedCompressedEntryIsFatalNotAHugeAllocation)
{
    Bytes archive = Pak({{"big.txt", Text(kLongText)}}, false);
    ASSERT_EQ(archive[kFlags], 1);
    // Two of the four offset bytes are enough, as this archive is far smaller than 65536 bytes.
    std::uint32_t offset = archive[kOffset] | archive[kOffset + 1] << 8;
    // The entry's data begins with its unpacked size, which now claims 0xF0000000 bytes, almost 4
    // GB, for a text of about 3000.
    PutU32(archive, offset, 0xF0000000u);
    Write("data.pak", archive);
    EXPECT_THROW(Load("data\\big.txt"), int);
    EXPECT_EQ(LastLogLine(), "! FATAL ERROR: Damaged compressed file in PAK, big.txt");
}

TEST_F(PakTest, RandomlyDamagedArchivesNeverReadOutside)
{
    const Bytes good = Pak({{"a.txt", Text("first")}, {"b.txt", Text(kLongText)}, {"c/d.txt", Text(kLongText + "x")}}, false);
    SRand(2024);
    for (int round = 0; round < 400; ++round) {
        Bytes bad = good;
        for (int k = 0; k < 1 + round % 4; ++k) {
            // Mostly the header and directory, where the offsets are.
            std::size_t at = (round % 3) ? static_cast<std::size_t>(Rand()) % (8 + 3 * 272)
                                         : static_cast<std::size_t>(Rand()) % bad.size();
            bad[at] = static_cast<BYTE>(Rand());
        }
        if (round % 7 == 0)
            bad.resize(static_cast<std::size_t>(Rand()) % bad.size());
        // The previous round's archive may still be mapped. It must be let go before its file is
        // overwritten, and the next load has to open the new bytes.
        ClosePak();
        Write("data.pak", bad);
        for (const char* name : {"data\\a.txt", "data\\b.txt", "data\\c\\d.txt"}) {
            // A fatal error is as good an outcome as a successful load here; what must not happen
            // is a crash or an exception of another type.
            try {
                Load(name);
            } catch (int) {
            }
        }
    }
}

} // namespace
