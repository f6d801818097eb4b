/*
 * Moves a ship around a stored rest pose: SetBobbing captures the pose and draws random phases,
 * Update derives height and roll from them, and switching off puts the pose back. Because the pose
 * is computed from the rest values, a position set while bobbing is overwritten by the next
 * Update.
 */
#include "scene/ShipObject.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Random.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;

float RandomAngle()
{
    return static_cast<float>(Rand()) / static_cast<float>(kRandMax) * kTwoPi;
}

} // namespace

CShipObject::CShipObject(CConfig* config, const char* section)
{
    Load(config, section);
    deltaH = config->GetFloat(section, "delta_h", 0.3f);
    restPosition = position;
    restNormal = normal;
}

void CShipObject::SetBobbing(bool on)
{
    if (on) {
        // Already bobbing: the bobbed pose must not become the rest pose.
        if (!bobbing) {
            restPosition = position;
            restNormal = normal;
            verticalPhase = RandomAngle();
            rollPhase = RandomAngle();
        }
        bobbing = true;
        return;
    }
    bobbing = false;
    normal = restNormal;
    position = restPosition;
    Changed();
}

bool CShipObject::Update()
{
    CSceneObject::Update();
    if (!bobbing)
        return true;
    float dt = Device.fFrameTime;
    verticalPhase += 1.25f * dt;
    if (verticalPhase > kTwoPi)
        verticalPhase -= kTwoPi;
    // Wrapped too, so hours of play keep the motion smooth.
    rollPhase += 2.0f * dt;
    if (rollPhase > kTwoPi)
        rollPhase -= kTwoPi;
    // Held, so that the rotation does not rebuild the matrix; Changed does it once after the
    // release.
    holdCount++;
    // The height runs from 0.08 below the rest position up to it; one cycle takes about 5 seconds
    // (6.28 / 1.25).
    position = {restPosition.x, restPosition.y - 0.04f + 0.04f * std::sin(verticalPhase), restPosition.z};
    normal = restNormal;
    RotateAboutAxis(direction.x, direction.y, direction.z, 0.075f * std::sin(rollPhase));
    holdCount--;
    Changed();
    return true;
}
