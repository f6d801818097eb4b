// The application's input face: clicks on the boards place ships and fire,
// drags turn and zoom the camera, keys carry the bindings and the console.
#include "game/Application.h"

#include <platform/dinput.h>
#include <platform/system.h>
#include <platform/window.h>

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/MCIMusic.h"
#include "engine/Random.h"
#include "game/ApplicationInput.h"
#include "game/CameraInput.h"
#include "game/ChatWindow.h"
#include "game/Computer.h"
#include "game/Cursor.h"
#include "game/Demo.h"
#include "game/GameLink.h"
#include "game/GameMessage.h"
#include "game/HotSeat.h"
#include "game/HudManager.h"
#include "game/NetworkSession.h"
#include "game/ObjectManager.h"
#include "game/ProgramSettings.h"
#include "game/Replay.h"
#include "game/ScreenPicture.h"
#include "game/Screenshot.h"
#include "game/ShipPalette.h"
#include "game/ShotVisual.h"

#include <algorithm>

// Turns pointer and key events into game actions. A press is offered in turn to the demo link, the
// HUD, the corner controls and the boards, and the flags set on the way decide what the held
// button means. Moves read those flags to turn the camera, record a zoom or do neither, and a
// release clears the held state and brings the pointer back. Menu requests, the mouse zoom and the
// reveal chords are only recorded here, to be acted on outside the event handlers. A shot ends by
// leaving the player's turn, which stops a second one.
RevealChords g_revealChords;
bool bMouseZoom = false;

namespace {

// Longest gap, in milliseconds, between two presses of one button for the second to count as
// quick. The test is strict: left presses 259 ms apart are quick, 260 ms apart are not.
constexpr DWORD kQuickLeftMs = 260;
constexpr DWORD kQuickRightMs = 190;

// Client position after the last move, including any jump made by the code, so the next difference
// starts from where the pointer was put.
POINT g_lastMouse{};
POINT g_pressAt{};
DWORD g_lastLeftPress = 0;
DWORD g_lastRightPress = 0;
// Cleared at the start of each press and set once something takes the click. While it is set, a
// held left button does not zoom and its release does not move the pointer.
bool g_clickConsumed = false;
// Handed by reference to the knob's hit test and cleared on left release. While set, it keeps a
// left drag from zooming as well.
bool g_knobDrag = false;
// Whether this face hid the system pointer: showing it again only then keeps
// the display count balanced when releases come without presses.
bool g_pointerHidden = false;

// Pointer positions are client pixels; the platform places it on the screen.
void MovePointer(int x, int y)
{
    POINT p{x, y};
    ClientToScreen(Device.hWnd, &p);
    SetCursorPos(p.x, p.y);
}

void ConfinePointer()
{
    // If the call fails the rectangle holds nothing usable, so the pointer's bounds are left as
    // they were.
    RECT r;
    if (GetWindowRect(Device.hWnd, &r))
        ClipCursor(&r);
}

// The pointer at its place in client pixels.
POINT PointerNow()
{
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(Device.hWnd, &p);
    return p;
}

// Demo link: its laid-out left, top and width in pixels, 20 pixels high.
bool InsideDemoLink(int x, int y)
{
    // The link's position is in screen units of -1 to 1, so 0 on an 800 pixel width is pixel 400.
    // Its width is in the same units: 0.5 there is 200 pixels. The edges themselves do not count
    // as inside.
    const float w = static_cast<float>(Device.iWidth), h = static_cast<float>(Device.iHeight);
    const float left = (fDemoLinkX + 1.0f) * w * 0.5f, top = (fDemoLinkY + 1.0f) * h * 0.5f;
    const float right = left + fDemoLinkWidth * w * 0.5f, bottom = top + 20.0f;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return fx > left && fx < right && fy > top && fy < bottom;
}

// Client pixels as the HUD takes them: -1..1 across the screen, y down.
float Normalised(int v, int size)
{
    if (size <= 0)
        return 0.0f;
    // With a size of 800, pixel 0 gives -1, 400 gives 0 and 600 gives 0.5. A position outside the
    // client area is clamped to the nearest end.
    return std::clamp(2.0f * static_cast<float>(v) / static_cast<float>(size) - 1.0f, -1.0f, 1.0f);
}

} // namespace

void ReleasePointer()
{
    ClipCursor(nullptr);
}

