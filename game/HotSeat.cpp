// The second person of a game on one machine plays through the computer
// opponent's input face: it places the second fleet on the right-hand board
// and fires at the left-hand one, and passes everything else on to the
// application's input face.
#include "game/HotSeat.h"

#include <platform/dinput.h>
#include <platform/system.h>

#include "engine/Device.h"
#include "engine/InputListener.h"
#include "game/Computer.h"
#include "game/GameMessage.h"
#include "game/ObjectManager.h"
#include "game/ShipPalette.h"
#include "scene/CameraManager.h"

CInputListener* pAppInputFace = nullptr;
bool bDemoRunning = false;

bool bProgramHuman = false;
bool bAutoPlacement = false;
int iPublishedConnectionKind = 0;
// Gates placement by mouse, while bProgramHuman gates firing: a person with automatic placement on
// still fires by hand but skips the mouse placement below.
bool hotSeat = false;

int hotSeatRotation = 0;
bool hotSeatAlongY = false;
bool hotSeatFacing = false;
bool secondPlayerPlacing = false;
// Set by a palette click and cleared when PlaceByMouse has placed a ship; in between, releases are
// not passed on to the application.
bool paletteTookPress = false;
unsigned hotSeatLastPress = 0;

namespace {

// A second press of another button than the left within this time is a double click.
constexpr unsigned kDoubleClickMs = 190;

struct Rotation {
    WorldPoint direction;
    bool alongY;  // on the board the person sees
    bool alongX;  // in the computer's frame
    bool facing;  // so that ArrangeShips turns the model as the preview showed it
};
// Indexed by hotSeatRotation, a quarter turn per row. Each row sets exactly one of alongY and
// alongX: row 1 points along +x, so the board test gets alongY false and the placement call gets
// alongX true.
constexpr Rotation kRotations[4] = {
    {{0, 0, 1}, true, false, false},
    {{1, 0, 0}, false, true, true},
    {{0, 0, -1}, true, false, true},
    {{-1, 0, 0}, false, true, false},
};

const Rotation& CurrentRotation() { return kRotations[hotSeatRotation & 3]; }

} // namespace

// bHoldsInput pairs each iCapture with one iRelease, so HotSeatFrame can call this in every frame
// of a turn without capturing again.
void CComputer::TakeInput()
{
    if (bHoldsInput)
        return;
    iCapture();
    bHoldsInput = 1;
}

void CComputer::GiveBackInput()
{
    if (!bHoldsInput)
        return;
    iRelease();
    bHoldsInput = 0;
}

// Drives the second person's side of a frame from iState. It returns true only during placement
// with hotSeat set and during the turn of a human opponent; a running demo switches it off
// altogether.
bool CComputer::HotSeatFrame()
{
    if (bDemoRunning)
        return false;
    switch (iState) {
    case gsPlacement:
        if (!hotSeat)
            return false;
        placementActive = true;
        // Opens the placement once: afterwards secondPlayerPlacing and the held input keep this
        // block shut, so the board is not cleared of ships already placed.
        if (!bHoldsInput && !secondPlayerPlacing && FleetCounters::Total(remaining) > 0) {
            if (pObjectManager) {
                pObjectManager->EnemyBoard().ForgetLastReceivedShip();
                pObjectManager->EnemyBoard().ClearShips();
            }
            TakeInput();
            secondPlayerPlacing = true;
            if (CShipPalette* palette = HudPalette()) {
                palette->SetMode(false, false);
                palette->ShowList();
            }
        }
        if (secondPlayerPlacing) {
            // The cells of the ships placed so far have come back through the
            // session by now: show them where they lie.
            if (pObjectManager) {
                CBoard& enemy = pObjectManager->EnemyBoard();
                enemy.ArrangeShips();
                for (int i = 0; i < enemy.ShipCount(); ++i)
                    enemy.ShipAt(i)->bVisible = true;
            }
            UpdatePlacementPreview();
        }
        return true;
    case gsMyTurn:
        if (!bProgramHuman)
            return false;
        TakeInput();
        return true;
    case gsEnemyTurn:
        if (bProgramHuman)
            GiveBackInput();
        return false;
    default:
        return false;
    }
}

