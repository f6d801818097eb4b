/*
 * Sets device light 0 from the sun's colour and direction, and builds camera-facing quads for the
 * sun and its flares plus a screen-sized one for the glow. The constructor reads the settings,
 * sizes the flare arrays, acquires the textures and normalises the direction before it sets the
 * light. OnFrame reads the view and projection from the device and fills the quads, visible and
 * glowOn; Render draws what they hold, so OnFrame must run first, with the frame's matrices
 * already set.
 */
#include "scene/SunFlare.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "scene/SceneNode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

bool Flag(CConfig* config, const char* section, const char* key, bool def)
{
    int value = def ? 1 : 0;
    config->ReadFlags(section, key, BoolTable, &value);
    return value != 0;
}

// Every byte of an ARGB colour times f, truncated; a strong power saturates
// instead of wrapping round to dark.
D3DCOLOR ScaleColor(D3DCOLOR c, float f)
{
    D3DCOLOR out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The alpha byte is scaled like the others: 0xFFFFF2CC times 0.06 gives 0x0F0F0E0C.
        const float v = static_cast<float>((c >> shift) & 0xFF) * f;
        out |= static_cast<D3DCOLOR>(std::clamp(v, 0.0f, 255.0f)) << shift;
    }
    return out;
}

D3DVECTOR Add(const D3DVECTOR& a, const D3DVECTOR& b, float s = 1) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }

D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Writes position and colour only. The sun quad gets its other fields from QuadTemplate, the
// flares from the loop in OnFrame.
void Corner(D3DLVERTEX& v, const D3DVECTOR& centre, const D3DVECTOR& a, float sa, const D3DVECTOR& b, float sb,
            D3DCOLOR color)
{
    const D3DVECTOR p = Add(Add(centre, a, sa), b, sb);
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.color = color;
}

// position runs along the line from the middle of the view (0) to the sun (1), and negative values
// lie on the far side. size is a fraction of the billboard distance, so 0.08 becomes 5.2 units at
// 65. texture counts from 1, as item 0 of the list is the sun's own picture.
struct FlareRow {
    float position, size, brightness;
    int texture; // item of the texture list
};
constexpr FlareRow kFlareTable[CSunFlare::kFlares] = {
    {1.3f, 0.08f, 0.06f, 1}, {1.0f, 0.12f, 0.04f, 2}, {0.5f, 0.04f, 0.1f, 2},
    {-0.3f, 0.08f, 0.08f, 2}, {-0.6f, 0.12f, 0.04f, 3}, {-1.0f, 0.3f, 0.04f, 1},
};

} // namespace

CSunFlare::CSunFlare(CConfig* config, const char* section)
{
    Device.FrameList.Add(this, Monitor::kPriorityLow);
    Device.CreateList.Add(this, Monitor::kPriorityDefault);
    Device.DestroyList.Add(this, Monitor::kPriorityDefault);
    LoadConfig(config, section);
    // The setting is a fraction of the billboard distance: 0.1 becomes a half-size of 6.5 units.
    // This must happen once, after LoadConfig.
    sourceRadius *= kBillboardDistance;
    char item[kConfigValueSize];
    // Sets flareCount, which the branch below tests and SetFlare uses as its bound, so it comes
    // before both.
    InitFlares(flares ? kFlares : 0, kBillboardDistance);
    sunTexture = TextureManager.Acquire(GetListItem(item, textures, 0, ""), true);
    if (flareCount) {
        for (int i = 0; i < 3; ++i)
            flareTextures[i] = TextureManager.Acquire(GetListItem(item, textures, i + 1, ""), true);
        for (int i = 0; i < kFlares; ++i) {
            const FlareRow& row = kFlareTable[i];
            SetFlare(i, row.size * kBillboardDistance, row.brightness, row.position, flareTextures[row.texture - 1]);
        }
    }
    const float length = std::sqrt(Dot(direction, direction));
    // A zero direction has no sun: the default one stands in.
    if (length > 1e-6f)
        direction = {direction.x / length, direction.y / length, direction.z / length};
    else
        direction = Normalized(D3DVECTOR{1, -0.7f, 0});
    // Called by hand because the device may already exist; later device creations arrive through
    // CreateList.
    OnDeviceCreate();
}

CSunFlare::~CSunFlare()
{
    Device.FrameList.Remove(this);
    Device.DestroyList.Remove(this);
    Device.CreateList.Remove(this);
    TextureManager.Release(sunTexture);
    // Mirrors the constructor's branch: the three flare textures are acquired only when there are
    // flares.
    if (flareCount)
        for (int t : flareTextures)
            TextureManager.Release(t);
}

void CSunFlare::LoadConfig(CConfig* config, const char* section)
{
    if (!config || !section)
        return;
    float v[3];
    // The start value stays unless the whole vector was read.
    if (config->ReadVec3(section, "direction", v))
        direction = {v[0], v[1], v[2]};
    config->ReadFloat(section, "source_radius", &sourceRadius);
    lightColor = config->GetColor(section, "light_color", lightColor);
    config->ReadFloat(section, "power", &power);
    gradient = Flag(config, section, "gradient", gradient);
    flares = Flag(config, section, "flares", flares);
    char value[kConfigValueSize] = {};
    config->GetString(section, "textures", value);
    // A longer list is cut to 255 characters, leaving room for the terminator.
    const std::size_t n = std::min(std::strlen(value), sizeof textures - 1);
    std::memcpy(textures, value, n);
    textures[n] = 0;
}

