// Library objects on 127.0.0.1 with a discovery port of their own.
#pragma once

#include "skivnetwork/FrameStream.h"
#include "skivnetwork/NetDriver.h"
#include "tests/dplay/DPlayHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace skivtest {

using dptest::kApp;

inline void UseLoopback()
{
    dptest::UseLoopback(200, 2000);
}

// One library object in a test, with what it opened with and what it found.
struct Member {
    ISkivLANNetworkEx* net = nullptr;
    HWND window = nullptr;
    PlayerRecord player{};
    GroupInfo group{};
    SessionNode* head = nullptr;
};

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