// Full screen: the software cursor; in a window: the system pointer.
void HidePointer(CCursor* current)
{
    if (Device.bFullScreen) {
        if (current)
            current->bVisible = false;
    } else if (!g_pointerHidden) {
        ShowCursor(FALSE);
        g_pointerHidden = true;
    }
}

void ShowPointer(CCursor* current)
{
    if (Device.bFullScreen) {
        if (current)
            current->bVisible = true;
    } else if (g_pointerHidden) {
        ShowCursor(TRUE);
        g_pointerHidden = false;
    }
}

// The new cursor inherits the visible flag, so one hidden for a drag stays hidden when its shape
// changes. A null or already current cursor changes nothing, not even the position.
void CApplication::SwitchCursor(CCursor* next, POINT at)
{
    if (!next || next == pCursor)
        return;
    if (pCursor)
        next->bVisible = pCursor->bVisible;
    next->SetPosition(at.x, at.y);
    pCursor = next;
}

// Passing null takes the corner cursor away. A mouse release only clears its visible flag and
// keeps the pointer, so this method has to set the flag again each time.
void CApplication::ShowCornerCursor(CCursor* cursor, int x, int y)
{
    pCornerCursor = cursor;
    if (!cursor)
        return;
    cursor->SetPosition(x, y);
    cursor->bVisible = true;
}

// The order of the tests is the order of priority. A press the HUD takes returns before the held
// flags and press times are touched, so it starts no drag and cannot be half of a quick click.
void CApplication::OnMousePress(int button, int x, int y)
{
    bQuickClick = false;
    g_clickConsumed = false;
    if (pDemo && button == 0 && InsideDemoLink(x, y)) {
        ShowNextEpisodeDemo();
        return;
    }
    ConfinePointer();
    const DWORD t = timeGetTime();
    if (pHud && pHud->OnMousePress(button, Normalised(x, Device.iWidth), Normalised(y, Device.iHeight)))
        return;
    if (button == 0) {
        // The subtraction is unsigned, so it survives the timer's wrap to zero: from 0xFFFFFFF0 to
        // 0x10 is 32 ms. A quick press does not set the held flag, so it begins no drag.
        if (t - g_lastLeftPress < kQuickLeftMs) {
            bQuickClick = true;
        } else {
            bLeftHeld = true;
            g_pressAt = {x, y};
        }
        g_lastLeftPress = t;
    } else if (button == 1) {
        if (t - g_lastRightPress < kQuickRightMs) {
            // Goes through the ordinary key path, so an open console receives the Escape, and
            // during placement a selected ship is dropped instead of the menu being requested.
            OnKeyPress(DIK_ESCAPE);
            bRightHeld = false;
            ReleasePointer();
        } else {
            bRightHeld = true;
            g_pressAt = {x, y};
            ShowCornerCursor(pCursors[kRotateCursor], x, y);
            HidePointer(pCursor);
        }
        g_lastRightPress = t;
    }
    bool byControl = false;
    // The menu does not open at once: the render pass runs the swing over several frames and
    // raises the open request at its end.
    if (HitMenuButton(x, y)) {
        bMenuSwing = true;
        bMenuSwingOut = true;
        byControl = true;
    }
    // Needs the left held flag already set for this press, since the hit test is given it along
    // with the drag flag.
    if (HitRotationKnob(x, y, g_knobDrag))
        byControl = true;
    if (HitPaletteButton(x, y)) {
        g_clickConsumed = true;
        // Mode 0 shows the fleet in the HUD and mode 1 hides it; any higher mode hides the
        // palette's list instead.
        const int mode = corners.NextPaletteMode();
        if (pHud && mode < 2)
            pHud->ShowFleet(mode == 0);
        else if (CShipPalette* palette = HudPalette())
            palette->HideList();
        return;
    }
    if (HitChatButton(x, y)) {
        byControl = true;
        // Sent as a key, so the same filters apply: during a demo, for instance, Return is turned
        // into Escape.
        OnKeyPress(DIK_RETURN);
    }
    if (byControl)
        g_clickConsumed = true;
    // While the second player is placing, the controls above still answer but the press goes no
    // further to the boards.
    if (secondPlayerPlacing)
        return;
    Cell cell;
    // The cell is only meaningful when the result is not coNone.
    const PickResult pick = pObjectManager ? pObjectManager->PickCell(cell, nullptr) : coNone;
    if (pick != coNone) {
        g_clickConsumed = true;
        if (Device.bFullScreen)
            SwitchCursor(pCursors[kAimCursor], PointerNow());
    } else {
        if (Device.bFullScreen)
            SwitchCursor(pCursors[kRefusalCursor], PointerNow());
        // A quick left click off both boards toggles the corner controls, as Q does.
        if (bQuickClick)
            bCornerHidden = !bCornerHidden;
    }
    if (iState == gsPlacement && pObjectManager) {
        // Any button but the left steps the direction 0, 1, 2, 3 and back to 0. The pick result is
        // not consulted here; placing is left to the object manager.
        if (button != 0) {
            int& direction = pObjectManager->Counters().placeDirection;
            direction = (direction + 1) % 4;
        } else {
            pObjectManager->PlaceSelectedShip();
        }
        g_clickConsumed = true;
    } else if (iState == gsMyTurn && button == 0 && !pDemo && !byControl && pObjectManager) {
        LogLine("OnMousePress gsMyTurn Entry Point");
        LogLine("OnMousePress gsMyTurn Btn = 0");
        if (pick == coEnemy) {
            LogLine("OnMousePress gsMyTurn Btn = coEnemy");
            const BoardCell& target = pObjectManager->EnemyBoard().CellAt(cell.x, cell.y);
            // A cell already marked as hit or miss is ignored, so the turn is not spent on it.
            if (!target.hit && !target.miss)
                FireAt(cell.x, cell.y);
        }
    }
    if (bLeftHeld && !g_clickConsumed && !g_knobDrag) {
        // A camera drag: the cursor stays drawn where the drag began.
        ShowCornerCursor(pCursor, x, y);
        g_pressAt = {x, y};
        HidePointer(pCursor);
    }
    LogLine("OnMousePress bla-bla  OK");
}

