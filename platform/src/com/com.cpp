// Object creation: initialisation counts, the process's own class objects,
// the registry lookup of in-process servers, the free-threaded marshaler and
// the GUID text form.
#include <platform/com.h>
#include <platform/registry.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Counted per thread: each thread that creates objects must call CoInitialize itself.
thread_local int t_initCount = 0;

// Each entry owns one reference on its factory, taken at registration and released when it is
// revoked.
struct ClassEntry {
    CLSID clsid;
    IUnknown* factory;
    DWORD cookie;
};

// Guards both the class list and g_nextCookie.
std::mutex g_classMutex;
std::vector<ClassEntry>& Classes()
{
    // Built on first use, so a registration made during static initialisation finds the list
    // ready.
    static std::vector<ClassEntry> classes;
    return classes;
}
DWORD g_nextCookie = 1;

// Returns the factory with a reference that the caller must release. If a class is registered
// twice, the earlier entry wins.
IUnknown* FindRegisteredClass(REFCLSID clsid)
{
    std::lock_guard<std::mutex> lock(g_classMutex);
    for (const ClassEntry& e : Classes()) {
        if (e.clsid == clsid) {
            // Taken under the lock; otherwise a revoke on another thread could release the last
            // reference before the caller gets to use the factory.
            e.factory->AddRef();
            return e.factory;
        }
    }
    return nullptr;
}

// The default value of HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32.
bool InprocServerPath(REFCLSID clsid, char* path, DWORD capacity)
{
    char guidText[kGuidTextLength + 1];
    StringFromGUID2(clsid, guidText, sizeof guidText);
    // The longest name is 6 + 38 + 15 = 59 characters, plus the terminator.
    char keyName[64];
    std::snprintf(keyName, sizeof keyName, "CLSID\\%s\\InprocServer32", guidText);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = capacity;
    LONG r = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    // The path is looked at only after a successful read, since otherwise the buffer may never
    // have been filled.
    return r == ERROR_SUCCESS && type == REG_SZ && path[0] != '\0';
}

// The inner object of an aggregate: its own IUnknown does not delegate, its
// IMarshal face does.
class FreeThreadedMarshaler final : public ComRefCounted<IUnknown> {
public:
    // Without an outer object this one is its own controlling object, so the IMarshal face still
    // has somewhere to delegate.
    explicit FreeThreadedMarshaler(IUnknown* outer) : marshal_(outer ? outer : this) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(this);
        } else if (iid == IID_IMarshal) {
            *object = static_cast<IMarshal*>(&marshal_);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Goes through the pointer being handed out: a reference to IMarshal is counted on the
        // controlling object, one to IUnknown on this object.
        static_cast<IUnknown*>(*object)->AddRef();
        return S_OK;
    }

private:
    class Marshal final : public IMarshal {
    public:
        explicit Marshal(IUnknown* controlling) : controlling_(controlling) {}
        HRESULT QueryInterface(REFIID iid, void** object) override
        {
            return controlling_->QueryInterface(iid, object);
        }
        ULONG AddRef() override { return controlling_->AddRef(); }
        ULONG Release() override { return controlling_->Release(); }

    private:
        // Held without a reference. The outer object owns this one, and a counted pointer back
        // would keep both alive forever.
        IUnknown* controlling_;
    };

    ~FreeThreadedMarshaler() override = default;

    Marshal marshal_;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads digits hex digits at p; false on anything else.
bool ReadHex(const char*& p, int digits, std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        // The terminating zero is not a hex digit either, so a short string ends the loop before p
        // runs past its end.
        int d = HexDigit(p[i]);
        if (d < 0)
            return false;
        // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 31.
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    // p moves only on success; value may hold a partial number after a failure.
    p += digits;
    return true;
}

} // namespace

