// Test cameras: a look-at view in the device's convention (row vectors, left
// handed) and the projection of a world point to a screen pixel through the
// game's 60-degree lens, so a test can aim the cursor at a cell.
#pragma once

#include <platform/d3d.h>

#include <cmath>

#include "game/BoardTypes.h"

namespace testcam {

struct V {
    float x, y, z;
};
inline V Sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline V Norm(V a)
{
    const float l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

inline D3DMATRIX LookAt(V eye, V at, V up = {0, 1, 0})
{
    const V z = Norm(Sub(at, eye));
    const V x = Norm(Cross(up, z));
    const V y = Cross(z, x);
    D3DMATRIX m{};
    m._11 = x.x, m._12 = y.x, m._13 = z.x;
    m._21 = x.y, m._22 = y.y, m._23 = z.y;
    m._31 = x.z, m._32 = y.z, m._33 = z.z;
    m._41 = -Dot(x, eye), m._42 = -Dot(y, eye), m._43 = -Dot(z, eye), m._44 = 1;
    return m;
}

// The pixel a world point shows at; false behind the camera.
inline bool Project(const D3DMATRIX& m, WorldPoint p, float w, float h, float& sx, float& sy)
{
    const float cx = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
    const float cy = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
    const float cz = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
    if (cz <= 0)
        return false;
    const float f = 1.0f / std::tan(static_cast<float>(M_PI) / 6.0f);
    const float ndcX = cx * f / (w / h) / cz, ndcY = cy * f / cz;
    sx = (ndcX + 1) * 0.5f * w;
    sy = (1 - ndcY) * 0.5f * h;
    return true;
}

} // namespace testcam
