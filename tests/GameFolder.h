// Test helper: a scratch game folder whose data are links into the build's
// game folder (what a run writes stays in the scratch folder) with its own
// system.binary, made the working directory; and the program's start on the
// OpenGL backend in it.
#pragma once

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "game/Application.h"
#include "game/NetworkSession.h"
#include "game/StringTable.h"

#include <platform/d3dbackend.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace gamefolder {

namespace fs = std::filesystem;

inline bool HasGameFolder()
{
    const fs::path bin = fs::absolute(KELVOR_BIN_DIR);
    return fs::exists(bin / "data" / "data.ltx") && fs::exists(bin / "system.binary");
}

// The folder made under /tmp from the stem; settings.dat is linked only when asked.
inline fs::path EnterGameFolder(const std::string& stem, bool linkSettings)
{
    const fs::path bin = fs::absolute(KELVOR_BIN_DIR);
    std::string base = "/tmp/" + stem + "_XXXXXX";
    const fs::path dir = ::mkdtemp(base.data());
    fs::create_directories(dir / "data");
    for (const auto& e : fs::directory_iterator(bin / "data"))
        if (linkSettings || e.path().filename() != "settings.dat")
            fs::create_symlink(e.path(), dir / "data" / e.path().filename());
    fs::copy_file(bin / "system.binary", dir / "system.binary");
    ::setenv("KELVOR_AUTOMATED", "1", 1);
    ::setenv("KELVOR_REGISTRY", (dir / "registry").c_str(), 1);
    if (::chdir(dir.c_str()) != 0)
        return {};
    return dir;
}

// The log, the string table and the system configuration as the program
// entry makes them, and D3DX on OpenGL asked for 640 x 480 x 32; false when
// there is no GL device.
inline bool StartGlProgram()
{
    LogCreate("kelvor.log");
    RegisterStringTable();
    pSystemConfig = new CConfig("system.binary", 0, 0);
    RenderSetBackend(RenderBackend::GL);
    if (D3DXInitialize() != S_OK || D3DXGetDeviceCount() == 0)
        return false;
    iVideoWidth = 640;
    iVideoBPP = 32;
    iD3DXDevice = -1;
    dwDeviceFlags = 0;
    return true;
}

// Ends what StartGlProgram and the game started, in the program's order.
inline void StopGlProgram()
{
    delete pApplication;
    pApplication = nullptr;
    delete pGlobalSession;
    pGlobalSession = nullptr;
    Device.Destroy();
    D3DXUninitialize();
    delete pSystemConfig;
    pSystemConfig = nullptr;
}

} // namespace gamefolder
