/*
 * Runs the landing flash as a countdown: a start refills it and stands the quad on the water, and
 * each draw spends frame time from it.
 */
#include "scene/BulletBeam.h"

#include "engine/Device.h"
#include "engine/Random.h"
#include "engine/SoundManager.h"

CBulletBeam::CBulletBeam()
{
    quad.SetHalfSize(0.45f, 1.5f);
}

void CBulletBeam::Start(float x, float, float z)
{
    if (CSoundManager* sounds = CSoundManager::Active())
        sounds->PlaySlot(SND_LIGHT, true);
    timeLeft = flashLength;
    SetPosition(x, 1.5f, z);
    active = true;
}

void CBulletBeam::Render()
{
    // Tested before the subtraction, so the frame that takes the countdown below zero still draws
    // and active clears on the next call.
    if (timeLeft < 0) {
        active = false;
        return;
    }
    timeLeft -= Device.fFrameTime;
    int column = Rand() % 4;
    quad.SetCell(column, Rand() % 4);
    // The normal stays upright, so only the facing follows the camera.
    direction = {-Device.vCameraDir.x, -Device.vCameraDir.y, -Device.vCameraDir.z};
    Changed();
    DrawQuad(*this, quad);
}
