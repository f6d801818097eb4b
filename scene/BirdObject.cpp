/*
 * Moves a bird at a starting speed of 3 units a second, with small random changes to its velocity
 * in each update. Height limits and a weak pull toward x = -10, z = 0 bend the path, and the axes
 * then follow the movement.
 */
#include "scene/BirdObject.h"

#include "engine/Device.h"
#include "engine/Random.h"

#include <cmath>

namespace {

float Length(const D3DVECTOR& v)
{
    return std::sqrt(Dot(v, v));
}

} // namespace

CBirdObject::CBirdObject(CConfig* config, const char* section)
{
    Load(config, section);
    kind = 9;
    float r1 = static_cast<float>(Rand()), r2 = static_cast<float>(Rand());
    position = {-25 * r2 / kRandMax, 20, -25 * r1 / kRandMax};
    previousPosition = position;
    // Drawn again when nearly zero, since the scaling below divides by the length.
    do {
        velocity.z = static_cast<float>(Rand() - 16383);
        velocity.y = static_cast<float>(Rand() - 16383);
        velocity.x = static_cast<float>(Rand() - 16383);
    } while (Length(velocity) <= 0.1f);
    float k = 3 / Length(velocity);
    velocity = {velocity.x * k, velocity.y * k, velocity.z * k};
    Changed();
}

bool CBirdObject::Update()
{
    float dt = Device.fFrameTime;
    position = {position.x + velocity.x * dt, position.y + velocity.y * dt, position.z + velocity.z * dt};
    D3DVECTOR d{previousPosition.x - position.x, previousPosition.y - position.y, previousPosition.z - position.z};
    if (Length(d) >= 0.01f)
        direction = Normalized(d);
    auto jitter = [] { return (static_cast<float>(Rand()) / kRandMax - 0.5f) * 0.1f; };
    velocity.x += jitter();
    velocity.y += jitter();
    velocity.z += jitter();
    // Repeated, this draws the vertical speed toward +1; the rule above 25 draws it toward -1.
    if (position.y < 10)
        velocity.y = velocity.y * 0.95f + 0.05f;
    if (position.y > 25)
        velocity.y = velocity.y * 0.9f - 0.1f;
    D3DVECTOR c{-10 - position.x, 10 - position.y, -position.z};
    float lc = Length(c);
    if (lc > 10) {
        velocity.x += 0.01f * c.x / lc;
        velocity.z += 0.01f * c.z / lc;
    }
    // Keeps the part of normal at right angles to direction, so the two axes stay perpendicular.
    normal = Normalized(Cross(direction, Cross(normal, direction)));
    previousPosition = position;
    Changed();
    CSceneObject::Update();
    return true;
}
