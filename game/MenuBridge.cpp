// The bridge to the menu library: one main-menu call, and error texts shown
// in the library's message box. The library is loaded from the program's own
// folder around each call and freed again; without it the game goes on.
#include "game/Application.h"
#include "game/ApplicationInput.h"

#include "engine/Device.h"
#include "engine/InputManager.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SoundManager.h"
#include "game/Computer.h"
#include "game/CornerControls.h"
#include "game/Cursor.h"
#include "game/Demo.h"
#include "game/GameLink.h"
#include "game/HotSeat.h"
#include "game/MenuPictures.h"
#include "game/NetworkSession.h"
#include "game/ObjectManager.h"
#include "game/ProgramSettings.h"
#include "game/Replay.h"
#include "game/StringTable.h"

#include <platform/com.h>
#include <platform/system.h>
#include <platform/window.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using ShowGameDialogFn = void (*)(HMODULE instance, MenuParams* record, int reserved);
using MessageBoxFn = void (*)(HMODULE instance, const char* text);

constexpr const char* kMenuLibrary = "libprandel.so";
std::string g_menuLibraryPath;

// By its full path only: a library of that name elsewhere is never taken.
HMODULE LoadMenuLibrary()
{
    // A path set through SetMenuLibraryPath is used as it stands and skips the search beside the
    // program.
    if (!g_menuLibraryPath.empty())
        return LoadLibraryA(g_menuLibraryPath.c_str());
    char path[4096];
    DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    // 0 means the call failed and a full buffer means the path was cut, so neither can name the
    // right folder.
    if (n == 0 || n >= sizeof path)
        return nullptr;
    std::string full(path, n);
    auto slash = full.find_last_of('/');
    // A program at /a/b/run gives /a/b plus the library name; a path without a slash falls back to
    // the current folder.
    full = (slash == std::string::npos ? std::string(".") : full.substr(0, slash)) + "/" + kMenuLibrary;
    return LoadLibraryA(full.c_str());
}

} // namespace

void SetMenuLibraryPath(const char* path)
{
    g_menuLibraryPath = path ? path : "";
}

ShowGameDialogFn FindShowGameDialog(HMODULE library)
{
    // Null when the library has no such entry. The pointer is good only until the library is
    // freed.
    return reinterpret_cast<ShowGameDialogFn>(GetProcAddress(library, "ShowGameDialogQuil"));
}

