/*
 * Keeps a quad in normalised coordinates, slides or fades it by its show state, and draws it as a
 * strip of two triangles. Load fills it through SetQuad; each Update then runs Advance, ToScreen
 * and the draw, in that order. Advance starts again from the stored rectangle, because ToScreen
 * overwrites the positions with pixels. Show and Hide act only from hidden and shown; in between,
 * a slide runs to its end and a one-frame "just" state follows it.
 */
#include "game/HudStatic.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "game/HudPicture.h"

#include <cmath>

namespace {

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

// An empty name is no texture: the quad is drawn in its vertex colour.
int AcquireTexture(const char* name)
{
    return name && *name ? TextureManager.Acquire(name, false) : -1;
}

// Sets the index to -1, so a second call on it releases nothing.
void ReleaseTexture(int& index)
{
    if (index >= 0)
        TextureManager.Release(index);
    index = -1;
}

} // namespace

CHudStatic::~CHudStatic()
{
    ReleaseTexture(iTexture);
    ReleaseTexture(iTexture1);
}

void CHudStatic::Load(CConfig& config, const char* section)
{
    char texture[kConfigValueSize] = {}, texture1[kConfigValueSize] = {};
    config.GetString(section, "texture", texture);
    const bool second = config.GetString(section, "texture1", texture1);
    float rect[4] = {0, 0, 0, 0};
    // A missing rectangle is logged and loading goes on with the zeros.
    if (!config.ReadVec4(section, "rect", rect))
        LogPrintf("! HUD static %s has no rect", section);
    int flags = hsEmergent;
    config.ReadFlags(section, "style", HudStyleTable, &flags);
    const bool fade = config.GetEnum(section, "alpha", BoolTable, 1) != 0;
    float texRect[4] = {0.005f, 0.005f, 0.995f, 0.995f};
    config.ReadVec4(section, "tex_rect", texRect);
    SetQuad(rect, texture, texRect, static_cast<HudStyle>(flags), fade);
    // Each texture is acquired once and released once, by the destructor.
    ReleaseTexture(iTexture1);
    if (second)
        iTexture1 = AcquireTexture(texture1);
    bLoaded = true;
}

void CHudStatic::SetQuad(const float rect[4], const char* texture, const float texRect[4], HudStyle s, bool fade)
{
    ReleaseTexture(iTexture);
    fX0 = rect[0];
    fY0 = rect[1];
    fX1 = rect[2];
    fY1 = rect[3];
    style = s;
    // An emergent static fades through its distance in Advance and needs no flag; bFade is for
    // those that slide from an edge.
    if (style != hsEmergent)
        bFade = fade;
    dwColor = 0xFFFFFFFF;
    iTexture = AcquireTexture(texture);
    // The corners run bottom left, top left, bottom right, top right. ResetPositions uses the same
    // order, and the two must stay in step or the texture is drawn twisted.
    const float u[4] = {texRect[0], texRect[0], texRect[2], texRect[2]};
    const float v[4] = {texRect[3], texRect[1], texRect[3], texRect[1]};
    for (int i = 0; i < 4; ++i) {
        Quad[i].z = 0.0f;
        Quad[i].rhw = 1.0f;
        Quad[i].diffuse = Quad[i].specular = dwColor;
        Quad[i].u = u[i];
        Quad[i].v = v[i];
    }
    ResetPositions();
    showState = hsHidden;
    fDuration = 0.0f;
    // The distance is what carries the quad just past its edge: for hsLeft with fX1 at -0.5 it is
    // 0.5, which puts the right side at -1.
    switch (style) {
    case hsLeft:
        fDistance = std::fabs(-1.0f - fX1);
        break;
    case hsRight:
        fDistance = std::fabs(1.0f - fX0);
        break;
    case hsTop:
        fDistance = std::fabs(-1.0f - fY1);
        break;
    case hsBottom:
        fDistance = std::fabs(1.0f - fY0);
        break;
    default:
        fDistance = kEmergentDistance;
        break;
    }
}

bool CHudStatic::Show(float seconds)
{
    if (showState != hsHidden)
        return false;
    showState = hsSlidingIn;
    fDuration = seconds;
    fOffset = fDistance;
    return true;
}

