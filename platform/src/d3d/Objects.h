// The DirectDraw, Direct3D and D3DX objects of one context. They share a Core:
// the backend, the device state and whether the target is still open, so an
// object released after its context never reaches a closed backend.
#pragma once

#include "Backend.h"

#include <platform/com.h>

#include <memory>

namespace d3d {

struct Core {
    // Kept alive by every context made on it, also past D3DXUninitialize.
    std::shared_ptr<Backend> owner;
    Backend* backend = nullptr;
    bool open = false;
    ContextTarget target{};
    DeviceState state{};
    D3DX_SURFACEFORMAT displayFormat = D3DX_SF_X8R8G8B8;
    bool inScene = false;
    D3DCOLOR clearColor = 0;
    float clearDepth = 1.0f;

    bool Lost() const;
};

// Test hooks, kept by D3DX.cpp.
bool ForcedLost();
bool TakeForcedPresent(HRESULT& hr);
bool TakeForcedNullContext();

struct TextureLevel {
    DWORD width = 0, height = 0;
    LONG pitch = 0;
    std::vector<std::uint8_t> pixels;
};

// The pixels of a texture and its backend copy.
struct TextureData {
    std::shared_ptr<Core> core;
    D3DX_SURFACEFORMAT format = D3DX_SF_UNKNOWN;
    std::vector<TextureLevel> levels;
    void* handle = nullptr;
    ~TextureData();
    void Upload(DWORD level);
};

class Surface final : public ComRefCounted<IDirectDrawSurface7> {
public:
    enum class Kind { Primary, BackBuffer, ZBuffer, Plain, Texture };

    // Display surfaces (primary, back buffer, Z buffer) of a context.
    Surface(std::shared_ptr<Core> core, Kind kind, DWORD width, DWORD height, D3DX_SURFACEFORMAT format);
    // An off-screen plain surface; clientPixels (with pitch) are used in place when given.
    Surface(std::shared_ptr<Core> core, DWORD width, DWORD height, const DDPIXELFORMAT& format,
            void* clientPixels, LONG pitch);
    // A texture surface: level of the texture's data.
    Surface(std::shared_ptr<TextureData> texture, DWORD level);
    ~Surface() override;

    HRESULT IsLost() override;
    HRESULT Restore() override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override;
    HRESULT Unlock(RECT* rect) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override;
    HRESULT GetPixelFormat(DDPIXELFORMAT* format) override;
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;
    HRESULT Blt(RECT* dst, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) override;
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* src, RECT* srcRect, DWORD trans) override;

    Kind kind() const { return kind_; }
    DWORD width() const { return width_; }
    DWORD height() const { return height_; }
    const DDPIXELFORMAT& pixelFormat() const { return format_; }
    // Pixels for reading by D3DX (not locked): top row first, pitch bytes apart.
    const std::uint8_t* pixels() const;
    LONG pitch() const { return pitch_; }
    const std::shared_ptr<TextureData>& texture() const { return texture_; }
    DWORD level() const { return level_; }

    // Pixels of the memory kinds (plain, texture) as 0xAARRGGBB and back.
    void ReadArgb(std::vector<std::uint32_t>& out);
    void WriteArgb(const std::vector<std::uint32_t>& in);
    // The display surfaces' pixels come from and go to the backend.
    bool OnDisplay() const { return kind_ == Kind::Primary || kind_ == Kind::BackBuffer; }
    Core& core() { return *core_; }
    // The DC's pixels have been drawn: put them where they belong.
    void DcReleased(bool drawn);

private:
    std::uint8_t* Memory();
    HRESULT Copy(const RECT& dst, Surface& src, const RECT& srcRect, bool keyed);

    std::shared_ptr<Core> core_;
    Kind kind_;
    DWORD width_ = 0, height_ = 0;
    DDPIXELFORMAT format_{};
    LONG pitch_ = 0;
    std::vector<std::uint8_t> own_;
    void* client_ = nullptr;
    std::shared_ptr<TextureData> texture_;
    DWORD level_ = 0;
    DDCOLORKEY key_{};
    bool hasKey_ = false;
    bool locked_ = false;
    DWORD lockFlags_ = 0;
    // Off-screen memory goes with the display, as video memory does, until restored.
    bool lost_ = false;
    HDC dc_ = nullptr;
    class DcTarget* dcTarget_ = nullptr;
};

