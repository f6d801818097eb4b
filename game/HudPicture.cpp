/*
 * Reads a widget's layout from the config, rebuilds its surface and hit rectangle on device
 * creation, and blits it while it is not hidden. Values from Load take effect at the next
 * OnDeviceCreate, which derives the geometry from them. Show and Hide switch the state at once,
 * and hit tests ignore it, so a hidden picture can still be hit.
 */
#include "game/HudPicture.h"

#include "engine/BitmapImage.h"
#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Surfaces.h"

const SNameValue HudStyleTable[] = {
    {"left", hsLeft}, {"right", hsRight}, {"top", hsTop}, {"bottom", hsBottom}, {"emergent", hsEmergent}, {nullptr, 0},
};

CHudPicture::CHudPicture()
{
    Device.CreateList.Add(this, Monitor::kPriorityDefault);
    Device.DestroyList.Add(this, Monitor::kPriorityDefault);
}

CHudPicture::~CHudPicture()
{
    // The lists hold this object's address, so it must leave them before it dies.
    Device.CreateList.Remove(this);
    Device.DestroyList.Remove(this);
    // The derived part is already gone here, so this frees the base's image and surface only; a
    // derived class frees its own.
    CHudPicture::OnDeviceDestroy();
}

void CHudPicture::Load(CConfig* config, const char* section)
{
    config->GetString(section, "picture", szPicture);
    config->GetString(section, "alpha", szAlpha);
    pos_x = config->GetInt(section, "pos_x", 0);
    pos_y = config->GetInt(section, "pos_y", 0);
    width = config->GetInt(section, "width", 0);
    height = config->GetInt(section, "height", 0);
    pic_x = config->GetInt(section, "pic_x", 0);
    pic_y = config->GetInt(section, "pic_y", 0);
    config->ReadFlags(section, "style", HudStyleTable, &style);
    accountdx = config->GetEnum(section, "accountdx", BoolTable, 0);
    accountdy = config->GetEnum(section, "accountdy", BoolTable, 0);
    bLoaded = true;
}

void CHudPicture::OnDeviceCreate()
{
    // Drops the previous image and surface, so a repeated creation does not leak them. The
    // qualified name keeps a derived override from running.
    CHudPicture::OnDeviceDestroy();
    const int W = Device.iWidth, H = Device.iHeight;
    // On a screen 800 wide offx is 112, so pic_x 512 lands at 400, still the middle; at 1280 it is
    // -128 and widgets move right.
    offx = (kLayoutWidth - W) / 2;
    offy = 0;
    CBitmapImage* picture = szPicture[0] ? new CBitmapImage(szPicture) : nullptr;
    CBitmapImage* mask = szAlpha[0] ? new CBitmapImage(szAlpha) : nullptr;
    iDestX = pic_x - offx;
    iDestY = pic_y - offy;
    if (picture) {
        // A picture larger than the screen shows its centre from the corner.
        int w = picture->width, h = picture->height, sx = 0, sy = 0;
        // A picture 1024 wide on a screen 800 wide is read from column 112 and placed at x 0.
        if (w > W) {
            sx = (w - W) / 2;
            w = W;
            iDestX = 0;
        }
        if (h > H) {
            sy = (h - H) / 2;
            h = H;
            iDestY = 0;
        }
        // An unreadable picture leaves no surface instead of an empty one.
        if (w > 0 && h > 0) {
            pImage = ComposeKeyedImage(picture, mask, sx, sy, w, h);
            pSurface = CreateSurfaceFromImage(pImage, kSurfaceKeyMagenta);
        } else {
            LogPrintf("! HUD picture %s is empty", szPicture);
        }
    }
    delete mask;
    delete picture;

    // Doubling keeps the corners in whole pixels until the division: with W 800 and pos_x 512, iX0
    // is 2 * 400 - 800 = 0, the screen's centre.
    iX0 = 2 * (pos_x - offx) - W;
    iY0 = 2 * (pos_y + offy) - H;
    iX1 = 2 * (pos_x + width - offx) - W;
    iY1 = 2 * (pos_y + height + offy) - H;
    // A device without a size would divide by zero; the normalised corners then keep their earlier
    // values.
    if (W > 0 && H > 0) {
        fX0 = static_cast<float>(iX0) / W;
        fY0 = static_cast<float>(iY0) / H;
        fX1 = static_cast<float>(iX1) / W;
        fY1 = static_cast<float>(iY1) / H;
    }
}

void CHudPicture::OnDeviceDestroy()
{
    delete pImage;
    pImage = nullptr;
    if (pSurface) {
        pSurface->Release();
        pSurface = nullptr;
    }
}

bool CHudPicture::Show(float seconds)
{
    fShowTime = seconds;
    if (state != hsHidden)
        return false;
    state = hsShown;
    return true;
}

bool CHudPicture::Hide(float seconds)
{
    fShowTime = seconds;
    if (state != hsShown)
        return false;
    state = hsHidden;
    return true;
}

void CHudPicture::Draw()
{
    if (state == hsJustShown)
        state = hsShown;
    else if (state == hsJustHidden)
        state = hsHidden;
    if (state != hsHidden && pSurface)
        BlitImageToBackBuffer(iDestX, iDestY, &pSurface, pImage, kSurfaceKeyMagenta);
}

bool CHudPicture::HitTest(float x, float y) const
{
    return fX0 <= x && x <= fX1 && fY0 <= y && y <= fY1;
}
