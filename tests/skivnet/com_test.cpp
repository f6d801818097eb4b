// The library as a COM server: its interfaces, module lock, registration and
// the methods that work without a session.
#include "SkivHarness.h"

#include "game/NetworkRegistration.h"

#include <platform/registry.h>

#include <cstdlib>
#include <unistd.h>

using namespace skivtest;

namespace {

using CanUnloadFn = HRESULT (*)();
using RegisterFn = HRESULT (*)();

TEST(SkivCom, InterfacesAreAnsweredInMapOrder)
{
    CNetDriver driver;
    ASSERT_TRUE(driver.Loaded());
    // Each class is asked for its own interface, so the checks below run once for the Ex class and
    // once for the other.
    for (auto [clsid, iid] : {std::pair{CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx},
                              std::pair{CLSID_SkivLANNetwork, IID_ISkivLANNetwork}}) {
        auto* net = driver.Create<IUnknown>(clsid, iid);
        ASSERT_NE(net, nullptr);
        void* p = nullptr;
        EXPECT_EQ(net->QueryInterface(IID_IUnknown, &p), S_OK);
        static_cast<IUnknown*>(p)->Release();
        ISupportErrorInfo* info = nullptr;
        ASSERT_EQ(net->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
        EXPECT_EQ(info->InterfaceSupportsErrorInfo(iid), S_OK);
        // Only the class's own interface reports error info; another one gets S_FALSE, which is a
        // success code, so a test with SUCCEEDED would not tell the two apart.
        EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
        info->Release();
        // The marshaler answers IMarshal and counts on the object.
        IUnknown* marshal = nullptr;
        ASSERT_EQ(net->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
        // A different address shows that the marshaler is an object of its own and not a base of
        // the class.
        EXPECT_NE(static_cast<void*>(marshal), static_cast<void*>(net));
        marshal->Release();
        // p still holds the pointer from the IUnknown query, so finding it null afterwards proves
        // that a failed query clears the caller's pointer.
        EXPECT_EQ(net->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
        // Zero means that the references taken by the queries above were all given back; one left
        // over would keep the count above zero.
        EXPECT_EQ(net->Release(), 0u);
    }
    IClassFactory* factory = nullptr;
    // The null GUID names no class, so the library must refuse it before it looks at the interface
    // asked for.
    EXPECT_EQ(driver.getClassObject(GUID_NULL, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST(SkivCom, CanUnloadOnlyWithoutObjectsAndLocks)
{
    CNetDriver driver;
    auto canUnload = reinterpret_cast<CanUnloadFn>(GetProcAddress(driver.module, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // Asked before anything is created, this gives the baseline for the changes below.
    EXPECT_EQ(canUnload(), S_OK);
    auto* net = driver.Create<ISkivLANNetworkEx>(CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx);
    // One living object is enough to hold the module, and its release must let go again.
    EXPECT_EQ(canUnload(), S_FALSE);
    net->Release();
    EXPECT_EQ(canUnload(), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(driver.getClassObject(CLSID_SkivLANNetwork, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->LockServer(TRUE);
    EXPECT_EQ(canUnload(), S_FALSE);
    factory->LockServer(FALSE);
    // The factory is still held here, yet the module may unload: only objects and explicit locks
    // count, so a client that keeps just a factory has to call LockServer.
    EXPECT_EQ(canUnload(), S_OK);
    void* object = nullptr;
    // A non-null outer object is a request for aggregation, which the factory rejects. The factory
    // passes itself merely because it is a valid IUnknown.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    factory->Release();
}

TEST(SkivCom, MethodsWithoutASession)
{
    CNetDriver driver;
    auto* ex = driver.Create<ISkivLANNetworkEx>(CLSID_SkivLANNetworkEx, IID_ISkivLANNetworkEx);
    auto* plain = driver.Create<ISkivLANNetwork>(CLSID_SkivLANNetwork, IID_ISkivLANNetwork);
    // These odd starting values show whether Receive writes to its arguments. With nothing waiting
    // it returns S_OK and leaves 77 and 5 alone, so the return value alone does not tell a caller
    // that a message came.
    UINT cmd = 77;
    int size = 5;
    BYTE data[4] = {1, 2, 3, 4};
    EXPECT_EQ(ex->Receive(1, 2, &cmd, data, &size), S_OK);
    EXPECT_EQ(cmd, 77u);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(ex->SetAddress(nullptr), S_OK);
    // Neither a null address nor one of 300 characters is reported as an error.
    EXPECT_EQ(ex->SetAddress(std::string(300, 'a').c_str()), S_OK);
    EXPECT_EQ(ex->SetVoiceChatHandler(nullptr), S_OK);
    // No session: the Ex class fails, the other answers -1.
    EXPECT_TRUE(FAILED(ex->SendToGroup(1, 1, 59, data, 4, 1)));
    EXPECT_EQ(plain->Send(1, 1, 59, data, 4, 1), -1);
    GUID app = kApp;
    SessionNode* head = nullptr;
    EXPECT_TRUE(FAILED(ex->RefreshSessions(&app, &head)));
    // A failed refresh must not leave a list behind for the caller to walk.
    EXPECT_EQ(head, nullptr);
    GUID none = GUID_NULL;
    PlayerRecord player = MakePlayerRecord(0, "x", kNoPasswordText);
    GroupInfo group = MakeGroupInfo("x", "");
    EXPECT_TRUE(FAILED(ex->Join(&none, &player, &group, driver.window)));
    // Closing without a session succeeds, so a caller can clean up without knowing whether one was
    // opened.
    EXPECT_EQ(ex->Close(1, 0), S_OK);
    ex->Release();
    plain->Release();
}

// Gives each test a registry file of its own, named by the process id, so that runs side by side
// do not see each other's keys.
class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = ::testing::TempDir() + "skivnet_registry_" + std::to_string(getpid());
        // A process id can come round again, so a file left by an earlier run is removed before
        // the first key is written.
        unlink(path.c_str());
        // The path must be set before COM starts or a key is touched; the final 1 replaces a value
        // already in the environment.
        setenv("KELVOR_REGISTRY", path.c_str(), 1);
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        CoUninitialize();
        unlink(path.c_str());
    }
    static std::string Value(const char* key, const char* name = nullptr)
    {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
            return "<none>";
        // The zeroed buffer ends a shorter text that was stored without its terminator.
        char text[1024] = {};
        DWORD size = sizeof text;
        LONG r = RegQueryValueExA(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(h);
        return r == ERROR_SUCCESS ? text : "<none>";
    }
    std::string path;
};

TEST_F(Registration, OwnScriptsAndTheGamesKeysBothLetCOMCreateTheClass)
{
    CNetDriver driver;
    auto reg = reinterpret_cast<RegisterFn>(GetProcAddress(driver.module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<RegisterFn>(GetProcAddress(driver.module, "DllUnregisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_NE(unreg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    EXPECT_EQ(Value("SkivNetwork.SkivLANNetworkEx.1"), "SkivLANNetworkEx Class");
    EXPECT_EQ(Value("SkivNetwork.SkivLANNetwork\\CurVer"), "SkivNetwork.SkivLANNetwork.1");
    // Key names match whatever their case: the script's lower-case "11d5".
    EXPECT_EQ(Value("CLSID\\{51782A64-0359-11d5-B8D6-0040053DDE98}\\InprocServer32", "ThreadingModel"), "Apartment");
    // Only the file name is looked for, since the folder in front of it depends on where the
    // library was built.
    EXPECT_NE(Value("CLSID\\{8E1A9C05-7ADC-11D5-B8DB-0040053DDE98}\\InprocServer32").find("libskivnetwork.so"),
              std::string::npos);
    EXPECT_EQ(Value("CLSID\\{8E1A9C05-7ADC-11D5-B8DB-0040053DDE98}\\TypeLib"),
              "{51782A63-0359-11d5-B8D6-0040053DDE98}");
    void* object = nullptr;
    // COM gets no help from the driver here: it has to find the library through the keys just
    // written.
    ASSERT_EQ(CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, 7, IID_ISkivLANNetworkEx, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();

    ASSERT_EQ(unreg(), S_OK);
    EXPECT_EQ(Value("CLSID\\{8E1A9C05-7ADC-11D5-B8DB-0040053DDE98}"), "<none>");
    EXPECT_EQ(Value("SkivNetwork.SkivLANNetwork"), "<none>");
    // The driver still has the library loaded, so this failure shows that COM goes by the keys and
    // not by what is in memory.
    EXPECT_NE(CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, 7, IID_ISkivLANNetworkEx, &object), S_OK);

    // The keys the game writes by itself (under HKLM\Software\CLASSES) work too.
    std::string folder = driver.folder + "/";
    // The script's keys are gone by now, so the creation below can succeed only through the ones
    // written here. The folder is passed with its trailing slash.
    ASSERT_TRUE(RegisterServerManually(folder.c_str()));
    ASSERT_EQ(CoCreateInstance(CLSID_SkivLANNetwork, nullptr, 7, IID_ISkivLANNetwork, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
}

}  // namespace