class VertexBuffer final : public ComRefCounted<IDirect3DVertexBuffer7> {
public:
    VertexBuffer(const D3DVERTEXBUFFERDESC& desc, const VertexLayout& layout);
    HRESULT Lock(DWORD flags, void** data, DWORD* size) override;
    HRESULT Unlock() override;
    HRESULT GetVertexBufferDesc(D3DVERTEXBUFFERDESC* desc) override;

    const D3DVERTEXBUFFERDESC& desc() const { return desc_; }
    const VertexLayout& layout() const { return layout_; }
    const std::uint8_t* data() const { return data_.data(); }
    bool locked() const { return locked_; }

private:
    D3DVERTEXBUFFERDESC desc_;
    VertexLayout layout_;
    std::vector<std::uint8_t> data_;
    bool locked_ = false;
};

class Device final : public ComRefCounted<IDirect3DDevice7> {
public:
    explicit Device(std::shared_ptr<Core> core);
    ~Device() override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT7* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT7* viewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override;
    HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** texture) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT7* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT7* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetMaterial(const D3DMATERIAL7* material) override;
    HRESULT GetMaterial(D3DMATERIAL7* material) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount,
                          DWORD flags) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices,
                                 DWORD vertexCount, const WORD* indices, DWORD indexCount,
                                 DWORD flags) override;
    HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD startVertex,
                            DWORD vertexCount, DWORD flags) override;
    HRESULT DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer,
                                   DWORD startVertex, DWORD vertexCount, const WORD* indices,
                                   DWORD indexCount, DWORD flags) override;

    const std::shared_ptr<Core>& core() const { return core_; }

private:
    HRESULT Draw(D3DPRIMITIVETYPE type, DWORD fvf, const VertexLayout& layout, const void* vertices,
                 DWORD vertexCount, const WORD* indices, DWORD indexCount);

    std::shared_ptr<Core> core_;
    Surface* textures_[kD3DTextureStages] = {};
};

class Direct3D final : public ComRefCounted<IDirect3D7> {
public:
    HRESULT CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** out,
                               DWORD flags) override;
};

class DirectDraw final : public ComRefCounted<IDirectDraw7> {
public:
    explicit DirectDraw(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, void* outer) override;
    HRESULT TestCooperativeLevel() override;
    HRESULT RestoreAllSurfaces() override;
    HRESULT FlipToGDISurface() override;
    HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override;

private:
    std::shared_ptr<Core> core_;
};

class Context final : public ComRefCounted<ID3DXContext> {
public:
    explicit Context(std::shared_ptr<Core> core);
    ~Context() override;

    IDirectDraw7* GetDD() override;
    IDirect3D7* GetD3D() override;
    IDirect3DDevice7* GetD3DDevice() override;
    IDirectDrawSurface7* GetPrimary() override;
    IDirectDrawSurface7* GetZBuffer() override;
    IDirectDrawSurface7* GetBackBuffer(DWORD which) override;
    HRESULT SetClearColor(D3DCOLOR color) override;
    D3DCOLOR GetClearColor() override;
    HRESULT SetClearDepth(float z) override;
    HRESULT Clear(DWORD flags) override;
    HRESULT UpdateFrame(DWORD flags) override;

private:
    std::shared_ptr<Core> core_;
    DirectDraw* dd_;
    Direct3D* d3d_;
    Device* device_;
    Surface* primary_;
    Surface* back_;
    Surface* zbuffer_;
};

// Pixel formats and conversions (Formats.cpp).
bool FormatLayout(D3DX_SURFACEFORMAT format, DDPIXELFORMAT& out);
// One pixel of any RGB mask format to 0xAARRGGBB (no alpha mask: opaque) and back.
std::uint32_t PixelToArgb(const std::uint8_t* pixel, const DDPIXELFORMAT& format);
void ArgbToPixel(std::uint32_t argb, std::uint8_t* pixel, const DDPIXELFORMAT& format);

// Images from files (Image.cpp): 0xAARRGGBB, top row first.
struct Image {
    DWORD width = 0, height = 0;
    bool alpha = false;
    std::vector<std::uint32_t> pixels;
};
bool LoadBmp(const std::uint8_t* data, std::size_t size, Image& out);
bool LoadTga(const std::uint8_t* data, std::size_t size, Image& out);
// The file's mip levels, largest first; the first tells whether there is alpha.
bool LoadDds(const std::uint8_t* data, std::size_t size, std::vector<Image>& levels);

} // namespace d3d
