#include "game/ScreenPicture.h"

#include "engine/BitmapImage.h"
#include "engine/Device.h"
#include "engine/Surfaces.h"

CScreenPicture::CScreenPicture(const char* picture, const char* mask)
{
    Device.CreateList.Add(this, Monitor::kPriorityDefault);
    Device.DestroyList.Add(this, Monitor::kPriorityDefault);
    Load(picture, mask);
}

CScreenPicture::~CScreenPicture()
{
    Device.CreateList.Remove(this);
    Device.DestroyList.Remove(this);
    // Taken off the stack wherever it lies: a listener above it (the chat)
    // must not later give the input back to a deleted picture.
    if (IsCaptured())
        iRelease();
    Device.Render2DList.Remove(this);
    bShown = false;
    OnDeviceDestroy();
    delete pImage;
    pImage = nullptr;
}

void CScreenPicture::Load(const char* picture, const char* mask)
{
    auto* image = new CBitmapImage(picture);
    if (mask && mask[0] && image->width > 0 && image->height > 0) {
        CBitmapImage maskImage(mask);
        CBitmapImage* composed = ComposeKeyedImage(image, &maskImage, 0, 0, image->width, image->height);
        delete image;
        image = composed;
    }
    delete pImage;
    pImage = image;
    OnDeviceCreate();
}

void CScreenPicture::OnDeviceCreate()
{
    OnDeviceDestroy();
    if (!pImage)
        return;
    // A picture larger than the screen is centred all the same; the blit
    // cuts what lies outside.
    x = (Device.iWidth - pImage->width) / 2;
    y = (Device.iHeight - pImage->height) / 2;
    pSurface = CreateSurfaceFromImage(pImage, kSurfaceKeyMagenta);
}

void CScreenPicture::OnDeviceDestroy()
{
    if (pSurface) {
        pSurface->Release();
        pSurface = nullptr;
    }
}

void CScreenPicture::Render()
{
    BlitImageToBackBuffer(x, y, &pSurface, pImage, kSurfaceKeyMagenta);
}

void CScreenPicture::OnMousePress(int, int, int)
{
    iRelease();
}

void CScreenPicture::OnKeyPress(int)
{
    iRelease();
}

void CScreenPicture::OnActivate()
{
    Device.Render2DList.Add(this, Monitor::kPriorityDefault);
    bShown = true;
}

void CScreenPicture::OnDeactivate()
{
    Device.Render2DList.Remove(this);
    bShown = false;
}
