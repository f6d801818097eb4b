// Program entry of kelvor. Until the game itself is built it brings up the
// render device and runs the main loop: F12 or the window's close button end it.
#include "engine/Device.h"
#include "engine/Log.h"

#include <platform/d3dx.h>

int main(int, char**)
{
    LogCreate("kelvor.log");
    D3DXInitialize();
    int code = 0;
    try {
        Device.AnalyseHardware();
        Device.Create();
        code = Device.Run();
        Device.Destroy();
    } catch (int) {
        try {
            Device.Destroy();
        } catch (int) {
        }
        code = 3;
    }
    D3DXUninitialize();
    return code;
}
