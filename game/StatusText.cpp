/*
 * Draws a textured plate with a line of text over it until a countdown ends. SetText stores the
 * text, restarts the countdown and recomputes plate and text positions, so a changed screen size
 * takes effect there. Render then draws the plate first and the text on top, subtracting the frame
 * time on each call.
 */
#include "game/StatusText.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"

#include <cstdio>

namespace {

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

} // namespace

CStatusText::CStatusText(float a, float b) : fA(a), fB(b)
{
    iTexture = TextureManager.Acquire("status2.jpg", false);
    // A small inset keeps the texture's edge and its lower half out.
    const float u[4] = {0.002f, 0.998f, 0.002f, 0.998f};
    const float v[4] = {0.002f, 0.002f, 0.498f, 0.498f};
    for (int i = 0; i < 4; ++i) {
        Plate[i].z = 0.0f;
        Plate[i].rhw = 1.0f;
        Plate[i].diffuse = Plate[i].specular = 0xFFFFFFFF;
        Plate[i].u = u[i];
        Plate[i].v = v[i];
    }
    Layout();
    pFont = new CEngineFont("data\\fonts\\arial.fnt");
    pFont->fSize = kTextSize;
    // The font must exist by now, because SetText measures with it. Zero seconds keep the banner
    // hidden until a later call gives it time.
    SetText("WIN?!", 0.0f);
}

CStatusText::~CStatusText()
{
    if (iTexture >= 0)
        TextureManager.Release(iTexture);
    delete pFont;
}

void CStatusText::Layout()
{
    const int cx = Device.iWidth / 2, cy = Device.iHeight / 2;
    const float w = fA * static_cast<float>(Device.iWidth), h = fB * static_cast<float>(Device.iHeight);
    for (int i = 0; i < 4; ++i) {
        // Corners run top left, top right, bottom left, bottom right, matching the texture
        // coordinates and the strip: i = 2 gives -w and +h.
        Plate[i].x = static_cast<float>(cx) + (i % 2 ? w : -w);
        Plate[i].y = static_cast<float>(cy) + (i / 2 ? h : -h);
    }
}

void CStatusText::SetText(const char* text, float seconds)
{
    std::snprintf(szText, sizeof szText, "%s", text ? text : "");
    fTimeLeft = seconds;
    Layout();
    // Measured at the size it is drawn at.
    pFont->fSize = kTextSize;
    // A zero screen width would divide by zero, so the offset is then 0.
    fX = Device.iWidth > 0 ? -pFont->GetTextWidth(szText) / static_cast<float>(Device.iWidth) : 0.0f;
    fY = kTextTop;
}

void CStatusText::Render()
{
    if (fTimeLeft <= 0.0f)
        return;
    if (pD3DDevice) {
        DWORD zwrite = TRUE;
        // The old depth-write setting is saved here and put back after the plate, so later drawing
        // keeps it.
        Check(pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zwrite));
        Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE));
        TextureManager.Bind(iTexture);
        Check(pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFontVertexFormat, Plate, 4, 0));
        Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zwrite));
    }
    // The time runs out with an empty text too, so the plate never stays.
    fTimeLeft -= Device.fFrameTime;
    if (!szText[0])
        return;
    pFont->fSize = kTextSize;
    pFont->dwColor = 0xFFFFFFFF;
    pFont->OutText(fX, fY, "%s", szText);
    pFont->OnRender();
}