// The caller must have checked that the object manager exists, that it is the player's turn and
// that the cell is unmarked. The outcome is not decided here: the shot is shown, sent, and the
// state then waits for the answer.
void CApplication::FireAt(int x, int y)
{
    LogLine("OnMousePress gsMyTurn isFreeForFire");
    iAimX = x;
    iAimY = y;
    CObjectManager& om = *pObjectManager;
    CBoardShip* shooter = om.GetRandomOwnLiveShip();
    Cell gun{};
    // Without a ship afloat to fire from the shot comes from off the board.
    const bool fromShip = shooter && shooter->RandomCell(gun);
    if (fromShip)
        LogLine("OnMousePress gsMyTurn GetRandomOwnLiveShip Ok");
    const bool human = menuParams.bHuman != 0;
    // The own board fires only when the human flag is off and a ship gave a gun cell. Otherwise
    // there is just the sound, unless bFunShoot is set.
    if (!human && fromShip) {
        om.OwnBoard().ExecuteShoot(gun.x, gun.y);
        LogLine("OnMousePress gsMyTurn  !menuParams.bHuman ExecuteShoot OK");
    } else if (!om.bFunShoot) {
        LogLine("OnMousePress gsMyTurn  Sound begin");
        om.PlayShootSound();
        LogLine("OnMousePress gsMyTurn  Sound end");
    }
    const WorldPoint target = om.EnemyBoard().GetRealPos(x, y);
    LogLine("OnMousePress gsMyTurn GetRealPos OK");
    if (pShotFlight) {
        if (!human && fromShip) {
            // Half a unit is added on both ground axes, so a target at 3, 7 is flown to 3.5, 7.5.
            // The other branch uses the same end point but needs no shooter, which may be null
            // there.
            pShotFlight->Start(shooter->position.x, shooter->position.z, target.x + 0.5f, target.z + 0.5f);
            LogLine("OnMousePress gsMyTurn  pBullet->Start OK");
        } else {
            pShotFlight->Start2(target.x + 0.5f, 0.1f, target.z + 0.5f, 1);
            LogLine("OnMousePress gsMyTurn  pBullet->Start2 OK");
        }
    }
    LogLine("OnMousePress gsMyTurn  end  pBullet OK");
    if (menuParams.connectionKind != dpLOCAL) {
        // The peer sees the shot land on its own board, mirrored.
        const WorldPoint seen = om.OwnBoard().GetRealPos(MirrorX(x), y);
        SendGameMessage(MSG_SHOT_VISUAL, 0, ShotVisual::Pack({seen.x, 0.0f, seen.z}));
        LogLine("OnMousePress gsMyTurn  SendMessage != dpLOCAL OK");
    }
    // Sent for local games too. The column is mirrored as in the visual message, so both name the
    // same cell.
    SendGameMessage(MSG_FIRE, MirrorX(x), y);
    LogLine("OnMousePress gsMyTurn  SendMessage OK");
    // Firing requires gsMyTurn, so once this state is set further clicks cannot shoot.
    SetState(gsWaitAnswer);
    LogLine("OnMousePress gsMyTurn  Set State ");
    LogLine("OnMousePress gsMyTurn end  OK");
}

