// CSessionPort: a message port that sends through a network session.
#pragma once

#include "game/GameMessage.h"
#include "game/MessagePort.h"
#include "game/NetworkSession.h"

// Wraps each code and its two values in a newly allocated GameMessage and passes it to the current
// session; while the session is null, sending does nothing.
class CSessionPort : public CMessagePort {
public:
    explicit CSessionPort(CNetworkSession* session = nullptr) : pSession(session) {}
    void SetSession(CNetworkSession* session) { pSession = session; }
    void Send(int code, int a, int b) override
    {
        if (pSession)
            pSession->SendMessage(new GameMessage(code, a, b));
    }

private:
    CNetworkSession* pSession;
};
