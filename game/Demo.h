// Demo: the attract-mode player. While the title screen is idle the program
// plays both fleets: a computer opponent plays the second one as in any game
// on one machine, and this object plays the local fleet in the application's
// place, choosing cells by hunt and target and firing them through the
// application's own game flow. The application holds at most one.
#pragma once

#include "game/ShotMap.h"

#include <cstdint>
#include <string>

class Demo {
public:
    static constexpr float kFirstDelay = 3.0f;
    static constexpr float kMissDelay = 2.5f;
    static constexpr float kHitDelay = 2.0f;

    Demo();
    virtual ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // One frame while the application is in its turn.
    void OnFrame();
    bool fire(int x, int y);
    bool CanFire(int x, int y) const;
    void MarkSunkArea(int x, int y);
    void OnMissLanded();
    void OnHitLanded(bool sunk);

    const ShotCell& ShotAt(int x, int y) const { return shotMap[x][y]; }
    bool Started() const { return started != 0; }
    // The player's own automatic-placement choice, kept while the demo forces it on.
    bool PlayerAutoPlacement() const { return savedAutoPlacement != 0; }
    void SetPlayerAutoPlacement(bool on) { savedAutoPlacement = on ? 1 : 0; }
    float Delay() const { return delay; }

private:
    ShotMap shotMap;
    int lastX = 0;
    int lastY = 0;
    std::uint8_t savedAutoPlacement = 0;
    std::uint8_t started = 0;
    float delay = kFirstDelay;
    // The HUD's name labels as they were before the demo.
    std::string ownName;
    std::string partyName;
};
