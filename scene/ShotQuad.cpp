/*
 * Shapes, textures and turns a four-vertex quad, then draws it as a strip through a node's world
 * matrix. Corner positions and texture coordinates are set separately, so the frame can change
 * without disturbing the shape. Light effects wrap their draws in ShotBlend, where Begin must come
 * before Restore, which writes back what Begin read.
 */
#include "scene/ShotQuad.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"

#include <cmath>

ShotQuad::ShotQuad()
{
    for (D3DLVERTEX& p : v) {
        p.color = 0xFFFFFFFF;
        p.specular = 0;
    }
    SetHalfSize(0.5f, 0.5f);
    SetCell(0, 0);
}

void ShotQuad::SetHalfSize(float hx, float hy)
{
    SetCorners(-hx, -hy, hx, hy);
}

void ShotQuad::SetCorners(float x0, float y0, float x1, float y1)
{
    const float xs[4] = {x0, x1, x0, x1};
    const float ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = 0;
    }
}

void ShotQuad::SetCell(int column, int row)
{
    // Column 2, row 1 gives u from 0.5 to 0.75 and v from 0.25 to 0.5.
    float u0 = 0.25f * static_cast<float>(column), u1 = u0 + 0.25f;
    float v0 = 0.25f * static_cast<float>(row), v1 = v0 + 0.25f;
    // Lower corners take the cell's bottom edge (v grows downwards).
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v1, v1, v0, v0};
    for (int i = 0; i < 4; ++i) {
        v[i].tu = us[i];
        v[i].tv = vs[i];
    }
}

void ShotQuad::Turn(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    // The stored corners themselves turn, so successive calls add up. A positive angle is
    // clockwise with y up: a quarter turn takes (1, 0) to (0, -1).
    for (D3DLVERTEX& p : v) {
        float x = p.x * c + p.y * s;
        float y = -p.x * s + p.y * c;
        p.x = x;
        p.y = y;
    }
}

void FaceViewer(CSceneNode& node)
{
    node.normal = Device.vCameraUp;
    node.direction = {-Device.vCameraDir.x, -Device.vCameraDir.y, -Device.vCameraDir.z};
    node.Changed();
}

void DrawQuad(const CSceneNode& node, const ShotQuad& quad)
{
    CheckShot(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &node.world));
    CheckShot(pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, quad.v, 4, 0));
}

void ShotBlend::Begin()
{
    // The source factor is saved but not set here, so the blend uses the one already current;
    // Restore also undoes a change made to it in between.
    CheckShot(pD3DDevice->GetRenderState(D3DRENDERSTATE_SRCBLEND, &src_));
    CheckShot(pD3DDevice->GetRenderState(D3DRENDERSTATE_DESTBLEND, &dest_));
    CheckShot(pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zwrite_));
    CheckShot(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR));
    CheckShot(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE));
}

void ShotBlend::Restore()
{
    CheckShot(pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, src_));
    CheckShot(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest_));
    CheckShot(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zwrite_));
}

void CheckShot(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

int RandomDivisor()
{
    // Reading 0 as 1 avoids a division by zero and gives 1 two of the ten draws.
    int n = Rand() % 10;
    return n == 0 ? 1 : n;
}

float ShotMath::Length(const D3DVECTOR& a)
{
    return std::sqrt(Dot(a, a));
}
