/*
 * Stores configurations as plain text, C headers, scrambled files and compiled files, and loads
 * all but the headers back. A test usually parses a source from memory, stores it with Save or
 * Compile, and compares the reloaded content through one text listing. The fixture gives each test
 * its own working folder, because relative names decide both place and form. Scrambling can take
 * its key through the global pSystemConfig, so that pointer must be set before a save or load that
 * depends on it.
 */
#include "engine/Config.h"
#include "engine/Log.h"
#include "engine/Random.h"

#include "tests/TestTemp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

// Binary mode keeps carriage returns and zero bytes. A file that cannot be opened gives an empty
// string, so check before indexing the result.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& data)
{
    std::ofstream(p, std::ios::binary) << data;
}

void WriteBytes(const fs::path& p, const Bytes& data)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
}

// Every section and pair, in order, as one text for comparisons.
std::string Listing(const CConfig& c)
{
    // The walk uses the raw pairs, so it shows duplicates and their order, where a lookup by name
    // returns one value.
    std::string s;
    for (int i = 0; i < c.SectionCount(); ++i) {
        s += std::string("[") + c.Section(i)->name + "]";
        for (const SConfigPair& p : c.Section(i)->pairs)
            s += std::string(" ") + p.key + "=" + p.value;
        s += "\n";
    }
    return s;
}

const char* kSample = "[application]\napp_name = Kelvor\n[Ships]\nCount = 3\ncount = 4\nflag\n[empty]\n";

// Each test runs in a folder of its own, since forms are chosen by relative
// path names as the game gives them.
class ConfigFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old folder is read before the change, since TearDown has to return there. The log is
        // created after it, so its relative name falls inside the temporary folder.
        old = fs::current_path();
        dir = UniqueTempPath("cfg");
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::current_path(dir);
        LogCreate("test.log");
        pSystemConfig = nullptr;
    }
    void TearDown() override
    {
        // A failed ASSERT can leave a test before its own reset, with this pointer still aimed at
        // a dead local. The working folder changes back before the removal, or the process would
        // stand in a deleted folder.
        pSystemConfig = nullptr;
        fs::current_path(old);
        fs::remove_all(dir);
    }
    fs::path old, dir;
};

TEST_F(ConfigFormsTest, SystemBinaryRoundTripsWithTheDefaultKey)
{
    CConfig source(kSample, 0, 1);
    ASSERT_NE(source.Save("system.binary"), 0);
    std::string stored = Slurp("system.binary");
    EXPECT_EQ(stored.find("Kelvor"), std::string::npos) << "scrambled, not plain";
    CConfig back("system.binary", 0, 0);
    EXPECT_EQ(Listing(back), Listing(source));
    EXPECT_STREQ(back.Name(), "system.binary");
    // The same bytes read from memory (kind 3).
    CConfig fromMemory(stored.data(), static_cast<int>(stored.size()), 0, 3);
    EXPECT_EQ(Listing(fromMemory), Listing(source));
}

TEST_F(ConfigFormsTest, TheKeyRepeatsAfterItsLastByte)
{
    const std::vector<BYTE>& key = DefaultScrambleKey();
    ASSERT_EQ(key.size(), 93u);
    for (BYTE k : key)
        EXPECT_NE(k, 0);
    // With a 93-byte key, byte 93 meets key byte 0 again, so equal input gives equal output at 0
    // and 93. Byte 92 still uses the last key byte.
    Bytes data(200, 'a');
    Scramble(data.data(), data.size(), key);
    EXPECT_EQ(data[93], data[0]);
    EXPECT_NE(data[92], data[93]);
    Unscramble(data.data(), data.size(), key);
    EXPECT_EQ(data, Bytes(200, 'a'));
}

