// Helpers for session-layer tests: every test runs on 127.0.0.1 with a
// discovery port of its own, so tests may run side by side.
#pragma once

#include <platform/dplay.h>
#include <platform/sync.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace dptest {

// A UDP port nobody on 127.0.0.1 holds right now.
inline WORD FreePort()
{
    // The port in the address stays 0, so bind makes the system choose a free one and getsockname
    // reads back which it was.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// These settings belong to the process, so a test calls this before it opens a session, and before
// a fork when the child has to share the discovery port.
inline void UseLoopback(DWORD pingMs = 1000, DWORD timeoutMs = 8000)
{
    DirectPlaySetDiscoveryPort(FreePort());
    DirectPlaySetBrowseTargets("127.0.0.1");
    DirectPlaySetBindAddress("127.0.0.1");
    DirectPlaySetKeepAlive(pingMs, timeoutMs);
}

constexpr GUID kApp = {0x0EB89097, 0x1520, 0x11D4, {0xB4, 0xE3, 0x48, 0x54, 0xE8, 0x2A, 0x09, 0x0D}};

// The caller owns the returned reference and gives it back with Release.
inline IDirectPlay4A* Create()
{
    void* object = nullptr;
    DirectPlayCreateInstance(CLSID_DirectPlay, IID_IDirectPlay4A, &object);
    return static_cast<IDirectPlay4A*>(object);
}

inline std::vector<BYTE> Address(const char* inet)
{
    // The length includes the closing zero, so an empty address still makes an element of one
    // byte.
    DPCOMPOUNDADDRESSELEMENT e[2] = {{DPAID_ServiceProvider, sizeof(GUID), &DPSPGUID_TCPIP},
                                     {DPAID_INet, static_cast<DWORD>(std::strlen(inet) + 1), inet}};
    void* lobby = nullptr;
    DirectPlayCreateInstance(CLSID_DirectPlayLobby, IID_IDirectPlayLobby3A, &lobby);
    auto* l = static_cast<IDirectPlayLobby3A*>(lobby);
    DWORD size = 0;
    // The first call has no buffer and only reports the size; the second fills a vector of exactly
    // that size.
    l->CreateCompoundAddress(e, 2, nullptr, &size);
    std::vector<BYTE> out(size);
    l->CreateCompoundAddress(e, 2, out.data(), &size);
    l->Release();
    return out;
}

inline IDirectPlay4A* Connected(const char* inet)
{
    IDirectPlay4A* dp = Create();
    std::vector<BYTE> a = Address(inet);
    dp->InitializeConnection(a.data(), 0);
    return dp;
}

inline DPSESSIONDESC2 Description(const char* name, DWORD maxPlayers)
{
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DPSESSION_CLIENTSERVER | DPSESSION_DIRECTPLAYPROTOCOL | DPSESSION_KEEPALIVE;
    d.guidApplication = kApp;
    d.dwMaxPlayers = maxPlayers;
    d.lpszSessionNameA = DPTextMake(name);
    return d;
}

struct Found {
    GUID instance;
    std::string name;
    DWORD current, max;
};

inline BOOL Collect(const DPSESSIONDESC2* d, DWORD*, DWORD flags, void* context)
{
    // At the timeout there is no session to read. FALSE ends the enumeration, where TRUE would let
    // it wait for another period.
    if (flags & DPESC_TIMEDOUT)
        return FALSE;
    static_cast<std::vector<Found>*>(context)->push_back(
        {d->guidInstance, DPTextGet(d->lpszSessionNameA), d->dwCurrentPlayers, d->dwMaxPlayers});
    return TRUE;
}

// By default the call is asynchronous and returns with the sessions known so far, which may be
// none, so callers have to repeat it.
inline std::vector<Found> Browse(IDirectPlay4A* dp, DWORD flags = DPENUMSESSIONS_AVAILABLE | DPENUMSESSIONS_ASYNC)
{
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.guidApplication = kApp;
    std::vector<Found> found;
    dp->EnumSessions(&d, 2000, Collect, &found, flags);
    return found;
}

inline HRESULT Join(IDirectPlay4A* dp, const GUID& instance)
{
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.guidInstance = instance;
    HRESULT hr;
    // With DPOPEN_RETURNSTATUS Open reports a connection in progress instead of waiting for it, so
    // it is called until the answer is final, good or bad.
    while ((hr = dp->Open(&d, DPOPEN_JOIN | DPOPEN_RETURNSTATUS)) == DPERR_CONNECTING) {
    }
    return hr;
}

// System messages start with their type, and the player id follows at byte 8, so an id needs at
// least 12 bytes. Shorter messages give 0, and memcpy avoids unaligned reads.
struct Received {
    DPID from = 0, to = 0;
    std::vector<BYTE> bytes;
    DWORD Type() const
    {
        DWORD t = 0;
        if (bytes.size() >= 4)
            std::memcpy(&t, bytes.data(), 4);
        return t;
    }
    DPID SystemId() const
    {
        DPID id = 0;
        if (bytes.size() >= 12)
            std::memcpy(&id, bytes.data() + 8, 4);
        return id;
    }
};

// Waits on the player's event for the next message, up to ms.
inline bool Next(IDirectPlay4A* dp, HANDLE event, Received& out, DWORD ms = 3000)
{
    // The queue is checked before each wait, because one signal may stand for several messages, or
    // for one that was already taken. The first Receive only asks for the size. The limit ms
    // applies to each wait, not to the whole loop.
    for (;;) {
        DWORD size = 0;
        out.bytes.clear();
        HRESULT hr = dp->Receive(&out.from, &out.to, DPRECEIVE_ALL, nullptr, &size);
        if (hr == DPERR_BUFFERTOOSMALL) {
            out.bytes.resize(size);
            hr = dp->Receive(&out.from, &out.to, DPRECEIVE_ALL, out.bytes.data(), &size);
            return hr == DP_OK;
        }
        if (WaitForSingleObject(event, ms) != WAIT_OBJECT_0)
            return false;
    }
}

}  // namespace dptest
