/*
 * Keeps no clock for the glow: its flicker comes from the random cell and twist picked on each
 * draw, so it follows the frame rate.
 */
#include "scene/BulletGlow.h"

#include "engine/Random.h"

namespace {
constexpr float kPi = 3.14159265f;
}

CBulletGlow::CBulletGlow(float x, float y, float z)
{
    quad.SetHalfSize(0.3f, 0.3f);
    SetPosition(x, y, z);
}

void CBulletGlow::Render()
{
    int column = Rand() % 4;
    quad.SetCell(column, Rand() % 4);
    // Set on each draw, so SetLarge takes effect from the next frame.
    float half = large ? 0.6f : 0.3f;
    quad.SetHalfSize(half, half);
    quad.Turn(kPi / static_cast<float>(RandomDivisor()));
    FaceViewer(*this);
    DrawQuad(*this, quad);
}
