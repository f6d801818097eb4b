// Choice of the backend behind d3d.h/ddraw.h/d3dx.h and the hooks that tests
// use to drive it. The backend is OpenGL unless KELVOR_RENDER=null is set or a
// test chooses otherwise before D3DXInitialize.
#pragma once

#include <platform/d3dx.h>

#include <string>
#include <vector>

enum class RenderBackend { GL, Null };

PLATFORM_API void RenderSetBackend(RenderBackend backend);
PLATFORM_API RenderBackend RenderGetBackend();

// The null backend's display: its devices, the desktop mode, the full-screen
// modes it offers (bpp 16 or 32), and whether windowed contexts can be made.
struct RenderNullDevice {
    DWORD hwLevel = D3DX_HWLEVEL_TL;
    bool onPrimary = true;
};
struct RenderNullDisplay {
    std::vector<RenderNullDevice> devices{RenderNullDevice{}};
    D3DX_VIDMODEDESC desktop{1280, 1024, 32, 60};
    std::vector<D3DX_VIDMODEDESC> modes;
    bool windowed = true;
};
PLATFORM_API RenderNullDisplay RenderNullDefaultDisplay();
PLATFORM_API void RenderNullSetDisplay(const RenderNullDisplay& display);

// Every call the device made into the null backend, one line each
// ("RenderState 137 0", "Draw 4 0x1c4 4", "Present" ...), and its reset.
PLATFORM_API std::vector<std::string> RenderNullCalls();
PLATFORM_API void RenderNullClearCalls();

// What the window shows now (the frame presented last, or the picture a
// modal dialog loop presented), 0x00RRGGBB top row first at width x height;
// false when no device draws into the window.
PLATFORM_API bool RenderReadShownFrame(HWND window, std::vector<std::uint32_t>& pixels, int width, int height);

// While set, every surface reports DDERR_SURFACELOST, as when the window is
// minimised.
PLATFORM_API void RenderForceSurfacesLost(bool lost);
// The next present returns hr instead of presenting (one time).
PLATFORM_API void RenderForcePresentResult(HRESULT hr);
// The next context creation reports success but hands out no context.
PLATFORM_API void RenderForceNullContext();