void CApplication::OnMouseRelease(int button, int x, int y)
{
    ReleasePointer();
    if (pCornerCursor)
        pCornerCursor->bVisible = false;
    if (button == 0) {
        // A zoom drag keeps putting the real pointer at the window's middle column, so it is
        // returned to where the drag began. This has to be tested before the flags are cleared
        // below.
        if (bLeftHeld && !g_clickConsumed && !g_knobDrag)
            MovePointer(g_pressAt.x, g_pressAt.y);
        bLeftHeld = false;
        // Cleared on every left release, wherever the pointer is, so the knob cannot stay grabbed.
        g_knobDrag = false;
    } else if (button == 1 && bRightHeld) {
        // After a quick right press the held flag is already off, and the pointer stays where it
        // is.
        bRightHeld = false;
        MovePointer(g_pressAt.x, g_pressAt.y);
    }
    ShowPointer(pCursor);
    if (pHud)
        pHud->OnMouseRelease(button, Normalised(x, Device.iWidth), Normalised(y, Device.iHeight));
}

void CApplication::OnMouseDoubleClick(int button, int x, int y)
{
    if (button == 1)
        OnKeyPress(DIK_ESCAPE);
}

void CApplication::OnMouseMove(int x, int y)
{
    if (pDemo)
        dwDemoLinkColor = InsideDemoLink(x, y) ? 0xffff0000 : 0xfffafa00;
    if (pHud)
        pHud->OnMouseMove(Normalised(x, Device.iWidth), Normalised(y, Device.iHeight));
    if (pCursor)
        pCursor->SetPosition(x, y);
    HitMenuButton(x, y);
    const bool overKnob = HitRotationKnob(x, y, g_knobDrag);
    HitPaletteButton(x, y);
    HitChatButton(x, y);
    bMouseZoom = false;
    // Moving 400 pixels is an amount of 1, so 40 pixels turn by 0.1. Both differences are taken
    // before any wrap below changes the position.
    const float dy = static_cast<float>(y - g_lastMouse.y) / 400.0f;
    const float dx = static_cast<float>(x - g_lastMouse.x) / 400.0f;
    const int w = Device.iWidth, h = Device.iHeight;
    if (bRightHeld) {
        if (dy != 0.0f)
            CameraRotate(pCameraManager, DIK_DOWN, dy);
        if (dx != 0.0f)
            CameraRotate(pCameraManager, DIK_RIGHT, dx);
        // The pointer wraps at the edges so a turn never runs out of room.
        const int wx = x > w - 2 ? 2 : x < 2 ? w - 1 : x;
        const int wy = y > h - 2 ? 2 : y < 2 ? h - 1 : y;
        if (wx != x || wy != y) {
            // The local position follows the jump so that it is what gets remembered; otherwise
            // the next move would count the jump as a huge turn.
            x = wx;
            y = wy;
            MovePointer(x, y);
        }
    }
    if (bLeftHeld && !g_clickConsumed && !g_knobDrag && y != g_lastMouse.y) {
        // Upward movement is positive: from 300 to 290 gives 10. Sideways movement is dropped by
        // pinning the pointer to the middle column.
        iZoomDrag = g_lastMouse.y - y;
        bMouseZoom = true;
        x = w / 2;
        // With a height of 600, a position above 598 jumps to 200 and one below 200 jumps to 598.
        // Neither landing place triggers another jump.
        y = y > h - 2 ? 200 : y < 200 ? h - 2 : y;
        MovePointer(x, y);
    }
    g_lastMouse = {x, y};
    ShowCursorFor(CursorAt(x, y, overKnob));
}

