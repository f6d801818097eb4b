// Making sure the network library's class can be created: at start-up, and
// again whenever a session needs its interface. The library registers itself
// when asked (its DllRegisterServer); failing that, the game writes the keys
// itself. The library file is looked for in a shared folder and, when that
// fails at start-up, in the program's own folder.
#pragma once

#include <platform/types.h>

#include <cstddef>

constexpr std::size_t kSharedFolderSize = 260;
constexpr char kNetworkLibraryFile[] = "SkivNetwork.dll";
// In-process server, in-process handler and local server.
constexpr DWORD kNetworkClassContext = 7;

// Start-up check and registration; retry is false at start-up.
bool RegisterNetworkInterface(bool retry);
// Loads the library (its path is lower-cased in place), calls its
// DllRegisterServer and unloads it; true on a success result.
bool CallDllRegisterServer(char* path);
// Writes the registry keys of both classes and the type library, pointing at
// folder + kNetworkLibraryFile; false at the first key it cannot create.
bool RegisterServerManually(const char* folder);
// dest holds kSharedFolderSize bytes.
void GetSharedFolder(char* dest);
void SetSharedFolder(const char* path);
// The running program's folder with a trailing separator; dest holds
// kSharedFolderSize bytes.
void GetProgramFolder(char* dest);
