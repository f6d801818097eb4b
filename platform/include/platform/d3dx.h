// D3DX stand-in: start-up, the device list, display modes, the rendering
// context (window or full screen, clear, present), textures from memory,
// surfaces and BMP/TGA/DDS files, the names of the error codes, and the
// row-vector matrix, quaternion and plane helpers.
#pragma once

#include <platform/d3d.h>

constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFFu;

enum D3DX_HWLEVEL : DWORD {
    D3DX_HWLEVEL_NULL = 0,
    D3DX_HWLEVEL_REFERENCE = 1,
    D3DX_HWLEVEL_2D = 2,
    D3DX_HWLEVEL_RASTER = 3,
    D3DX_HWLEVEL_TL = 4,
};

struct D3DX_DEVICEDESC {
    DWORD deviceIndex;
    DWORD hwLevel;
    char driverDesc[256];
    BOOL onPrimary;
};

struct D3DX_VIDMODEDESC {
    DWORD width;
    DWORD height;
    DWORD bpp;
    DWORD refreshRate;
};

constexpr DWORD D3DX_CONTEXT_FULLSCREEN = 0x1;
constexpr DWORD D3DX_TEXTURE_NOMIPMAP = 0x100;

enum D3DX_SURFACEFORMAT : DWORD {
    D3DX_SF_UNKNOWN = 0,
    D3DX_SF_R8G8B8 = 1,
    D3DX_SF_A8R8G8B8 = 2,
    D3DX_SF_X8R8G8B8 = 3,
    D3DX_SF_R5G6B5 = 4,
    D3DX_SF_R5G5B5 = 5,
    D3DX_SF_PALETTE4 = 6,
    D3DX_SF_PALETTE8 = 7,
    D3DX_SF_A1R5G5B5 = 8,
    D3DX_SF_X4R4G4B4 = 9,
    D3DX_SF_A4R4G4B4 = 10,
    D3DX_SF_L8 = 11,
    D3DX_SF_A8L8 = 12,
    D3DX_SF_U8V8 = 13,
    D3DX_SF_U5V5L6 = 14,
    D3DX_SF_U8V8L8 = 15,
    D3DX_SF_UYVY = 16,
    D3DX_SF_YUY2 = 17,
    D3DX_SF_DXT1 = 18,
    D3DX_SF_DXT3 = 19,
    D3DX_SF_DXT5 = 20,
    D3DX_SF_R3G3B2 = 21,
    D3DX_SF_A8 = 22,
};

enum D3DX_FILTERTYPE : DWORD {
    D3DX_FT_POINT = 0x1,
    D3DX_FT_LINEAR = 0x2,
    D3DX_FT_DEFAULT = 0xFFFFFFFFu,
};

class PLATFORM_API ID3DXContext : public IDXObject {
public:
    // Each Get adds a reference that the caller releases.
    virtual IDirectDraw7* GetDD() = 0;
    virtual IDirect3D7* GetD3D() = 0;
    virtual IDirect3DDevice7* GetD3DDevice() = 0;
    virtual IDirectDrawSurface7* GetPrimary() = 0;
    virtual IDirectDrawSurface7* GetZBuffer() = 0;
    virtual IDirectDrawSurface7* GetBackBuffer(DWORD which) = 0;
    virtual HRESULT SetClearColor(D3DCOLOR color) = 0;
    virtual D3DCOLOR GetClearColor() = 0;
    virtual HRESULT SetClearDepth(float z) = 0;
    // flags: D3DCLEAR_TARGET and/or D3DCLEAR_ZBUFFER.
    virtual HRESULT Clear(DWORD flags) = 0;
    // Presents the back buffer; DDERR_SURFACELOST or DDERR_SURFACEBUSY when the
    // display could not take it.
    virtual HRESULT UpdateFrame(DWORD flags) = 0;
};

