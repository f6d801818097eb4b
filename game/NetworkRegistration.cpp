/*
 * Makes sure the network library's COM class can be created, registering it when it cannot.
 * RegisterNetworkInterface tries creation first, then the library's own DllRegisterServer, then
 * registry keys written by hand, and tests each step by creating the class again. If all that
 * fails with the shared folder, it is repeated once with the program's folder. The folder is kept
 * in g_sharedFolder, which must end in a separator because the file name is appended directly.
 */
#include "game/NetworkRegistration.h"

#include "engine/Log.h"
#include "skivnetwork/SkivNetwork.h"

#include <platform/com.h>
#include <platform/registry.h>
#include <platform/system.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

char g_sharedFolder[kSharedFolderSize] = "C:\\Program Files\\Common Files\\Dunmerrow Shared\\";

// Creates the Ex class and releases it at once.
HRESULT TryCreate()
{
    ISkivLANNetworkEx* net = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, kNetworkClassContext, IID_ISkivLANNetworkEx,
                                  reinterpret_cast<void**>(&net));
    if (SUCCEEDED(hr) && net)
        net->Release();
    return hr;
}

std::string GuidText(REFGUID g)
{
    char text[kGuidTextLength + 1];
    StringFromGUID2(g, text, sizeof text);
    return text;
}

// Creates (or opens) HKEY_LOCAL_MACHINE\key and sets one string value when
// value is given. False only when the key cannot be created.
bool WriteKey(const std::string& key, const char* valueName, const char* value)
{
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &h, nullptr) != ERROR_SUCCESS)
        return false;
    // A null value creates the key alone; a null name sets the key's default value. The length
    // counts the closing NUL, as REG_SZ data requires.
    if (value)
        RegSetValueExA(h, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(h);
    return true;
}

// Keys are written in order and the chain stops at the first that cannot be created; those written
// before it stay. The class key names its ProgIDs and the ProgID keys name the class, so lookups
// work both ways.
bool WriteClassKeys(const std::string& cls, const std::string& lib, const std::string& path, const char* description,
                    const char* progId, const char* versionIndependentProgId)
{
    const std::string base = "Software\\CLASSES\\CLSID\\" + cls;
    const std::string prog = std::string("Software\\CLASSES\\") + versionIndependentProgId;
    const std::string progVersion = std::string("Software\\CLASSES\\") + progId;
    return WriteKey(base, nullptr, description) && WriteKey(base + "\\ProgID", nullptr, progId) &&
           WriteKey(base + "\\VersionIndependentProgID", nullptr, versionIndependentProgId) &&
           WriteKey(base + "\\InprocServer32", nullptr, path.c_str()) &&
           WriteKey(base + "\\InprocServer32", "ThreadingModel", "Apartment") &&
           WriteKey(base + "\\TypeLib", nullptr, lib.c_str()) && WriteKey(prog, nullptr, description) &&
           WriteKey(prog + "\\CLSID", nullptr, cls.c_str()) && WriteKey(prog + "\\CurVer", nullptr, progId) &&
           WriteKey(progVersion, nullptr, description) && WriteKey(progVersion + "\\CLSID", nullptr, cls.c_str());
}

} // namespace

// dest must have room for kSharedFolderSize bytes: the whole buffer is copied, whatever the text's
// length.
void GetSharedFolder(char* dest)
{
    std::memcpy(dest, g_sharedFolder, kSharedFolderSize);
}

void SetSharedFolder(const char* path)
{
    CopyRecordText(g_sharedFolder, kSharedFolderSize, path);
}

// dest comes back empty when the program's path is unknown, cut short or without a slash.
// Otherwise the closing slash is kept, so a file name can be appended.
void GetProgramFolder(char* dest)
{
    char path[kSharedFolderSize * 4];
    DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    dest[0] = '\0';
    if (n == 0 || n >= sizeof path)
        return;
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return;
    slash[1] = '\0';
    CopyRecordText(dest, kSharedFolderSize, path);
}

// Lowers the ASCII letters in the caller's own buffer before loading, so path must be writable.
// True means the library loaded, has the export and reported success.
bool CallDllRegisterServer(char* path)
{
    for (char* p = path; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    HMODULE module = LoadLibraryA(path);
    if (!module)
        return false;
    bool ok = false;
    if (auto reg = reinterpret_cast<PFN_DllRegisterServer>(GetProcAddress(module, "DllRegisterServer")))
        ok = SUCCEEDED(reg());
    FreeLibrary(module);
    return ok;
}

bool RegisterServerManually(const char* folder)
{
    const std::string lib = GuidText(LIBID_SKIVNETWORKLib);
    const std::string path = std::string(folder) + kNetworkLibraryFile;
    const std::string typeLib = "Software\\CLASSES\\TypeLib\\" + lib;
    return WriteKey(typeLib, nullptr, nullptr) &&
           WriteKey(typeLib + "\\1.0", nullptr, "SkivNetwork 1.0 Type Library") &&
           WriteKey(typeLib + "\\1.0\\FLAGS", nullptr, "0") && WriteKey(typeLib + "\\1.0\\0", nullptr, nullptr) &&
           WriteKey(typeLib + "\\1.0\\0\\win32", nullptr, path.c_str()) &&
           WriteKey(typeLib + "\\1.0\\HELPDIR", nullptr, folder) &&
           WriteClassKeys(GuidText(CLSID_SkivLANNetwork), lib, path, "SkivLANNetwork Class",
                          "SkivNetwork.SkivLANNetwork.1", "SkivNetwork.SkivLANNetwork") &&
           WriteClassKeys(GuidText(CLSID_SkivLANNetworkEx), lib, path, "SkivLANNetworkEx Class",
                          "SkivNetwork.SkivLANNetworkEx.1", "SkivNetwork.SkivLANNetworkEx");
}

bool RegisterNetworkInterface(bool retry)
{
    char path[kSharedFolderSize + sizeof kNetworkLibraryFile];
    std::snprintf(path, sizeof path, "%s%s", g_sharedFolder, kNetworkLibraryFile);

    // S_FALSE means COM was already initialised on this thread; that call too needs its
    // CoUninitialize, so each return after this check makes one.
    HRESULT hr = CoInitialize(nullptr);
    if (hr != S_OK && hr != S_FALSE) {
        LogLine("CoInitialize() FAILED");
        return false;
    }
    hr = TryCreate();
    if (SUCCEEDED(hr)) {
        LogLine("Network interface registered early.");
        CoUninitialize();
        return true;
    }
    // The result is not needed: the TryCreate after it decides.
    CallDllRegisterServer(path);
    hr = TryCreate();
    if (SUCCEEDED(hr)) {
        LogLine("Network interface successfully registered .");
        CoUninitialize();
        return true;
    }
    char folder[kSharedFolderSize];
    GetSharedFolder(folder);
    RegisterServerManually(folder);
    hr = TryCreate();
    if (SUCCEEDED(hr)) {
        LogLine("Network interface registered manually.");
        CoUninitialize();
        return true;
    }
    // The inner call gets retry as true and so cannot recurse again. It makes its own CoInitialize
    // and CoUninitialize pair, and g_sharedFolder is not set back afterwards.
    if (!retry) {
        GetProgramFolder(folder);
        SetSharedFolder(folder);
        RegisterNetworkInterface(true);
        hr = TryCreate();
        if (SUCCEEDED(hr)) {
            CoUninitialize();
            return true;
        }
    }
    LogPrintf("Can't register Network interface. Error code %d(%0X).", hr, static_cast<unsigned>(hr));
    CoUninitialize();
    return false;
}
