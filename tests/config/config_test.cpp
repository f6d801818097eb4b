/*
 * Checks how configuration text is parsed and how values are read from it. Text parses a string in
 * memory, and the tests query the result by section and key, by line index or by raw pointer.
 * Later tests cover removing sections, variables read through the global pSystemConfig, and the
 * string functions for lists and names.
 */
#include "engine/Config.h"
#include "engine/Random.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

// Configuration text parsed from memory (kind 1).
struct Text {
    // Size 0 makes the parser stop at the ending zero. The configuration parses its own copy, so s
    // may be a temporary.
    explicit Text(const std::string& s) : config(s.c_str(), 0, 1) {}
    CConfig config;
};

std::string Value(CConfig& c, const char* section, const char* key)
{
    char buffer[kConfigValueSize];
    return c.GetString(section, key, buffer) ? buffer : "<missing>";
}

TEST(ConfigGrammar, TableOfCases)
{
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
    };
    // Where names repeat, the later one wins: a second [x] hides the first, so k1 is missing. The
    // search for '=' starts after the first character, hence the key "=lead". An unclosed section
    // name loses its last character, so "[name" becomes "nam".
    const Case cases[] = {
        {"[Ships]\nCount = 3", "ships", "COUNT", "3"},
        {"[s]\na = 1\na = 2", "s", "a", "2"},
        {"[x]\nk1 = 1\n[x]\nk2 = 2", "x", "k2", "2"},
        {"[x]\nk1 = 1\n[x]\nk2 = 2", "x", "k1", "<missing>"},
        {"[s]\nk = v ; note", "s", "k", "v"},
        {"[s]\nk = a;b", "s", "k", "a"},
        {"[s]\nsingle", "s", "single", ""},
        {"before = 1\n[s]\nafter = 2", "s", "before", "<missing>"},
        {"[name\nk = 1", "nam", "k", "1"},
        {"[s]\r\n  Key  =  Mixed Case Value  \r\n", "s", "key", "Mixed Case Value"},
        {"[s]\n=lead=x", "s", "=lead", "x"},
        {"[s]\nk = a = b", "s", "k", "a = b"},
        {"[s]\n; only a comment\n\n\t\n", "s", "; only a comment", "<missing>"},
        {"[]\nk = 1", "", "k", "1"},
        {"[\nk = 1", "", "k", "1"},
        {"[s]\nk=\n", "s", "k", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t(c.text);
        EXPECT_EQ(Value(t.config, c.section, c.key), c.value);
    }
}

TEST(ConfigGrammar, LinesInFileOrderWithDuplicates)
{
    Text t("[s]\na = 1\nb = x\na = 2\n[empty]\n");
    char key[kConfigValueSize], value[kConfigValueSize];
    ASSERT_TRUE(t.config.GetLine("S", 0, key, value));
    EXPECT_STREQ(key, "a");
    EXPECT_STREQ(value, "1");
    EXPECT_EQ(t.config.GetLineCount("s"), 3);
    EXPECT_EQ(t.config.GetLineCount("empty"), 0);
    EXPECT_EQ(t.config.GetLineCount("none"), 0);
    // An index past the end or below zero returns false, and the key buffer is emptied.
    EXPECT_FALSE(t.config.GetLine("s", 3, key, value));
    EXPECT_STREQ(key, "");
    EXPECT_FALSE(t.config.GetLine("s", -1, key, value));
    const char* k;
    const char* v;
    ASSERT_TRUE(t.config.GetLinePtr("s", 2, &k, &v));
    EXPECT_STREQ(v, "2");
    EXPECT_TRUE(t.config.SectionExists("EMPTY"));
    EXPECT_FALSE(t.config.SectionExists("nothing"));
}

