/*
 * Builds the game's subsystems in a fixed order, tears them down again and runs the match as a
 * state machine. SetState changes the state, EnterState carries out its entry actions and
 * NotifyStateChanged tells the camera, the boards and the HUD; OnFrame advances timers and
 * OnNetMessage reacts to the peer. A shot's result is parked in iPendingCode and its two arguments
 * while the shell flies, and ApplyLanded puts it on the boards afterwards. In games that are not
 * local, both sides then exchange MSG_SHOT_DONE before going on.
 */
#include "game/Application.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/EngineFont.h"
#include "engine/InputManager.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SoundManager.h"
#include "engine/TextureManager.h"
#include "game/CameraLink.h"
#include "scene/ObjectClasses.h"
#include "scene/SunFlare.h"
#include "game/Computer.h"
#include "game/ChatWindow.h"
#include "game/Cursor.h"
#include "game/Demo.h"
#include "game/FleetCounters.h"
#include "game/GameLink.h"
#include "game/GameMessage.h"
#include "game/HotSeat.h"
#include "game/HudManager.h"
#include "game/HudStatusStatic.h"
#include "game/HudText.h"
#include "game/MenuPictures.h"
#include "game/MessagePort.h"
#include "game/NetworkSession.h"
#include "game/ObjectManager.h"
#include "game/ProgramSettings.h"
#include "game/Replay.h"
#include "game/ScreenPicture.h"
#include "game/ShipPalette.h"
#include "game/ShotVisual.h"
#include "game/StatusText.h"
#include "game/StringTable.h"

#include <platform/files.h>
#include <platform/system.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

CApplication* pApplication = nullptr;
CNetworkSession* pGlobalSession = nullptr;
CScreenPicture* pLoading = nullptr;
char szOpponentName[CApplication::kNameSize] = "Computer";
char szOwnName[CApplication::kNameSize] = "NONAME";
// Seconds since the last episode selection. When it reaches kStartupTime, OnFrame calls
// EndStartupSecond; SelectEpisode sets it back to zero, which starts the wait again.
float fStartupTime = 0.0f;
bool bInputCaptured = false;
bool placementActive = false;
// Makes the first frame hand the chosen episode to the shot visual, which does not exist yet when
// this is initialised.
bool bShotKindPending = true;
// The first frames drawn swing back to the game view, as after a menu.
bool bMenuSwing = true;
bool bMenuSwingOut = false;
bool bMenuOpenRequest = false;
bool bMenuShown = false;
float fMenuSwingAngle = 2.0f;
// Points at a static buffer once OnDeviceCreate has run; the position and width below are worked
// out there as well.
const char* psDemoLink = "";
float fDemoLinkX = 0.0f, fDemoLinkY = 0.0f, fDemoLinkWidth = 0.0f;
DWORD dwDemoLinkColor = 0xffffffff;
bool bComputerQuiet = true;

