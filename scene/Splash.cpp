/*
 * Runs the splash from Render in two phases: a climbing head drops puffs, then a negative
 * riseSpeed pulls head and puffs down. riseSpeed is both the speed and the phase flag, and it
 * stays negative once the head is under, so remaining puffs go on sinking until Start makes it
 * positive again.
 */
#include "scene/Splash.h"

#include "engine/Device.h"
#include "engine/TextureManager.h"
#include "scene/Bullet.h"

namespace {
constexpr float kRiseSpeed = 10.0f;
constexpr float kSinkSpeed = -3.0f;
constexpr float kTop = 5.0f;
constexpr float kPuffSpacing = 0.2f;
constexpr int kSplashFrame = 13;
} // namespace

void CSplash::Start(float x_, float z_)
{
    x = x_;
    y = 0.01f;
    z = z_;
    lastPuffY = 0.01f;
    riseSpeed = kRiseSpeed;
    active = true;
}

void CSplash::Render()
{
    if (iSmokeTexture == -1)
        return;
    const float dt = Device.fFrameTime;
    SortPuffsByDistance(puffs);
    if (active) {
        // At most one puff per frame, so a long frame leaves a wider gap; the first comes once the
        // head is above 0.21.
        if (riseSpeed > 0 && y > lastPuffY + kPuffSpacing) {
            auto* puff = new CBulletPuff(x + 0.5f, y, z + 0.5f, false);
            puff->frame = kSplashFrame;
            puff->quad.SetFrame(kSplashFrame);
            puff->step = 0.03f;
            puffs.Append(puff);
            lastPuffY = y;
        }
        // The climb to 5 takes about half a second, the way back about 1.7 seconds (5 / 3).
        y += riseSpeed * dt;
        if (y >= kTop)
            riseSpeed = kSinkSpeed;
    }
    if (puffs.count) {
        ShotBlend blend;
        blend.Begin();
        TextureManager.Bind(iSmokeTexture);
        for (int i = puffs.count - 1; i >= 0; --i) {
            CBulletPuff* puff = puffs[i];
            if (riseSpeed > 0) {
                puff->Render(false);
            } else {
                puff->SetPosition(puff->position.x, puff->position.y + riseSpeed * dt, puff->position.z);
                if (puff->position.y < 0)
                    puff->finished = true;
                puff->Render(true);
            }
        }
        blend.Restore();
    }
    if (active && y < 0)
        active = false;
}