// The kind is used directly as an index into the software table and the resource cursors, so both
// must keep the order of the CursorKind values.
void CApplication::ShowCursorFor(CursorKind kind)
{
    if (Device.bFullScreen) {
        static constexpr int kSoftware[] = {kArrowCursor, kKnobCursor, kAimCursor, kRefusalCursor};
        // The new cursor stands where the old one was drawn, before any wrap.
        SwitchCursor(pCursors[kSoftware[kind]], pCursor ? POINT{pCursor->iX, pCursor->iY} : PointerNow());
        return;
    }
    HCURSOR chosen = hResourceCursors[kind];
    if (chosen && chosen != GetCursor()) {
        SetCursor(chosen);
        POINT p{};
        GetCursorPos(&p);
        SetCursorPos(p.x, p.y);
    }
}

// The filters run in a fixed order: console, demo, ship selection, camera. A key taken by one of
// them never reaches the bindings in the switch.
void CApplication::OnKeyPress(int key)
{
    if (console.bConsoleOpen) {
        const ConsoleLine::Result result = console.Edit(key);
        if (result == ConsoleLine::Result::Run)
            RunConsoleCommand();
        else if (result == ConsoleLine::Result::Closed)
            ReleasePointer();
        return;
    }
    if (pDemo) {
        // In a demo Return and Space act as Escape, F1 keeps its meaning and all other keys are
        // dropped, the console key among them.
        if (key == DIK_ESCAPE || key == DIK_RETURN || key == DIK_SPACE)
            key = DIK_ESCAPE;
        else if (key != DIK_F1)
            return;
    }
    // With a ship selected during placement, whatever key is pressed only cancels the selection.
    // The manager's pointer and the palette are cleared together so that they agree.
    if (iState == gsPlacement && pObjectManager && pObjectManager->pSelectedShip) {
        pObjectManager->pSelectedShip = nullptr;
        if (CShipPalette* palette = HudPalette())
            palette->CancelSelection();
        return;
    }
    if (CameraKeyDown(pCameraManager, key))
        return;
    switch (key) {
    case DIK_ESCAPE:
        // Unlike the menu button this starts no swing. While the flag is set, the render pass
        // leaves out the corner controls, the HUD and the title.
        bMenuPending = true;
        ReleasePointer();
        break;
    case DIK_Q:
        bCornerHidden = !bCornerHidden;
        break;
    case DIK_RETURN:
        if (pChat)
            pChat->Open();
        break;
    case DIK_F1:
        ShowHelp();
        break;
    case DIK_LCONTROL:
    case DIK_LSHIFT:
    case DIK_F5:
    case DIK_F6:
        g_revealChords.Press(key);
        break;
    case DIK_GRAVE:
        console.Open();
        break;
    case DIK_M:
        if (!pMCIMusic)
            break;
        if (pMCIMusic->enabled) {
            pMCIMusic->enabled = 0;
            pMCIMusic->StopMusic();
            g_program.fMusicVolume = 0.0f;
        } else {
            pMCIMusic->enabled = 1;
            pMCIMusic->PlayMusic();
            g_program.fMusicVolume = 1.0f;
        }
        // The menu's copy of the volume is kept equal to the program setting, in both directions
        // of the toggle.
        menuParams.musicVolume = g_program.fMusicVolume;
        break;
    case DIK_F2:
    case DIK_F3:
    case DIK_F4:
        // F2, F3 and F4 have consecutive key codes, so they give cameras 0, 1 and 2.
        CameraActivate(pCameraManager, key - DIK_F2);
        break;
    case DIK_F12:
        GamePostQuit();
        break;
    case DIK_NUMPADENTER:
        SaveScreenshot(pBackBuffer);
        break;
    default:
        break;
    }
}

// Not filtered by the console, so a chord key released while it is open is still seen as released.
void CApplication::OnKeyRelease(int key) { g_revealChords.Release(key); }

void CApplication::OnKeyRepeat(int key)
{
    // Keeps keys held while typing from moving the camera.
    if (console.bConsoleOpen)
        return;
    CameraKeyHold(pCameraManager, key);
}

void CApplication::SetDeviceFlag(DWORD flag, bool on)
{
    // Only the named bit changes: with flags 5, turning 4 off leaves 1. The device is recreated
    // even when the flags come out the same.
    dwDeviceFlags = on ? dwDeviceFlags | flag : dwDeviceFlags & ~flag;
    RecreateDevice();
}

