// The scrambling key of ".binary" configurations. The default comes from the
// build (KELVOR_CRYPT_KEY, hex digits), so it is a setting rather than bytes
// written into the code; a system configuration may name another key for the
// files read after it. Scrambling hides text from casual reading, nothing more:
// the key travels with the program.
#include "engine/Config.h"

#include <cstring>

#ifndef KELVOR_CRYPT_KEY
#error "KELVOR_CRYPT_KEY (the default scrambling key as hex digits) must be set by the build"
#endif

namespace {

constexpr char kKeyHex[] = KELVOR_CRYPT_KEY;

constexpr int HexDigit(char c)
{
    return (c >= '0' && c <= '9') ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
         : -1;
}

constexpr bool ValidKey()
{
    constexpr std::size_t n = sizeof kKeyHex - 1;
    if (n == 0 || n % 2 != 0)
        return false;
    for (std::size_t i = 0; i < n; i += 2) {
        int hi = HexDigit(kKeyHex[i]);
        int lo = HexDigit(kKeyHex[i + 1]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return false;
    }
    return true;
}

static_assert(ValidKey(), "KELVOR_CRYPT_KEY must be pairs of hex digits, none of them 00");

BYTE ReverseBits(BYTE b)
{
    b = static_cast<BYTE>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<BYTE>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<BYTE>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

} // namespace

const std::vector<BYTE>& DefaultScrambleKey()
{
    static const std::vector<BYTE> key = [] {
        std::vector<BYTE> k;
        for (std::size_t i = 0; i + 1 < sizeof kKeyHex; i += 2)
            k.push_back(static_cast<BYTE>(HexDigit(kKeyHex[i]) << 4 | HexDigit(kKeyHex[i + 1])));
        return k;
    }();
    return key;
}

std::vector<BYTE> ScrambleKey(const CConfig* forObject)
{
    const char* value = nullptr;
    if (pSystemConfig && forObject != pSystemConfig &&
        pSystemConfig->GetStringPtr("application", "crypt_key", &value) && value[0]) {
        return std::vector<BYTE>(value, value + std::strlen(value));
    }
    // An empty crypt_key would be a key without bytes: the default serves.
    return DefaultScrambleKey();
}

void Scramble(BYTE* data, std::size_t length, const std::vector<BYTE>& key)
{
    for (std::size_t i = 0; i < length; ++i)
        data[i] = ReverseBits(data[i]) ^ key[i % key.size()];
}

void Unscramble(BYTE* data, std::size_t length, const std::vector<BYTE>& key)
{
    for (std::size_t i = 0; i < length; ++i)
        data[i] = ReverseBits(static_cast<BYTE>(data[i] ^ key[i % key.size()]));
}
