/*
 * Loads a scenery object's settings and, when noise is on, floats and sways it about the pose it
 * had after loading. The constructor keeps that pose; Update works position and normal out from it
 * afresh each time, so errors do not build up. Render skips reflecting objects from episode 2 on.
 */
#include "scene/StaticObject.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Random.h"
#include "scene/ObjectClasses.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;

int Flag(CConfig* config, const char* section, const char* key, int def)
{
    int value = def;
    config->ReadFlags(section, key, BoolTable, &value);
    return value;
}

} // namespace

CStaticObject::CStaticObject(CConfig* config, const char* section)
{
    Load(config, section);
    islight = Flag(config, section, "islight", 1);
    transparent = Flag(config, section, "transparent", 0);
    reflect = Flag(config, section, "reflect", 0);
    noise = Flag(config, section, "noise", 0);
    config->GetVec3(section, "noise_axis", noiseAxis, 0, 1, 0);
    config->GetVec3(section, "noise_dist", noiseDist, 0, 0.04f, 0);
    noiseSpeed = config->GetFloat(section, "noise_speed", 1.25f);
    // Load has to run before this: direction supplies the default axis, and position and normal
    // become the rest pose.
    config->GetVec3(section, "rot_axis", rotAxis, direction.x, direction.y, direction.z);
    rotSpeed = config->GetFloat(section, "rot_speed", 2.0f);
    rotDist = config->GetFloat(section, "rot_dist", 0.005f);
    restPosition = position;
    restNormal = normal;
    // Random start phases keep objects with equal settings from moving in step.
    noisePhase = static_cast<float>(Rand()) / static_cast<float>(kRandMax) * kTwoPi;
    swayPhase = static_cast<float>(Rand()) / static_cast<float>(kRandMax) * kTwoPi;
    kind = 10;
}

bool CStaticObject::Update()
{
    CSceneObject::Update();
    if (!noise)
        return true;
    float dt = Device.fFrameTime;
    noisePhase += noiseSpeed * dt;
    // One subtraction is enough while a frame adds less than a full turn.
    if (noisePhase > kTwoPi)
        noisePhase -= kTwoPi;
    swayPhase += rotSpeed * dt;
    if (swayPhase > kTwoPi)
        swayPhase -= kTwoPi;
    float s = std::sin(noisePhase);
    holdCount++;
    position = {restPosition.x + s * noiseAxis[0] * noiseDist[0], restPosition.y + s * noiseAxis[1] * noiseDist[1],
                restPosition.z + s * noiseAxis[2] * noiseDist[2]};
    // The sway starts from the rest normal each time, or its angles would add up.
    normal = restNormal;
    RotateAboutAxis(rotAxis[0], rotAxis[1], rotAxis[2], rotDist * std::sin(swayPhase));
    holdCount--;
    Changed();
    return true;
}

void CStaticObject::Render()
{
    if (reflect && iSceneEpisode >= 2)
        return;
    CSceneObject::Render();
}