void CApplication::RunConsoleCommand()
{
    const ConsoleCommand* command = FindConsoleCommand(console.Command());
    if (!command)
        return;
    // One value serves two uses: some actions read it as on or off, others as a number such as the
    // episode or the video width.
    const bool on = command->value != 0;
    switch (command->action) {
    case ConsoleAction::WhereEnemy:
        if (pObjectManager)
            pObjectManager->EnemyBoard().RevealShips();
        break;
    case ConsoleAction::DumpCamera:
        CameraDump(pCameraManager);
        break;
    case ConsoleAction::DumpReplay:
        if (pReplay)
            pReplay->Dump();
        break;
    case ConsoleAction::Quit:
        GamePostQuit();
        break;
    case ConsoleAction::DebugCamera:
        // Camera 3 lies beyond the three that the function keys select.
        CameraActivate(pCameraManager, 3);
        break;
    case ConsoleAction::Computer:
        // A game on one machine, as the menu would start it.
        menuParams.connectionKind = dpLOCAL;
        iPublishedConnectionKind = dpLOCAL;
        // Two players share the machine only if the program's side is human and placement is not
        // automatic. The connection kind and this flag are set before the game starts.
        hotSeat = bProgramHuman && !bAutoPlacement;
        StartLocalGame();
        break;
    case ConsoleAction::Episode:
        g_program.iEpisode = command->value;
        SelectEpisode(command->value);
        break;
    case ConsoleAction::AutoSet:
        bAutoPlacement = on;
        break;
    case ConsoleAction::FullScreen:
        SetDeviceFlag(kDeviceFullScreen, on);
        break;
    case ConsoleAction::Reflect:
        g_program.bReflections = on;
        if (pObjectManager)
            pObjectManager->bReflections = on;
        break;
    case ConsoleAction::Mode:
        iVideoWidth = command->value;
        RecreateDevice();
        break;
    case ConsoleAction::Triple:
        SetDeviceFlag(kDeviceTripleBuffer, on);
        break;
    case ConsoleAction::DemoOn:
        // The application owns the demo, so a second request must not overwrite the pointer to a
        // running one.
        if (!pDemo) {
            pDemo = new Demo;
            bDemoRunning = true;
        }
        break;
    case ConsoleAction::DemoOff:
        delete pDemo;
        pDemo = nullptr;
        bDemoRunning = false;
        break;
    }
}

void CApplication::ApplyRevealChords()
{
    if (!pObjectManager)
        return;
    // With neither chord active the ships keep their present visibility. If both are, hiding wins,
    // since visibility is set from the hide chord alone.
    const bool show = g_revealChords.ShowEnemy(), hide = g_revealChords.HideEnemy();
    if (!show && !hide)
        return;
    CBoard& enemy = pObjectManager->EnemyBoard();
    for (int i = 0; i < enemy.ShipCount(); ++i)
        enemy.ShipAt(i)->bVisible = !hide;
}

void CApplication::ApplyMouseZoom()
{
    // The flag is not cleared here; the next mouse move does that.
    if (bMouseZoom)
        CameraKeyHold(pCameraManager, 1);
}

void CApplication::ShowNextEpisodeDemo()
{
    delete pDemo;
    pDemo = nullptr;
    bDemoRunning = false;
    // 0, 2, 1, 3, then 0 again.
    static constexpr int kNext[4] = {2, 3, 1, 0};
    // The setting indexes the table, so a value outside 0 to 3 counts as 0 and leads to episode 2.
    const int episode = g_program.iEpisode >= 0 && g_program.iEpisode < 4 ? g_program.iEpisode : 0;
    menuParams.episode = kNext[episode];
    // Requests left in the record by the last menu call are not this one's.
    menuParams.quitRequest = 0;
    menuParams.returnToGame = 0;
    menuParams.soundChanged = 0;
    menuParams.videoChanged = 0;
    menuParams.startLocalGame = 0;
    menuParams.Export(false, true);
    if (pShotFlight)
        pShotFlight->SetKind(menuParams.episode);
    // The new episode's borders take the sides' colours.
    if (pObjectManager)
        TintArenaBorders(*pObjectManager);
    // Created last, after the old demo is gone and the new episode has been exported to the
    // settings.
    pDemo = new Demo;
    bDemoRunning = true;
}

void CApplication::ShowHelp()
{
    // The picture is captured once; later requests find it captured and do nothing.
    if (pHelpPicture && !pHelpPicture->IsCaptured())
        pHelpPicture->iCapture();
}
