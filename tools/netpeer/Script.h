// The exchange netpeer plays: names, ready, fleet layout, fire, miss, hit,
// lose, shot done, disconnect, each step sent by the host or the joiner.
#pragma once

#include "game/GameMessage.h"

#include <vector>

struct NetPeerStep {
    bool byHost;
    int code;
    int a;
    int b;
    const char* text;
};

inline std::vector<NetPeerStep> NetPeerScript(const char* hostName, const char* joinerName)
{
    std::vector<NetPeerStep> s;
    s.push_back({false, MSG_NAME, 0, 0, joinerName});
    s.push_back({true, MSG_NAME, 0, 0, hostName});
    s.push_back({false, MSG_READY, 0, 0, nullptr});
    s.push_back({true, MSG_READY, 0, 0, nullptr});
    // Ten ships each way: a = first cell (x * 10 + y), b = length.
    const int cells[10] = {0, 22, 44, 6, 66, 88, 80, 28, 49, 93};
    const int lengths[10] = {4, 3, 3, 2, 2, 2, 1, 1, 1, 1};
    for (bool host : {false, true}) {
        for (int i = 0; i < 10; ++i)
            s.push_back({host, MSG_SEND_SHIP, cells[i], lengths[i], nullptr});
        s.push_back({host, MSG_SEND_SHIP_FINISH, 0, 0, nullptr});
    }
    s.push_back({false, MSG_FIRE, 3, 5, nullptr});
    s.push_back({true, MSG_MISS, 3, 5, nullptr});
    s.push_back({true, MSG_FIRE, 6, 2, nullptr});
    s.push_back({false, MSG_HIT, 6, 2, nullptr});
    s.push_back({false, MSG_U_LOOSE, 0, 0, nullptr});
    s.push_back({true, MSG_SHOT_DONE, 0, 0, nullptr});
    s.push_back({false, MSG_DISCONNECT, 0, 0, nullptr});
    return s;
}

// Messages of the game's own start-up handshake that a peer may put between
// the steps (who moves first); they are not part of the script.
inline bool NetPeerHandshake(int code)
{
    return code == MSG_HOST || code == MSG_CONNECTED;
}
