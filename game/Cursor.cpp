/*
 * Keeps a cursor picture as a surface and copies it to the back buffer at the last set position.
 * The object registers itself with Device so that the surface can be released and reloaded with
 * the display device, which is why the path is stored.
 */
#include "game/Cursor.h"

#include "engine/Device.h"
#include "engine/Surfaces.h"

#include <platform/window.h>

#include <cstdio>

CCursor::CCursor(const char* path)
{
    std::snprintf(szPath, sizeof szPath, "%s", path ? path : "");
    Device.CreateList.Add(this, Monitor::kPriorityDefault);
    Device.DestroyList.Add(this, Monitor::kPriorityDefault);
    pSurface = CreateSurfaceFromFile(szPath);
    POINT p{};
    if (GetCursorPos(&p) && Device.hWnd)
        ScreenToClient(Device.hWnd, &p);
    iX = p.x;
    iY = p.y;
}

CCursor::~CCursor()
{
    OnDeviceDestroy();
    Device.CreateList.Remove(this);
    Device.DestroyList.Remove(this);
}

void CCursor::OnDeviceCreate()
{
    // Releasing first keeps a repeated create call from leaking the surface already held.
    OnDeviceDestroy();
    pSurface = CreateSurfaceFromFile(szPath);
}

void CCursor::OnDeviceDestroy()
{
    if (pSurface) {
        pSurface->Release();
        pSurface = nullptr;
    }
}

void CCursor::Render()
{
    if (!bVisible || !Device.bFullScreen)
        return;
    BlitToBackBuffer(iX, iY, &pSurface, szPath);
}
