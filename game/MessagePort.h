// CMessagePort: where a side of the battle hands the game messages it sends
// (code and two arguments). The session sends them on; tests record them.
#pragma once

class CMessagePort {
public:
    virtual ~CMessagePort() = default;
    virtual void Send(int code, int a, int b) = 0;
};

// The game message codes the boards and the computer speak.
namespace Code {
constexpr int kConnected = 55;
constexpr int kReady = 58;
constexpr int kFire = 59;
constexpr int kMiss = 60;
constexpr int kHit = 61;
constexpr int kSendShip = 62;
constexpr int kSendShipFinish = 63;
constexpr int kYouLose = 64;
constexpr int kShotVisual = 65;
constexpr int kShotDone = 66;
} // namespace Code
