/*
 * Checks the registry calls against the text file that stands behind them, whose path comes from
 * KELVOR_REGISTRY. Set, Get and KeyExists open and close a key around one operation, so what one
 * call stores reaches the next through the registry itself. The tests then edit, copy, replace or
 * damage the file between calls and look at what the calls make of it. Other tests pin down the
 * error codes, sizes and handle rules that callers of the Windows functions expect.
 */
#include "TestSupport.h"

#include <platform/registry.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace {

using testsupport::ReadText;

class RegistryTest : public testsupport::SessionTest {
protected:
    // Creates the key if it is missing and stores a text value; a null name sets the default
    // value. Returns the first error, or the result of the write.
    LONG Set(HKEY root, const char* key, const char* name, const char* value)
    {
        HKEY h = nullptr;
        LONG r = RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
        if (r != ERROR_SUCCESS)
            return r;
        // The size counts the terminator, which the reading helper relies on when it turns the
        // buffer into a string.
        r = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>(std::strlen(value) + 1));
        RegCloseKey(h);
        return r;
    }

    // The value's text, or "<missing>".
    std::string Get(HKEY root, const char* key, const char* name)
    {
        HKEY h = nullptr;
        if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
            return "<missing>";
        // A text that needs more than 512 bytes would make the query fail and be reported as
        // missing.
        char buf[512];
        DWORD size = sizeof buf;
        DWORD type = 0;
        LONG r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(h);
        if (r != ERROR_SUCCESS || type != REG_SZ)
            return "<missing>";
        return std::string(buf);
    }

    // Opens without creating, so asking does not bring the key into being.
    bool KeyExists(HKEY root, const char* key)
    {
        HKEY h = nullptr;
        if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
            return false;
        RegCloseKey(h);
        return true;
    }
};

TEST_F(RegistryTest, ClassesRootIsMachineSoftwareClassesWithCaselessNames)
{
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\CLASSES\\CLSID\\{8E1A9C05-7ADC-11D5-B8DB-0040053DDE98}",
                  nullptr, "upper"),
              ERROR_SUCCESS);
    // Written under the machine root, read through the classes root, and the next pair goes the
    // other way: both names reach one tree. An empty value name means the default value, just like
    // null.
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, "clsid\\{8e1a9c05-7adc-11d5-b8db-0040053dde98}", ""), "upper");
    ASSERT_EQ(Set(HKEY_CLASSES_ROOT, "CLSID\\{8E1A9C05-7ADC-11d5-B8DB-0040053DDE98}", "ThreadingModel", "Apartment"),
              ERROR_SUCCESS);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Clsid\\{8E1A9C05-7ADC-11D5-B8DB-0040053DDE98}",
                  "threadingmodel"),
              "Apartment");
}

TEST_F(RegistryTest, ValuesSurviveTheFileAndAreReadBackElsewhere)
{
    // Holds the characters that have a meaning in the file, such as the equals sign, percent,
    // brackets and line breaks. Unless they are escaped on writing, the value would be split or
    // cut when it is read back.
    const char* tricky = "a=b%c#d[e]\\f\ng\r\th@";
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\Kelvor\\Odd]Key[", "#name=with@", tricky), ERROR_SUCCESS);
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\Kelvor", nullptr, "default"), ERROR_SUCCESS);
    HKEY h = nullptr;
    // A key without any values has to be kept as well, though there is no value line to carry it.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kelvor\\Empty", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);

    // A copy of the file under another name reads back to the same tree.
    std::string copy = folder + "copy";
    {
        // The block closes the stream, so the copy is complete before the next call reads it.
        std::ofstream(copy, std::ios::binary) << ReadText(registry);
    }
    ::setenv("KELVOR_REGISTRY", copy.c_str(), 1);
    // The answers now have to come from the copy, not from anything remembered about the first
    // file.
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "software\\kelvor\\odd]key[", "#NAME=WITH@"), tricky);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\Kelvor", nullptr), "default");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Kelvor\\Empty"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Kelvor\\Other"));
}

