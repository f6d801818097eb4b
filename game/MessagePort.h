// CMessagePort: where a side of the battle hands the game messages it sends
// (code and two arguments). The session sends them on; tests record them.
#pragma once

class CMessagePort {
public:
    virtual ~CMessagePort() = default;
    virtual void Send(int code, int a, int b) = 0;
};
