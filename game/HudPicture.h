// CHudPicture: the base of every picture widget of the HUD. It reads its
// picture keys from "data\menu.ltx", and on every device creation composes its
// picture (cut to the mask, centred and cropped to the screen) into a surface
// keyed on magenta, blitted at its place. Widgets are laid out for a screen
// 1024 pixels wide, so every x is shifted by (1024 - W) / 2; hit tests
// compare normalised points (-1..1, y down) with the widget's rectangle.
#pragma once

#include "engine/Config.h"
#include "engine/Registrator.h"
#include "game/HudTypes.h"

#include <platform/ddraw.h>

class CBitmapImage;

class CHudPicture : public CDeviceCreateListener, public CDeviceDestroyListener {
public:
    static constexpr int kLayoutWidth = 1024;

    CHudPicture();
    ~CHudPicture() override;
    CHudPicture(const CHudPicture&) = delete;
    CHudPicture& operator=(const CHudPicture&) = delete;

    void OnDeviceCreate() override;
    // Pictures never slide: both return true when the state changed.
    virtual bool Show(float seconds);
    virtual bool Hide(float seconds);
    virtual void Draw();
    void OnDeviceDestroy() override;

    void Load(CConfig* config, const char* section);
    // Edges included.
    bool HitTest(float x, float y) const;

    bool bLoaded = false;
    float fShowTime = 0.0f;
    // Normalised, and in doubled pixels (2x - W, 2y - H).
    float fX0 = 0, fY0 = 0, fX1 = 0, fY1 = 0;
    int iX0 = 0, iY0 = 0, iX1 = 0, iY1 = 0;
    char szPicture[256] = {};
    char szAlpha[256] = {};
    IDirectDrawSurface7* pSurface = nullptr;
    CBitmapImage* pImage = nullptr;
    int offx = 0, offy = 0;
    int pic_x = 0, pic_y = 0;
    int iDestX = 0, iDestY = 0;
    int pos_x = 0, pos_y = 0, width = 0, height = 0;
    int accountdx = 0, accountdy = 0;
    HudShowState state = hsHidden;
    int style = hsEmergent;
};

// The table of the style key.
extern const SNameValue HudStyleTable[];
