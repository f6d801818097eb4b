#include "game/GameLink.h"

#include "engine/Device.h"

#include <platform/window.h>

CShotFlight* pBullet = nullptr;

float GameFrameTime()
{
    return Device.fFrameTime;
}

bool ShotInFlight()
{
    return pBullet && pBullet->InFlight();
}

void GamePostQuit()
{
    PostQuitMessage(0);
}
