/*
 * Writes and deletes the keys under HKEY_CLASSES_ROOT through which COM finds the two classes and
 * the type library. Registration looks up this library's own path, writes the keys of each entry
 * in the script table, and then those of the type library. It stops at the first key that fails
 * and leaves the earlier ones in place. Removal walks the same table, so a new class needs just
 * one more entry there.
 */
#include "skivnetwork/Registration.h"

#include "skivnetwork/SkivNetwork.h"

#include <platform/registry.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace {

std::string ModulePath()
{
    // dladdr finds the file that holds a given address, here a function of this library. On
    // failure the path is empty, and RegisterModule gives up before it writes a key.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&RegisterModule), &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// Opens the key if it exists, so registering twice overwrites the values. A null name sets the
// key's default value.
LONG SetKey(const std::string& key, const char* name, const std::string& value)
{
    HKEY h = nullptr;
    LONG r = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                             &h, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    // REG_SZ data includes the terminating null, so "0" is stored as 2 bytes.
    r = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
    return r;
}

struct ClassScript {
    const char* clsid;  // the identifier as the script spells it
    const char* name;   // "SkivLANNetwork" or "SkivLANNetworkEx"
};

const ClassScript kScripts[] = {{"{51782A64-0359-11d5-B8D6-0040053DDE98}", "SkivLANNetwork"},
                                {"{8E1A9C05-7ADC-11D5-B8DB-0040053DDE98}", "SkivLANNetworkEx"}};
const char kTypeLibText[] = "{51782A63-0359-11d5-B8D6-0040053DDE98}";

HRESULT Result(LONG r)
{
    return r == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

}  // namespace

HRESULT RegisterModule()
{
    const std::string module = ModulePath();
    if (module.empty())
        return SELFREG_E_CLASS;
    const std::string lib = kTypeLibText;
    for (const ClassScript& s : kScripts) {
        const std::string description = std::string(s.name) + " Class";
        // For "SkivLANNetwork" this gives "SkivNetwork.SkivLANNetwork.1"; the independent name
        // lacks the ".1" and points to it through CurVer.
        const std::string versioned = std::string("SkivNetwork.") + s.name + ".1";
        const std::string independent = std::string("SkivNetwork.") + s.name;
        const std::string cls = s.clsid;
        const std::string key = "CLSID\\" + cls;
        LONG r = SetKey(versioned, nullptr, description);
        // Each step runs only while r is ERROR_SUCCESS, so r keeps the first error.
        if (r == ERROR_SUCCESS) r = SetKey(versioned + "\\CLSID", nullptr, cls);
        if (r == ERROR_SUCCESS) r = SetKey(independent, nullptr, description);
        if (r == ERROR_SUCCESS) r = SetKey(independent + "\\CLSID", nullptr, cls);
        if (r == ERROR_SUCCESS) r = SetKey(independent + "\\CurVer", nullptr, versioned);
        if (r == ERROR_SUCCESS) r = SetKey(key, nullptr, description);
        if (r == ERROR_SUCCESS) r = SetKey(key + "\\ProgID", nullptr, versioned);
        if (r == ERROR_SUCCESS) r = SetKey(key + "\\VersionIndependentProgID", nullptr, independent);
        if (r == ERROR_SUCCESS) r = SetKey(key + "\\InprocServer32", nullptr, module);
        if (r == ERROR_SUCCESS) r = SetKey(key + "\\InprocServer32", "ThreadingModel", "Apartment");
        if (r == ERROR_SUCCESS) r = SetKey(key + "\\TypeLib", nullptr, lib);
        if (r != ERROR_SUCCESS)
            return Result(r);
    }
    // The type library's own registration: the same keys the game writes
    // when it registers the classes itself.
    std::string folder = module.substr(0, module.rfind('/') + 1);
    const std::string typeLib = "TypeLib\\" + lib + "\\1.0";
    LONG r = SetKey(typeLib, nullptr, "SkivNetwork 1.0 Type Library");
    if (r == ERROR_SUCCESS) r = SetKey(typeLib + "\\FLAGS", nullptr, "0");
    if (r == ERROR_SUCCESS) r = SetKey(typeLib + "\\0\\win32", nullptr, module);
    // The folder keeps its final slash: "/opt/game/x.so" gives "/opt/game/". Without a slash, npos
    // + 1 wraps to 0 and the folder is empty.
    if (r == ERROR_SUCCESS) r = SetKey(typeLib + "\\HELPDIR", nullptr, folder);
    return r == ERROR_SUCCESS ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT UnregisterModule()
{
    // Results are not looked at, so a key that is already gone does not keep the others from being
    // deleted.
    for (const ClassScript& s : kScripts) {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("SkivNetwork.") + s.name + ".1").c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("SkivNetwork.") + s.name).c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + s.clsid).c_str());
    }
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("TypeLib\\") + kTypeLibText).c_str());
    return S_OK;
}