TEST_F(RegistryTest, ChangesReplaceTheFileWholeAndLeaveNoTemporaryFile)
{
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\A", "v", "old"), ERROR_SUCCESS);
    std::string before = ReadText(registry);
    // A second name for the old file keeps the old bytes only when the new
    // file was renamed into place instead of written over the old one.
    std::string link = folder + "old-link";
    ASSERT_EQ(::link(registry.c_str(), link.c_str()), 0);
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\A", "v", "new"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(link), before);
    EXPECT_NE(ReadText(registry), before);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\A", "v"), "new");

    // Counts the names that do not start with a dot, which also leaves out the folder's own two
    // entries.
    int files = 0;
    DIR* dir = ::opendir(folder.c_str());
    while (dirent* e = ::readdir(dir))
        files += e->d_name[0] != '.';
    ::closedir(dir);
    EXPECT_EQ(files, 3); // registry, old-link, test.log
}

TEST_F(RegistryTest, AnotherWriterIsSeenAtTheNextCall)
{
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\A", "v", "mine"), ERROR_SUCCESS);
    std::ofstream(registry + ".new") << "[Software\\A]\nv=theirs\n";
    // Takes the place of another process that swaps the file. The value this process wrote earlier
    // must not hide the new one.
    ASSERT_EQ(::rename((registry + ".new").c_str(), registry.c_str()), 0);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\A", "v"), "theirs");
}

TEST_F(RegistryTest, ADamagedFileKeepsWhatStillReads)
{
    {
        std::ofstream out(registry, std::ios::binary);
        // Lines before the first section, broken section heads and bytes that are no text: all are
        // to be skipped without giving up on the rest.
        out << "no section yet=ignored\n[\n[]\n@=at the root\n\x01\x02\xff garbage\n";
        // The doubled backslash is read as a single separator, and percent signs that start no
        // valid escape stay as they are, so the key is Good% and the value %zz. The line of 20000
        // characters must not end the reading either.
        out << "[Software\\\\Good%]\nvalue%4=%zz\n=empty name\n" << std::string(20000, 'x') << "\n";
        out << "[Software\\Good]\n@=kept\nbroken line without equals\n";
    }
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\Good", nullptr), "kept");
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\Good%", "value%4"), "%zz");
    // Writing it back keeps the good part.
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\Other", "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\Good", nullptr), "kept");
}

TEST_F(RegistryTest, AnUnwritableFileRefusesNewKeysAndKeepsNothingOfThem)
{
    ::setenv("KELVOR_REGISTRY", "/proc/kelvor-no-such-folder/registry", 1);
    HKEY h = nullptr;
    EXPECT_NE(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\A", 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(h, nullptr);
    // The key must not linger in memory after it could not be saved.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\A"));
}

TEST_F(RegistryTest, QueriesReportSizesAndMissingValues)
{
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\A", nullptr, "12345"), ERROR_SUCCESS);
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\A", 0, KEY_READ, &h), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(h, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // Asking without a buffer gives the size needed: five characters and the terminator.
    EXPECT_EQ(size, 6u);
    char small[3];
    size = sizeof small;
    // Three bytes are too few. The call reports the 6 bytes needed, so the caller can try again
    // with a larger buffer.
    EXPECT_EQ(RegQueryValueExA(h, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueExA(h, "absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A value type other than text is refused at writing.
    EXPECT_EQ(RegSetValueExA(h, "n", 0, 4 /* a number */, reinterpret_cast<const BYTE*>("1234"), 4),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    // A closed handle is recognised as such, so closing it twice gives an error code.
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\B", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeletingKeysAndTrees)
{
    // Creating the deep key also creates {X} above it, which the deletions below need.
    ASSERT_EQ(Set(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", nullptr, "path"), ERROR_SUCCESS);
    ASSERT_EQ(Set(HKEY_CLASSES_ROOT, "CLSID\\{Y}", nullptr, "keep"), ERROR_SUCCESS);
    HKEY open = nullptr;
    // Stays open across the deletion, to see what a handle to a vanished key does.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", 0, KEY_READ, &open), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_ACCESS_DENIED); // has a subkey
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "clsid\\{x}"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{X}"));
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, "CLSID\\{Y}", nullptr), "keep");

    DWORD size = 0;
    // The handle itself is still valid and has to be closed; it is the key behind it that is
    // reported as deleted.
    EXPECT_EQ(RegQueryValueExA(open, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(open);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{Y}"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{Y}"), ERROR_FILE_NOT_FOUND);
}

} // namespace
