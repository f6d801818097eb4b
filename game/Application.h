// CApplication: the one object that holds the game together. Its constructor
// loads everything in a fixed order and its destructor takes it down again;
// it runs every game through the state machine (SetState, OnFrame), answers
// the peer's game messages and applies shot results once the shell lands, and
// bridges to the menu library. Created once by the program entry after the
// render device and the global session.
#pragma once

#include "engine/InputListener.h"
#include "engine/Registrator.h"
#include "game/Console.h"
#include "game/CornerControls.h"
#include "game/GameState.h"
#include "game/MenuParams.h"

#include <platform/d3dx.h>
#include <platform/window.h>

class CCameraManager;
class CChatWindow;
class CConfig;
class CCursor;
class CEngineFont;
class CHudManager;
class CSunFlare;
class CInputManager;
class CMenuPictures;
class CNetworkSession;
class CObjectManager;
class CSoundManager;
class CReplay;
class CScreenPicture;
class CStatusText;
class Demo;

class CApplication : public CFrameListener,
                     public CRenderListener,
                     public CDeviceCreateListener,
                     public CDeviceDestroyListener,
                     public CNetListener,
                     public CInputListener,
                     public CSettingsTarget {
public:
    static constexpr float kTitleTime = 5.0f;
    static constexpr float kGameOverTime = 5.0f;
    static constexpr float kStartupTime = 1.0f;
    static constexpr float kResultMessageTime = 10.0f;
    static constexpr int kNameSize = 20;
    // The name labels of the HUD: this side green, the opponent red.
    static constexpr DWORD kOwnNameColor = 0xff00ff00;
    static constexpr DWORD kPartyNameColor = 0xffff0000;
    static constexpr float kFieldOfView = 1.0471975f; // 60 degrees
    static constexpr float kCornerTop = 120.0f;         // pixels above the corner controls
    static constexpr float kSwingFieldOfView = 2.0f;
    static constexpr float kSwingSpeed = 3.0f;          // radians of view per second
    static constexpr float kDemoLinkSize = 0.027f;
    static constexpr float kDemoLinkTop = 95.0f;        // pixels
    static constexpr float kTitleSize = 0.04f;
    static constexpr float kTitleTop = 65.0f;           // pixels

    explicit CApplication(bool light);
    ~CApplication() override;
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    void OnDeviceCreate() override;
    void OnDeviceDestroy() override;
    bool SelectEpisode(int index) override;

    // The state machine.
    void SetState(int state);
    void OnFrame() override;
    void CheckVictory();

    // The render pass (ApplicationRender.cpp): the scene, the corner
    // controls; the menu swing turns the camera and widens the view.
    void OnRender() override;
    // The projection for a vertical field of view, kept in the device.
    void SetProjection(float fov);

    // The corner controls (CornerControls.h) as the input face asks them.
    CornerConditions CornerState() const;
    bool HitMenuButton(int x, int y);
    bool HitRotationKnob(int x, int y, bool& knobDrag);
    bool HitPaletteButton(int x, int y);
    bool HitChatButton(int x, int y);
    // The cursor for the pointer at (x, y); overKnob is the knob's hit test.
    CursorKind CursorAt(int x, int y, bool overKnob);

    // Game messages and shot results.
    void OnNetMessage(int code, int a, int b) override;
    void OnEnemyShotLanded();
    void OnOwnShotMissed();
    void OnOwnShotHit();
    void OnFleetLost();
    void StartShotVisual(unsigned shooter, unsigned target);
    // Sends through the global session and records shots and answers for
    // the replay: every game message of this side goes through here.
    void SendGameMessage(int code, int a, int b);

    // The menu bridge.
    void ShowMainMenuEx();

    // What the settings record changes (CSettingsTarget).
    void RecreateDevice() override;
    void ApplySound() override;
    void StartLocalGame() override;
    void OnNoLocalGame() override;
    int CurrentEpisodeSet() const override { return iCurrentSet; }

    // The input face (ApplicationInput.cpp).
    void OnMousePress(int button, int x, int y) override;
    void OnMouseRelease(int button, int x, int y) override;
    void OnMouseDoubleClick(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnKeyPress(int key) override;
    void OnKeyRelease(int key) override;
    void OnKeyRepeat(int key) override;
    // Runs the console's text after its prefix.
    void RunConsoleCommand();
    // The attract demo's link: the demo starts again in the next episode.
    void ShowNextEpisodeDemo();
    // A device flag of the console's video commands; the device is made again.
    void SetDeviceFlag(DWORD flag, bool on);
    // The firing sequence at a free enemy cell.
    void FireAt(int x, int y);
    // The frame's part of the input: held reveal chords show or hide the
    // enemy fleet; a vertical left drag zooms the camera.
    void ApplyRevealChords();
    void ApplyMouseZoom();
    ConsoleLine console;
    bool bCornerHidden = false;
    bool bQuickClick = false;
    bool bLeftHeld = false;
    bool bRightHeld = false;

    int GetState() const { return iState; }
    const char* Status() const { return psStatus; }
    float ReloadTime() const { return fReloadTime; }

    float fReloadTime = 0.0f;
    int iLastResult = -1;
    bool bMenuPending = false;
    int iControlTexture = -1; // texture-manager index of "control.jpg"
    CCornerControls corners;
    CEngineFont* pFont = nullptr;
    CSunFlare* pSun = nullptr;
    CConfig* pConfig = nullptr;
    CSoundManager* pSoundManager = nullptr;
    CInputManager* pInputManager = nullptr;
    CObjectManager* pObjectManager = nullptr;
    CCameraManager* pCameraManager = nullptr;
    CHudManager* pHud = nullptr;
    int iState = gsNone;
    int iPrevState = gsNone;
    const char* psStatus = "";
    int iSetCount = 0;
    int iCurrentSet = -1;
    bool bOpponentReady = false;
    int iAimX = 0;
    int iAimY = 0;
    int iZoomDrag = 0;
    float fZoomSpeed = 0.0f;
    CReplay* pReplay = nullptr;
    Demo* pDemo = nullptr;
    float fGameOverTime = 0.0f;
    float fTitleTime = kTitleTime;
    bool bLight = false;
    int iPendingA = 0;
    int iPendingB = 0;
    int iPendingCode = -1;
    int iCodeBeforeLoss = -1;
    int iSavedState = gsNone;
    bool bAwaitShotDone = false;
    CMenuPictures* pMenuPictures = nullptr;
    // The help screen, shown by ShowHelp until a key or click.
    CScreenPicture* pHelpPicture = nullptr;
    CStatusText* pStatusText = nullptr;
    // The chat window while a game is hosted or joined (the session layer
    // makes and deletes it).
    CChatWindow* pChat = nullptr;
    // The software cursors in loading order: arrow, aim, refusal, drag and
    // the two knob cursors.
    static constexpr int kCursorCount = 6;
    CCursor* pCursors[kCursorCount] = {};
    CCursor* pCursor = nullptr;
    CCursor* pCornerCursor = nullptr;
    // Pushes the help picture on the input stack, once.
    void ShowHelp();
    // Indices into pCursors.
    enum { kArrowCursor = 0, kAimCursor, kRefusalCursor, kRotateCursor, kRotate2Cursor, kKnobCursor };
    // The system cursors of the program's resources, by CursorKind: arrow
    // 104, knob 129, aim 125, refusal 126.
    HCURSOR hResourceCursors[4] = {};
    // The current software cursor becomes `next`, keeping its visibility,
    // drawn at `at` (client pixels).
    void SwitchCursor(CCursor* next, POINT at);
    // The corner cursor becomes `cursor`, shown at (x, y).
    void ShowCornerCursor(CCursor* cursor, int x, int y);
    // The chosen cursor: full screen the software one, in a window the system one.
    void ShowCursorFor(CursorKind kind);

private:
    void SetStatus(int id);
    // The status label: the own name and the game's result, for 3 s.
    void ShowResultLabel(const char* result);
    // The HUD's status message: the won or lost game's status text.
    void ShowResultMessage();
    void SetTurnStatus(const char* name);
    void EnterState(int state);
    void NotifyStateChanged();
    void ApplyLanded();
    void AnswerFire(int x, int y);
    void StartReload();
    // The application's input face goes on the input stack once in the
    // program's life: after the first second or on the first own turn.
    void CaptureInputOnce();
    // The end of the first second: input, one frame, the window's final style.
    void EndStartupSecond();
    void ReadFirstRunMarker();
    void CheckLevelsArchive();

    // A Fire that came while this side still showed the last shot; it is
    // answered once the turn is the opponent's.
    bool bHeldFire = false;
    int iHeldFireX = 0;
    int iHeldFireY = 0;
    bool bLoading = false;
};

extern CApplication* pApplication;
extern CNetworkSession* pGlobalSession;
// The loading picture while it holds the first second's input (full screen only).
extern CScreenPicture* pLoading;

// Opponent and own names as shown in the game.
extern char szOpponentName[CApplication::kNameSize];
extern char szOwnName[CApplication::kNameSize];

// Program-wide flags of the state machine and the menu swing.
extern float fStartupTime;
extern bool bInputCaptured;
extern bool placementActive;
extern bool bShotKindPending;
extern bool bMenuSwing;
extern bool bMenuSwingOut;
extern bool bMenuOpenRequest;
extern bool bMenuShown;
// The attract demo's link to the next episode: its text, its normalised left
// and top edges and width (laid out on device creation), and its colour.
extern const char* psDemoLink;
extern float fDemoLinkX, fDemoLinkY, fDemoLinkWidth;
extern DWORD dwDemoLinkColor;

// The vertical field of view while the menu swing runs.
extern float fMenuSwingAngle;
// The quiet flag of the last computer game started: while it is set the
// corner controls neither show nor react.
extern bool bComputerQuiet;

// Left-handed perspective for a vertical field of view, aspect = height / width.
D3DXMATRIX PerspectiveForFov(float fov, float aspect, float zNear, float zFar);
D3DXMATRIX LookAtLH(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up);

// A computer game for the attract demo (quiet: the free camera stays).
bool StartDemoComputerGame();

// The menu library is "libprandel.so" in the program's folder; tests name
// another (null: back to that one).
void SetMenuLibraryPath(const char* path);

// Shows an error text: logged, then the menu library's message box or a
// plain one.
void ShowEngineError(const char* text);
