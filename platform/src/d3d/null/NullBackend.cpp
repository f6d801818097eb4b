// The null backend: no display. It writes one line per call it receives, so
// tests can see what the device passed on (and what its cache held back), and
// keeps a back buffer that only Clear changes.
#include "../Backend.h"
#include "../../window/WindowInternal.h"

#include <platform/d3dbackend.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// Collects calls as text in g_calls and answers questions about the display from g_display; both
// are shared by the backends made here and outlive them. A test sets the display, lets the device
// run, then reads the lines through RenderNullCalls. Queries such as Modes and the two reads of
// the back buffer leave no line. Pixels live in back_, which Open sizes and fills, and which
// Clear, PresentPixels and Overlay then write; Draw leaves it alone. The log grows over Open and
// Close until RenderNullClearCalls empties it.
std::vector<std::string> g_calls;

RenderNullDisplay DefaultDisplay()
{
    // Two depths by five sizes give ten modes, with the 16-bit ones first. What is not set here
    // keeps the defaults of RenderNullDisplay.
    RenderNullDisplay d;
    for (DWORD bpp : {16u, 32u})
        for (auto [w, h] : {std::pair{512u, 384u}, {640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 1024u}})
            d.modes.push_back({w, h, bpp, 60});
    return d;
}

// Read afresh by the queries, so a replaced display shows at the next question, while an open
// backend keeps the size it was opened with.
RenderNullDisplay g_display = DefaultDisplay();

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a line at 255 characters plus the terminator instead of writing past the
    // buffer.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_calls.emplace_back(line);
}

class NullBackend final : public d3d::Backend {
public:
    int DeviceCount() override { return static_cast<int>(g_display.devices.size()); }
    // device indexes the list unchecked, here and in OnPrimary, so it must be from 0 to
    // DeviceCount() - 1.
    DWORD HardwareLevel(int device) override { return g_display.devices[device].hwLevel; }
    bool OnPrimary(int device) override { return g_display.devices[device].onPrimary; }
    std::string RendererName(int device) override { return "Null renderer " + std::to_string(device); }
    D3DX_VIDMODEDESC Desktop() override { return g_display.desktop; }
    std::vector<D3DX_VIDMODEDESC> Modes() override { return g_display.modes; }
    bool WindowedAllowed() override { return g_display.windowed; }
    bool ClientSize(HWND window, DWORD& width, DWORD& height) override
    {
        return d3d::WindowClientSize(window, width, height);
    }

