// Program entry of kelvor. Until the game itself is built it reads the system
// configuration, brings up the render device and runs the main loop: F12 or
// the window's close button end it.
#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "game/StringTable.h"

#include <platform/d3dx.h>

#include <cstring>

int main(int, char**)
{
    LogCreate("kelvor.log");
    RegisterStringTable();
    pSystemConfig = new CConfig("system.binary", 0, 0);
    char name[kConfigValueSize];
    if (pSystemConfig->GetString("application", "app_name", name)) {
        std::strncpy(szAppName, name, sizeof szAppName - 1);
        szAppName[sizeof szAppName - 1] = 0;
    }
    LogString("NAME_OF_THE_APP =", szAppName);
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
