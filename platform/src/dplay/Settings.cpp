/*
 * Holds one process-wide set of networking options behind a mutex, and adds rate-limited logging,
 * packing and walking of DirectPlay compound addresses, and a table of strings looked up by
 * numeric id. Environment variables are read once, on the first call that reads the settings or
 * sets the port, browse targets or bind address. Later setter calls override them, and
 * CurrentSettings hands the values out together under the lock. The text table has its own mutex,
 * and the address functions touch no shared state.
 */
#include "Settings.h"

#include <platform/system.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

namespace dplay {
namespace {

struct Settings {
    std::mutex lock;
    bool loaded = false;
    WORD port = 28800;
    std::string browse;
    std::string bind;
    DWORD interval = 1000;
    DWORD timeout = 8000;
    DirectPlayLogHandler handler = nullptr;
};

Settings& Get()
{
    static Settings settings;
    return settings;
}

// Caller holds the lock.
void LoadEnvironment(Settings& s)
{
    if (s.loaded)
        return;
    s.loaded = true;
    if (const char* port = std::getenv("KELVOR_DPLAY_PORT")) {
        // Text that is not a number parses to 0, and 70000 is out of range; both leave the current
        // port in place.
        long value = std::strtol(port, nullptr, 10);
        if (value > 0 && value < 65536)
            s.port = static_cast<WORD>(value);
    }
    if (const char* browse = std::getenv("KELVOR_DPLAY_BROADCAST"))
        s.browse = browse;
    if (const char* bind = std::getenv("KELVOR_DPLAY_BIND"))
        s.bind = bind;
}

}  // namespace

SettingsView CurrentSettings()
{
    Settings& s = Get();
    std::lock_guard guard(s.lock);
    LoadEnvironment(s);
    return {s.port, s.browse, s.bind, s.interval, s.timeout};
}

void Log(const char* format, ...)
{
    // A peer can make us log on every datagram; a few lines a second are enough.
    static std::atomic<long> windowStart{0};
    static std::atomic<int> inWindow{0};
    long now = static_cast<long>(std::time(nullptr));
    // The first call in a new second sees a different old value and resets the count, so lines
    // after the twentieth in that second are dropped.
    if (windowStart.exchange(now) != now)
        inWindow = 0;
    if (++inWindow > 20)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The handler is copied out and called with the lock released, so it can call the settings
    // functions without deadlocking on this mutex.
    DirectPlayLogHandler handler;
    {
        std::lock_guard guard(Get().lock);
        handler = Get().handler;
    }
    if (handler) {
        handler(line);
    } else {
        // The bound leaves room for the terminator; a message that already fills the buffer gets
        // no newline.
        std::strncat(line, "\n", sizeof line - std::strlen(line) - 1);
        OutputDebugString(line);
    }
}

HRESULT BuildAddress(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count, void* address, DWORD* size)
{
    if (!size || (count && !elements))
        return DPERR_INVALIDPARAMS;
    // The leading total-size chunk: a 16-byte GUID, a 4-byte length and a 4-byte value. The total
    // counts this chunk too, so one element with 4 data bytes gives 24 + 24 = 48.
    DWORD total = 16 + 4 + 4;
    for (DWORD i = 0; i < count; ++i) {
        if (elements[i].dwDataSize && !elements[i].lpData)
            return DPERR_INVALIDPARAMS;
        if (elements[i].dwDataSize > 0x10000)
            return DPERR_INVALIDPARAMS;
        total += 16 + 4 + elements[i].dwDataSize;
    }
    // Passing a null address is how a caller learns the size to allocate. Nothing has been written
    // at this point.
    if (!address || *size < total) {
        *size = total;
        return DPERR_BUFFERTOOSMALL;
    }
    BYTE* out = static_cast<BYTE*>(address);
    auto chunk = [&](const GUID& type, DWORD n, const void* data) {
        std::memcpy(out, &type, 16);
        std::memcpy(out + 16, &n, 4);
        if (n)
            std::memcpy(out + 20, data, n);
        out += 20 + n;
    };
    chunk(DPAID_TotalSize, 4, &total);
    for (DWORD i = 0; i < count; ++i)
        chunk(elements[i].guidDataType, elements[i].dwDataSize, elements[i].lpData);
    *size = total;
    return DP_OK;
}

// Chunks before a malformed one have already reached the callback when the error is returned. A
// callback that returns false ends the walk early, still with DP_OK.
HRESULT WalkAddress(LPDPENUMADDRESSCALLBACK callback, const void* address, DWORD size, void* context)
{
    if (!callback || (!address && size))
        return DPERR_INVALIDPARAMS;
    const BYTE* p = static_cast<const BYTE*>(address);
    DWORD at = 0;
    while (at < size) {
        if (size - at < 20)
            return DPERR_INVALIDPARAMS;
        GUID type;
        DWORD n;
        // Copied out because data lengths are arbitrary, so a chunk header may be unaligned.
        std::memcpy(&type, p + at, 16);
        std::memcpy(&n, p + at + 16, 4);
        // Comparing against the bytes left, rather than adding n to the offset, avoids wraparound
        // with a huge n and keeps the offset within size.
        if (n > size - at - 20)
            return DPERR_INVALIDPARAMS;
        if (!callback(type, n, p + at + 20, context))
            return DP_OK;
        at += 20 + n;
    }
    return DP_OK;
}

}  // namespace dplay