void CComputer::OnMousePress(int button, int x, int y)
{
    if (button != 0) {
        // Unsigned subtraction stays right when the millisecond timer wraps. Presses at 1000 and
        // 1150 are 150 apart and make a double click; a second press at 1190 is 190 apart, no
        // longer below the limit, and counts as a new first press.
        const unsigned now = timeGetTime();
        if (now - hotSeatLastPress < kDoubleClickMs) {
            OnMouseDoubleClick(button, x, y);
            return;
        }
        hotSeatLastPress = now;
    }
    if (!bProgramHuman)
        return;
    if (button == 0 && pObjectManager) {
        Cell cell;
        // The second person's target is the board called own here, so x is mirrored into the
        // computer's frame before Fire. Cells already hit or missed are passed over, so no shot is
        // spent on them again.
        if (pObjectManager->PickCell(cell, nullptr) == coOwn) {
            const BoardCell& c = pObjectManager->OwnBoard().CellAt(cell.x, cell.y);
            if (!c.hit && !c.miss)
                Fire(MirrorX(cell.x), cell.y);
        }
    }
    if (iState == gsPlacement && hotSeat) {
        const float hw = static_cast<float>(Device.iWidth) / 2, hh = static_cast<float>(Device.iHeight) / 2;
        CShipPalette* palette = HudPalette();
        if (button != 0) {
            // A right click only turns the ship; the preview picks up the new rotation in the next
            // placement frame.
            hotSeatRotation = (hotSeatRotation + 1) % 4;
        } else if (palette && hw > 0 && hh > 0 &&
                   palette->Click(button, (static_cast<float>(x) - hw) / hw, (static_cast<float>(y) - hh) / hh) != 0) {
            paletteTookPress = true;
        } else {
            PlaceByMouse();
            if (pAppInputFace && (!pObjectManager || !pObjectManager->pSelectedShip))
                pAppInputFace->OnMousePress(button, x, y);
        }
    }
    if (!paletteTookPress && pAppInputFace)
        pAppInputFace->OnMousePress(button, x, y);
}

void CComputer::OnMouseRelease(int button, int x, int y)
{
    if (secondPlayerPlacing && pObjectManager) {
        CBoard& enemy = pObjectManager->EnemyBoard();
        enemy.ArrangeShips();
        // Before the first ship there is none to show.
        if (CBoardShip* last = enemy.GetLastReceivedShip())
            last->bVisible = true;
    }
    if (!paletteTookPress && pAppInputFace)
        pAppInputFace->OnMouseRelease(button, x, y);
}

// During placement a double click acts as Escape: it drops the ship in hand, or reaches the
// application as that key when there is none.
void CComputer::OnMouseDoubleClick(int button, int x, int y)
{
    if (iState == gsPlacement) {
        OnKeyPress(DIK_ESCAPE);
        return;
    }
    if (pAppInputFace)
        pAppInputFace->OnMouseDoubleClick(button, x, y);
}

void CComputer::OnMouseHold(int button)
{
    if (pAppInputFace)
        pAppInputFace->OnMouseHold(button);
}

void CComputer::OnMouseMove(int x, int y)
{
    if (pAppInputFace)
        pAppInputFace->OnMouseMove(x, y);
}

void CComputer::OnMouseStop(int axis, int value)
{
    if (pAppInputFace)
        pAppInputFace->OnMouseStop(axis, value);
}

void CComputer::OnKeyPress(int key)
{
    if (key != DIK_ESCAPE)
        return;
    // With a ship in hand Escape only drops it, and a second press then reaches the application.
    // Other keys are not passed on.
    if (pObjectManager && pObjectManager->pSelectedShip) {
        pObjectManager->pSelectedShip = nullptr;
        if (CShipPalette* palette = HudPalette())
            palette->CancelSelection();
        return;
    }
    if (pAppInputFace)
        pAppInputFace->OnKeyPress(key);
}

