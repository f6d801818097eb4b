// GameLink: what the game takes from the render device and the shot visual.
// The program entry fills it from the device it created; tests fill it with
// their own registries and clock. Unset parts are simply not there: no list
// to join, a frame time of 0, no shell in flight.
#pragma once

#include "engine/Registrator.h"

#include <platform/types.h>

#include <functional>

// The one shot visual as the game drives it (the scene builds it).
class CShotFlight {
public:
    virtual ~CShotFlight() = default;
    virtual bool InFlight() const = 0;
    // From a shooter's world (x, z) to a target's world (x, z).
    virtual void Start(float fromX, float fromZ, float toX, float toZ) = 0;
    // From off the board towards (x, height, z).
    virtual void Start2(float x, float height, float z, int last) = 0;
    virtual void Stop() = 0;
    virtual void SetKind(int episode) = 0;
};

extern CShotFlight* pBullet;

struct GameLink {
    HWND window = nullptr;
    Monitor::CRegistrator<CFrameListener>* frames = nullptr;
    Monitor::CRegistrator<CDeviceCreateListener>* deviceCreated = nullptr;
    Monitor::CRegistrator<CDeviceDestroyListener>* deviceDestroyed = nullptr;
    // Seconds of the current frame (already clamped by the main loop).
    std::function<float()> frameTime;
    std::function<void()> resetFrameTime;
    // Destroys and creates the device again with the program's video settings.
    std::function<void()> recreateDevice;
    // Renders one frame at once.
    std::function<void()> renderFrame;
    std::function<void()> postQuit;
};

extern GameLink g_link;

float GameFrameTime();
bool ShotInFlight();
void GamePostQuit();
