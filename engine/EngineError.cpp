// The one reporter of failed DirectX and COM calls.
#include "engine/Device.h"
#include "engine/Log.h"

#include <platform/system.h>
#include <platform/window.h>

#include <cstring>

void FlipToGdiInFullScreen()
{
    // pDD is null while no device exists, so an error reported then skips the flip instead of
    // calling through null.
    if (pDD && Device.bFullScreen)
        pDD->FlipToGDISurface();
}

void EngineError(HRESULT hr)
{
    char name[1024];
    D3DXGetErrorString(hr, sizeof name, name);
    FlipToGdiInFullScreen();
    // The name is logged first because MessageBox blocks until it is dismissed and ThrowFailure
    // never returns.
    LogString("! Engine error: ", name);
    char caption[256];
    if (LoadString(GetModuleHandle(nullptr), 22, caption, sizeof caption) == 0)
        std::strcpy(caption, "Engine error");
    MessageBox(nullptr, name, caption, MB_OK);
    ThrowFailure();
}
