/*
 * Turns bitmaps into off-screen DirectDraw surfaces and draws them on the back buffer with a
 * source colour key. A picture goes from CBitmapImage through CreateEmptySurface and
 * CopyBitmapToSurface, and the key is then matched to the surface's own pixel format. Both public
 * blits end in Blit, which clips, draws and, when the surface's memory was lost, builds it again
 * through the same creation functions and replaces the pointer in the caller's slot. Callers must
 * therefore draw from the slot and not keep a copy of the pointer across a blit.
 */
#include "engine/Surfaces.h"

#include "engine/BitmapImage.h"
#include "engine/Device.h"
#include "engine/Files.h"
#include "engine/Log.h"

#include <platform/system.h>

#include <cstdio>
#include <cstring>

namespace {

// Copies the image into the surface and frees the image.
IDirectDrawSurface7* SurfaceOfImage(CBitmapImage& image)
{
    IDirectDrawSurface7* surface = CreateEmptySurface(image.width, image.height);
    // The zeros select the whole bitmap. If the copy fails the new surface is released, so a
    // caller gets a filled surface or null. The image object stays with the caller.
    if (surface && FAILED(CopyBitmapToSurface(surface, image.bitmap, 0, 0, 0, 0))) {
        surface->Release();
        return nullptr;
    }
    return surface;
}

bool ImageLoaded(const CBitmapImage& image) { return image.path[0] && image.width > 0 && image.height > 0; }

// The blit of step 3 and the rebuild of a lost surface; file or image says how.
HRESULT Blit(int x, int y, IDirectDrawSurface7** slot, const char* file, CBitmapImage* image, COLORREF key,
             bool report)
{
    // Having nothing to draw, or nowhere to draw it, counts as success.
    if (!slot || !*slot || !pBackBuffer)
        return DD_OK;
    // One rebuild per call: a destination that stays lost must not loop.
    for (int attempt = 0;; ++attempt) {
        // Read again on each pass, because a rebuild puts another surface into the slot.
        IDirectDrawSurface7* surface = *slot;
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        surface->GetSurfaceDesc(&desc);
        // The size comes from the surface itself. A picture 256 wide at x = 700 on a screen 800
        // wide reaches 956, so its right edge is cut to 100.
        RECT source{0, 0, static_cast<LONG>(desc.dwWidth), static_cast<LONG>(desc.dwHeight)};
        // Cut at every screen edge; nothing is left of a picture wholly outside.
        if (x + source.right >= Device.iWidth)
            source.right = Device.iWidth - x;
        if (y + source.bottom >= Device.iHeight)
            source.bottom = Device.iHeight - y;
        // BltFast takes an unsigned position, so a negative one becomes an offset into the
        // picture: x = -30 draws from source column 30 at screen column 0.
        int dx = x, dy = y;
        if (dx < 0) {
            source.left = -dx;
            dx = 0;
        }
        if (dy < 0) {
            source.top = -dy;
            dy = 0;
        }
        // At x = -300 a picture 256 wide has left 300 and right 256; at x beyond the screen width
        // the right edge is negative. Both end here.
        if (source.left >= source.right || source.top >= source.bottom)
            return DD_OK;
        HRESULT hr = pBackBuffer->BltFast(static_cast<DWORD>(dx), static_cast<DWORD>(dy), surface, &source,
                                          DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
        // Where BltFast is not implemented, Blt does the same job. The target has the size of the
        // cut source, so nothing is stretched.
        if (hr == E_NOTIMPL) {
            RECT target{dx, dy, dx + (source.right - source.left), dy + (source.bottom - source.top)};
            hr = pBackBuffer->Blt(&target, surface, &source, DDBLT_KEYSRC | DDBLT_WAIT, nullptr);
        }
        if (FAILED(hr) && report) {
            char text[64];
            std::snprintf(text, sizeof text, "BltFast() error %d(%x)\n", hr, static_cast<unsigned>(hr));
            OutputDebugString(text);
        }
        if (hr != DDERR_SURFACELOST || attempt > 0)
            return hr;
        // A surface of the device before a mode change cannot be restored at
        // all; it is built again on the new one, as a restored one is.
        HRESULT restored = surface->Restore();
        if (FAILED(restored) && restored != DDERR_WRONGMODE)
            return hr; // given up for this frame
        // Without a file or an image there is nothing to refill the surface from, so the loss is
        // reported to the caller.
        if (!file && !image)
            return hr;
        // Its content is gone: build it again.
        surface->Release();
        *slot = file ? CreateSurfaceFromFile(file) : CreateSurfaceFromImage(image, key);
        // The slot now holds null, and later calls return at the first test.
        if (!*slot)
            return hr;
    }
}

} // namespace

IDirectDrawSurface7* CreateEmptySurface(int width, int height)
{
    LogPrintf("Create Empty surface %dx%d", width, height);
    if (!pDD)
        return nullptr;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    // No pixel format is asked for, so the surface takes the display's. That is why a key colour
    // has to be matched on each surface.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    IDirectDrawSurface7* surface = nullptr;
    HRESULT hr = pDD->CreateSurface(&desc, &surface, nullptr);
    if (FAILED(hr))
        EngineError(hr);
    // After a failed creation the surface is still null if EngineError returns; SetSurfaceColorKey
    // accepts that and null goes to the caller.
    SetSurfaceColorKey(surface, kSurfaceKeyMagenta);
    return surface;
}

IDirectDrawSurface7* LoadBitmapToSurface(const char* file)
{
    // A missing picture gives no surface rather than the image's fatal error.
    if (!file || !FileExists(file))
        return nullptr;
    CBitmapImage image(file);
    if (!ImageLoaded(image) || !pDD)
        return nullptr;
    return SurfaceOfImage(image);
}

IDirectDrawSurface7* CreateSurfaceFromFile(const char* file)
{
    IDirectDrawSurface7* surface = LoadBitmapToSurface(file);
    if (surface)
        SetSurfaceColorKey(surface, kSurfaceKeyMagenta);
    return surface;
}

IDirectDrawSurface7* CreateSurfaceFromImage(CBitmapImage* image, COLORREF key)
{
    if (!image || image->width <= 0 || image->height <= 0 || !pDD)
        return nullptr;
    IDirectDrawSurface7* surface = SurfaceOfImage(*image);
    // Replaces the magenta key that CreateEmptySurface has set with the caller's.
    if (surface)
        SetSurfaceColorKey(surface, key);
    return surface;
}

// Refills an existing surface in place: the pointer, the size and the colour key stay, and an
// image of another size is stretched to fit.
HRESULT ReloadSurfaceFromFile(IDirectDrawSurface7* surface, const char* file)
{
    if (!surface || !file || !FileExists(file)) {
        OutputDebugString("handle is null\n");
        return E_FAIL;
    }
    CBitmapImage image(file);
    if (!ImageLoaded(image)) {
        OutputDebugString("handle is null\n");
        return E_FAIL;
    }
    HRESULT hr = CopyBitmapToSurface(surface, image.bitmap, 0, 0, 0, 0);
    if (FAILED(hr))
        OutputDebugString("ddcopybitmap failed\n");
    return hr;
}

HRESULT CopyBitmapToSurface(IDirectDrawSurface7* surface, HBITMAP bitmap, int x, int y, int width, int height)
{
    if (!surface || !bitmap)
        return E_FAIL;
    // A lost surface gives no DC, so it is restored first. If that does not help, GetDC fails
    // below and its result is returned.
    surface->Restore();
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory)
        OutputDebugString("createcompatible dc failed\n");
    SelectObject(memory, bitmap);
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    if (width == 0)
        width = bm.bmWidth;
    if (height == 0)
        height = bm.bmHeight;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    surface->GetSurfaceDesc(&desc);
    HDC dc = nullptr;
    HRESULT hr = surface->GetDC(&dc);
    if (SUCCEEDED(hr)) {
        StretchBlt(dc, 0, 0, static_cast<int>(desc.dwWidth), static_cast<int>(desc.dwHeight), memory, x, y, width,
                   height, SRCCOPY);
        surface->ReleaseDC(dc);
    }
    // Only the memory DC goes; the bitmap still belongs to the caller.
    DeleteDC(memory);
    return hr;
}

