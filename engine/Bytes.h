// Small helpers for the file formats: 32-bit little-endian fields and the
// ASCII case folding of names (lower case, as the archives and
// configurations compare them, whatever the process locale).
#pragma once

#include <platform/types.h>

#include <cstddef>

inline std::uint32_t ReadU32(const void* at)
{
    const BYTE* p = static_cast<const BYTE*>(at);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void PutU32(void* at, std::uint32_t v)
{
    BYTE* p = static_cast<BYTE*>(at);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

inline char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// <0, 0, >0 by the bytes of the lower-case texts.
inline int CompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(AsciiLower(*a));
        unsigned char y = static_cast<unsigned char>(AsciiLower(*b));
        if (x != y || x == 0)
            return x - y;
    }
}
