// Program entry of kelvor: brings the system up in its fixed order, runs the
// render device's main loop until a quit message, and takes it down again.
#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/MCIMusic.h"
#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/MusicPlaylist.h"
#include "game/NetworkRegistration.h"
#include "game/NetworkSession.h"
#include "game/ProgramSettings.h"
#include "game/Exports.h"
#include "game/StringTable.h"

#include <platform/com.h>
#include <platform/d3dx.h>
#include <platform/mcicmd.h>
#include <platform/system.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HMODULE hInstance = nullptr;

// Faults nobody handled end the process quietly.
LONG UnhandledFilter(EXCEPTION_POINTERS*)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

// Plays one intro video and returns at its end; a missing file is skipped.
void PlayAvi(const char* path)
{
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "avivideo";
    open.lpstrElementName = path;
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open) != 0)
        return;
    MCI_PLAY_PARMS play{};
    // MCI_WAIT holds the call until playback ends, which keeps the intro videos one after another.
    mciSendCommandA(open.wDeviceID, MCI_PLAY, MCI_WAIT | MCI_MCIAVI_PLAY_FULLSCREEN, &play);
    MCI_GENERIC_PARMS close{};
    mciSendCommandA(open.wDeviceID, MCI_CLOSE, MCI_WAIT, &close);
}

bool TakeNetworkMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A zero uNetMessage is refused, so a message numbered 0 is not mistaken for network traffic.
    // The result tells the caller whether the session took the message.
    if (!pGlobalSession || !CNetworkSession::uNetMessage || message != CNetworkSession::uNetMessage)
        return false;
    pGlobalSession->OnNetworkMessage(static_cast<UINT>(wParam), reinterpret_cast<HGLOBAL>(lParam));
    return true;
}

// Skips argv[0] and joins the rest with single spaces. No quotes are added, so the arguments "a b"
// and "c" become the line a b c.
std::string JoinArguments(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

} // namespace

// The device comes up first, then session, application and music; they go down in the opposite
// order, so an object is gone before those made ahead of it.
int main(int argc, char** argv)
{
    hInstance = GetModuleHandle(nullptr);
    KeepExports();
    LogCreate("kelvor.log");
    RegisterStringTable();
    // Critical errors and faults then raise no system dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(UnhandledFilter);

    // This name stands when the configuration holds no app_name.
    std::strcpy(szAppName, "Kelvor");
    pSystemConfig = new CConfig("system.binary", 0, 0);
    char name[kConfigValueSize];
    if (pSystemConfig->GetString("application", "app_name", name)) {
        // strncpy writes no terminator when the name fills the space, so the last byte is set by
        // hand.
        std::strncpy(szAppName, name, sizeof szAppName - 1);
        szAppName[sizeof szAppName - 1] = 0;
    }
    LogString("NAME_OF_THE_APP =", szAppName);

    const std::string line = JoinArguments(argc, argv);
    const CommandLine options = ParseCommandLine(line.c_str());
    g_program.bWidthOverride = options.bWidthOverride;
    g_program.iOverrideWidth = options.iWidth;

    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
        EngineError(hr);
    RegisterNetworkInterface(false);
    hr = D3DXInitialize();
    if (FAILED(hr))
        EngineError(hr);

    try {
        PlayAvi("data\\avi\\logo.avi");
        PlayAvi("data\\avi\\wlogo.avi");
        PlayAvi("data\\avi\\intro.avi");
        Device.AnalyseHardware();
        Device.Create();
        // The session class gets its window and error hook before a session object is made.
        CNetworkSession::hMainWindow = Device.hWnd;
        CNetworkSession::pfnShowError = ShowEngineError;
        // The hook is installed while pGlobalSession may still be null; TakeNetworkMessage then
        // declines the message.
        Device.pfnNetworkMessage = TakeNetworkMessage;
        pGlobalSession = new CNetworkSession;
        pApplication = new CApplication(options.bLight);

        LogLine("Create CMIMuzic");
        // The music object is given the address of the device's FrameList, so it must be deleted
        // before Device.Destroy.
        pMCIMusic = new CMCIMusic(&Device.FrameList);
        LogLine("Load Muzic");
        LoadMusicPlaylist(*pMCIMusic);
        pMCIMusic->repeatAtEnd = 1;
        LogLine("Play Muzic");
        // At a volume of exactly zero the playlist is still loaded, but nothing starts and the
        // player stays disabled.
        if (g_program.fMusicVolume != 0.0f) {
            pMCIMusic->PlayMusic();
            pMCIMusic->enabled = 1;
        } else {
            pMCIMusic->enabled = 0;
        }
        LogLine("Begin Get *.dll");
        LogLine("PRE Device Run");
        Device.Run();

        delete pMCIMusic;
        pMCIMusic = nullptr;
        delete pApplication;
        pApplication = nullptr;
        delete pGlobalSession;
        pGlobalSession = nullptr;
        Device.Destroy();
    } catch (...) {
        // No clean-up after a failure: the objects may be half made.
        std::_Exit(3);
    }

    // Undone in reverse order of initialisation, after the objects built on top have been deleted.
    D3DXUninitialize();
    CoUninitialize();
    SetUnhandledExceptionFilter(nullptr);
    return 0;
}
