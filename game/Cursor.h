// CCursor: a software mouse cursor for full screen, blitted from a picture
// file with magenta as its transparent colour. The picture's top-left pixel
// is the hot spot; in a window the system cursor is used instead.
#pragma once

#include "engine/Registrator.h"

#include <platform/ddraw.h>

class CCursor : public CDeviceCreateListener, public CDeviceDestroyListener {
public:
    explicit CCursor(const char* path);
    ~CCursor() override;
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    void OnDeviceCreate() override;
    void OnDeviceDestroy() override;
    // Client pixels of the hot spot.
    void SetPosition(int x, int y)
    {
        iX = x;
        iY = y;
    }
    // Draws only while visible and the display runs full screen.
    void Render();

    char szPath[256] = {};
    IDirectDrawSurface7* pSurface = nullptr;
    bool bVisible = true;
    int iX = 0, iY = 0;
};
