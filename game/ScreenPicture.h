// CScreenPicture: a picture centred on the screen (the loading and help
// screens), optionally cut to a mask. It is drawn exactly while it is the top
// listener of the input stack; any mouse press or key closes it.
#pragma once

#include "engine/InputListener.h"
#include "engine/Registrator.h"

#include <platform/ddraw.h>

class CBitmapImage;

class CScreenPicture : public CRender2DListener,
                       public CDeviceCreateListener,
                       public CDeviceDestroyListener,
                       public CInputListener {
public:
    // A null or empty mask shows the whole picture.
    CScreenPicture(const char* picture, const char* mask);
    ~CScreenPicture() override;

    // Composes the image (magenta outside the mask) and builds the surface.
    void Load(const char* picture, const char* mask);
    void Render();

    void OnRender2D() override { Render(); }
    void OnDeviceCreate() override;
    void OnDeviceDestroy() override;
    void OnMousePress(int button, int x, int y) override;
    void OnKeyPress(int key) override;
    void OnDeactivate() override;
    void OnActivate() override;

    IDirectDrawSurface7* pSurface = nullptr;
    CBitmapImage* pImage = nullptr;
    int x = 0, y = 0;
    // Listed in the device's 2D render list.
    bool bShown = false;
};
