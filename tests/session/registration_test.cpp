/*
 * Walks RegisterNetworkInterface through its outcomes: the class is already there, the library
 * registers itself, the library refuses and the game writes the keys, or no library is found. The
 * fixture steers this with a shared folder that may hold a test library and with an environment
 * variable that makes the library refuse. What happened is read back from the log lines and from
 * the registry. Shared folder and variable belong to the whole process, so they are put back after
 * each test.
 */
#include "FakeNetwork.h"
#include "TestSupport.h"

#include "game/NetworkRegistration.h"

#include <platform/com.h>
#include <platform/registry.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using testsupport::ReadText;

class RegistrationTest : public testsupport::SessionTest {
protected:
    // The base set-up comes first, as it provides the folder that LibraryFolder builds in. The
    // shared folder is saved here because the tests, and a failed registration too, change it.
    void SetUp() override
    {
        SessionTest::SetUp();
        ::unsetenv("KELVOR_TESTCOM_REFUSE");
        GetSharedFolder(savedShared);
    }
    void TearDown() override
    {
        ::unsetenv("KELVOR_TESTCOM_REFUSE");
        SetSharedFolder(savedShared);
    }

    // A folder holding the test class library under the network library's name.
    std::string LibraryFolder()
    {
        // The closing slash is needed: file names are appended to the folder as they are.
        std::string dir = folder + "Shared/";
        ::mkdir(dir.c_str(), 0700);
        // The stream is a temporary that closes at the end of the statement, so the library is
        // complete on disk before anything loads it. Calls that name SkivNetwork.dll end up at
        // this file.
        std::ofstream(dir + "libskivnetwork.so", std::ios::binary)
            << ReadText(testsupport::TestBinFolder() + "libtestcom.so");
        return dir;
    }