// The key literal is split after \xDA because the hex escape would otherwise take the letters a, b
// and c as further digits.
TEST_F(ConfigFormsTest, CryptKeyOfTheSystemConfigurationScramblesOtherFiles)
{
    // '[' (0x5B) reversed is 0xDA: with that key byte the first stored byte
    // is 0, which must not end the file.
    CConfig system("[application]\ncrypt_key = \xDA" "abc\n", 0, 1);
    pSystemConfig = &system;
    CConfig source(kSample, 0, 1);
    ASSERT_NE(source.Save("other.binary"), 0);
    std::string stored = Slurp("other.binary");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0], 0);
    EXPECT_EQ(Listing(CConfig("other.binary", 0, 0)), Listing(source));
    // The system configuration itself is always saved with the default key.
    ASSERT_NE(system.Save("sys.binary"), 0);
    // Without a system configuration the loader uses the default key: sys.binary opens, while
    // other.binary, stored under crypt_key, no longer yields its content.
    pSystemConfig = nullptr;
    EXPECT_EQ(Listing(CConfig("sys.binary", 0, 0)), Listing(system));
    EXPECT_NE(Listing(CConfig("other.binary", 0, 0)), Listing(source));
    // An empty crypt_key leaves the default key in use.
    CConfig emptyKey("[application]\ncrypt_key =\n", 0, 1);
    pSystemConfig = &emptyKey;
    ASSERT_NE(source.Save("third.binary"), 0);
    pSystemConfig = nullptr;
    EXPECT_EQ(Listing(CConfig("third.binary", 0, 0)), Listing(source));
}

TEST_F(ConfigFormsTest, TextAndHeaderWritersLayOutEverySection)
{
    CConfig source("[a]\nk = v\nx = 1\n[b]\n", 0, 1);
    ASSERT_NE(source.Save("data\\out.LTX"), 0);
    EXPECT_EQ(Slurp("data/out.LTX"), "[a]\nk = v\nx = 1\n\n[b]\n\n");

    ASSERT_NE(source.Save("cfg.h"), 0);
    std::string header = Slurp("cfg.h");
    std::string body = "[a]\r\nk = v\r\nx = 1\r\n\r\n[b]\r\n\r\n";
    EXPECT_EQ(header.rfind("#ifndef __CFG_H__INCLUDED__\n#define __CFG_H__INCLUDED__\n\n", 0), 0u);
    // The array holds the CRLF text plus one ending zero: the body here is 28 bytes, so the size
    // is 29. The first two values are '[' and 'a'.
    EXPECT_NE(header.find("static char szCFG_H[" + std::to_string(body.size() + 1) + "] = {\n\t0x5b, 0x61, "),
              std::string::npos);
    EXPECT_NE(header.find("0x0a, 0\n };\n\n#pragma warning( default : 4305 4309 )\n\n#endif //__CFG_H__INCLUDED__\n"),
              std::string::npos);

    ASSERT_NE(source.Save("sec.hcript"), 0);
    EXPECT_FALSE(fs::exists("sec.hcript"));
    std::string scrambled = Slurp("sec.h");
    EXPECT_NE(scrambled.find("szSEC_H["), std::string::npos);
    EXPECT_EQ(scrambled.find("0x5b, 0x61, "), std::string::npos);
}

TEST_F(ConfigFormsTest, WritersRefuseWhatTheyCannotWrite)
{
    CConfig source(kSample, 0, 1);
    EXPECT_EQ(source.Save("no/such/folder/x.ltx"), 0);
    EXPECT_EQ(source.Save("no/such/folder/x.binary"), 0);
    // A nonzero result does not prove that a file exists: for .btx Save writes nothing, and
    // compiled data comes from Compile instead.
    EXPECT_NE(source.Save("x.btx"), 0);
    EXPECT_FALSE(fs::exists("x.btx"));
    EXPECT_NE(source.Save("x.other"), 0);

    std::string big = "[s]\n";
    for (int i = 0; big.size() < (1u << 20) + 100; ++i)
        big += "key" + std::to_string(i) + " = " + std::string(200, 'v') + "\n";
    CConfig huge(big.c_str(), 0, 1);
    EXPECT_EQ(huge.Save("big.binary"), 0);
    EXPECT_FALSE(fs::exists("big.binary"));
    EXPECT_NE(huge.Save("big.ltx"), 0);
    EXPECT_EQ(CConfig("big.ltx", 0, 0).GetLineCount("s"), huge.GetLineCount("s"));
}

