// The component object model the Parts rely on, in-process only: interfaces
// with reference counts, GUIDs and their text form, class factories found
// through the registry, dynamic libraries over dlopen, and the size-carrying
// global memory blocks that cross from the network library's threads to the
// game. Nothing marshals: every object lives in the creating process.
#pragma once

#include <platform/api.h>
#include <platform/types.h>

#include <atomic>

// --- result codes of this family
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
constexpr HRESULT SELFREG_E_TYPELIB = MakeHResult(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201);
// The library file could not be loaded (the system's "module not found").
constexpr HRESULT HRESULT_MOD_NOT_FOUND = MakeHResult(0x8007007E);

// --- class contexts
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// --- well-known interface identifiers
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IMarshal = {0x00000003, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xC3, 0xEA}};
constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// --- interfaces. Slot order is the contract between modules: no virtual
// destructors, objects free themselves in Release.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

// Answered by the free-threaded marshaler. With everything in one process
// there is nothing to marshal, so the face has no methods of its own.
struct IMarshal : IUnknown {};

// The reference count of an object a module makes: it starts at one and the
// last Release deletes the object. Derive from it with every interface the
// object answers to; QueryInterface stays the object's own.
template <class... Interfaces>
class ComRefCounted : public Interfaces... {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComRefCounted() = default;
    virtual ~ComRefCounted() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// --- initialisation, counted per thread: the first call gives S_OK, every
// further one S_FALSE; an uninitialise without a matching initialise is ignored.
PLATFORM_API HRESULT CoInitialize(void* reserved);
PLATFORM_API void CoUninitialize();

// Looks the class up among the class objects registered in this process
// (when the context allows a local server), then in the registry:
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names the library, whose
// DllGetClassObject gives the factory. The library stays loaded.
PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                      void** object);
PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid,
                                      void** object);

// In-process class objects, found by CoCreateInstance before the registry.
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
PLATFORM_API HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context,
                                           DWORD flags, DWORD* cookie);
PLATFORM_API HRESULT CoRevokeClassObject(DWORD cookie);

// An inner object aggregated by outer that answers IID_IMarshal; its own
// IUnknown is returned in marshaler.
PLATFORM_API HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler);

// --- GUID text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
// StringFromGUID2 returns the characters written with the NUL (39), 0 when
// the buffer is too small. CLSIDFromString accepts either case.
constexpr int kGuidTextLength = 38;
PLATFORM_API int StringFromGUID2(REFGUID guid, char* text, int capacity);
PLATFORM_API HRESULT CLSIDFromString(const char* text, CLSID* clsid);

// The exports an in-process server offers, as the loader calls them.
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)();

// --- dynamic libraries. Separators may be '\' or '/'; a missing file is
// looked for with its names matched case-insensitively, and a name "X.dll"
// is also looked for as "libx.so" in the same folder.
using FARPROC = void (*)();
PLATFORM_API HMODULE LoadLibraryA(const char* path);
PLATFORM_API FARPROC GetProcAddress(HMODULE module, const char* name);
PLATFORM_API BOOL FreeLibrary(HMODULE module);

// --- global memory blocks. A handle names a block that knows its size and
// lock count; handles that were never allocated (or already freed) are
// refused, so a bad handle from a message never becomes a wild pointer.
using HGLOBAL = HANDLE;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// The block's bytes, null for an unknown handle. Thread-safe.
PLATFORM_API void* GlobalLock(HGLOBAL block);
// TRUE while the block stays locked after this call.
PLATFORM_API BOOL GlobalUnlock(HGLOBAL block);
// Null when freed, the handle itself for an unknown handle.
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL block);
// The size asked for at allocation, 0 for an unknown handle.
PLATFORM_API std::size_t GlobalSize(HGLOBAL block);
