#include "game/CursorPick.h"

#include <cmath>

namespace CursorPick {

CursorRay Ray(const D3DMATRIX& v, float x, float y, float width, float height)
{
    // The inverse of a rigid view: its columns are the camera's axes, and the
    // translation row undone through them is the camera's position.
    const WorldPoint right{v._11, v._21, v._31};
    const WorldPoint up{v._12, v._22, v._32};
    const WorldPoint forward{v._13, v._23, v._33};
    CursorRay ray;
    ray.origin = {-(v._41 * right.x + v._42 * up.x + v._43 * forward.x),
                  -(v._41 * right.y + v._42 * up.y + v._43 * forward.y),
                  -(v._41 * right.z + v._42 * up.z + v._43 * forward.z)};
    const float nx = 2.0f * x / width - 1.0f;
    const float ny = 2.0f * y / height - 1.0f;
    const float h = std::tan(30.0f * static_cast<float>(M_PI) / 180.0f) * 0.3f;
    const float w = h * width / height;
    const float a = nx * w, b = -ny * h, c = 0.3f;
    WorldPoint d{right.x * a + up.x * b + forward.x * c, right.y * a + up.y * b + forward.y * c,
                 right.z * a + up.z * b + forward.z * c};
    const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (len2 > 1e-6f) {
        const float len = std::sqrt(len2);
        d = {d.x / len, d.y / len, d.z / len};
    }
    ray.direction = d;
    return ray;
}

bool Water(const CursorRay& ray, WorldPoint& point)
{
    if (ray.direction.y == 0.0f)
        return false;
    const float t = -ray.origin.y / ray.direction.y;
    // A ray into the sky would meet the water behind the camera.
    if (!(t > 0.0f))
        return false;
    point = {ray.origin.x + t * ray.direction.x, 0.0f, ray.origin.z + t * ray.direction.z};
    return true;
}

namespace {
bool OnBoard(float px, float pz, float ox, float oz, ::Cell& cell)
{
    if (!(px >= ox && px < ox + kBoardSize && pz >= oz && pz < oz + kBoardSize))
        return false;
    cell = {static_cast<int>(px - ox), static_cast<int>(pz - oz)};
    // Rounding at the far edge must not give cell 10.
    cell.x = cell.x > kBoardSize - 1 ? kBoardSize - 1 : cell.x;
    cell.y = cell.y > kBoardSize - 1 ? kBoardSize - 1 : cell.y;
    return true;
}
} // namespace

PickResult Cell(float px, float pz, float ownX, float ownZ, float enemyX, float enemyZ, ::Cell& cell)
{
    if (OnBoard(px, pz, ownX, ownZ, cell))
        return coOwn;
    if (OnBoard(px, pz, enemyX, enemyZ, cell))
        return coEnemy;
    return coNone;
}

} // namespace CursorPick
