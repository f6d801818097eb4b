// CHudStatic: a HUD widget drawn as one textured screen quad that slides in
// from a screen edge or fades in when shown, and slides or fades out when
// hidden. The base of the text plates, the status message, the palette slots
// and the palette itself. Statics are built hidden; the owner drives Show,
// Hide and the per-frame Update.
#pragma once

#include "engine/Config.h"
#include "engine/EngineFont.h"
#include "game/HudTypes.h"

#include <platform/types.h>

class CHudStatic {
public:
    static constexpr float kEmergentDistance = 255.0f;

    CHudStatic() = default;
    CHudStatic(const CHudStatic&) = delete;
    CHudStatic& operator=(const CHudStatic&) = delete;

    // From hsHidden only: starts one full distance away and arrives in seconds.
    virtual bool Show(float seconds);
    // From hsShown only.
    virtual bool Hide(float seconds);
    virtual ~CHudStatic();
    virtual void Load(CConfig& config, const char* section);
    // The configured rectangle, edges included, wherever the quad is.
    virtual bool HitTest(float x, float y);
    // Advances the slide by the device's frame time and draws the quad.
    virtual void Update();

    // The rectangle x0, y0, x1, y1 and texture coordinates s0, t0, s1, t1.
    void SetQuad(const float rect[4], const char* texture, const float texRect[4], HudStyle style, bool fade);
    // The base Update, drawn with texture1 (or texture without one) when asked.
    void UpdateQuad(bool secondTexture);
    // Steps 1 to 3 of the update: false when hidden (nothing to draw).
    bool Advance(float dt);
    // The quad in pixels of a w x h screen, as the last Advance left it.
    void ToScreen(int w, int h);
    void SetVertexColor(DWORD color, bool specular);

    bool bLoaded = false;
    bool bFade = false;
    float fDuration = 0.0f;
    float fOffset = 0.0f;
    SFontVertex Quad[4] = {};
    float fX0 = 0.0f, fY0 = 0.0f, fX1 = 0.0f, fY1 = 0.0f;
    float fDistance = kEmergentDistance;
    int iTexture = -1;
    int iTexture1 = -1;
    DWORD dwColor = 0xFFFFFFFF;
    HudShowState showState = hsHidden;
    HudStyle style = hsEmergent;

private:
    void ResetPositions();
};
