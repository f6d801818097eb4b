/*
 * Checks the platform layer's COM services: GUID text, per-thread initialisation, object creation,
 * library loading, class object registration, the free-threaded marshaler and global memory
 * blocks. Creation is followed along two routes, through a library path written to the test's own
 * registry file and through a class object registered in the process. Tests that create objects
 * use a fixture that prepares the private registry before initialising COM, while the others run
 * without it. Small hand-counted objects make the references taken and returned by the platform
 * visible.
 */
#include "TestSupport.h"

#include "skivnetwork/SkivNetwork.h"

#include <platform/com.h>
#include <platform/registry.h>

#include <cstring>

namespace {

// Pairs one CoInitialize with one CoUninitialize around each test, so the thread's initialisation
// count does not leak into the next.
class ComTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        // Runs first so that KELVOR_REGISTRY already names this test's own file when COM is
        // initialised and classes are looked up.
        SessionTest::SetUp();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override { CoUninitialize(); }

    // Writes the library path as the unnamed value of CLSID\{guid}\InprocServer32, where creation
    // looks for it. The path is not checked, so a test can also register a library that does not
    // exist.
    void RegisterInproc(REFCLSID clsid, const std::string& path)
    {
        char guid[kGuidTextLength + 1];
        StringFromGUID2(clsid, guid, sizeof guid);
        std::string key = std::string("CLSID\\") + guid + "\\InprocServer32";
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        // The byte count of a REG_SZ value includes the terminating NUL, hence the added one.
        RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>(path.size() + 1));
        RegCloseKey(h);
    }
};

TEST(GuidText, FormatsUpperCaseAndParsesEitherCase)
{
    char text[kGuidTextLength + 1];
    // The text has 32 hex digits, 4 hyphens and 2 braces, which is 38 characters; the result 39
    // also counts the NUL. A 38-byte buffer is therefore one too small and gives 0.
    ASSERT_EQ(StringFromGUID2(CLSID_SkivLANNetworkEx, text, sizeof text), 39);
    EXPECT_STREQ(text, "{8E1A9C05-7ADC-11D5-B8DB-0040053DDE98}");
    EXPECT_EQ(StringFromGUID2(CLSID_SkivLANNetworkEx, text, 38), 0);

    CLSID g{};
    ASSERT_EQ(CLSIDFromString("{51782a64-0359-11d5-b8d6-0040053dde98}", &g), S_OK);
    EXPECT_TRUE(g == CLSID_SkivLANNetwork);

    // The texts include missing braces, a missing hyphen, the non-hex digit G, a trailing
    // character and a space in place of a digit. Parsing has to match the whole text, not just a
    // valid beginning.
    for (const char* bad : {"", "{", "51782A64-0359-11D5-B8D6-0040053DDE98", "{51782A64-0359-11D5-B8D6-0040053DDE98",
                            "{51782A64-0359-11D5-B8D60040053DDE98}", "{51782A64-0359-11D5-B8D6-0040053DDE9G}",
                            "{51782A64-0359-11D5-B8D6-0040053DDE98}x", "{5178 A64-0359-11D5-B8D6-0040053DDE98}"})
        EXPECT_EQ(CLSIDFromString(bad, &g), CO_E_CLASSSTRING) << bad;
}

// Uses no fixture, because the fixture's own CoInitialize would turn the first S_OK here into
// S_FALSE and leave COM usable at the end.
TEST(ComInit, CountsPerThreadAndToleratesExtraUninitialise)
{
    CoUninitialize(); // nothing to undo: ignored
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    // Starts as a non-null value so the later check proves that a failed creation clears the
    // pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, CLSCTX_ALL, IID_ISkivLANNetworkEx, &p),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(p, nullptr);
}

TEST_F(ComTest, UnregisteredClassAndMissingLibrary)
{
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, CLSCTX_ALL, IID_ISkivLANNetworkEx, &p),
              REGDB_E_CLASSNOTREG);
    // With the key present, the failure moves from the class lookup to the library load, and the
    // error code changes with it.
    RegisterInproc(CLSID_SkivLANNetworkEx, folder + "Nowhere.dll");
    EXPECT_EQ(CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, CLSCTX_ALL, IID_ISkivLANNetworkEx, &p),
              HRESULT_MOD_NOT_FOUND);
    EXPECT_EQ(p, nullptr);
}