TEST(ConfigGrammar, LongValuesAreCutForBuffersButWholeByPointer)
{
    std::string longValue(300, 'v');
    Text t("[s]\nk = " + longValue + "\n" + std::string(400, 'k') + " = 1");
    // The buffer holds 255 characters and the ending zero, so the copying calls cut a
    // 300-character value and a 400-character key to 255. GetStringPtr hands out the stored text
    // uncut.
    char buffer[kConfigValueSize];
    ASSERT_TRUE(t.config.GetString("s", "k", buffer));
    EXPECT_EQ(std::strlen(buffer), 255u);
    const char* p;
    ASSERT_TRUE(t.config.GetStringPtr("s", "k", &p));
    EXPECT_EQ(std::strlen(p), 300u);
    char key[kConfigValueSize], value[kConfigValueSize];
    ASSERT_TRUE(t.config.GetLine("s", 1, key, value));
    EXPECT_EQ(std::strlen(key), 255u);
}

TEST(ConfigGrammar, BinaryBytesAndMemoryTextParseWithoutHarm)
{
    // The explicit 22 covers the 21 written characters and the literal's ending zero; without it
    // the string would stop at the first zero byte.
    std::string junk("[s]\nk = 1\n\x00\x01\xff[t\x00]\n=\n[", 22);
    CConfig c(junk.data(), static_cast<int>(junk.size()), 0, 1);
    EXPECT_EQ(c.GetInt("s", "k", 0), 1);
    EXPECT_STREQ(c.Name(), "Char buffer");
    CConfig none(junk.data(), static_cast<int>(junk.size()), 0, 2);
    EXPECT_FALSE(none.SectionExists("s"));
    CConfig badKind("[s]\nk = 1", 0, 7);
    EXPECT_FALSE(badKind.SectionExists("s"));
    // The text of kind 1 is parsed in a copy: a literal stays untouched.
    const char* literal = "[s]\nk = 1 ; c";
    CConfig fromLiteral(literal, 0, 1);
    EXPECT_STREQ(literal, "[s]\nk = 1 ; c");
}

TEST(ConfigGrammar, RandomTextOfGrammarBytesNeverHarms)
{
    const char alphabet[] = "[]=;,\r\n \tab\xff";
    SRand(31);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        int length = Rand() % 300;
        for (int i = 0; i < length; ++i)
            text += alphabet[Rand() % (sizeof alphabet)]; // includes the ending zero
        CConfig c(text.data(), static_cast<int>(text.size()), 0, 1);
        char key[kConfigValueSize], value[kConfigValueSize];
        for (int i = 0; i < c.SectionCount(); ++i) {
            const char* name = c.Section(i)->name;
            for (int n = 0; c.GetLine(name, n, key, value); ++n)
                EXPECT_TRUE(c.GetString(name, key, value));
        }
    }
}