    HRESULT Open(const d3d::ContextTarget& t, d3d::DeviceState&) override
    {
        Record("Open %s %ux%ux%u depth %u buffers %u", t.fullScreen ? "fullscreen" : "windowed", t.width,
               t.height, t.colorBits, t.depthBits, t.backBuffers);
        window_ = t.window;
        width_ = t.width;
        height_ = t.height;
        // The size must stay width_ * height_, since the pixel writes index by row. The cast makes
        // the product a std::size_t, and the fill is opaque black.
        back_.assign(static_cast<std::size_t>(width_) * height_, 0xFF000000u);
        return S_OK;
    }
    void Close() override { Record("Close"); }
    bool Lost() override { return WindowIsMinimized(window_); }
    HRESULT Present() override
    {
        Record("Present");
        return S_OK;
    }
    void FlipToGdi() override { Record("FlipToGdi"); }
    void Clear(const d3d::DeviceState&, DWORD flags, D3DCOLOR color, float z, const RECT* rect) override
    {
        if (!rect) {
            Record("Clear %u 0x%08x %g", flags, color, static_cast<double>(z));
            if (flags & D3DCLEAR_TARGET)
                back_.assign(back_.size(), color | 0xFF000000u);
            return;
        }
        Record("Clear %u 0x%08x %g %d %d %d %d", flags, color, static_cast<double>(z), rect->left, rect->top,
               rect->right, rect->bottom);
        if (!(flags & D3DCLEAR_TARGET))
            return;
        // Clipped to the buffer, with right and bottom exclusive: left -10 and right 20 fill
        // columns 0 to 19 of a buffer 640 wide. A rectangle wholly outside fills nothing.
        for (LONG y = std::max<LONG>(rect->top, 0); y < std::min<LONG>(rect->bottom, height_); ++y)
            for (LONG x = std::max<LONG>(rect->left, 0); x < std::min<LONG>(rect->right, width_); ++x)
                back_[static_cast<std::size_t>(y) * width_ + x] = color | 0xFF000000u;
    }
    void ReadBackBuffer(std::vector<std::uint32_t>& pixels) override { pixels = back_; }
    void ReadShownFrame(std::vector<std::uint32_t>& pixels) override { pixels = back_; }
    void PresentPixels(const d3d::DeviceState&, const std::uint32_t* argb, DWORD width, DWORD height) override
    {
        Record("PresentPixels %u %u", width, height);
        RECT all{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
        Put(argb, width, height, all);
    }
    void Overlay(const d3d::DeviceState&, const std::uint32_t* argb, DWORD width, DWORD height,
                 const RECT& dst) override
    {
        Record("Overlay %d %d %d %d", dst.left, dst.top, dst.right, dst.bottom);
        Put(argb, width, height, dst);
    }
    // Kept in software, so that tests see blits and GDI drawing.
    void Put(const std::uint32_t* argb, DWORD width, DWORD height, const RECT& dst)
    {
        // An empty or inverted dst gives a size of zero or less; the loops then do not run, so the
        // divisions below have no zero divisor.
        LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        for (LONG y = 0; y < dh; ++y)
            for (LONG x = 0; x < dw; ++x) {
                // Picks one source pixel, rounding towards the top left. From 320x240 to 640x480,
                // x 3 and y 5 give column 1 of row 2, index 2 * 320 + 1 = 641.
                std::uint32_t p = argb[(static_cast<std::size_t>(y) * height / dh) * width +
                                       static_cast<std::size_t>(x) * width / dw];
                LONG tx = dst.left + x, ty = dst.top + y;
                // Alpha is a mask, not a blend: zero leaves the old pixel, and 0x01FF0000 is
                // stored as opaque 0xFFFF0000. Parts of dst outside the buffer are dropped here.
                if ((p >> 24) && tx >= 0 && ty >= 0 && tx < static_cast<LONG>(width_) && ty < static_cast<LONG>(height_))
                    back_[static_cast<std::size_t>(ty) * width_ + tx] = p | 0xFF000000u;
            }
    }

    void BeginScene() override { Record("BeginScene"); }
    void EndScene() override { Record("EndScene"); }
    void RenderState(const d3d::DeviceState& s, D3DRENDERSTATETYPE which) override
    {
        // The value comes from s, so the device must have stored it before calling for the line to
        // show the new one.
        Record("RenderState %u %u", which, s.renderState[which]);
    }
    void StageState(const d3d::DeviceState& s, DWORD stage, D3DTEXTURESTAGESTATETYPE which) override
    {
        Record("StageState %u %u %u", stage, which, s.stageState[stage][which]);
    }
    void Transform(const d3d::DeviceState&, D3DTRANSFORMSTATETYPE which) override { Record("Transform %u", which); }
    void Viewport(const d3d::DeviceState& s) override
    {
        Record("Viewport %u %u %u %u", s.viewport.dwX, s.viewport.dwY, s.viewport.dwWidth, s.viewport.dwHeight);
    }
    void Light(const d3d::DeviceState& s, DWORD index) override
    {
        Record("Light %u %s", index, s.lightEnabled[index] ? "on" : "off");
    }
    void Material(const d3d::DeviceState&) override { Record("Material"); }
    void ClipPlane(const d3d::DeviceState&, DWORD index) override { Record("ClipPlane %u", index); }
    void Texture(const d3d::DeviceState& s, DWORD stage) override
    {
        Record("Texture %u %s", stage, s.texture[stage] ? "set" : "none");
    }
    void Draw(const d3d::DeviceState&, D3DPRIMITIVETYPE type, DWORD fvf, const d3d::VertexLayout&, const void*,
              DWORD vertexCount, const WORD*, DWORD indexCount) override
    {
        Record("Draw %u 0x%x %u %u", type, fvf, vertexCount, indexCount);
    }

    void* CreateTexture(DWORD width, DWORD height, DWORD levels, DWORD format) override
    {
        Record("CreateTexture %ux%u levels %u format %u", width, height, levels, format);
        // Counting up before the cast makes the first handle 1, so it is not null, and later ones
        // differ. It points at no memory and must not be dereferenced.
        return reinterpret_cast<void*>(++nextTexture_);
    }
    void UploadLevel(void*, DWORD level, DWORD width, DWORD height, DWORD, const std::uint8_t*, LONG) override
    {
        Record("UploadLevel %u %ux%u", level, width, height);
    }
    void DestroyTexture(void*) override { Record("DestroyTexture"); }

private:
    HWND window_ = nullptr;
    DWORD width_ = 0, height_ = 0;
    std::vector<std::uint32_t> back_;
    std::uintptr_t nextTexture_ = 0;
};

} // namespace

namespace d3d {
// Nothing here keeps the pointer; deleting the backend falls to the caller's side.
Backend* MakeNullBackend() { return new NullBackend(); }
} // namespace d3d

RenderNullDisplay RenderNullDefaultDisplay() { return DefaultDisplay(); }
void RenderNullSetDisplay(const RenderNullDisplay& display) { g_display = display; }
std::vector<std::string> RenderNullCalls() { return g_calls; }
void RenderNullClearCalls() { g_calls.clear(); }
