// A message port that keeps what was sent, for the board and computer tests.
#pragma once

#include <vector>

#include "game/MessagePort.h"

struct Sent {
    int code, a, b;
};

struct RecordingPort : CMessagePort {
    std::vector<Sent> sent;
    void Send(int code, int a, int b) override { sent.push_back({code, a, b}); }
    // What was sent since the last call.
    std::vector<Sent> Take()
    {
        std::vector<Sent> out;
        out.swap(sent);
        return out;
    }
};
