// The registry: one tree of keys holding string values, kept in a text file
// ($KELVOR_REGISTRY, else ~/.config/kelvor/registry). HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\Software\Classes; key and value names compare without
// regard to case. Every change rewrites the file through a temporary file and
// a rename, so a crash leaves either the old or the new file, never half of one.
#pragma once

#include <platform/api.h>
#include <platform/types.h>

using HKEY = struct HKEY__*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

// Results (the system's error numbers).
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_KEY_DELETED = 1018;

// Access rights; recorded, not enforced beyond read versus write.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types: only strings are kept.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;

// Creates the key and every missing key above it (or opens it).
PLATFORM_API LONG RegCreateKeyExA(HKEY parent, const char* subKey, DWORD reserved, char* keyClass,
                                  DWORD options, REGSAM access, void* security, HKEY* result,
                                  DWORD* disposition);
PLATFORM_API LONG RegOpenKeyExA(HKEY parent, const char* subKey, DWORD options, REGSAM access,
                                HKEY* result);
PLATFORM_API LONG RegCloseKey(HKEY key);

// name null or "" is the key's default value. A REG_SZ value is stored up to
// its first NUL within size bytes.
PLATFORM_API LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type,
                                 const BYTE* data, DWORD size);
// With data null only the size (with the NUL) is returned; a buffer that is
// too small gives ERROR_MORE_DATA and the size needed.
PLATFORM_API LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type,
                                   BYTE* data, DWORD* size);
PLATFORM_API LONG RegDeleteValueA(HKEY key, const char* name);
// Deletes a key that has no subkeys.
PLATFORM_API LONG RegDeleteKeyA(HKEY parent, const char* subKey);
// Deletes a key with everything below it; a null or empty subKey empties the key itself.
PLATFORM_API LONG RegDeleteTreeA(HKEY parent, const char* subKey);