namespace {

// The fleet layout goes out through the application, like every message.
class CApplicationPort : public CMessagePort {
public:
    explicit CApplicationPort(CApplication& app) : app(app) {}
    void Send(int code, int a, int b) override { app.SendGameMessage(code, a, b); }

private:
    CApplication& app;
};

// The codes that are recorded for the replay, in both directions.
bool IsShotCode(int code)
{
    return code == MSG_FIRE || code == MSG_MISS || code == MSG_HIT;
}

void CopyName(char (&to)[CApplication::kNameSize], const char* from)
{
    // A longer name is cut and still terminated; null becomes an empty name.
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

float ReloadSeconds()
{
    // Episodes 2 and 3, the space ones, reload in 1.5 seconds; 0 and 1 in one second.
    return g_program.iEpisode >= 2 ? 1.5f : 1.0f;
}

void SeedWithTime()
{
    SRand(static_cast<std::uint32_t>(std::time(nullptr)));
}

bool StartComputer(bool quiet)
{
    // Stored even when no session exists and the start therefore fails.
    bComputerQuiet = quiet;
    return pGlobalSession && StartComputerGame(*pGlobalSession, quiet);
}

} // namespace

int ApplicationGameState()
{
    return pApplication ? pApplication->GetState() : gsInactive;
}

bool ApplicationDemoRunning()
{
    return pApplication && pApplication->pDemo;
}

int& ApplicationZoomDrag()
{
    // Gives callers a valid reference while there is no application; what they write then lands in
    // this stand-by variable.
    static int none = 0;
    return pApplication ? pApplication->iZoomDrag : none;
}

float& ApplicationZoomSpeed()
{
    static float none = 0.0f;
    return pApplication ? pApplication->fZoomSpeed : none;
}

bool StartDemoComputerGame()
{
    return StartComputer(true);
}

CApplication::CApplication(bool light) : bLight(light)
{
    // Set before anything else is built, so the global accessors above already reach this object
    // during construction.
    pApplication = this;
    pSettingsTarget = this;
    // While this is set, SelectEpisode accepts an index without loading anything. The stored
    // episode is selected once, near the end of the constructor.
    bLoading = true;
    menuParams.funShoot = 1;
    Device.fFrameTime = 0.0f;
    pAppInputFace = this;
    Device.CreateList.Add(this, Monitor::kPriorityDefault);
    Device.DestroyList.Add(this, Monitor::kPriorityDefault);

    pConfig = new CConfig("data\\data.ltx", 0, 0);
    pInputManager = new CInputManager(false);
    pSoundManager = new CSoundManager(Device.hWnd, false);
    pCameraManager = CreateCameraManager(pConfig);

    LogLine("Loader :: Load");
    // A light start skips this settings pass and the second one below. This one runs before the
    // full-screen test that decides about the logo.
    if (!bLight) {
        MenuParams video{};
        video.Load(true, true);
    }
    LogLine("Loader :: Load end");

    LogLine("vnInput->Create  - BNegin");
    pInputManager->Create(Device.hWnd, CInputManager::kKeyboard, 50, 50, true);
    LogLine("vnInput->Create  - OK");

    // In a window pLoading is not created here. EndStartupSecond deletes the picture when the
    // start-up wait is over.
    if (Device.bFullScreen) {
        LogLine("pLoading  - Begin bFS");
        pLoading = new CScreenPicture("data\\maps\\screens\\logo.jpg", nullptr);
        LogLine("pLoading  - Ok bFS");
    }
    if (pLoading) {
        LogLine("pLoading  - iCapture");
        pLoading->iCapture();
        LogLine("pLoading  - iCapture OK");
    }

    LogLine("Load Sounds");
    {
        CConfig sounds("data\\sounds.ltx", 0, 0);
        pSoundManager->LoadStaticSounds(sounds, "static_sounds");
        LogLine("Load StaticSounds ok");
        pSoundManager->LoadBackgroundSounds(sounds, "background_sounds");
        LogLine("Load BackgroundSounds ok");
    }

    // The upper bound for SelectEpisode; while it is zero each index is refused.
    iSetCount = pConfig->GetLineCount("sets");

    // The member and the global of the same name are set together. The destructor clears the
    // global only if it still points at this object's manager.
    pObjectManager = new CObjectManager;
    ::pObjectManager = pObjectManager;
    // Lets the object manager change the game state itself, for instance when an automatic
    // placement is complete.
    pObjectManager->SetStateChanger([this](int state) { SetState(state); });
    pHud = new CHudManager;
    ::pHud = pHud;

    static const char* const kCursorFiles[kCursorCount] = {
        "data\\cursor.bmp",    "data\\cursor_b.bmp",  "data\\cursor_d.bmp",
        "data\\cursor_r.bmp", "data\\cursor_r2.bmp", "data\\cursor_r1.bmp"};
    for (int i = 0; i < kCursorCount; ++i)
        pCursors[i] = new CCursor(kCursorFiles[i]);
    pCursor = pCursors[0];
    // The rotate cursor doubles as the corner cursor and starts hidden.
    pCornerCursor = pCursors[kRotateCursor];
    pCornerCursor->bVisible = false;
    static constexpr int kResourceCursors[4] = {104, 129, 125, 126};
    for (int i = 0; i < 4; ++i)
        hResourceCursors[i] = LoadCursor(GetModuleHandle(nullptr), MAKEINTRESOURCE(kResourceCursors[i]));

    pFont = new CEngineFont("data\\fonts\\arial.fnt");
    pSun = new CSunFlare(pConfig, "sun");

    // Comes after the object manager and the HUD are made, since entering a state and announcing
    // it use both.
    SetState(gsInactive);

    if (pGlobalSession)
        pHud->menu_own_name->SetText(pGlobalSession->szLocalName, CHudText::kDefaultSize, kOwnNameColor, true);
    pHud->menu_own_name->dwColor = pHud->menu_own_name->dwHighlight = kOwnNameColor;
    pHud->menu_party_name->dwColor = pHud->menu_party_name->dwHighlight = kPartyNameColor;
    CopyName(szOpponentName, "Computer");
    if (pGlobalSession)
        CopyName(szOwnName, pGlobalSession->szLocalName);
    if (pGlobalSession)
        pGlobalSession->listeners.Add(this, Monitor::kPriorityDefault);
    Device.FrameList.Add(this, Monitor::kPriorityHigh);

    pReplay = new CReplay;
    ::pReplay = pReplay;
    pDemo = nullptr;

    if (!bLight) {
        MenuParams rest{};
        rest.Load(false, false);
    }

    // Runs the device listeners by hand, so that the objects registered above get their device
    // resources now. OnDeviceCreate of this class needs pFont for the demo link, so the font has
    // to exist by this point.
    Device.DestroyList.Process();
    Device.CreateList.Process();

    SeedWithTime();
    // Must come before SelectEpisode below, because a first run changes the episode that is
    // selected there.
    ReadFirstRunMarker();
    // Has to be cleared first, or SelectEpisode would return without loading the episode.
    bLoading = false;
    SelectEpisode(g_program.iEpisode);
    pHelpPicture = new CScreenPicture("data\\maps\\screens\\help.jpg", "data\\maps\\screens\\help_a.bmp");
    TintArenaBorders(*pObjectManager);
    CreateShotVisual();
    pStatusText = new CStatusText(0.2f, 0.1f);

    pMenuPictures = new CMenuPictures;
    menuParams.bHuman = 0;
    bProgramHuman = false;
    CheckLevelsArchive();
}

// The existence of level.bin marks a program that has run before; its content is not read. Without
// it the file is created and episode 2 is chosen.
void CApplication::ReadFirstRunMarker()
{
    int fd = OpenFileDescriptor("level.bin", O_RDONLY, 0);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    fd = OpenFileDescriptor("level.bin", O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) {
        const char one = '1';
        if (::write(fd, &one, 1) != 1)
            LogLine("! level.bin not written");
        ::close(fd);
    }
    // Reached even when the marker could not be created, so the next start counts as a first run
    // again.
    g_program.iEpisode = 2;
    menuParams.episode = 2;
}

// Tests only that the archive can be opened. If it cannot, a quit is posted and the constructor
// still finishes normally.
void CApplication::CheckLevelsArchive()
{
    FILE* f = OpenFile("data//levels.pak", "rb");
    if (!f) {
        LogLine("Can't open data//levels.pak");
        GamePostQuit();
        return;
    }
    std::fclose(f);
}

CApplication::~CApplication()
{
    // The demo forced automatic placement on: it must give the user's
    // setting back before the settings are saved.
    delete pDemo;
    pDemo = nullptr;
    bDemoRunning = false;
    // Stopped while this object is still a listener of the session and its boards and HUD still
    // exist, so a message arriving now finds them.
    StopComputerGame();
    if (pGlobalSession)
        pGlobalSession->listeners.Remove(this);
    DeleteShotVisual();
    delete pHelpPicture;
    pHelpPicture = nullptr;
    delete pLoading;
    pLoading = nullptr;
    // The chat is closed here and deleted further down, after the HUD, the boards and the input
    // manager.
    if (pChat)
        pChat->Close();
    iRelease();
    // Called directly to give back the control texture, as this object leaves the device lists on
    // the next lines.
    OnDeviceDestroy();
    Device.DestroyList.Remove(this);
    Device.CreateList.Remove(this);
    Device.FrameList.Remove(this);
    Device.RenderList.Remove(this);

    delete pReplay;
    pReplay = nullptr;
    ::pReplay = nullptr;
    delete pSun;
    pSun = nullptr;
    delete pFont;
    pFont = nullptr;
    for (CCursor*& cursor : pCursors) {
        delete cursor;
        cursor = nullptr;
    }
    pCursor = pCornerCursor = nullptr;
    // The global is cleared before the deletion, so code that runs during it and tests the global
    // finds null.
    if (::pHud == pHud)
        ::pHud = nullptr;
    delete pHud;
    pHud = nullptr;
    DeleteCameraManager(pCameraManager);
    pCameraManager = nullptr;
    delete pConfig;
    pConfig = nullptr;
    if (::pObjectManager == pObjectManager)
        ::pObjectManager = nullptr;
    delete pObjectManager;
    pObjectManager = nullptr;
    delete pInputManager;
    pInputManager = nullptr;
    delete pSoundManager;
    pSoundManager = nullptr;
    delete pChat;
    pChat = nullptr;
    delete pStatusText;
    pStatusText = nullptr;
    if (pAppInputFace == this)
        pAppInputFace = nullptr;
    // Follows the deletion of the font, the HUD and the scene objects, so textures they hold by
    // index can still be released before the table is emptied.
    TextureManager.Clear();

    MenuParams saved{};
    // Saved while pSettingsTarget and pApplication still point here; both are cleared below.
    saved.Save();
    delete pMenuPictures;
    pMenuPictures = nullptr;
    if (pSettingsTarget == this)
        pSettingsTarget = nullptr;
    if (pApplication == this)
        pApplication = nullptr;
}

// Left-handed projection for row vectors. fov is the vertical angle in radians and aspect is
// height over width: at 90 degrees cot is 1, and with aspect 0.75 x is scaled by 0.75. Depth zNear
// maps to 0 and zFar to 1 after the division by w, which is z. fov must not be 0, nor zNear equal
// to zFar.
D3DXMATRIX PerspectiveForFov(float fov, float aspect, float zNear, float zFar)
{
    const float cot = 1.0f / std::tan(fov * 0.5f);
    D3DXMATRIX m;
    m._11 = aspect * cot;
    m._22 = cot;
    m._33 = zFar / (zFar - zNear);
    m._34 = 1.0f;
    m._43 = -zNear * m._33;
    return m;
}

// Left-handed view matrix for row vectors: the camera's axes stand in the columns and the
// translation in the fourth row, so that eye maps to the origin. up need not be of unit length or
// at right angles to the view, but it must not be parallel to it.
D3DXMATRIX LookAtLH(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up)
{
    auto normalise = [](D3DVECTOR v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A zero vector is returned as it is, which avoids a division by zero.
        return l > 0 ? D3DVECTOR{v.x / l, v.y / l, v.z / l} : v;
    };
    auto cross = [](const D3DVECTOR& a, const D3DVECTOR& b) {
        return D3DVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto dot = [](const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const D3DVECTOR z = normalise({at.x - eye.x, at.y - eye.y, at.z - eye.z});
    const D3DVECTOR x = normalise(cross(up, z));
    // Needs no normalising, as z and x are already unit vectors at right angles.
    const D3DVECTOR y = cross(z, x);
    D3DXMATRIX m;
    m._11 = x.x, m._12 = y.x, m._13 = z.x;
    m._21 = x.y, m._22 = y.y, m._23 = z.y;
    m._31 = x.z, m._32 = y.z, m._33 = z.z;
    m._41 = -dot(x, eye), m._42 = -dot(y, eye), m._43 = -dot(z, eye);
    m._44 = 1.0f;
    return m;
}

namespace {

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

} // namespace

void CApplication::OnDeviceCreate()
{
    LogLine("CApplication :: OnDEviceCreate");
    SeedWithTime();
    // Without a 3D device the matrices and states are skipped, but the layout, texture and link
    // below are still prepared.
    if (pD3DDevice) {
        SetProjection(kFieldOfView);
        // Looks from height 3 along (0, -3, 3), 45 degrees downwards; the up vector is at right
        // angles to that.
        Device.mView = LookAtLH({11.0f, 3.0f, 0.0f}, {11.0f, 0.0f, 3.0f}, {0.0f, 0.5f, 0.5f});
        Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &Device.mView));
        D3DMATERIAL7 material{};
        material.diffuse = material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
        Check(pD3DDevice->SetMaterial(&material));
        Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &IdentityMatrix));
        // Texture colour times lit vertex colour.
        Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
        Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE));
        Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE));
        Check(pD3DDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR));
        Check(pD3DDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR));
        Check(pD3DDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR));
        // The blend pair is ordinary transparency: source times alpha plus target times one minus
        // alpha. All four colour sources point to the material, so vertex colours do not affect
        // the lighting.
        const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
            {D3DRENDERSTATE_DITHERENABLE, TRUE},
            {D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE},
            {D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
            {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
            {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
            {D3DRENDERSTATE_ZENABLE, TRUE},
            {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
            {D3DRENDERSTATE_AMBIENT, 0x7f7f7f7f},
            {D3DRENDERSTATE_LIGHTING, TRUE},
            {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD},
            {D3DRENDERSTATE_SPECULARENABLE, FALSE},
            {D3DRENDERSTATE_COLORVERTEX, TRUE},
            {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
            {D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
            {D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
            {D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
            {D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},
        };
        for (const auto& [state, value] : states)
            Check(pD3DDevice->SetRenderState(state, value));
    }
    if (pD3DX)
        Check(pD3DX->SetClearColor(0));
    corners.Layout(kCornerTop, static_cast<float>(Device.iWidth), static_cast<float>(Device.iHeight));
    // Acquired once between two calls of OnDeviceDestroy, which resets the index, so the texture's
    // reference count stays balanced.
    if (iControlTexture < 0)
        iControlTexture = TextureManager.Acquire("control.jpg", true);
    if (pFont && Device.iWidth > 0 && Device.iHeight > 0) {
        // The table's text lives only until its next look-up.
        static char link[256];
        const char* text = LoadResString(45);
        std::snprintf(link, sizeof link, "%s", text ? text : "");
        psDemoLink = link;
        // The width is measured at the link's size, and the font's own size is put back at once
        // for its other users.
        const float size = pFont->fSize;
        pFont->fSize = kDemoLinkSize;
        const float w = pFont->GetTextWidth(psDemoLink);
        pFont->fSize = size;
        // Screen coordinates run from -1 to 1, so w pixels cover 2w / iWidth and half of that to
        // the left of 0 centres the text. For 200 pixels on a screen 800 wide, x is -0.25 and the
        // width 0.5.
        fDemoLinkX = -w / static_cast<float>(Device.iWidth);
        fDemoLinkY = 2.0f * kDemoLinkTop / static_cast<float>(Device.iHeight) - 1.0f;
        fDemoLinkWidth = 2.0f * w / static_cast<float>(Device.iWidth);
        dwDemoLinkColor = 0xffffffff;
    }
    LogLine("CApplication::OnDeviceCreate - OK");
}

void CApplication::OnDeviceDestroy()
{
    if (iControlTexture >= 0) {
        TextureManager.Release(iControlTexture);
        // Makes a second call do nothing and lets the next OnDeviceCreate acquire the texture
        // again.
        iControlTexture = -1;
    }
}

// Makes the set with this index current and loads its objects. False means an index outside the
// "sets" section; a set whose file cannot be found in the configuration still returns true and
// loads no objects here.
bool CApplication::SelectEpisode(int index)
{
    if (index < 0 || index >= iSetCount)
        return false;
    // While loading, the stored episode is selected once, at the end.
    if (bLoading)
        return true;
    iCurrentSet = index;
    iSceneEpisode = index;
    if (pObjectManager)
        pObjectManager->SetEpisode(index);
    char key[kConfigValueSize], value[kConfigValueSize], objects[kConfigValueSize];
    // Two look-ups: line number index of "sets" has a section name as its value, and that
    // section's "objects" key names the file to read.
    if (pObjectManager && pConfig->GetLine("sets", index, key, value) &&
        pConfig->GetString(value, "objects", objects)) {
        // The episode's file lists its object sections under [objects].
        CConfig scene(objects, 0, 0);
        pObjectManager->LoadObjects(&scene, "objects");
    }
    if (pSoundManager)
        pSoundManager->iEpisode = index;
    // Takes the game out of rendering until the start-up wait has passed again; EndStartupSecond
    // adds it back.
    Device.RenderList.Remove(this);
    fStartupTime = 0.0f;
    return true;
}

// --- the state machine ---------------------------------------------------

void CApplication::SetStatus(int id)
{
    const char* text = LoadResString(id);
    static char status[256];
    // Copied because the string table's text lasts only until its next look-up, while psStatus is
    // kept.
    std::snprintf(status, sizeof status, "%s", text ? text : "");
    psStatus = status;
}

void CApplication::SetTurnStatus(const char* name)
{
    // A peer's name is outside input: it is cut to the name buffers' size.
    static char turn[256];
    char shortName[kNameSize];
    CopyName(shortName, name);
    const char* format = LoadResString(7);
    // The string resource is the format and the name is only its argument, so percent signs in a
    // name are printed as they are. Without the resource the name stands alone.
    std::snprintf(turn, sizeof turn, format ? format : "%s", shortName);
    psStatus = turn;
}

void CApplication::ShowResultLabel(const char* result)
{
    if (!pStatusText)
        return;
    char text[128];
    // The result brings its own leading space: "NONAME" and " WIN !" give "NONAME WIN !".
    std::snprintf(text, sizeof text, "%s%s", szOwnName, result);
    pStatusText->SetText(text, 3.0f);
}

// Shows whatever psStatus holds, so SetStatus has to be called first.
void CApplication::ShowResultMessage()
{
    if (pHud)
        pHud->menu_status->ShowMessage(psStatus, kResultMessageTime);
}

void CApplication::SetState(int n)
{
    // Asking for the current state does nothing, so entry actions such as sounds are not repeated.
    if (n == iState)
        return;
    iPrevState = iState;
    iState = n;
    EnterState(n);
    NotifyStateChanged();
}

// Kept apart from EnterState because the end of gsShotDone returns to an earlier state and must
// announce it without repeating its entry actions.
void CApplication::NotifyStateChanged()
{
    // The automatic placement may move on to the next state inside the
    // object manager's handler.
    const int state = iState;
    CameraGameStateChanged(pCameraManager);
    if (pObjectManager)
        pObjectManager->OnGameStateChanged(state);
    if (pHud)
        pHud->ShowStatus();
    // A new game forgets the last one's record and hides the enemy fleet.
    if (state == gsPlacement && pReplay)
        pReplay->Reset();
}

// The actions that belong to entering a state; iState already holds n. During a demo most states
// show the demo's status text in place of their own.
void CApplication::EnterState(int n)
{
    const bool demo = pDemo != nullptr;
    CSoundManager* sound = pSoundManager;
    switch (n) {
    case gsInactive:
        // The countdown in OnFrame after which an idle title screen starts the demo.
        fTitleTime = kTitleTime;
        SetStatus(4);
        if (pHud)
            pHud->menu_status->HideMessage();
        break;
    case gsPlacement:
        SetStatus(demo ? 1 : 5);
        if (!menuParams.autoPlacement)
            placementActive = true;
        if (pObjectManager) {
            pObjectManager->OwnBoard().ClearHitMap();
            pObjectManager->EnemyBoard().ClearHitMap();
        }
        break;
    case gsWaitOpponent: {
        SetStatus(demo ? 1 : 6);
        // The layout is sent before MSG_READY, so the peer has been sent the whole fleet by the
        // time it learns that this side is ready.
        CApplicationPort port(*this);
        if (pObjectManager)
            pObjectManager->OwnBoard().SendFleetLayout(port);
        SendGameMessage(MSG_READY, 0, 0);
        break;
    }
    case gsMyTurn:
        if (demo) {
            SetStatus(1);
            break;
        }
        SetTurnStatus(pHud ? pHud->menu_own_name->szText : szOwnName);
        CaptureInputOnce();
        break;
    case gsReload:
        SetStatus(demo ? 1 : 8);
        break;
    case gsWaitAnswer:
        SetStatus(demo ? 1 : 9);
        break;
    case gsEnemyTurn:
        if (demo)
            SetStatus(1);
        else if (pGlobalSession && pGlobalSession->psPeerName)
            SetTurnStatus(menuParams.bHuman && menuParams.connectionKind == dpLOCAL ? "Opponent"
                                                                                    : pGlobalSession->psPeerName);
        else
            SetStatus(10);
        break;
    case gsWin:
        // 0 for a win, 1 for a loss, -1 for no earlier game. It decides who begins the next game,
        // so a demo leaves it alone.
        if (!demo)
            iLastResult = 0;
        SetStatus(demo ? 11 : 12);
        if (sound) {
            sound->StopBackground();
            sound->PlaySlot(SND_VICTORY, false);
            if (!demo)
                sound->PlayStream(STREAM_VICTORY);
        }
        if (!demo)
            ShowResultLabel(" WIN !");
        ShowResultMessage();
        break;
    case gsLose:
        if (!demo)
            iLastResult = 1;
        SetStatus(demo ? 13 : 14);
        if (sound) {
            sound->StopBackground();
            // In a demo the lost game ends with the victory sound as well, and without the stream.
            sound->PlaySlot(demo ? SND_VICTORY : SND_LOSE, false);
            if (!demo)
                sound->PlayStream(STREAM_LOSE);
        }
        if (!demo)
            ShowResultLabel(" LOSE !");
        ShowResultMessage();
        break;
    case gsGameOver:
        if (demo) {
            delete pDemo;
            pDemo = nullptr;
            bDemoRunning = false;
        } else {
            StopComputerGame();
            if (pGlobalSession && pGlobalSession->iConnectionKind == dpLOCAL) {
                // A local game forgets its result, so in the next one the host flag decides who
                // begins.
                iLastResult = -1;
                pGlobalSession->Disconnect();
            }
            // The next game has to wait for a fresh MSG_READY.
            bOpponentReady = false;
        }
        fGameOverTime = kGameOverTime;
        SetStatus(15);
        // Written again because ending the demo or the connection can bring in MSG_DISCONNECT,
        // whose handler sets gsInactive. The end screen must still run its time.
        iState = gsGameOver;
        break;
    case gsReplay:
        SetStatus(16);
        if (pReplay)
            pReplay->Start();
        break;
    case gsWaitNet:
        SetStatus(demo ? 1 : 2);
        break;
    case gsConnecting:
        SetStatus(3);
        break;
    default:
        break;
    }
}

void CApplication::EndStartupSecond()
{
    delete pLoading;
    pLoading = nullptr;
    CaptureInputOnce();
    Device.RenderList.Add(this, Monitor::kPriorityAppRender);
    // Draws a frame at once, before the window's style is changed below.
    Device.RenderFrame();
    if (!Device.hWnd)
        return;
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    const bool screenSized =
        desktop.right - desktop.left == Device.iWidth && desktop.bottom - desktop.top == Device.iHeight;
    // A window as large as the desktop is treated like full screen and gets no caption.
    if (Device.bFullScreen || screenSized) {
        SetWindowLong(Device.hWnd, GWL_STYLE, static_cast<LONG>(WS_VISIBLE | WS_SYSMENU));
        // Position, size and order stay as they are; SWP_FRAMECHANGED makes the new style take
        // effect on the frame.
        SetWindowPos(Device.hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLong(Device.hWnd, GWL_STYLE, static_cast<LONG>(WS_VISIBLE | WS_CAPTION | WS_SYSMENU));
    }
    SetActiveWindow(Device.hWnd);
    SetForegroundWindow(Device.hWnd);
}

void CApplication::CaptureInputOnce()
{
    if (bInputCaptured)
        return;
    iCapture();
    bInputCaptured = true;
}

// The pause before this side's next shot. OnFrame counts it down and then enters gsMyTurn; a demo
// goes on at the next frame instead.
void CApplication::StartReload()
{
    SetState(gsReload);
    fReloadTime = ReloadSeconds();
}

// Called after an enemy ship was sunk. With none left afloat the peer is told that it has lost and
// this side wins; otherwise the hit earns another shot after the reload.
void CApplication::CheckVictory()
{
    if (pObjectManager && FleetCounters::Total(pObjectManager->Counters().enemyAfloat) == 0) {
        HideShownPalette();
        SendGameMessage(MSG_U_LOOSE, 0, 0);
        SetState(gsWin);
        return;
    }
    StartReload();
}

void CApplication::OnFrame()
{
    // The menu request is a flag that is picked up here, at the start of a frame.
    if (bMenuOpenRequest)
        ShowMainMenuEx();
    if (bShotKindPending) {
        if (pShotFlight)
            pShotFlight->SetKind(g_program.iEpisode);
        bShotKindPending = false;
    }
    ApplyRevealChords();
    const float dt = GameFrameTime();
    if (fStartupTime < kStartupTime) {
        // Once the sum has passed kStartupTime the outer test fails, so EndStartupSecond runs once
        // for each reset of the timer.
        fStartupTime += dt;
        if (fStartupTime >= kStartupTime)
            EndStartupSecond();
    }
    if (bMenuPending) {
        bMenuSwing = true;
        bMenuSwingOut = true;
    }
    if (pInputManager)
        pInputManager->Update();

    switch (iState) {
    case gsInactive:
        fTitleTime -= dt;
        if (fTitleTime < 0.0f && !pDemo) {
            LogLine("Try to start demo session");
            menuParams.connectionKind = dpLOCAL;
            pDemo = new Demo;
            bDemoRunning = true;
            bComputerQuiet = false;
            LogLine("Demo session created");
        }
        break;
    case gsWaitOpponent:
        if (bOpponentReady) {
            // In a first game the host begins, later the winner of the last one: after a win
            // iLastResult is 0 and this side goes to gsMyTurn.
            bool mine = iLastResult == -1 ? (pGlobalSession && pGlobalSession->bHost) : iLastResult == 0;
            SetState(mine ? gsMyTurn : gsEnemyTurn);
        }
        break;
    case gsMyTurn:
        if (pDemo)
            pDemo->OnFrame();
        break;
    case gsReload:
        if (pDemo) {
            SetState(gsMyTurn);
        } else {
            fReloadTime -= dt;
            if (fReloadTime <= 0.0f)
                SetState(gsMyTurn);
        }
        break;
    case gsWin:
    case gsLose:
        // The result states last until the next frame; their banners and sounds were started on
        // entry and go on through gsGameOver.
        SetState(gsGameOver);
        break;
    case gsGameOver:
        fGameOverTime -= dt;
        // A local game is shown again as a replay and then returns to the title. With another kind
        // of connection both players go straight back to placing ships.
        if (fGameOverTime < 0.0f)
            SetState(pGlobalSession && pGlobalSession->iConnectionKind == dpLOCAL ? gsReplay : gsPlacement);
        break;
    case gsReplay:
        if (!pReplay || !pReplay->IsPlaying())
            SetState(gsInactive);
        break;
    case gsShotFlight:
        // Nothing is applied to the boards until the visual has ended.
        if (ShotInFlight())
            break;
        // Puts the result on the boards and thereby chooses the next state.
        ApplyLanded();
        iPendingCode = -1;
        // Remembers the state just chosen. A game that is not local first waits in gsShotDone and
        // comes back to it, which keeps the two sides in step.
        iSavedState = iState;
        if (menuParams.connectionKind != dpLOCAL && !pDemo) {
            SendGameMessage(MSG_SHOT_DONE, 0, 0);
            SetState(gsShotDone);
        }
        break;
    case gsShotDone:
        // Set when the answer to this side's own shot arrives and cleared by the peer's
        // MSG_SHOT_DONE. The side that was shot at usually finds it clear and passes through in
        // one frame.
        if (!bAwaitShotDone) {
            // Back to the state the landed result chose: its entry actions
            // (sounds, banners) already ran once.
            iPrevState = iState;
            iState = iSavedState;
            NotifyStateChanged();
        }
        break;
    default:
        break;
    }
    // Tested after the switch, so a shot held during the last flight is answered in the same frame
    // in which the enemy's turn begins.
    if (iState == gsEnemyTurn && bHeldFire) {
        // Recorded for the replay when it arrived.
        bHeldFire = false;
        AnswerFire(iHeldFireX, iHeldFireY);
    }

    if (pSoundManager && !pSoundManager->IsAnyStreamPlaying())
        pSoundManager->PlayRandomBackground();
    if (console.bConsoleOpen && pFont) {
        // The text is drawn twice: first in black, shifted by 0.005 both ways as a shadow, then in
        // yellow on top.
        pFont->fSize = 0.03f;
        pFont->dwColor = 0xff000000;
        pFont->OutText(-0.995f, 0.705f, "%s", console.szConsole);
        pFont->dwColor = 0xffffee00;
        pFont->OutText(-1.0f, 0.7f, "%s", console.szConsole);
    }
    ApplyMouseZoom();
}

// --- game messages and shot results --------------------------------------

void CApplication::SendGameMessage(int code, int a, int b)
{
    if (!pGlobalSession)
        return;
    // Shots sent while a replay is running are not recorded, or the replay would add to its own
    // record.
    if (IsShotCode(code) && pReplay && !pReplay->IsPlaying() && pGlobalSession->bConnected)
        pReplay->RecordOwn(code, a, b);
    pGlobalSession->SendMessage(new GameMessage(code, a, b));
}

void CApplication::AnswerFire(int x, int y)
{
    // Kept for OnEnemyShotLanded. The answer goes out at once, but the visible board changes when
    // the shell lands.
    iPendingA = x;
    iPendingB = y;
    iPendingCode = MSG_FIRE;
    CBoard* own = pObjectManager ? &pObjectManager->OwnBoard() : nullptr;
    // A cell off the board holds no ship: the peer gets its miss and nothing
    // is marked when the shell lands.
    if (!own || !InBoard(x, y) || own->IsCellFree(x, y)) {
        SendGameMessage(MSG_MISS, 0, 0);
    } else {
        // The hit map runs ahead of the visible hit cells. It must be marked before the sunk test
        // so that this shot counts: the last hit on a ship of three cells sends 3, an earlier one
        // sends 0.
        own->MarkHitMap(x, y);
        SendGameMessage(MSG_HIT, own->CheckSunkByHitMap(x, y), 0);
    }
    SetState(gsShotFlight);
}

void CApplication::OnNetMessage(int code, int a, int b)
{
    if (IsShotCode(code) && pReplay && !pReplay->IsPlaying())
        pReplay->RecordEnemy(code, a, b);
    switch (code) {
    case MSG_CONNECTED:
        SetState(gsPlacement);
        break;
    case MSG_DISCONNECT:
        // A shot held from the broken connection must not be answered in the next game.
        bHeldFire = false;
        SetState(gsInactive);
        if (pObjectManager)
            pObjectManager->ClearBulletHoles();
        break;
    case MSG_READY:
        bOpponentReady = true;
        LogLine("Opponent ready - MSG_READY");
        break;
    case MSG_FIRE:
        if (iState == gsEnemyTurn) {
            AnswerFire(a, b);
        } else if ((iState == gsShotFlight || iState == gsShotDone) && !bHeldFire) {
            // The peer's next shot overtook the end of this side's last one.
            bHeldFire = true;
            iHeldFireX = a;
            iHeldFireY = b;
        } else {
            // A shot in any other state, or a second one while one is already held, is dropped
            // with this log line.
            LogLine("Hujnaia");
        }
        break;
    case MSG_HIT:
        // The sunk size is the peer's word: a size no fleet has sank nothing.
        if (a < 0 || a > kMaxShipSize)
            a = 0;
        [[fallthrough]];
    case MSG_MISS:
        // An answer counts only while one is awaited, so a repeated or late one changes nothing.
        if (iState != gsWaitAnswer)
            break;
        bAwaitShotDone = true;
        SetState(gsShotFlight);
        iPendingCode = code;
        iPendingA = a;
        iPendingB = b;
        break;
    case MSG_SEND_SHIP:
        // The enemy fleet arrives cell by cell; MSG_SEND_SHIP_FINISH then forms ships from the
        // cells.
        if (pObjectManager)
            pObjectManager->EnemyBoard().ReceiveShipCell(a, b);
        break;
    case MSG_SEND_SHIP_FINISH:
        if (pObjectManager)
            pObjectManager->EnemyBoard().ArrangeShips();
        break;
    case MSG_U_LOOSE:
        // The loss can arrive while the deciding shot is still in flight. Its code is saved, so
        // that OnFleetLost can show that hit before the defeat.
        iCodeBeforeLoss = iPendingCode;
        iPendingCode = MSG_U_LOOSE;
        SetState(gsShotFlight);
        break;
    case MSG_SHOT_VISUAL:
        StartShotVisual(static_cast<unsigned>(a), static_cast<unsigned>(b));
        break;
    case MSG_SHOT_DONE:
        bAwaitShotDone = false;
        break;
    default:
        break;
    }
}

void CApplication::ApplyLanded()
{
    switch (iPendingCode) {
    case MSG_FIRE: OnEnemyShotLanded(); break;
    case MSG_MISS: OnOwnShotMissed(); break;
    case MSG_HIT: OnOwnShotHit(); break;
    case MSG_U_LOOSE: OnFleetLost(); break;
    default: break;
    }
}

// Repeats the test of AnswerFire, so board and answer agree. A miss gives this side the turn after
// a reload; a hit leaves the turn with the enemy.
void CApplication::OnEnemyShotLanded()
{
    const int x = iPendingA, y = iPendingB;
    CBoard* own = pObjectManager ? &pObjectManager->OwnBoard() : nullptr;
    if (!own || !InBoard(x, y) || own->IsCellFree(x, y)) {
        StartReload();
        if (own && InBoard(x, y))
            own->MarkMiss(x, y);
        return;
    }
    SetState(gsEnemyTurn);
    own->MarkHit(x, y);
    // 0 means the ship is still afloat or its size otherwise. The palette is redrawn only if the
    // ship was removed and the count of its size changed.
    if (int size = own->CheckSunkByHitCells(x, y)) {
        if (own->DestroyShip(size, x, y) && FleetCounters::Sink(pObjectManager->Counters().ownAfloat, size))
            RefreshShownPalette();
    }
}

void CApplication::OnOwnShotMissed()
{
    // The miss carries no cell of its own, so the aim stored for this side's shot is used.
    if (pObjectManager)
        pObjectManager->EnemyBoard().MarkMiss(iAimX, iAimY);
    if (pDemo)
        pDemo->OnMissLanded();
    SetState(gsEnemyTurn);
}

void CApplication::OnOwnShotHit()
{
    // The sunk ship's size, already limited to 0..kMaxShipSize in OnNetMessage. That limit keeps
    // the index size - 1 below inside the array: size 1 uses entry 0.
    const int size = iPendingA;
    if (pObjectManager)
        pObjectManager->EnemyBoard().MarkHit(iAimX, iAimY);
    if (pDemo)
        pDemo->OnHitLanded(size != 0);
    if (size != 0 && pObjectManager) {
        // A second report of a size already gone sinks nothing.
        int(&afloat)[kMaxShipSize] = pObjectManager->Counters().enemyAfloat;
        if (afloat[size - 1] > 0 && pObjectManager->EnemyBoard().DestroyShip(size, iAimX, iAimY)) {
            FleetCounters::Sink(afloat, size);
            RefreshShownPalette();
            CheckVictory();
            // CheckVictory has already chosen between winning and reloading.
            return;
        }
    }
    StartReload();
}

// First applies the result that the loss message overtook, if there was one, and then enters
// gsLose over the state which that result chose.
void CApplication::OnFleetLost()
{
    switch (iCodeBeforeLoss) {
    case MSG_FIRE: OnEnemyShotLanded(); break;
    case MSG_MISS: OnOwnShotMissed(); break;
    case MSG_HIT: OnOwnShotHit(); break;
    default: break;
    }
    HideShownPalette();
    SetState(gsLose);
}

void CApplication::StartShotVisual(unsigned shooter, unsigned target)
{
    if (!pShotFlight)
        return;
    // The positions travel packed into one integer each. Half a unit is added to the target's x
    // and z below, so that the shell comes down in the middle of a cell: 3 becomes 3.5.
    const WorldPoint to = ShotVisual::Unpack(static_cast<int>(target));
    // A shooter of 0 stands for no known firing position, and the visual is started from the
    // target alone.
    if (shooter != 0) {
        const WorldPoint from = ShotVisual::Unpack(static_cast<int>(shooter));
        pShotFlight->Start(from.x, from.z, to.x + 0.5f, to.z + 0.5f);
    } else {
        pShotFlight->Start2(to.x + 0.5f, to.y, to.z + 0.5f, 0);
    }
}

// --- what the settings record changes ------------------------------------

void CApplication::RecreateDevice()
{
    // Handed on even when no device exists, so the setting is in place when one is created.
    if (pObjectManager)
        pObjectManager->bReflections = g_program.bReflections;
    if (!Device.bCreated)
        return;
    Device.Destroy();
    Device.Create();
}

void CApplication::ApplySound()
{
    if (!pSoundManager)
        return;
    pSoundManager->SetSoundVolume(g_program.fEffectsVolume);
    pSoundManager->SetMasterVolume(g_program.fMasterVolume);
    pSoundManager->SetMusicVolume(g_program.fMusicVolume);
    pSoundManager->SetQuality(g_program.iSoundRate);
    pSoundManager->Set3DAlgorithm(g_program.i3DAlgorithm);
}

void CApplication::StartLocalGame()
{
    // false is the quiet flag that the demo's start sets to true.
    StartComputer(false);
}

void CApplication::OnNoLocalGame()
{
    if (bMenuShown)
        bComputerQuiet = false;
}
