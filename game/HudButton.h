// CHudButton: a picture widget with one image per look: normal, lit
// ("select"), pressed and absent; the last two fall back to select and
// normal. Images are read when the button is built, surfaces follow the device.
#pragma once

#include "game/HudPicture.h"

class CHudButton : public CHudPicture {
public:
    // Image slots, in the order of the members below.
    enum Look { kNormal, kPress, kSelect, kAbsent, kLooks };

    CHudButton(CConfig* config, const char* section);
    ~CHudButton() override;

    void OnDeviceCreate() override;
    void OnDeviceDestroy() override;
    void Draw() override;

    // The image slot a look draws; kLooks when the button has none for it.
    int ImageFor(int buttonState) const;

    int look = bsAbsent;
    CBitmapImage* pCurrentImage = nullptr;
    IDirectDrawSurface7* pCurrentSurface = nullptr;
    IDirectDrawSurface7* pSurfaces[kLooks] = {};
    CBitmapImage* pImages[kLooks] = {};
};