TEST_F(ConfigFormsTest, FormIsChosenByTheFirstDotCaseSensitively)
{
    Write("data/data.ltx", kSample);
    Write("DATA.LTX", kSample);
    Write("plain", kSample);
    EXPECT_TRUE(CConfig("data\\data.ltx", 0, 0).SectionExists("ships"));
    EXPECT_TRUE(CConfig("data//data.ltx", 1, 0).SectionExists("ships"));
    EXPECT_FALSE(CConfig("DATA.LTX", 0, 0).SectionExists("ships"));
    EXPECT_FALSE(CConfig("plain", 0, 0).SectionExists("ships"));
    // The leading ".\" makes its own dot the first one, so what follows is no known extension.
    // Such a name gives no sections to find and no error, but a missing .ltx throws an int.
    EXPECT_FALSE(CConfig(".\\data\\data.ltx", 0, 0).SectionExists("ships"));
    EXPECT_FALSE(CConfig("data\\data.ltx", 0, 2).SectionExists("ships"));
    EXPECT_THROW(CConfig("data\\missing.ltx", 0, 0), int);
}

TEST_F(ConfigFormsTest, CompiledFormRoundTrips)
{
    CConfig source(kSample, 0, 1);
    Bytes btx = source.Compile();
    WriteBytes("data/x.btx", btx);
    CConfig back("data\\x.btx", 0, 0);
    EXPECT_EQ(Listing(back), Listing(source));
    // Both spellings of count are one key and the later line wins, giving 4, yet all three lines
    // of the section stay counted.
    EXPECT_EQ(back.GetInt("SHIPS", "count", 0), 4);
    EXPECT_EQ(back.GetLineCount("ships"), 3);
    CConfig fromMemory(btx.data(), btx.size(), CConfig::FormCompiled);
    EXPECT_EQ(Listing(fromMemory), Listing(source));

    WriteBytes("data/empty.btx", Bytes{0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(CConfig("data\\empty.btx", 0, 0).SectionCount(), 0);
}

TEST_F(ConfigFormsTest, DamagedCompiledFilesAreFatalNeverWild)
{
    CConfig source(kSample, 0, 1);
    const Bytes good = source.Compile();
    // Stores v low byte first. The offsets below follow an 8-byte header and 12-byte section
    // records of name, pairs and pair count, so 12 + 12 = 24 is the pairs field of the second
    // record and 16 + 12 = 28 its count.
    auto put = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
    };
    std::vector<Bytes> bad;
    bad.push_back(Bytes{1, 0, 0});                                   // shorter than the header
    bad.push_back(good); put(bad.back(), 0, 1000);                   // sections past the end
    bad.push_back(good); put(bad.back(), 4, 0xFFFFFFF0u);            // table past the end
    bad.push_back(good); put(bad.back(), 8, 0xFFFF);                 // name past the end
    bad.push_back(good); put(bad.back(), 12 + 12, 0x7FFFFFFF);       // pairs past the end
    bad.push_back(good); put(bad.back(), 16 + 12, 0x10000000);       // pair count too big
    bad.push_back(good); bad.back().pop_back();                      // last string unended
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(CConfig(bad[i].data(), bad[i].size(), CConfig::FormCompiled), int);
    }
    // The fixed seed repeats the same damage in each run. A round overwrites one to three bytes,
    // and the result may load or throw an int; another exception type or a crash fails the test.
    SRand(77);
    for (int round = 0; round < 500; ++round) {
        Bytes b = good;
        for (int k = 0; k < 1 + round % 3; ++k)
            b[static_cast<std::size_t>(Rand()) % b.size()] = static_cast<BYTE>(Rand());
        try {
            CConfig c(b.data(), b.size(), CConfig::FormCompiled);
            c.GetInt("ships", "count", 0);
            c.GetLineCount("application");
        } catch (int) {
        }
    }
}

TEST_F(ConfigFormsTest, DamagedScrambledFilesParseIntoWhateverTheyHold)
{
    CConfig source(kSample, 0, 1);
    ASSERT_NE(source.Save("system.binary"), 0);
    std::string stored = Slurp("system.binary");
    SRand(13);
    for (int round = 0; round < 300; ++round) {
        std::string b = stored;
        for (int k = 0; k < 1 + round % 5; ++k)
            b[static_cast<std::size_t>(Rand()) % b.size()] = static_cast<char>(Rand());
        // Cuts to a length from zero up to the full size. No catch surrounds the load, so here,
        // unlike in the compiled form, damage must not throw.
        b.resize(static_cast<std::size_t>(Rand()) % (b.size() + 1));
        CConfig c(b.data(), static_cast<int>(b.size()), 0, 3);
        c.GetInt("ships", "count", 0);
    }
}

} // namespace
