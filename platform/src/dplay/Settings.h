// Process-wide settings and the log of the session layer, and the compound
// address form shared by the session object and the lobby.
#pragma once

#include <platform/dplay.h>

#include <string>
#include <vector>

namespace dplay {

struct SettingsView {
    WORD port;
    std::string browseTargets;
    std::string bindAddress;
    DWORD pingInterval;
    DWORD timeout;
};

SettingsView CurrentSettings();

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A compound address: chunks {GUID type, DWORD size, size bytes}.
HRESULT BuildAddress(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count, void* address, DWORD* size);
HRESULT WalkAddress(LPDPENUMADDRESSCALLBACK callback, const void* address, DWORD size, void* context);

}  // namespace dplay
