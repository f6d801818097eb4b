#include "game/GameLink.h"

#include <platform/window.h>

CShotFlight* pBullet = nullptr;
GameLink g_link;

float GameFrameTime()
{
    return g_link.frameTime ? g_link.frameTime() : 0.0f;
}

bool ShotInFlight()
{
    return pBullet && pBullet->InFlight();
}

void GamePostQuit()
{
    if (g_link.postQuit)
        g_link.postQuit();
    else
        PostQuitMessage(0);
}