bool CHudStatic::Hide(float seconds)
{
    // Refused during a slide in and in the frame state after it, so an owner that wants the static
    // gone has to ask again until this returns true.
    if (showState != hsShown)
        return false;
    showState = hsSlidingOut;
    fDuration = seconds;
    fOffset = 0.0f;
    return true;
}

bool CHudStatic::HitTest(float x, float y)
{
    return fX0 <= x && x <= fX1 && fY0 <= y && y <= fY1;
}

void CHudStatic::ResetPositions()
{
    const float x[4] = {fX0, fX0, fX1, fX1};
    const float y[4] = {fY1, fY0, fY1, fY0};
    for (int i = 0; i < 4; ++i) {
        Quad[i].x = x[i];
        Quad[i].y = y[i];
    }
}

void CHudStatic::SetVertexColor(DWORD color, bool specular)
{
    // dwColor is left alone, so a later fade takes its colour from there and not from the one set
    // here.
    for (SFontVertex& v : Quad) {
        v.diffuse = color;
        if (specular)
            v.specular = color;
    }
}

bool CHudStatic::Advance(float dt)
{
    // A slide that ended in the previous Advance settles here. The final frame of a slide out is
    // therefore still drawn, and the next one returns false.
    if (showState == hsJustShown)
        showState = hsShown;
    else if (showState == hsJustHidden)
        showState = hsHidden;
    if (showState == hsHidden)
        return false;
    ResetPositions();
    if (showState == hsShown)
        return true;
    const bool in = showState == hsSlidingIn;
    // No duration is no slide: the static is at its end at once.
    const float step = fDuration > 0.0f ? fDistance / fDuration * dt : fDistance;
    // With distance 0.5, duration 0.25 and dt 0.125 the step is 0.25, so the slide takes two
    // frames. The clamps below set the offset to exactly 0 or fDistance, which the equality tests
    // at the end depend on.
    fOffset += in ? -step : step;
    if (fOffset < 0.0f)
        fOffset = 0.0f;
    if (fOffset > fDistance)
        fOffset = fDistance;
    for (SFontVertex& v : Quad) {
        switch (style) {
        case hsLeft:
            v.x -= fOffset;
            break;
        case hsRight:
            v.x += fOffset;
            break;
        case hsTop:
            v.y -= fOffset;
            break;
        case hsBottom:
            v.y += fOffset;
            break;
        default:
            break;
        }
    }
    if (style == hsEmergent) {
        // Distance is counted in alpha steps here: 255 with an offset of 55 gives alpha 200. It
        // must not exceed 255, since the shift drops higher bits.
        dwColor = (dwColor & 0x00FFFFFF) | (static_cast<DWORD>(fDistance - fOffset) << 24);
        SetVertexColor(dwColor, true);
    }
    // Alpha follows the share of the way covered: an offset of a quarter of the distance gives
    // 0.75 * 255, cut to 191. The distance test prevents a division by zero.
    if (bFade && fDistance > 0.0f) {
        dwColor = (dwColor & 0x00FFFFFF) | (static_cast<DWORD>((1.0f - fOffset / fDistance) * 255.0f) << 24);
        SetVertexColor(dwColor, true);
    }
    // The end the slide runs to settles it; a slide that has not moved yet
    // (a frame of no time) stays where it is going.
    if (in && fOffset == 0.0f)
        showState = hsJustShown;
    else if (!in && fOffset == fDistance)
        showState = hsJustHidden;
    return true;
}

void CHudStatic::ToScreen(int w, int h)
{
    // At 800 wide, x of -1, 0 and 1 become 0, 400 and 800. This may run only once per Advance, or
    // pixels would be scaled again.
    const float hw = static_cast<float>(w / 2), hh = static_cast<float>(h / 2);
    for (SFontVertex& v : Quad) {
        v.x = (v.x + 1.0f) * hw;
        v.y = (v.y + 1.0f) * hh;
    }
}

void CHudStatic::UpdateQuad(bool secondTexture)
{
    // The slide advances before the device is tested, so the show state still settles while there
    // is nothing to draw on.
    if (!Advance(Device.fFrameTime))
        return;
    ToScreen(Device.iWidth, Device.iHeight);
    if (!pD3DDevice)
        return;
    TextureManager.Bind(secondTexture && iTexture1 >= 0 ? iTexture1 : iTexture);
    Check(pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFontVertexFormat, Quad, 4, 0));
}

void CHudStatic::Update()
{
    UpdateQuad(false);
}