    // Reads a text value under the machine root; a null name means the key's default value. Two
    // different markers tell a missing key from a key that exists without that value, and the
    // tests below depend on the difference.
    std::string Value(const std::string& key, const char* name = nullptr)
    {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return "<no key>";
        char buf[1024];
        DWORD size = sizeof buf;
        LONG r = RegQueryValueExA(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(h);
        return r == ERROR_SUCCESS ? std::string(buf) : "<no value>";
    }

    char savedShared[kSharedFolderSize];
};

TEST_F(RegistrationTest, AClassAlreadyThereTouchesNothing)
{
    testsupport::FakeNetworkFactory network;
    network.Register();
    EXPECT_TRUE(RegisterNetworkInterface(false));
    network.Revoke();
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Network interface registered early."});
    struct stat st;
    // No registry file exists at all, so finding the class ready ended the work before any key was
    // written.
    EXPECT_NE(::stat(registry.c_str(), &st), 0) << "the registry was not written";
    // The object made to find out whether the class exists was released again.
    EXPECT_EQ(network.state.objects, 0);
}

TEST_F(RegistrationTest, TheLibraryRegistersItself)
{
    std::string dir = LibraryFolder();
    SetSharedFolder(dir.c_str());
    EXPECT_TRUE(RegisterNetworkInterface(false));
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Network interface successfully registered ."});
    // Written by the test library when its DllRegisterServer runs, which proves that the call got
    // through.
    EXPECT_EQ(Value("Software\\KelvorTest", "DllRegisterServer"), "called");
    // The type library key belongs to the manual way, so its absence shows that this way was not
    // taken.
    EXPECT_EQ(Value("Software\\CLASSES\\TypeLib\\{51782A63-0359-11D5-B8D6-0040053DDE98}"), "<no key>");
}

TEST_F(RegistrationTest, WhenTheLibraryRefusesTheGameWritesTheKeys)
{
    ::setenv("KELVOR_TESTCOM_REFUSE", "1", 1);
    std::string dir = LibraryFolder();
    SetSharedFolder(dir.c_str());
    EXPECT_TRUE(RegisterNetworkInterface(false));
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Network interface registered manually."});
    // The library was asked first, and its refusal is what led to the manual keys.
    EXPECT_EQ(Value("Software\\KelvorTest", "DllRegisterServer"), "called");

    const std::string lib = "{51782A63-0359-11D5-B8D6-0040053DDE98}";
    // The keys name the library in its Windows form, not the .so file that lies in the folder.
    const std::string path = dir + "SkivNetwork.dll";
    const std::string tl = "Software\\CLASSES\\TypeLib\\" + lib;
    // The key is there as a parent for the ones below but has no default value; "<no key>" would
    // be a failure here.
    EXPECT_EQ(Value(tl), "<no value>");
    EXPECT_EQ(Value(tl + "\\1.0"), "SkivNetwork 1.0 Type Library");
    EXPECT_EQ(Value(tl + "\\1.0\\FLAGS"), "0");
    EXPECT_EQ(Value(tl + "\\1.0\\0"), "<no value>");
    EXPECT_EQ(Value(tl + "\\1.0\\0\\win32"), path);
    EXPECT_EQ(Value(tl + "\\1.0\\HELPDIR"), dir);
    // Both classes live in one library, so they share its path and type library and differ in
    // identifier and name.
    const struct {
        const char* cls;
        const char* name;
    } classes[] = {{"{51782A64-0359-11D5-B8D6-0040053DDE98}", "SkivLANNetwork"},
                   {"{8E1A9C05-7ADC-11D5-B8DB-0040053DDE98}", "SkivLANNetworkEx"}};
    for (const auto& c : classes) {
        const std::string description = std::string(c.name) + " Class";
        // SkivLANNetwork gives SkivNetwork.SkivLANNetwork as the name without a version and the
        // same with .1 as the versioned one. Both have to lead back to the class identifier, and
        // CurVer leads from the first to the second.
        const std::string prog = std::string("SkivNetwork.") + c.name;
        const std::string key = std::string("Software\\CLASSES\\CLSID\\") + c.cls;
        EXPECT_EQ(Value(key), description);
        EXPECT_EQ(Value(key + "\\ProgID"), prog + ".1");
        EXPECT_EQ(Value(key + "\\VersionIndependentProgID"), prog);
        EXPECT_EQ(Value(key + "\\InprocServer32"), path);
        EXPECT_EQ(Value(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(Value(key + "\\TypeLib"), lib);
        EXPECT_EQ(Value("Software\\CLASSES\\" + prog), description);
        EXPECT_EQ(Value("Software\\CLASSES\\" + prog + "\\CLSID"), c.cls);
        EXPECT_EQ(Value("Software\\CLASSES\\" + prog + "\\CurVer"), prog + ".1");
        EXPECT_EQ(Value("Software\\CLASSES\\" + prog + ".1"), description);
        EXPECT_EQ(Value("Software\\CLASSES\\" + prog + ".1\\CLSID"), c.cls);
    }
}

TEST_F(RegistrationTest, NothingToBeFoundFailsTwiceAndLeavesTheProgramFolder)
{
    std::string empty = folder + "Empty/";
    ::mkdir(empty.c_str(), 0700);
    SetSharedFolder(empty.c_str());
    EXPECT_FALSE(RegisterNetworkInterface(false));
    // The number is the HRESULT 8007007E read as a signed value; it wraps Win32 error 126, module
    // not found. It is logged once for each of the two attempts.
    EXPECT_EQ(CountLogged("Can't register Network interface. Error code -2147024770(8007007E)."), 2);
    char shared[kSharedFolderSize];
    char program[kSharedFolderSize];
    GetSharedFolder(shared);
    GetProgramFolder(program);
    // The failed call moved the shared folder to the program folder and left it there.
    EXPECT_STREQ(shared, program);
    EXPECT_EQ(std::string(program), testsupport::TestBinFolder());
}

TEST_F(RegistrationTest, CallDllRegisterServerLowerCasesItsPath)
{
    std::string dir = LibraryFolder();
    std::string path = dir + "SkivNetwork.DLL";
    std::string lower = path;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The path is changed in place, so the caller must pass a writable buffer. The folder part is
    // lowered too: Shared/ ends up as shared/.
    EXPECT_TRUE(CallDllRegisterServer(path.data()));
    EXPECT_EQ(path, lower);
    std::string missing = folder + "nothing.dll";
    EXPECT_FALSE(CallDllRegisterServer(missing.data()));
    ::setenv("KELVOR_TESTCOM_REFUSE", "1", 1);
    // Built anew, since the first call left the string in lower case.
    path = dir + "SkivNetwork.dll";
    EXPECT_FALSE(CallDllRegisterServer(path.data()));
}

TEST_F(RegistrationTest, ManualRegistrationStopsAtTheFirstKeyItCannotCreate)
{
    ::setenv("KELVOR_REGISTRY", "/proc/kelvor-no-such-folder/registry", 1);
    // The registry's path lies where no file can be created, so the very first key fails and the
    // whole registration reports false.
    EXPECT_FALSE(RegisterServerManually("/games/"));
}

} // namespace
