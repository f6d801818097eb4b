// A small in-process class server for the tests: it serves the network
// library's Ex class with an object that answers nothing but IUnknown and its
// interface. Its DllRegisterServer records the call under
// HKLM\Software\KelvorTest and registers the class at its own path, unless
// KELVOR_TESTCOM_REFUSE is set, when it fails without writing anything else.
#include "skivnetwork/SkivNetwork.h"

#include <platform/registry.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

// C linkage keeps the exported names unmangled, so GetProcAddress finds them by their plain text,
// and default visibility exports them even in a build that hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Together with g_locks this decides whether the library may be unloaded. Both are atomic because
// COM objects can be created and released on different threads.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

class TestNetwork final : public ComRefCounted<ISkivLANNetworkEx> {
public:
    TestNetwork() { ++g_objects; }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISkivLANNetworkEx) {
            *object = static_cast<ISkivLANNetworkEx*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Send(UINT, UINT, UINT, BYTE*, int, LONG) override { return E_NOTIMPL; }
    HRESULT SendToGroup(UINT, UINT, UINT, BYTE*, int, LONG) override { return E_NOTIMPL; }
    HRESULT SendToAll(UINT, UINT, BYTE*, int, LONG) override { return E_NOTIMPL; }
    // Reports success without writing any of its outputs, so the caller must have set them
    // beforehand.
    HRESULT Receive(UINT, UINT, UINT*, BYTE*, int*) override { return S_OK; }
    HRESULT Open(IUnknown*, GUID*, int, PlayerRecord*, GroupInfo*, HWND) override { return E_NOTIMPL; }
    HRESULT Close(int, int) override { return S_OK; }
    HRESULT SetAddress(const char*) override { return S_OK; }
    HRESULT SetVoiceChatHandler(VoiceChatHandler) override { return S_OK; }
    HRESULT SendToServer(UINT, UINT, BYTE*, int, LONG) override { return E_NOTIMPL; }
    HRESULT EnumSessions(GUID*, SessionNode**) override { return E_NOTIMPL; }
    HRESULT RefreshSessions(GUID*, SessionNode**) override { return E_NOTIMPL; }
    HRESULT Join(GUID*, PlayerRecord*, GroupInfo*, HWND) override { return E_NOTIMPL; }

private:
    // Private, so outside code cannot delete the object directly and has to go through Release.
    // The count drops only once the object is really destroyed.
    ~TestNetwork() override { --g_objects; }
};

class Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The single static factory is not freed by counting, so fixed values suffice, and references
    // to it do not keep the library loaded.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Checked after the output is cleared, so a refused caller finds null and not a stale
        // pointer.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* n = new TestNetwork;
        HRESULT hr = n->QueryInterface(iid, object);
        // Gives up the creation reference: the count goes 1, 2, 1 when the interface is known, and
        // 1, 0 when it is not, which destroys the object.
        n->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        g_locks += lock ? 1 : -1;
        return S_OK;
    }
};

Factory g_factory;

// Creates the key if it is missing and returns the first registry error. A null name writes the
// key's unnamed value.
LONG SetString(HKEY root, const char* key, const char* name, const char* value)
{
    HKEY h = nullptr;
    LONG r = RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    r = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(h);
    return r;
}

} // namespace

EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!(clsid == CLSID_SkivLANNetworkEx)) {
        if (object)
            *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return g_factory.QueryInterface(iid, object);
}

EXPORT HRESULT DllCanUnloadNow()
{
    // Objects and server locks each keep the library in memory on their own; both counts must be
    // zero.
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

EXPORT HRESULT DllRegisterServer()
{
    // Written before the refusal check, so a test can see that the call took place even when
    // registration fails. Its result does not affect the outcome.
    SetString(HKEY_LOCAL_MACHINE, "Software\\KelvorTest", "DllRegisterServer", "called");
    if (std::getenv("KELVOR_TESTCOM_REFUSE"))
        return SELFREG_E_CLASS;
    Dl_info info{};
    // Asks the dynamic linker which file contains this function, so the registered path follows
    // the library wherever it was loaded from.
    if (!dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname)
        return SELFREG_E_CLASS;
    // The finished key needs 6 characters for the prefix, 38 for the GUID, 15 for the suffix and 1
    // for the NUL, 60 in all. A longer suffix has to stay within the remaining 20.
    char key[80];
    char guid[kGuidTextLength + 1];
    StringFromGUID2(CLSID_SkivLANNetworkEx, guid, sizeof guid);
    std::strcpy(key, "CLSID\\");
    std::strcat(key, guid);
    std::strcat(key, "\\InprocServer32");
    return SetString(HKEY_CLASSES_ROOT, key, nullptr, info.dli_fname) == ERROR_SUCCESS ? S_OK
                                                                                     : SELFREG_E_CLASS;
}