// Lets GDI do the colour conversion: writes the colour to pixel (0, 0), reads the raw value back
// through Lock, then restores the pixel. On a 5-6-5 surface magenta 0xFF00FF reads back as 0xF81F.
// With CLR_INVALID the pixel's present value is read.
DWORD MatchSurfaceColor(IDirectDrawSurface7* surface, COLORREF color)
{
    if (!surface)
        return static_cast<DWORD>(-1);
    COLORREF kept = 0;
    HDC dc = nullptr;
    if (color != CLR_INVALID && SUCCEEDED(surface->GetDC(&dc))) {
        kept = GetPixel(dc, 0, 0);
        SetPixel(dc, 0, 0, color);
        surface->ReleaseDC(dc);
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    HRESULT hr;
    // Lock is called without a wait flag, so a surface still busy with a blit is asked again until
    // it is free.
    while ((hr = surface->Lock(nullptr, &desc, 0, nullptr)) == DDERR_WASSTILLDRAWING) {
    }
    DWORD value = static_cast<DWORD>(-1);
    if (hr == DD_OK) {
        // Only the first pixel's bytes: a one-pixel 16-bit surface has no 32-bit word.
        DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
        // Cleared first because fewer than four bytes may be copied. With 16 bits, two bytes are
        // copied and the mask is 0xFFFF; 32 bits skip the mask, since a shift by 32 is undefined.
        value = 0;
        std::memcpy(&value, desc.lpSurface, bits >= 32 ? 4 : (bits + 7) / 8);
        if (bits < 32)
            value &= (1u << bits) - 1;
        surface->Unlock(nullptr);
    }
    if (color != CLR_INVALID && SUCCEEDED(surface->GetDC(&dc))) {
        SetPixel(dc, 0, 0, kept);
        surface->ReleaseDC(dc);
    }
    return value;
}

HRESULT SetSurfaceColorKey(IDirectDrawSurface7* surface, COLORREF color)
{
    if (!surface)
        return E_FAIL;
    DDCOLORKEY key;
    // Equal ends make the key one exact colour rather than a range.
    key.dwColorSpaceLowValue = key.dwColorSpaceHighValue = MatchSurfaceColor(surface, color);
    return surface->SetColorKey(DDCKEY_SRCBLT, &key);
}

HRESULT BlitToBackBuffer(int x, int y, IDirectDrawSurface7** slot, const char* file)
{
    return Blit(x, y, slot, file, nullptr, 0, true);
}

HRESULT BlitImageToBackBuffer(int x, int y, IDirectDrawSurface7** slot, CBitmapImage* image, COLORREF key)
{
    return Blit(x, y, slot, nullptr, image, key, false);
}

CBitmapImage* ComposeKeyedImage(CBitmapImage* picture, CBitmapImage* mask, int sx, int sy, int w, int h)
{
    auto* composed = new CBitmapImage(w, h);
    if (!mask) {
        picture->DrawRectTo(composed, 0, 0, w, h, sx, sy, SRCCOPY);
        return composed;
    }
    HDC dc = composed->CreateMemoryDC(nullptr);
    // The pen is magenta too, because Rectangle draws its border with the pen and another colour
    // there would show as a frame.
    HBRUSH brush = CreateSolidBrush(kSurfaceKeyMagenta);
    HPEN pen = CreatePen(PS_SOLID, 1, kSurfaceKeyMagenta);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, 0, 0, w, h);
    // The old objects go back into the DC first: GDI objects must not be deleted while selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);

    // The mask block is copied to an image of the result's size, so the region made from it lines
    // up with the picture drawn at (0, 0).
    CBitmapImage outline(w, h);
    mask->DrawRectTo(&outline, 0, 0, w, h, sx, sy, SRCCOPY);
    // An all-black mask has no region: nothing of the picture shows, rather
    // than all of it through an unclipped DC.
    if (HRGN region = outline.CreateRegion(0, 0)) {
        SelectClipRgn(dc, region);
        picture->DrawRect(dc, 0, 0, w, h, sx, sy, SRCCOPY);
        SelectClipRgn(dc, nullptr);
        DeleteObject(region);
    }
    DeleteDC(dc);
    return composed;
}