void CComputer::UpdatePlacementPreview()
{
    if (!pObjectManager || !pObjectManager->pSelectedShip)
        return;
    CBoardShip* ship = pObjectManager->pSelectedShip;
    ship->ClearCells();
    Cell cell;
    // Starts at the ship's present position, so a pick that leaves the point untouched does not
    // move the ship.
    WorldPoint point = ship->position;
    const PickResult where = pObjectManager->PickCell(cell, &point);
    const Rotation& r = CurrentRotation();
    ship->direction = r.direction;
    ship->normal = {0.0f, 1.0f, 0.0f};
    hotSeatAlongY = r.alongY;
    if (where != coEnemy) {
        ship->fAlphaTarget = 0.4f;
        ship->position = {point.x, 0.5f, point.z};
        return;
    }
    const float offset = ship->Size() == 2 && !r.alongY ? 0.5f : 0.0f;
    // The height is fixed at 0.5 whatever the pick returned; only x and z follow the mouse.
    ship->position = {point.x + offset, 0.5f, point.z};
    // Nearly opaque means the ship fits here; 0.4 means a click would be refused, since
    // PlaceByMouse makes the same test.
    ship->fAlphaTarget =
        pObjectManager->EnemyBoard().CanPlaceShip(cell.x, cell.y, ship, hotSeatAlongY) ? 0.95f : 0.4f;
}

void CComputer::PlaceByMouse()
{
    if (!pObjectManager || !pObjectManager->pSelectedShip)
        return;
    CBoardShip* ship = pObjectManager->pSelectedShip;
    Cell cell;
    if (pObjectManager->PickCell(cell, nullptr) != coEnemy)
        return;
    // The board test follows the rotation as it stands, also when the preview
    // has not caught up with a right click of this frame.
    const Rotation& r = CurrentRotation();
    hotSeatAlongY = r.alongY;
    ship->ClearCells();
    if (!pObjectManager->EnemyBoard().CanPlaceShip(cell.x, cell.y, ship, hotSeatAlongY))
        return;
    hotSeatFacing = r.facing;
    // The board test above takes the cell as seen; the PlaceShip calls take the mirrored x and
    // alongX, both in the computer's frame.
    const int x = MirrorX(cell.x);
    bool placed = false;
    switch (ship->Size()) {
    case 1:
        placed = PlaceShip1(x, cell.y);
        break;
    case 2:
        placed = PlaceShip2(x, cell.y, r.alongX);
        break;
    case 3:
        placed = PlaceShip3(x, cell.y, r.alongX);
        break;
    case 4:
        placed = PlaceShip4(x, cell.y, r.alongX);
        break;
    default:
        break;
    }
    // A refused ship stays selected with its rotation, so the person can click again elsewhere.
    if (!placed)
        return;
    paletteTookPress = false;
    hotSeatRotation = 0;
    hotSeatAlongY = false;
    pObjectManager->pSelectedShip = nullptr;
    CShipPalette* palette = HudPalette();
    if (palette)
        palette->MarkPlaced();
    if (FleetCounters::Total(remaining) != 0)
        return;
    if (palette)
        palette->HideList();
    // OnMouseRelease tests this flag but not iState; left set, it could make a ship visible again
    // after the fleet is hidden below.
    secondPlayerPlacing = false;
    GiveBackInput();
    CBoard& enemy = pObjectManager->EnemyBoard();
    enemy.HideShips();
    enemy.ForgetLastReceivedShip();
    Send(MSG_SEND_SHIP_FINISH, 0, 0);
    Send(MSG_READY, 0, 0);
    // The state has to leave gsPlacement here: the counters are refilled next, and with a total
    // above 0 HotSeatFrame would open a second placement.
    iState = gsWaitOpponent;
    FleetCounters::Fill(remaining);
    // The first person places now: the fixed camera turns to the own board.
    pObjectManager->iFixedCameraView = 4;
    if (CCameraManager* cameras = pObjectManager->Cameras()) {
        cameras->Activate(CObjectManager::kCameraFixed);
        if (CCamera* camera = cameras->Active())
            camera->OnGameStateChanged();
    }
    if (palette) {
        palette->SetMode(true, false);
        palette->ShowList();
    }
}
