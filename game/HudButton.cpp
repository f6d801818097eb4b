/*
 * Draws a HUD button as one of up to four pictures chosen by its look. The constructor loads the
 * images named in the config section, OnDeviceCreate makes a surface for each, and Draw picks a
 * slot and blits it; keys, images and surfaces share one slot order. kLooks, one past the last
 * slot, stands for no picture. OnDeviceDestroy releases the surfaces but keeps the images, so the
 * surfaces can be made again.
 */
#include "game/HudButton.h"

#include "engine/BitmapImage.h"
#include "engine/Config.h"
#include "engine/Log.h"
#include "engine/Surfaces.h"

namespace {

const char* const kImageKeys[CHudButton::kLooks] = {"pic_normal", "pic_press", "pic_select", "pic_absent"};

} // namespace

CHudButton::CHudButton(CConfig* config, const char* section)
{
    Load(config, section);
    for (int i = 0; i < kLooks; ++i) {
        char path[kConfigValueSize] = {};
        if (config->GetString(section, kImageKeys[i], path) && path[0])
            pImages[i] = new CBitmapImage(path);
    }
    // Such a button draws nothing for the looks it lacks.
    if (!pImages[kNormal] || !pImages[kSelect])
        LogPrintf("! HUD button %s lacks pic_normal/pic_select", section);
}

CHudButton::~CHudButton()
{
    CHudButton::OnDeviceDestroy();
    for (CBitmapImage*& image : pImages) {
        delete image;
        image = nullptr;
    }
}

void CHudButton::OnDeviceCreate()
{
    CHudPicture::OnDeviceCreate();
    for (int i = 0; i < kLooks; ++i) {
        // Releasing first lets the device be created again without leaking the earlier surface.
        if (pSurfaces[i])
            pSurfaces[i]->Release();
        pSurfaces[i] = pImages[i] ? CreateSurfaceFromImage(pImages[i], kSurfaceKeyMagenta) : nullptr;
    }
}

void CHudButton::OnDeviceDestroy()
{
    CHudPicture::OnDeviceDestroy();
    for (IDirectDrawSurface7*& surface : pSurfaces) {
        if (surface)
            surface->Release();
        surface = nullptr;
    }
    pCurrentSurface = nullptr;
}

// A missing press picture falls back to select, a missing absent picture to normal. If the
// fallback is missing too, the result is kLooks and Draw stops.
int CHudButton::ImageFor(int buttonState) const
{
    int slot = kLooks;
    switch (buttonState) {
    case bsLit:
    case bsHover:
        slot = kSelect;
        break;
    case bsPressed:
        slot = pImages[kPress] ? kPress : kSelect;
        break;
    case bsNormal:
        slot = kNormal;
        break;
    case bsAbsent:
        slot = pImages[kAbsent] ? kAbsent : kNormal;
        break;
    default:
        break;
    }
    return slot < kLooks && pImages[slot] ? slot : kLooks;
}

void CHudButton::Draw()
{
    CHudPicture::Draw();
    if (state != hsShown)
        return;
    const int slot = ImageFor(look);
    if (slot == kLooks)
        return;
    pCurrentImage = pImages[slot];
    pCurrentSurface = pSurfaces[slot];
    // A lost surface is rebuilt into its own slot.
    BlitImageToBackBuffer(iDestX, iDestY, &pSurfaces[slot], pImages[slot], kSurfaceKeyMagenta);
    // Read again, because the blit may have put a new surface into the slot.
    pCurrentSurface = pSurfaces[slot];
}