TEST_F(ComTest, CreatesThroughTheRegisteredLibraryUnderItsWindowsName)
{
    // Registered as a Windows-style path in other letter case: folder\TESTCOM.DLL
    // stands for folder/libtestcom.so.
    std::string path = testsupport::TestBinFolder();
    for (char& c : path)
        if (c == '/')
            c = '\\';
    RegisterInproc(CLSID_SkivLANNetworkEx, path + "TestCom.DLL");
    ISkivLANNetworkEx* net = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, CLSCTX_ALL, IID_ISkivLANNetworkEx,
                               reinterpret_cast<void**>(&net)),
              S_OK);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->SetAddress("127.0.0.1"), S_OK);
    IUnknown* unk = nullptr;
    EXPECT_EQ(net->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    // Creation left one reference and QueryInterface made it two, so this release returns 1. The
    // refused interface below adds none, which is why the last release returns 0.
    EXPECT_EQ(unk->Release(), 1u);
    void* other = nullptr;
    EXPECT_EQ(net->QueryInterface(IID_ISkivLANNetwork, &other), E_NOINTERFACE);
    EXPECT_EQ(net->Release(), 0u);

    // The class it does not serve.
    RegisterInproc(CLSID_SkivLANNetwork, path + "TestCom.DLL");
    // The library loads this time, but its DllGetClassObject turns the class id down, and that
    // code reaches the caller unchanged.
    EXPECT_EQ(CoCreateInstance(CLSID_SkivLANNetwork, nullptr, CLSCTX_ALL, IID_ISkivLANNetwork, &other),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ComTest, LibraryLoaderMapsNamesAndFindsExports)
{
    std::string lower = testsupport::TestBinFolder() + "testcom.dll";
    // The file on disk is libtestcom.so, so the loader has to add the prefix and swap the
    // extension.
    HMODULE m = LoadLibraryA(lower.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_NE(GetProcAddress(m, "DllRegisterServer"), nullptr);
    EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(LoadLibraryA((folder + "absent.dll").c_str()), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
}

// A class object registered in the process, found before the registry.
class CountingFactory final : public IClassFactory {
public:
    // Counts real references, unlike a factory with fixed results. The count starts at 1 for the
    // test's own hold, so returning to 1 shows that the platform gave back what it took.
    int created = 0;
    int refs = 1;
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT CreateInstance(IUnknown*, REFIID, void** object) override
    {
        ++created;
        *object = nullptr;
        // Serves as a signature: seeing this code come out of CoCreateInstance shows that the call
        // reached this factory.
        return E_NOTIMPL;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST_F(ComTest, ProcessClassObjectsAnswerLocalServerContextsUntilRevoked)
{
    CountingFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_SkivLANNetworkEx, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, CLSCTX_ALL, IID_ISkivLANNetworkEx, &p), E_NOTIMPL);
    EXPECT_EQ(factory.created, 1);
    // An in-process context does not consider the registered class object, and the private
    // registry has no entry, so the class counts as unregistered.
    EXPECT_EQ(CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, CLSCTX_INPROC_SERVER, IID_ISkivLANNetworkEx, &p),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.refs, 1);
    // A cookie is good for one revocation; the second attempt is an error, not a silent success.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, CLSCTX_ALL, IID_ISkivLANNetworkEx, &p),
              REGDB_E_CLASSNOTREG);
}

// An outer object that aggregates the free-threaded marshaler.
class Outer final : public IUnknown {
public:
    // Holds the marshaler's own reference, which the test releases last. QueryInterface for
    // IMarshal uses it unchecked, so it must be set before that call.
    IUnknown* inner = nullptr;
    int refs = 1;
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown) {
            *object = this;
            AddRef();
            return S_OK;
        }
        if (iid == IID_IMarshal)
            return inner->QueryInterface(iid, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
};

TEST(FreeThreadedMarshaler, AnswersMarshalAndDelegatesToTheOuterObject)
{
    Outer outer;
    ASSERT_EQ(CoCreateFreeThreadedMarshaler(&outer, &outer.inner), S_OK);
    IMarshal* marshal = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
    EXPECT_EQ(outer.refs, 2); // the marshal face counts on the outer object
    IUnknown* back = nullptr;
    // COM identity requires an aggregated part to give the outer object's IUnknown, which the
    // pointer comparison below confirms.
    ASSERT_EQ(marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, &outer);
    back->Release();
    marshal->Release();
    EXPECT_EQ(outer.refs, 1);
    // The inner object keeps a separate count for its owner, so this final release destroys it
    // without touching outer.refs.
    EXPECT_EQ(outer.inner->Release(), 0u);
}

TEST(GlobalMemory, BlocksKnowTheirSizeAndRefuseStrangeHandles)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 40u);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(p[i], 0);
    // Locks nest and return the same address, so two locks need two unlocks before the block
    // counts as unlocked.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    EXPECT_FALSE(GlobalUnlock(h)); // now unlocked
    EXPECT_EQ(GlobalFree(h), nullptr);

    int local = 0;
    // Covers a handle that was just freed, an address that never was a handle, and null.
    // GlobalFree reports failure by returning its argument, so for null the result looks the same
    // as success.
    for (HGLOBAL strange : {h, static_cast<HGLOBAL>(&local), static_cast<HGLOBAL>(nullptr)}) {
        EXPECT_EQ(GlobalLock(strange), nullptr);
        EXPECT_EQ(GlobalSize(strange), 0u);
        EXPECT_EQ(GlobalFree(strange), strange);
    }
}

} // namespace
