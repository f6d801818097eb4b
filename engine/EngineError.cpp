// The one reporter of failed DirectX and COM calls.
#include "engine/Device.h"
#include "engine/Log.h"

#include <platform/window.h>

void EngineError(HRESULT hr)
{
    char name[1024];
    D3DXGetErrorString(hr, sizeof name, name);
    // A box cannot be seen over an exclusive full-screen display.
    if (pDD && Device.bFullScreen)
        pDD->FlipToGDISurface();
    LogString("! Engine error: ", name);
    MessageBox(nullptr, name, "Engine error", MB_OK);
    ThrowFailure();
}