TEST(ConfigGetters, NumbersElementsAndDefaults)
{
    Text t("[s]\nlist = 1,2, 3\nf = 0.5, -2.25e1\nneg =  -17xyz\nbig = 99999999999\nword = abc\n");
    CConfig& c = t.config;
    // The last argument picks a list element, counted from 0. The default serves a missing key or
    // element only: "word = abc" is present and reads as 0, not 5. Parsing stops at the first
    // character that fits no number, and 99999999999 is held at the largest int.
    EXPECT_EQ(c.GetInt("s", "list", -1, 2), 3);
    EXPECT_EQ(c.GetInt("s", "list", -1, 5), -1);
    EXPECT_EQ(c.GetInt("s", "none", -1), -1);
    EXPECT_EQ(c.GetInt("s", "neg", 0), -17);
    EXPECT_EQ(c.GetInt("s", "word", 5), 0);
    EXPECT_EQ(c.GetInt("s", "big", 0), 2147483647);
    EXPECT_FLOAT_EQ(c.GetFloat("s", "f", 0, 1), -22.5f);
    EXPECT_FLOAT_EQ(c.GetFloat("s", "f", 9, 2), 9.0f);

    // ReadInt leaves the variable alone when the key is missing, while ReadFloatDefault stores the
    // default but still returns false. ReadIntOr merges into the old value: 4 | 1 is 5.
    int i = 42;
    EXPECT_FALSE(c.ReadInt("s", "none", &i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(c.ReadInt("s", "list", &i, 1));
    EXPECT_EQ(i, 2);
    i = 4;
    EXPECT_TRUE(c.ReadIntOr("s", "list", &i, 0));
    EXPECT_EQ(i, 5);
    float f = 7;
    EXPECT_FALSE(c.ReadFloat("s", "none", &f));
    EXPECT_EQ(f, 7);
    EXPECT_FALSE(c.ReadFloatDefault("s", "none", &f, 3));
    EXPECT_EQ(f, 3);
    EXPECT_TRUE(c.ReadFloatDefault("s", "f", &f, 3));
    EXPECT_EQ(f, 0.5f);
}

TEST(ConfigGetters, FloatsIgnoreTheProcessLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale may overwrite the string behind old.
    std::string saved = old ? old : "C";
    // With a decimal comma, a locale-bound parser would stop at the dot and read 0. A failed
    // setlocale changes nothing, so the skip needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    Text t("[s]\nf = 0.5");
    float f = t.config.GetFloat("s", "f", 0);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(f, 0.5f);
}

TEST(ConfigGetters, BooleansEnumerationsAndFlags)
{
    Text t("[s]\na = on\nb = yes, on\nc = maybe\nd = Off\ne = yes,,on\nmode = Fly\n");
    CConfig& c = t.config;
    // Flag values are added, not combined by OR: yes and on are both 1 and together give 2. An
    // unknown name adds nothing, and the default applies only to a missing key.
    EXPECT_EQ(c.GetFlags("s", "a", BoolTable, 0), 1);
    EXPECT_EQ(c.GetFlags("s", "b", BoolTable, 0), 2);
    EXPECT_EQ(c.GetFlags("s", "c", BoolTable, 0), 0);
    EXPECT_EQ(c.GetFlags("s", "d", BoolTable, 1), 0);
    EXPECT_EQ(c.GetFlags("s", "e", BoolTable, 0), 1) << "the first empty element ends the list";
    EXPECT_EQ(c.GetFlags("s", "none", BoolTable, 1), 1);
    int out = 9;
    EXPECT_EQ(c.ReadFlags("s", "none", BoolTable, &out), 0);
    EXPECT_EQ(out, 9);
    EXPECT_EQ(c.ReadFlags("s", "b", BoolTable, &out), 0);
    EXPECT_EQ(out, 2);

    // The last argument of GetEnum is a row index, not a value: "on" matches no name here, so
    // index 2 gives 30. The null name ends the table.
    const SNameValue styles[] = {{"fixed", 10}, {"fly", 20}, {"free", 30}, {nullptr, 0}};
    EXPECT_EQ(c.GetEnum("s", "mode", styles, 0), 20);
    EXPECT_EQ(c.GetEnum("s", "a", styles, 2), 30);
    EXPECT_EQ(c.GetEnum("s", "none", styles, 0), 10);
}

TEST(ConfigGetters, ColoursAndVectors)
{
    Text t("[s]\ncol = 255,128,0,64\nshort = 1,2\nv = 1.5, 2, 3, 4\nv1 = 7\n");
    CConfig& c = t.config;
    // The text order is red, green, blue, alpha, and alpha goes to the top byte: 255,128,0,64
    // becomes 0x40FF8000. Absent elements count as 0. ReadColor stores the bytes as blue, green,
    // red, alpha.
    EXPECT_EQ(c.GetColor("s", "col", 0), 0x40FF8000u);
    EXPECT_EQ(c.GetColor("s", "short", 0), 0x00010200u);
    EXPECT_EQ(c.GetColor("s", "none", 0x12345678u), 0x12345678u);
    BYTE bgra[4] = {};
    ASSERT_TRUE(c.ReadColor("s", "col", bgra));
    EXPECT_EQ(bgra[0], 0x00);
    EXPECT_EQ(bgra[1], 0x80);
    EXPECT_EQ(bgra[2], 0xFF);
    EXPECT_EQ(bgra[3], 0x40);
    EXPECT_FALSE(c.ReadColor("s", "none", bgra));

    float v[4] = {9, 9, 9, 9};
    ASSERT_TRUE(c.ReadVec2("s", "v", v));
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[1], 2.0f);
    ASSERT_TRUE(c.ReadVec4("s", "v", v));
    EXPECT_EQ(v[3], 4.0f);
    // Components missing from a present value are set to 0, not left at their old contents. For a
    // missing key GetVec3 fills in its defaults and returns true.
    ASSERT_TRUE(c.ReadVec3("s", "v1", v));
    EXPECT_EQ(v[0], 7.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_FALSE(c.ReadVec3("s", "none", v));
    EXPECT_TRUE(c.GetVec3("s", "none", v, 1, 2, 3));
    EXPECT_EQ(v[2], 3.0f);
}

TEST(ConfigSections, RemoveAndCollectKeepLookupsRight)
{
    Text t("[a]\nk = 1\n[b]\nk = 2\n[c]\nk = 3\n");
    CConfig& c = t.config;
    // This lookup has to come before the removal: c then moves from index 2 to 1, and a position
    // remembered from here would be past the end.
    EXPECT_EQ(c.GetInt("c", "k", 0), 3);
    c.RemoveSection("b");
    EXPECT_FALSE(c.SectionExists("b"));
    EXPECT_EQ(c.GetInt("c", "k", 0), 3);
    EXPECT_EQ(c.GetInt("a", "k", 0), 1);
    c.RemoveSection("c");
    c.RemoveSection("none");
    EXPECT_EQ(c.GetInt("c", "k", 0), 0);
    EXPECT_EQ(c.SectionCount(), 1);
    CDynArray<SConfigSection*> collected;
    c.CollectSection("A", collected);
    ASSERT_EQ(collected.count, 1);
    EXPECT_STREQ(collected[0]->name, "a");
}

TEST(ConfigSections, VariablesOfTheSystemConfiguration)
{
    // Without a system configuration a variable reads as 0. The checks are EXPECTs, which go on
    // after a failure, so the pointer is reset before system is destroyed.
    EXPECT_EQ(CConfig::GetIntVariable("speed"), 0);
    Text system("[variables]\nspeed = 12, 5\nscale = 0.25\n");
    pSystemConfig = &system.config;
    EXPECT_EQ(CConfig::GetIntVariable("speed"), 12);
    EXPECT_EQ(CConfig::GetFloatVariable("scale"), 0.25f);
    EXPECT_EQ(CConfig::GetFloatVariable("none"), 0.0f);
    pSystemConfig = nullptr;
}

TEST(ConfigStrings, ListsTrimsAndLookups)
{
    char s[] = " \t x y \r\n";
    EXPECT_STREQ(Trim(s), "x y");
    char l[] = "  a ";
    EXPECT_STREQ(TrimLeft(l), "a ");
    EXPECT_STREQ(GetExtension("data\\x.tar.gz"), "tar.gz");
    EXPECT_EQ(GetExtension("noext"), nullptr);
    EXPECT_EQ(GetListCount(""), 1);
    EXPECT_EQ(GetListCount("1,2, 3"), 3);
    EXPECT_STREQ(FindListElement("1,2, 3", 2), " 3");
    EXPECT_EQ(FindListElement("1,2, 3", 3), nullptr);
    char out[kConfigValueSize];
    EXPECT_STREQ(CopyListElement(out, " a ,b"), " a ");
    // GetListItem trims both the element and the default, whereas CopyListElement keeps the
    // blanks.
    EXPECT_STREQ(GetListItem(out, "a, b ,c", 1, "d"), "b");
    EXPECT_STREQ(GetListItem(out, "a", 4, "  dflt "), "dflt");
    EXPECT_EQ(LookupName(BoolTable, "YES"), 1);
    EXPECT_EQ(LookupName(BoolTable, "maybe"), -1);
    EXPECT_EQ(LookupListItem(BoolTable, "on, Off", 1), 0);
    EXPECT_EQ(LookupListItem(BoolTable, "on", 1), -1);
    char r[] = "a\\b\\c";
    ReplaceChar(r, '\\', '/');
    EXPECT_STREQ(r, "a/b/c");
}

} // namespace