HRESULT CoInitialize(void*)
{
    // Nested calls return S_FALSE, which is still a success and still needs its own
    // CoUninitialize.
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // Surplus calls are ignored, so the count cannot go negative.
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie)
{
    if (!factory || !cookie)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(g_classMutex);
    factory->AddRef();
    *cookie = g_nextCookie++;
    Classes().push_back({clsid, factory, *cookie});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    // The factory is released after the lock is dropped. A last release can run a destructor that
    // calls back into these functions, which would deadlock on the mutex.
    IUnknown* factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_classMutex);
        auto& classes = Classes();
        for (auto it = classes.begin(); it != classes.end(); ++it) {
            if (it->cookie == cookie) {
                factory = it->factory;
                classes.erase(it);
                break;
            }
        }
    }
    if (!factory)
        return E_INVALIDARG;
    factory->Release();
    return S_OK;
}

// Looks first among the classes registered in this process, then for a library named in the
// registry, as far as context allows each.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (t_initCount == 0)
        return CO_E_NOTINITIALIZED;
    // With both flags set, a class that is not registered here falls through to the registry. One
    // that is found settles the result, even if its QueryInterface fails.
    if (context & CLSCTX_LOCAL_SERVER) {
        if (IUnknown* factory = FindRegisteredClass(clsid)) {
            HRESULT hr = factory->QueryInterface(iid, object);
            factory->Release();
            return hr;
        }
    }
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    char path[4096];
    if (!InprocServerPath(clsid, path, sizeof path))
        return REGDB_E_CLASSNOTREG;
    // The library stays loaded: objects it made may outlive any count we keep.
    HMODULE module = LoadLibraryA(path);
    if (!module)
        return HRESULT_MOD_NOT_FOUND;
    auto getClassObject = reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject)
        return CO_E_ERRORINDLL;
    return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // Covers a class object that reports success but hands back no pointer.
    if (!factory)
        return E_UNEXPECTED;
    hr = factory->CreateInstance(outer, iid, object);
    // The factory was needed only for this one call; the new object carries its own reference.
    factory->Release();
    return hr;
}

HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler)
{
    if (!marshaler)
        return E_POINTER;
    *marshaler = new (std::nothrow) FreeThreadedMarshaler(outer);
    return *marshaler ? S_OK : E_OUTOFMEMORY;
}

// Returns the characters written including the terminator, 39 for the 38-character form, or 0 with
// text untouched if the buffer is too small.
int StringFromGUID2(REFGUID g, char* text, int capacity)
{
    if (!text || capacity < kGuidTextLength + 1)
        return 0;
    std::snprintf(text, static_cast<std::size_t>(capacity),
                  "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return kGuidTextLength + 1;
}

// Accepts only the exact braced form with 8-4-4-4-12 digits, in either case. The output is written
// after the whole text has passed, so a failure leaves it unchanged.
HRESULT CLSIDFromString(const char* text, CLSID* clsid)
{
    if (!text || !clsid)
        return E_INVALIDARG;
    const char* p = text;
    GUID g{};
    std::uint32_t v = 0;
    // The tests run left to right and stop at the first mismatch, so p never moves on from the
    // terminating zero to read what follows it.
    if (*p++ != '{' || !ReadHex(p, 8, v))
        return CO_E_CLASSSTRING;
    g.Data1 = v;
    if (*p++ != '-' || !ReadHex(p, 4, v))
        return CO_E_CLASSSTRING;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (*p++ != '-' || !ReadHex(p, 4, v))
        return CO_E_CLASSSTRING;
    g.Data3 = static_cast<std::uint16_t>(v);
    if (*p++ != '-')
        return CO_E_CLASSSTRING;
    for (int i = 0; i < 8; ++i) {
        // The last dash falls after the second byte of Data4, which splits its eight bytes into
        // groups of 4 and 12 digits.
        if (i == 2 && *p++ != '-')
            return CO_E_CLASSSTRING;
        if (!ReadHex(p, 2, v))
            return CO_E_CLASSSTRING;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    // Text after the closing brace is refused, even a space.
    if (*p++ != '}' || *p != '\0')
        return CO_E_CLASSSTRING;
    *clsid = g;
    return S_OK;
}
