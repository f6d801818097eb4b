// The seam between the Direct3D/DirectDraw objects (which validate calls and
// keep the state) and what draws: OpenGL or the recording null backend. The
// objects call a backend only when a state really changed, so a backend may
// issue its calls without checking again.
#pragma once

#include <platform/d3dx.h>

#include <cstdint>
#include <string>
#include <vector>

namespace d3d {

// Everything the device keeps; backends read it, only the device writes it.
struct DeviceState {
    DWORD renderState[kD3DRenderStateCount];
    DWORD stageState[kD3DTextureStages][kD3DTextureStageStateCount];
    D3DMATRIX world, view, projection;
    D3DVIEWPORT7 viewport;
    D3DLIGHT7 lights[kD3DMaxLights];
    bool lightEnabled[kD3DMaxLights];
    D3DMATERIAL7 material;
    float clipPlanes[kD3DMaxClipPlanes][4];
    // Backend texture of each stage, null for none.
    void* texture[kD3DTextureStages];
    DWORD textureFormat[kD3DTextureStages];
    DWORD backBufferWidth, backBufferHeight;
};

void ResetDeviceState(DeviceState& state);

// Where a vertex's parts are, from its flexible vertex format.
struct VertexLayout {
    bool valid = false;
    bool transformed = false;
    DWORD stride = 0;
    int normal = -1;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    int tex[8] = {};
};
VertexLayout ParseVertexFormat(DWORD fvf);

struct ContextTarget {
    HWND window;
    bool fullScreen;
    DWORD width, height, colorBits, depthBits, backBuffers;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Display and device survey.
    virtual int DeviceCount() = 0;
    virtual DWORD HardwareLevel(int device) = 0;
    virtual bool OnPrimary(int device) = 0;
    virtual std::string RendererName(int device) = 0;
    virtual D3DX_VIDMODEDESC Desktop() = 0;
    virtual std::vector<D3DX_VIDMODEDESC> Modes() = 0;
    virtual bool WindowedAllowed() = 0;
    // Client size of the window in pixels; false when the window is unknown.
    virtual bool ClientSize(HWND window, DWORD& width, DWORD& height) = 0;

    // One rendering target at a time.
    virtual HRESULT Open(const ContextTarget& target, DeviceState& state) = 0;
    virtual void Close() = 0;
    // The display cannot be drawn to now (minimised window).
    virtual bool Lost() = 0;
    virtual HRESULT Present() = 0;
    virtual void FlipToGdi() = 0;
    // The viewport, or only the part of it in rect (back-buffer pixels).
    virtual void Clear(const DeviceState& state, DWORD flags, D3DCOLOR color, float z, const RECT* rect) = 0;
    // The back buffer as 0xAARRGGBB words, top row first.
    virtual void ReadBackBuffer(std::vector<std::uint32_t>& pixels) = 0;
    // 2D pixels put onto the back buffer now, between the draws before and
    // after: 0xAARRGGBB, top row first, stretched over dst (back-buffer
    // pixels, inside it); alpha 0 leaves the pixel, any other replaces it.
    // No render state applies.
    virtual void Overlay(const DeviceState& state, const std::uint32_t* argb, DWORD width, DWORD height,
                         const RECT& dst) = 0;
    // The picture the window shows now (the frame presented last), as
    // ReadBackBuffer gives it.
    virtual void ReadShownFrame(std::vector<std::uint32_t>& pixels) = 0;
    // Shows opaque 0xAARRGGBB pixels (top row first) stretched over the whole window
    // at once, as a present of a frame of them would.
    virtual void PresentPixels(const DeviceState& state, const std::uint32_t* argb, DWORD width, DWORD height) = 0;

    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void RenderState(const DeviceState& state, D3DRENDERSTATETYPE which) = 0;
    virtual void StageState(const DeviceState& state, DWORD stage, D3DTEXTURESTAGESTATETYPE which) = 0;
    virtual void Transform(const DeviceState& state, D3DTRANSFORMSTATETYPE which) = 0;
    virtual void Viewport(const DeviceState& state) = 0;
    virtual void Light(const DeviceState& state, DWORD index) = 0;
    virtual void Material(const DeviceState& state) = 0;
    virtual void ClipPlane(const DeviceState& state, DWORD index) = 0;
    virtual void Texture(const DeviceState& state, DWORD stage) = 0;
    virtual void Draw(const DeviceState& state, D3DPRIMITIVETYPE type, DWORD fvf,
                      const VertexLayout& layout, const void* vertices, DWORD vertexCount,
                      const WORD* indices, DWORD indexCount) = 0;

    // Textures: one level at a time, rows top first in the texture's format
    // (2, 3, 4 or 10).
    virtual void* CreateTexture(DWORD width, DWORD height, DWORD levels, DWORD format) = 0;
    virtual void UploadLevel(void* texture, DWORD level, DWORD width, DWORD height, DWORD format,
                             const std::uint8_t* pixels, LONG pitch) = 0;
    virtual void DestroyTexture(void* texture) = 0;
};

// The client size of a window of the window family.
bool WindowClientSize(HWND window, DWORD& width, DWORD& height);

Backend* MakeNullBackend();
Backend* MakeGlBackend();

} // namespace d3d