// Runs the menu and carries out what it chose. The running settings go into menuParams through
// Import, the library edits that record, and Sanitize and Export bring it back. A quit or a return
// to the running game then ends the call early; otherwise the session, the hot seat and the board
// are set up for a new game. Without the library only the menu flags change.
void CApplication::ShowMainMenuEx()
{
    bMenuSwing = true;
    bMenuSwingOut = false;
    bMenuOpenRequest = false;
    bMenuShown = true;
    HMODULE library = LoadMenuLibrary();
    if (!library) {
        bMenuPending = false;
        return;
    }
    // The second person placing gives the input back while the menu decides.
    if (pComputer && pComputer->HoldsInput())
        pComputer->GiveBackInput();
    ShowGameDialogFn show = FindShowGameDialog(library);
    if (!show) {
        FreeLibrary(library);
        bMenuPending = false;
        return;
    }
    bMenuPending = true;
    Device.RenderFrame();
    if (pInputManager)
        pInputManager->Acquire(false);
    FlipToGdiInFullScreen();

    menuParams.Import();
    // The menu shows and sets the player's own choice, not the demo's forced one.
    if (pDemo)
        menuParams.autoPlacement = pDemo->PlayerAutoPlacement() ? 1 : 0;
    // Cleared so that Export takes the video fields only if the menu raises the flag.
    menuParams.videoChanged = 0;
    menuParams.backgroundPictures = pMenuPictures ? pMenuPictures->Handle() : 0;
    float fMasterVolume = 0.0f;
    // The volume is kept here and put back after the menu but before Export, so the old volume
    // cannot overwrite a new one from the menu.
    if (pSoundManager) {
        pSoundManager->PauseBackgroundSound(true);
        fMasterVolume = pSoundManager->GetMasterVolume();
        pSoundManager->SetMasterVolume(0.0f);
    }

    show(GetModuleHandle(nullptr), &menuParams, 0);

    LogLine("Return from pShowGameDialog");
    if (pSoundManager)
        pSoundManager->SetMasterVolume(fMasterVolume);
    LogLine("vnSndManager->SetMasterVolume(fMasterVolume)");
    // The menu took the button releases.
    bLeftHeld = false;
    bRightHeld = false;
    ReleasePointer();
    LogLine("Show Cursor");
    ShowPointer(pCursor);
    LogLine("vnSndManager->PauseBackgroundSound( false )");
    if (pSoundManager)
        pSoundManager->PauseBackgroundSound(false);
    FreeLibrary(library);
    bMenuPending = false;

    LogLine("menuParams.Export()");
    // What the library wrote back is checked like a settings file.
    MenuParams current{};
    // The running settings serve as the fallback: a screenWidth of 700 from the library becomes
    // the current width again.
    current.Import();
    menuParams.Sanitize(current);
    menuParams.Export(false, true);
    // Unless the menu quits, Export has just put its choice in bAutoPlacement; the demo gets that
    // value before the forced one is set again.
    if (pDemo) {
        pDemo->SetPlayerAutoPlacement(bAutoPlacement);
        bAutoPlacement = true;
    }
    if (menuParams.quitRequest)
        return;
    if (menuParams.returnToGame) {
        // hotSeat still describes the game in progress here, as it is worked out anew only further
        // down.
        if (secondPlayerPlacing && hotSeat && pComputer)
            pComputer->TakeInput();
        menuParams.returnToGame = 0;
        return;
    }

    SRand(static_cast<std::uint32_t>(std::time(nullptr)));
    if (pShotFlight) {
        pShotFlight->Stop();
        pShotFlight->SetKind(g_program.iEpisode);
    }
    // The episode's scene may be new: its borders take the sides' colours.
    if (pObjectManager)
        TintArenaBorders(*pObjectManager);
    const bool local = menuParams.connectionKind == dpLOCAL;
    // A hot seat needs a local game, bHuman set and placing by hand; autoPlacement 1 alone turns
    // it off.
    hotSeat = local && menuParams.bHuman && !menuParams.autoPlacement;
    if (!hotSeat)
        secondPlayerPlacing = false;
    if (local) {
        CNetworkSession::ShowPeerName(LoadResString(menuParams.bHuman ? 21 : 20));
    }

    // A local start skips the session work. The state goes inactive and the protocol is selected
    // and applied before Create or Join; role 2 does neither.
    if (!menuParams.startLocalGame && pGlobalSession) {
        if (pReplay)
            pReplay->Reset();
        SetState(gsInactive);
        LogLine("Start");
        pGlobalSession->SelectProtocol(menuParams.connectionKind);
        LogLine("Select protocol");
        pGlobalSession->ApplyProtocol();
        LogLine("Apply protocol");
        if (menuParams.networkRole == 1) {
            LogLine("Server");
            char name[256];
            std::snprintf(name, sizeof name, "%s", menuParams.playerName);
            pGlobalSession->Create(name);
        } else if (menuParams.networkRole == 0) {
            // Taken after SetState(gsInactive), so a failed join does not go back to the state
            // from before the menu; it is marked as a local start instead.
            const int remembered = iState;
            SetState(gsConnecting);
            Device.RenderFrame();
            // Kind 6 joins by session identifier and passes no address; the others pass an empty
            // identifier and the server address.
            const bool joined = menuParams.connectionKind == 6
                                    ? pGlobalSession->Join(menuParams.playerName, menuParams.session, nullptr)
                                    : pGlobalSession->Join(menuParams.playerName, GUID{}, menuParams.serverAddress);
            if (!joined) {
                LogLine("Join failed :-((");
                SetState(remembered);
                menuParams.startLocalGame = 1;
            }
        }
    }

    if (pObjectManager) {
        CBoard& own = pObjectManager->OwnBoard();
        if (menuParams.bHuman && menuParams.connectionKind == dpLOCAL)
            own.HideShips();
        else
            for (int i = 0; i < own.ShipCount(); ++i)
                own.ShipAt(i)->bVisible = true;
    }
    iPublishedConnectionKind = menuParams.connectionKind;
    LogLine("Return from ShowMainMenuEx()");
}

// A missing library or entry falls back to the system message box; the library stays loaded until
// its own box returns.
void ShowEngineError(const char* text)
{
    if (!text)
        return;
    FlipToGdiInFullScreen();
    LogPrintf("! Engine error: %s", text);
    HMODULE library = LoadMenuLibrary();
    MessageBoxFn box =
        library ? reinterpret_cast<MessageBoxFn>(GetProcAddress(library, "KelvorMessageBoxQuil")) : nullptr;
    if (box) {
        box(GetModuleHandle(nullptr), text);
    } else {
        char caption[512];
        const char* c = LoadResString(23);
        std::snprintf(caption, sizeof caption, "%s", c ? c : "");
        MessageBox(nullptr, text, caption, MB_OK);
    }
    if (library)
        FreeLibrary(library);
}
