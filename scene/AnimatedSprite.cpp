/*
 * Turns a world point into screen coordinates and draws a textured quad around it as a strip of
 * four ready-transformed vertices. The constructor sets the parts of the vertices that stay fixed,
 * SetupAnimation may add an atlas animation, and Draw moves both clocks on, rebuilds the corners
 * and draws. Draw adds the whole frame time, so a sprite is meant to be drawn once a frame, with
 * the view-projection in Device already current.
 */
#include "scene/AnimatedSprite.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kCornerU[4] = {0, 0, 1, 1};
constexpr float kCornerV[4] = {1, 0, 1, 0};

} // namespace

bool ProjectToScreen(float x, float y, float z, ScreenPoint& out)
{
    const D3DXMATRIX& m = Device.mViewProjection;
    out.w = x * m._14 + y * m._24 + z * m._34 + m._44;
    if (!(out.w > kNearestSpriteW))
        return false;
    const float halfW = static_cast<float>(Device.iWidth / 2);
    const float halfH = static_cast<float>(Device.iHeight / 2);
    // Maps -1..1 to the screen's width: on a screen 1024 wide, 0.5 gives 1.5 * 512 = 768. The next
    // line flips y, because screen y grows downward.
    out.x = ((x * m._11 + y * m._21 + z * m._31 + m._41) / out.w + 1.0f) * halfW;
    out.y = (1.0f - (x * m._12 + y * m._22 + z * m._32 + m._42) / out.w) * halfH;
    out.z = (x * m._13 + y * m._23 + z * m._33 + m._43) / out.w;
    return true;
}

// The added 5/4 pi makes a start phase of 0 an upright quad: the sine is -0.707 and k in Draw is
// 0.707, which puts the corners level.
CAnimatedSprite::CAnimatedSprite(int texture, float startPhase, float rotationSpeed)
    : iTexture(texture), fRotationSpeed(rotationSpeed), fPhase(startPhase + kPi + kPi / 4)
{
    for (int i = 0; i < 4; ++i)
        vertices[i] = {0, 0, 0, 1.0f, 0xFFFFFFFFu, 0, kCornerU[i], kCornerV[i]};
}

void CAnimatedSprite::SetupAnimation(int firstFrame, int frameCount, float duration, bool loop, float cellSize)
{
    auto a = std::make_unique<Animation>();
    a->duration = duration;
    a->firstFrame = firstFrame;
    a->frameCount = frameCount > 0 ? frameCount : 1;
    a->cellSize = cellSize;
    // A cell size of 0 or less would give no columns to wrap at.
    a->columns = cellSize > 0 ? static_cast<int>(1.0f / cellSize) : 1;
    // A cell larger than the whole texture truncates to 0 columns, and Draw divides by this
    // number.
    if (a->columns < 1)
        a->columns = 1;
    a->loop = loop;
    for (int i = 0; i < 4; ++i) {
        a->baseU[i] = kCornerU[i] * cellSize;
        a->baseV[i] = kCornerV[i] * cellSize;
    }
    pAnimation = std::move(a);
}

void CAnimatedSprite::Draw(float x, float y, float z, float alpha, float size, float aspect)
{
    const float dt = Device.fFrameTime;
    fPhase += dt * fRotationSpeed;
    if (fPhase > 2 * kPi)
        fPhase -= 2 * kPi;

    ScreenPoint p;
    // The swing has already moved on, but the animation timer below stands still while the point
    // cannot be drawn.
    if (!ProjectToScreen(x, y, z, p))
        return;
    const float s = size / p.w;
    const float width = static_cast<float>(Device.iWidth);
    const float hx = s * aspect * width / 2;
    const float hy = s / aspect * width / 2;
    const float sn = std::sin(fPhase);
    // This is the cosine without its sign, so the quad swings back and forth instead of turning
    // right round; fmax keeps rounding from giving a negative root.
    const float k = std::sqrt(std::fmax(0.0f, 1.0f - sn * sn));
    const float corner[4][2] = {{p.x + hx * sn, p.y + hy * k},
                                {p.x - hx * k, p.y + hy * sn},
                                {p.x + hx * k, p.y - hy * sn},
                                {p.x - hx * sn, p.y - hy * k}};
    const float a = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha);
    const DWORD grey = static_cast<DWORD>(a * 255.0f) & 0xFF;
    const D3DCOLOR colour = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
    for (int i = 0; i < 4; ++i) {
        vertices[i].sx = corner[i][0];
        vertices[i].sy = corner[i][1];
        vertices[i].sz = p.z;
        vertices[i].rhw = p.w;
        vertices[i].color = colour;
    }

    if (Animation* an = pAnimation.get()) {
        an->timer += dt;
        if (an->timer >= an->duration) {
            if (an->loop)
                an->timer -= an->duration;
        } else {
            // With 16 frames over 2 seconds and 4 columns, a timer of 0.5 gives frame 4: column 0,
            // row 1.
            const int frame = an->firstFrame + static_cast<int>(an->timer / (an->duration / an->frameCount));
            const float u = an->cellSize * static_cast<float>(frame % an->columns);
            const float v = an->cellSize * static_cast<float>(frame / an->columns);
            for (int i = 0; i < 4; ++i) {
                vertices[i].tu = u + an->baseU[i];
                vertices[i].tv = v + an->baseV[i];
            }
        }
    }

    TextureManager.Bind(iTexture);
    const HRESULT hr = pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, vertices, 4, 0);
    if (FAILED(hr))
        EngineError(hr);
    Device.iPrimitives += 2;
}