void DirectPlaySetDiscoveryPort(WORD port)
{
    auto& s = dplay::Get();
    std::lock_guard guard(s.lock);
    dplay::LoadEnvironment(s);
    if (port)
        s.port = port;
}

WORD DirectPlayDiscoveryPort()
{
    return dplay::CurrentSettings().port;
}

void DirectPlaySetBrowseTargets(const char* addresses)
{
    auto& s = dplay::Get();
    std::lock_guard guard(s.lock);
    dplay::LoadEnvironment(s);
    s.browse = addresses ? addresses : "";
}

void DirectPlaySetBindAddress(const char* address)
{
    auto& s = dplay::Get();
    std::lock_guard guard(s.lock);
    dplay::LoadEnvironment(s);
    s.bind = address ? address : "";
}

void DirectPlaySetKeepAlive(DWORD intervalMs, DWORD timeoutMs)
{
    auto& s = dplay::Get();
    std::lock_guard guard(s.lock);
    if (intervalMs)
        s.interval = intervalMs;
    // A timeout must exceed the interval: with an interval of 1000, asking for 500 stores 2000.
    // The interval is updated first so the check uses the new one.
    if (timeoutMs)
        s.timeout = timeoutMs > s.interval ? timeoutMs : s.interval * 2;
}

void DirectPlaySetLogHandler(DirectPlayLogHandler handler)
{
    auto& s = dplay::Get();
    std::lock_guard guard(s.lock);
    s.handler = handler;
}

namespace {
std::mutex textLock;
std::map<DPTEXT, std::string>& Texts()
{
    static std::map<DPTEXT, std::string> texts;
    return texts;
}
DPTEXT nextText = 1;
}  // namespace

DPTEXT DPTextMake(const char* text)
{
    std::lock_guard guard(textLock);
    DPTEXT id = nextText++;
    // Zero is skipped on wraparound, so it is never handed out as an id.
    if (nextText == 0)
        nextText = 1;
    Texts()[id] = text ? text : "";
    return id;
}

const char* DPTextGet(DPTEXT text)
{
    std::lock_guard guard(textLock);
    auto it = Texts().find(text);
    // The pointer refers to the stored string. Adding other entries does not move it, but freeing
    // this id invalidates it.
    return it == Texts().end() ? "" : it->second.c_str();
}

void DPTextFree(DPTEXT text)
{
    std::lock_guard guard(textLock);
    Texts().erase(text);
}
