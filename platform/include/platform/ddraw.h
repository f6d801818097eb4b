// DirectDraw 7 stand-in: the DirectDraw object and its surfaces (primary, back
// buffer, Z buffer, off-screen plain and texture surfaces). Surfaces keep their
// pixels in memory where the program can lock them; the render backends behind
// them are in src/d3d.
#pragma once

#include <platform/api.h>
#include <platform/gdi.h>
#include <platform/types.h>

constexpr HRESULT MakeDDHResult(std::uint32_t code) { return MakeHResult(0x88760000u | code); }

constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_NOTINITIALIZED = MakeHResult(0x800401F0);
constexpr HRESULT DDERR_INVALIDMODE = MakeDDHResult(120);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDDHResult(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDDHResult(145);
constexpr HRESULT DDERR_INVALIDRECT = MakeDDHResult(150);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDDHResult(225);
constexpr HRESULT DDERR_NOTFOUND = MakeDDHResult(255);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDDHResult(430);
constexpr HRESULT DDERR_SURFACELOST = MakeDDHResult(450);
constexpr HRESULT DDERR_TOOBIGSIZE = MakeDDHResult(480);
constexpr HRESULT DDERR_UNSUPPORTEDFORMAT = MakeDDHResult(510);
constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDDHResult(540);
constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeDDHResult(563);
constexpr HRESULT DDERR_NOTLOCKED = MakeDDHResult(584);
constexpr HRESULT DDERR_WRONGMODE = MakeDDHResult(587);

// Reference counting of every DirectX object: the creator holds one reference,
// every Get... that hands an object out adds one, Release of the last frees it.
class PLATFORM_API IDXObject {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IDXObject() = default;
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

constexpr DWORD DDPF_ALPHAPIXELS = 0x1;
constexpr DWORD DDPF_RGB = 0x40;

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
constexpr DWORD DDSCAPS_COMPLEX = 0x8;
constexpr DWORD DDSCAPS_FLIP = 0x10;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr DWORD DDSCAPS_TEXTURE = 0x1000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x2000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x20000;
constexpr DWORD DDSCAPS_MIPMAP = 0x400000;

struct DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwMipMapCount;
    DWORD dwAlphaBitDepth;
    void* lpSurface;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwRefreshRate;
};

constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
constexpr DWORD DDSD_LPSURFACE = 0x800;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;
constexpr DWORD DDSD_CKSRCBLT = 0x10000;
constexpr DWORD DDSD_MIPMAPCOUNT = 0x20000;
constexpr DWORD DDSD_REFRESHRATE = 0x40000;

constexpr DWORD DDCKEY_SRCBLT = 0x8;

constexpr DWORD DDBLT_KEYSRC = 0x00008000;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x0;
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x1;
constexpr DWORD DDBLTFAST_WAIT = 0x10;

// Effects of Blt; the program blits without any.
struct DDBLTFX;

constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x0;
constexpr DWORD DDLOCK_WAIT = 0x1;
constexpr DWORD DDLOCK_READONLY = 0x10;
constexpr DWORD DDLOCK_WRITEONLY = 0x20;
constexpr DWORD DDLOCK_NOSYSLOCK = 0x800;
constexpr DWORD DDLOCK_DISCARDCONTENTS = 0x2000;

class PLATFORM_API IDirectDrawSurface7 : public IDXObject {
public:
    // DDERR_SURFACELOST while the surface's memory is gone (a minimised or
    // deactivated display), DD_OK otherwise.
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Restore() = 0;
    // Gives the whole surface's pixels, top row first, in the surface's format.
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
    virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
    virtual HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
    // The next mip level of a texture (caps DDSCAPS_MIPMAP or DDSCAPS_TEXTURE).
    virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) = 0;
    // A GDI DC on the surface's pixels, one at a time. What GDI draws into the
    // back buffer shows at the point of the frame where the DC is released.
    // (Not pure: stand-in surfaces of tests need not offer them.)
    virtual HRESULT GetDC(HDC* dc)
    {
        if (dc)
            *dc = nullptr;
        return DDERR_UNSUPPORTED;
    }
    virtual HRESULT ReleaseDC(HDC) { return DDERR_UNSUPPORTED; }
    // Copies (and stretches) a rectangle of another surface in; with a source
    // colour key, the source's key pixels are skipped. Rectangles must lie
    // inside their surfaces (DDERR_INVALIDRECT). Null rectangles are whole surfaces.
    virtual HRESULT Blt(RECT*, IDirectDrawSurface7*, RECT*, DWORD, DDBLTFX*) { return DDERR_UNSUPPORTED; }
    virtual HRESULT BltFast(DWORD, DWORD, IDirectDrawSurface7*, RECT*, DWORD) { return DDERR_UNSUPPORTED; }
};

class PLATFORM_API IDirectDraw7 : public IDXObject {
public:
    // Off-screen plain surfaces in memory; with DDSD_LPSURFACE the caller's
    // pixels are used as they are (the caller keeps them alive).
    virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, void* outer) = 0;
    // DD_OK while the display is usable; DDERR_NOEXCLUSIVEMODE while it is not
    // (minimised); DDERR_WRONGMODE when the display mode changed under us.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT RestoreAllSurfaces() = 0;
    // Makes the desktop visible over a full-screen display (before a message box).
    virtual HRESULT FlipToGDISurface() = 0;
    virtual HRESULT GetDisplayMode(DDSURFACEDESC2* desc) = 0;
};
