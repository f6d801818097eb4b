// The module: its four exports, the class factories of both classes, the
// count of live objects and locks, and the registered window message.
#include "skivnetwork/Registration.h"
#include "skivnetwork/SkivLANNetwork.h"
#include "skivnetwork/SkivLANNetworkEx.h"

#include <atomic>

// Hands out the library's two classes through COM and tells the system when it may be unloaded.
// DllGetClassObject matches the class id to a static factory, whose CreateInstance builds the
// object and asks it for the wanted interface. ModuleLock and ModuleUnlock move the one count that
// DllCanUnloadNow tests.
#define SKIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Atomic, so that calls from several threads lose no count.
std::atomic<long> g_locks{0};
// Registered as the library loads, before any object can post.
const UINT g_netMessage = RegisterWindowMessage(kNetWindowMessageName);

template <class T>
class CFactory final : public IClassFactory {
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
    // The factories are static: their counts do not hold the module.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        T* created = nullptr;
        // A C++ exception must not cross the COM boundary, so anything thrown while constructing
        // is reported as E_OUTOFMEMORY.
        try {
            created = new T;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = created->QueryInterface(iid, object);
        // Gives up the creation reference: after a successful query the caller's reference keeps
        // the object alive, and after a refused one nothing does, so it is destroyed here.
        created->Release();
        return hr;
    }

    HRESULT LockServer(BOOL lock) override
    {
        // Calls must pair up: two locks and one unlock still leave 1 in the count, and
        // DllCanUnloadNow answers S_FALSE.
        if (lock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }
};

CFactory<CSkivLANNetwork> g_plainFactory;
CFactory<CSkivLANNetworkEx> g_exFactory;

}  // namespace

UINT NetWindowMessage()
{
    return g_netMessage;
}

void ModuleLock()
{
    ++g_locks;
}

void ModuleUnlock()
{
    --g_locks;
}

SKIV_EXPORT HRESULT DllCanUnloadNow()
{
    return g_locks == 0 ? S_OK : S_FALSE;
}

SKIV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_SkivLANNetwork)
        return g_plainFactory.QueryInterface(iid, object);
    if (clsid == CLSID_SkivLANNetworkEx)
        return g_exFactory.QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

SKIV_EXPORT HRESULT DllRegisterServer()
{
    return RegisterModule();
}

SKIV_EXPORT HRESULT DllUnregisterServer()
{
    return UnregisterModule();
}