PLATFORM_API HRESULT D3DXInitialize();
PLATFORM_API HRESULT D3DXUninitialize();
PLATFORM_API DWORD D3DXGetDeviceCount();
PLATFORM_API HRESULT D3DXGetDeviceDescription(DWORD device, D3DX_DEVICEDESC* desc);
PLATFORM_API DWORD D3DXGetMaxNumVideoModes(DWORD device, DWORD flags);
PLATFORM_API HRESULT D3DXGetVideoMode(DWORD device, DWORD flags, DWORD mode, D3DX_VIDMODEDESC* desc);
PLATFORM_API HRESULT D3DXGetCurrentVideoMode(DWORD device, D3DX_VIDMODEDESC* desc);

PLATFORM_API HRESULT D3DXCreateContextEx(DWORD device, DWORD flags, HWND window, HWND focusWindow,
                                         DWORD colorBits, DWORD alphaBits, DWORD depthBits,
                                         DWORD stencilBits, DWORD backBuffers, DWORD width,
                                         DWORD height, DWORD refreshRate, ID3DXContext** out);

// Fills buffer with the symbolic name of hr (always terminated, cut to size).
PLATFORM_API HRESULT D3DXGetErrorString(HRESULT hr, DWORD size, char* buffer);

PLATFORM_API HRESULT D3DXMakeDDPixelFormat(D3DX_SURFACEFORMAT format, DDPIXELFORMAT* out);
PLATFORM_API D3DX_SURFACEFORMAT D3DXMakeSurfaceFormat(const DDPIXELFORMAT* format);
// Whether textures of this format carry alpha (2, 10, 12, 19, 20, 22).
PLATFORM_API bool D3DXFormatHasAlpha(DWORD format);

// flags, width, height, format and mip levels are in/out: asked for (0 or
// D3DX_DEFAULT lets D3DX choose), then what was made.
PLATFORM_API HRESULT D3DXCreateTexture(IDirect3DDevice7* device, DWORD* flags, DWORD* width,
                                       DWORD* height, D3DX_SURFACEFORMAT* format, void* palette,
                                       IDirectDrawSurface7** out, DWORD* mipLevels);
PLATFORM_API HRESULT D3DXCreateTextureFromFile(IDirect3DDevice7* device, DWORD* flags,
                                               DWORD* width, DWORD* height,
                                               D3DX_SURFACEFORMAT* format, void* palette,
                                               IDirectDrawSurface7** out, DWORD* mipLevels,
                                               const char* path, D3DX_FILTERTYPE filter);
// Fills one mip level of texture from source, scaled to fit; null rectangles
// mean whole surfaces.
PLATFORM_API HRESULT D3DXLoadTextureFromSurface(IDirect3DDevice7* device, IDirectDrawSurface7* texture,
                                                DWORD mipLevel, IDirectDrawSurface7* source,
                                                RECT* sourceRect, RECT* destRect,
                                                D3DX_FILTERTYPE filter);

// --- Maths (row vectors: v' = v x M) ---

struct D3DXVECTOR3 : D3DVECTOR {
    D3DXVECTOR3() : D3DVECTOR{0, 0, 0} {}
    D3DXVECTOR3(float x_, float y_, float z_) : D3DVECTOR{x_, y_, z_} {}
};

struct D3DXMATRIX : D3DMATRIX {
    D3DXMATRIX() : D3DMATRIX{} {}
    D3DXMATRIX(const D3DMATRIX& m_) : D3DMATRIX(m_) {}
};

struct D3DXQUATERNION {
    float x, y, z, w;
};

struct D3DXPLANE {
    float a, b, c, d;
};

PLATFORM_API D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
PLATFORM_API D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
PLATFORM_API D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
PLATFORM_API D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q);
// Roll about z first, then pitch about x, then yaw about y (radians).
PLATFORM_API D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw,
                                                                float pitch, float roll);
PLATFORM_API D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point,
                                                 const D3DXVECTOR3* normal);
// The mirror through a plane; the plane is normalised first.
PLATFORM_API D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane);
