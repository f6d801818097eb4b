// Library objects on 127.0.0.1 with a discovery port of their own.
#pragma once

#include "skivnetwork/FrameStream.h"
#include "skivnetwork/NetDriver.h"

#include <platform/dplay.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace skivtest {

constexpr GUID kApp = {0x0EB89097, 0x1520, 0x11D4, {0xB4, 0xE3, 0x48, 0x54, 0xE8, 0x2A, 0x09, 0x0D}};

inline WORD FreePort()
{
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

inline void UseLoopback(DWORD pingMs = 200, DWORD timeoutMs = 2000)
{
    DirectPlaySetDiscoveryPort(FreePort());
    DirectPlaySetBrowseTargets("127.0.0.1");
    DirectPlaySetBindAddress("127.0.0.1");
    DirectPlaySetKeepAlive(pingMs, timeoutMs);
}

inline std::string Text(const NetMessage& m)
{
    return m.size ? std::string(reinterpret_cast<const char*>(m.data), strnlen(reinterpret_cast<const char*>(m.data), m.size))
                  : std::string();
}

// Browses until a session shows up (or 4 s pass).
inline SessionNode* BrowseUntilFound(ISkivLANNetworkEx* net, SessionNode** head)
{
    GUID app = kApp;
    net->EnumSessions(&app, head);
    for (int i = 0; i < 40 && !*head; ++i) {
        Sleep(100);
        net->RefreshSessions(&app, head);
    }
    return *head;
}

}  // namespace skivtest