void CSunFlare::InitFlares(int count, float distance)
{
    material = {};
    material.diffuse = {0.75f, 0.75f, 0.75f, 0.25f};
    material.ambient = {1, 1, 1, 0};
    // Glow vertices are already in screen pixels, so depth and rhw are fixed here and OnFrame
    // fills in only place and colour.
    for (D3DTLVERTEX& v : glowQuad) {
        v.sz = 0;
        v.rhw = 1;
    }
    if (count) {
        flareVertices.assign(4 * static_cast<std::size_t>(count), D3DLVERTEX{});
        flareBrightness.assign(count, 0);
        flareSize.assign(count, 0);
        flarePosition.assign(count, 0);
        flareTexture.assign(count, -1);
    }
    billboardDistance = distance;
    flareCount = count;
}

void CSunFlare::SetFlare(int index, float size, float brightness, float position, int texture)
{
    // An index outside the current flares is ignored, so InitFlares has to set the count first.
    if (index < 0 || index >= flareCount)
        return;
    flareSize[index] = size;
    flareBrightness[index] = brightness;
    flarePosition[index] = position;
    flareTexture[index] = texture;
}

void CSunFlare::OnDeviceCreate()
{
    if (!pD3DDevice)
        return;
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    // The ARGB bytes become red, green, blue and alpha from 0 to 1: 0xFFFFF2CC gives 1, 0.949, 0.8
    // and 1. The specular and ambient parts below stay white whatever the colour.
    light.dcvDiffuse = {static_cast<float>((lightColor >> 16) & 0xFF) / 255, static_cast<float>((lightColor >> 8) & 0xFF) / 255,
                        static_cast<float>(lightColor & 0xFF) / 255, static_cast<float>(lightColor >> 24) / 255};
    light.dcvSpecular = {1, 1, 1, 1};
    light.dcvAmbient = {1, 1, 1, 1};
    light.dvDirection = Normalized(direction);
    light.dvRange = std::sqrt(FLT_MAX);
    Check(pD3DDevice->SetLight(0, &light));
    Check(pD3DDevice->LightEnable(0, TRUE));
}

// Nothing to release: the quads lie in ordinary memory, and OnDeviceCreate sets the light again.
void CSunFlare::OnDeviceDestroy() {}

