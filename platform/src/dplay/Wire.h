// The session layer's wire form: datagrams for finding sessions, and
// length-prefixed messages on each joiner's TCP connection. Encoders append to
// a byte vector; the checks in Wire.cpp are what every reader relies on.
#pragma once

#include <platform/dplay.h>

#include <cstring>
#include <string>
#include <vector>

namespace dpwire {

constexpr DWORD kMagic = 0x5044564B;  // "KVDP"
constexpr BYTE kVersion = 1;
constexpr std::size_t kDatagramHeader = 8;
constexpr std::size_t kNameField = 128;

enum DatagramKind : BYTE {
    dgEnumRequest = 1,
    dgEnumReply = 2,
    dgEnumNone = 3,
};

constexpr std::size_t kEnumRequestSize = kDatagramHeader + 16 + 4;
constexpr std::size_t kEnumReplySize = kDatagramHeader + 16 + 4 + 16 + 2 + 2 + 4 + 4 + 4 + kNameField;
constexpr std::size_t kEnumNoneSize = kEnumRequestSize;

enum StreamKind : BYTE {
    smHello = 1,
    smWelcome = 2,
    smRefused = 3,
    smCreatePlayer = 4,
    smPlayerCreated = 5,
    smDestroyPlayer = 6,
    smServerPlayer = 7,
    smData = 8,
    smPing = 9,
};

constexpr std::size_t kHelloSize = 4 + 4 + 16 + 16;
constexpr std::size_t kWelcomeSize = 4 + 4 + 16 + 4 + 4 + 4 + 4 + kNameField;
constexpr std::size_t kDataHeader = 8;
// The length field counts the kind byte and the body.
constexpr std::size_t kMaxStreamLength = 1 + kDataHeader + kMaxMessage;

inline void Put32(std::vector<BYTE>& out, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

inline void Put16(std::vector<BYTE>& out, WORD v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

inline void PutBytes(std::vector<BYTE>& out, const void* p, std::size_t n)
{
    const BYTE* b = static_cast<const BYTE*>(p);
    out.insert(out.end(), b, b + n);
}

inline void PutGuid(std::vector<BYTE>& out, const GUID& g)
{
    Put32(out, g.Data1);
    Put16(out, g.Data2);
    Put16(out, g.Data3);
    PutBytes(out, g.Data4, 8);
}

// A fixed text field: at most size - 1 characters, zero-filled.
inline void PutName(std::vector<BYTE>& out, const char* text, std::size_t size = kNameField)
{
    std::size_t n = text ? strnlen(text, size - 1) : 0;
    PutBytes(out, text, n);
    out.insert(out.end(), size - n, 0);
}

inline DWORD Get32(const BYTE* p)
{
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

inline WORD Get16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

inline GUID GetGuid(const BYTE* p)
{
    GUID g;
    g.Data1 = Get32(p);
    g.Data2 = Get16(p + 4);
    g.Data3 = Get16(p + 6);
    std::memcpy(g.Data4, p + 8, 8);
    return g;
}

// A received text field as a string that always ends within the field.
inline std::string GetName(const BYTE* p, std::size_t size = kNameField)
{
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size - 1));
}

inline void DatagramHeader(std::vector<BYTE>& out, BYTE kind)
{
    Put32(out, kMagic);
    out.push_back(kVersion);
    out.push_back(kind);
    Put16(out, 0);
}

// Starts a stream message; FinishStream writes its length.
inline std::size_t BeginStream(std::vector<BYTE>& out, BYTE kind)
{
    std::size_t at = out.size();
    Put32(out, 0);
    out.push_back(kind);
    return at;
}

inline void FinishStream(std::vector<BYTE>& out, std::size_t at)
{
    DWORD length = static_cast<DWORD>(out.size() - at - 4);
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<BYTE>(length >> (8 * i));
}

}  // namespace dpwire
