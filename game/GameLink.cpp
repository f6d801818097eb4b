/*
 * Forwards the game's shot-flight calls to the one CBullet through a small adapter, and passes on
 * the device's frame time and the quit request. Creation and deletion are paired through
 * g_bulletFlight, so a flight installed beforehand stays in place.
 */
#include "game/GameLink.h"

#include "engine/Device.h"
#include "scene/Bullet.h"

#include <platform/window.h>

CShotFlight* pShotFlight = nullptr;

namespace {

// CBullet through the game's shot-flight face.
class CBulletFlight final : public CShotFlight {
public:
    explicit CBulletFlight(CBullet& bullet) : bullet(bullet) {}
    bool InFlight() const override { return bullet.bInFlight; }
    void Start(float fromX, float fromZ, float toX, float toZ) override { bullet.Start(fromX, fromZ, toX, toZ); }
    void Start2(float x, float height, float z, int last) override { bullet.Start2(x, height, z, last != 0); }
    void Stop() override { bullet.Stop(); }
    void SetKind(int episode) override { bullet.SetKind(episode); }

private:
    CBullet& bullet;
};

CBulletFlight* g_bulletFlight = nullptr;

} // namespace

void CreateShotVisual()
{
    if (pShotFlight)
        return;
    pBullet = new CBullet;
    g_bulletFlight = new CBulletFlight(*pBullet);
    pShotFlight = g_bulletFlight;
}

void DeleteShotVisual()
{
    // Set only when CreateShotVisual built the pair, so a flight installed by other code is
    // neither cleared nor deleted here.
    if (!g_bulletFlight)
        return;
    if (pShotFlight == g_bulletFlight)
        pShotFlight = nullptr;
    // The adapter goes first because it holds a reference to the bullet.
    delete g_bulletFlight;
    g_bulletFlight = nullptr;
    delete pBullet;
    pBullet = nullptr;
}

float GameFrameTime()
{
    return Device.fFrameTime;
}

bool ShotInFlight()
{
    return pShotFlight && pShotFlight->InFlight();
}

void GamePostQuit()
{
    PostQuitMessage(0);
}