void CSunFlare::OnFrame()
{
    // Cleared first, so that each early return below leaves Render with no sun to draw.
    visible = false;
    std::memcpy(sunQuad, QuadTemplate, sizeof sunQuad);
    if (!pD3DDevice)
        return;
    D3DXMATRIX view, projection;
    Check(pD3DDevice->GetTransform(D3DTRANSFORMSTATE_VIEW, &view));
    Check(pD3DDevice->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection));
    const float S = billboardDistance;
    const D3DCOLOR c = lightColor;

    // The view is rigid: its inverse has the camera's axes as rows and the
    // camera's place in row 3. Taken from this frame's view, not the last.
    const D3DXMATRIX& v = view;
    const D3DVECTOR right0{v._11, v._21, v._31}, up0{v._12, v._22, v._32}, forward0{v._13, v._23, v._33};
    // The view's translation is turned back through the axes and negated: an unrotated view with
    // _43 = 5 puts the eye at z = -5.
    const D3DVECTOR eye{-(v._41 * right0.x + v._42 * up0.x + v._43 * forward0.x),
                        -(v._41 * right0.y + v._42 * up0.y + v._43 * forward0.y),
                        -(v._41 * right0.z + v._42 * up0.z + v._43 * forward0.z)};
    const D3DVECTOR f = Normalized(forward0);
    // Cosine of the angle between the line of sight and the sun. Near zero or below, the sun is
    // beside or behind the camera, and the division by k further down would throw it far away or
    // mirror it to the front.
    const float k = -Dot(direction, f);
    if (k <= 0.001f)
        return;

    visible = true;
    const D3DVECTOR C = Add(eye, f, S);
    // Stretching the ray by 1/k puts the sun in the plane S in front of the eye. At 60 degrees off
    // the axis k is 0.5, so the sun is placed 130 units away, 65 of them forward.
    const D3DVECTOR X = Add(eye, direction, -S / k);
    const D3DVECTOR d = Sub(X, C);
    const D3DVECTOR r = Normalized(right0);
    // A sun right in the middle gives the flares no line: they lie along the
    // camera's right axis then (they all sit on the middle anyway).
    const D3DVECTOR w = Dot(d, d) > 1e-6f ? Normalized(d) : r;
    // Together with w this spans the billboard plane, so the flare quads turn with the line to the
    // sun.
    const D3DVECTOR q = Cross(w, f);

    D3DXMATRIX vp;
    D3DXMatrixMultiply(&vp, &view, &projection);
    // Row vector times matrix, as Direct3D multiplies; z is left out because only the screen place
    // is needed.
    const float hx = X.x * vp._11 + X.y * vp._21 + X.z * vp._31 + vp._41;
    const float hy = X.x * vp._12 + X.y * vp._22 + X.z * vp._32 + vp._42;
    const float hw = X.x * vp._14 + X.y * vp._24 + X.z * vp._34 + vp._44;
    screenX = hw != 0 ? hx / hw : 0;
    screenY = hw != 0 ? hy / hw : 0;

    const D3DVECTOR t = Cross(r, f);
    const float R = sourceRadius;
    Corner(sunQuad[0], X, r, R, t, -R, c);
    Corner(sunQuad[1], X, r, R, t, R, c);
    Corner(sunQuad[2], X, r, -R, t, R, c);
    Corner(sunQuad[3], X, r, -R, t, -R, c);

    if (gradient) {
        // Each factor is 1 up to 0.5 from the middle and falls in a straight line to 0 at 1.5.
        // With power 1, a sun at the middle gives intensity 0.4; at screenX 1.0 and screenY 0 it
        // gives 0.2.
        float a = 1, b = 1;
        if (std::fabs(screenY) > 0.5f)
            a = (1.5f - std::fabs(screenY)) / (1.5f - 0.5f);
        if (std::fabs(screenX) > 0.5f)
            b = (1.5f - std::fabs(screenX)) / (1.5f - 0.5f);
        const float intensity = a * b * power * 0.4f;
        // The intensity alone cannot decide this: past 1.5 on both axes, two negative factors
        // would multiply to a positive one.
        glowOn = !(std::fabs(screenX) > 1.5f || std::fabs(screenY) > 1.5f);
        if (glowOn) {
            const D3DCOLOR glow = ScaleColor(c, intensity);
            const float W = static_cast<float>(Device.iWidth / 2 * 2), H = static_cast<float>(Device.iHeight / 2 * 2);
            // Triangle strip order: bottom left, top left, bottom right, top right.
            const float xy[4][2] = {{0, H}, {0, 0}, {W, H}, {W, 0}};
            for (int i = 0; i < 4; ++i) {
                glowQuad[i].sx = xy[i][0];
                glowQuad[i].sy = xy[i][1];
                glowQuad[i].color = glow;
            }
        }
    }

    for (int i = 0; i < flareCount; ++i) {
        const D3DVECTOR F = Add(C, d, flarePosition[i]);
        const float s = flareSize[i];
        // power does not enter here; it scales the glow alone.
        const D3DCOLOR fc = ScaleColor(c, flareBrightness[i]);
        D3DLVERTEX* fv = &flareVertices[4 * static_cast<std::size_t>(i)];
        const float uv[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
        // Signs and texture coordinates go round the quad in the same order, as the triangle fan
        // in Render needs.
        const float signs[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
        for (int j = 0; j < 4; ++j) {
            Corner(fv[j], F, w, s * signs[j][0], q, s * signs[j][1], fc);
            fv[j].dwReserved = 0;
            fv[j].specular = 0;
            fv[j].tu = uv[j][0];
            fv[j].tv = uv[j][1];
        }
    }
}

void CSunFlare::Render()
{
    if (!pD3DDevice)
        return;
    if (visible) {
        // Without depth writes the sun cannot hide what is drawn after it. Its own quad still goes
        // through whatever depth test is set.
        Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE));
        Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE));
        Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE));
        // Adds light without passing full brightness: the result is source + target * (1 -
        // source), so 0.5 over 0.5 gives 0.75.
        Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR));
        // The scene pass leaves stage 0 on "texture only": the flares' and the
        // glow's strength is in their vertex colours, so they are multiplied in.
        DWORD colorOp = D3DTOP_MODULATE;
        Check(pD3DDevice->GetTextureStageState(0, D3DTSS_COLOROP, &colorOp));
        Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
        Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &IdentityMatrix));
        TextureManager.Bind(sunTexture);
        pD3DDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, sunQuad, 4, 0);
        Check(pD3DDevice->SetMaterial(&material));
        Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &IdentityMatrix));
        if (glowOn || flareCount) {
            DWORD zTest = TRUE;
            Check(pD3DDevice->GetRenderState(D3DRENDERSTATE_ZENABLE, &zTest));
            // Flares and glow lie over the whole picture, so depth must not cut them. The former
            // setting is put back afterwards.
            Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE));
            for (int i = 0; i < flareCount; ++i) {
                TextureManager.Bind(flareTexture[i]);
                pD3DDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, &flareVertices[4 * static_cast<std::size_t>(i)], 4, 0);
            }
            if (glowOn) {
                // The glow has no picture; its colour comes from the vertices alone.
                TextureManager.Bind(-1);
                pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, glowQuad, 4, 0);
            }
            Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, zTest));
        }
        Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, colorOp));
    }
    // These four are set to fixed values even when no sun was drawn, unlike the colour operation
    // and depth test, which get back what they had.
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA));
}
