// The object manager's cursor picking and the placement of the local fleet,
// by mouse and at random.
#include "game/ObjectManager.h"

#include <platform/window.h>

#include <cstdio>

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "game/HotSeat.h"
#include "game/MenuParams.h"
#include "game/NetworkSession.h"
#include "game/ShipPalette.h"
#include "scene/CameraManager.h"

namespace {

// Pairs the way the model faces with the board axis its cells run along. Opposite headings share
// an axis: entries 0 and 2 both lie along the board's y, which is world z.
struct Direction {
    WorldPoint direction;
    bool alongY;
};
// placeDirection -> model direction and board orientation.
constexpr Direction kDirections[4] = {
    {{0, 0, 1}, true}, {{1, 0, 0}, false}, {{0, 0, -1}, true}, {{-1, 0, 0}, false}};

// The mask keeps any int inside the table, so a direction counted past either end wraps: 5 gives
// entry 1, -1 gives entry 3.
const Direction& DirectionOf(int placeDirection) { return kDirections[placeDirection & 3]; }

// A random layout that ran into a dead end starts again after this many
// draws; a fleet that never fits (ships of no valid size) gives up.
constexpr int kMaxDrawsPerShip = 2000;
// Counts dead ends within one call of AutoPlaceFleet. The 20th one ends the attempt, so a fleet is
// laid out afresh at most 19 times.
constexpr int kMaxLayouts = 20;

} // namespace

// Casts a ray from the cursor to the water plane and lets the two board origins decide which cell
// was hit. The point is written as soon as the ray meets the water, even when no board lies there;
// on an earlier coNone it is left untouched, so a caller that reads it must fill it first.
PickResult CObjectManager::PickCell(Cell& cell, WorldPoint* point)
{
    if (Device.iWidth <= 0 || Device.iHeight <= 0)
        return coNone;
    POINT cursor{};
    GetCursorPos(&cursor);
    // GetCursorPos answers in desktop coordinates, while the ray is computed against the size of
    // the device's picture.
    ScreenToClient(Device.hWnd, &cursor);
    const CursorRay ray = CursorPick::Ray(Device.mView, static_cast<float>(cursor.x), static_cast<float>(cursor.y),
                                          static_cast<float>(Device.iWidth), static_cast<float>(Device.iHeight));
    WorldPoint water;
    if (!CursorPick::Water(ray, water))
        return coNone;
    if (point)
        *point = water;
    return CursorPick::Cell(water.x, water.z, ownBoard.OriginX(), ownBoard.OriginZ(), enemyBoard.OriginX(),
                            enemyBoard.OriginZ(), cell);
}

// Size 4 gives index 3. The -1 for no usable ship is also the value SelectShip takes as "select
// nothing".
int CObjectManager::GetSelectedSizeIndex() const
{
    if (!pSelectedShip || !ValidShipSize(pSelectedShip->Size()))
        return -1;
    return pSelectedShip->Size() - 1;
}

// Picks the next ship of a size by the number still to be laid, which is part of its object name:
// index 2 with two left looks up "ship32", and once that is laid, "ship31". A negative index
// clears the selection and succeeds; each failure returns before the selection is changed.
bool CObjectManager::SelectShip(int sizeIndex)
{
    if (sizeIndex < 0) {
        pSelectedShip = nullptr;
        return true;
    }
    if (sizeIndex >= kMaxShipSize)
        return false;
    const int n = counters.ownAfloat[sizeIndex];
    if (n == 0)
        return false;
    char name[CBoardShip::kNameSize];
    std::snprintf(name, sizeof name, "ship%d%d", sizeIndex + 1, n);
    CBoardShip* ship = FindShip(name);
    if (!ship)
        return false;
    pSelectedShip = ship;
    ship->bVisible = true;
    ship->fAlphaTarget = 0.4f;
    ship->position = {4.0f, 0.0f, 1.5f}; // parked beside the own board
    return true;
}

namespace {
// Where a placed ship's centre lands: the middle of the cells it covers.
WorldPoint Landing(const CBoard& board, const CBoardShip& ship, int x, int y, bool alongY)
{
    // An odd ship is centred on the given cell, an even one half a cell further along its length.
    // With the origin at 0 and x = 4, a size 3 ship along x lands at 4.5 and a size 4 ship at 5.0;
    // across its length it is 4.5 for both.
    const float a = ship.Size() % 2 == 0 ? 2.0f : 1.5f;
    const float cx = board.OriginX() - 1.0f + static_cast<float>(x);
    const float cz = board.OriginZ() - 1.0f + static_cast<float>(y);
    return alongY ? WorldPoint{cx + 1.5f, ship.fDeltaH, cz + a} : WorldPoint{cx + a, ship.fDeltaH, cz + 1.5f};
}
} // namespace

void CObjectManager::UpdatePlacementPreview()
{
    CBoardShip* ship = pSelectedShip;
    if (!ship)
        return;
    ship->ClearCells();
    Cell cell;
    // Starting from the ship's own position keeps it where it is when the cursor's ray misses the
    // water.
    WorldPoint point = ship->position;
    const PickResult where = PickCell(cell, &point);
    const Direction& d = DirectionOf(counters.placeDirection);
    ship->direction = d.direction;
    ship->normal = {0.0f, 1.0f, 0.0f};
    // Off the own board the ship still follows the cursor, but faint, and bPlaceAlongY keeps its
    // last value.
    if (where != coOwn) {
        ship->fAlphaTarget = 0.4f;
        ship->position = {point.x, 0.5f, point.z};
        return;
    }
    bPlaceAlongY = d.alongY;
    WorldPoint offset{};
    if (ship->Size() == 2) {
        if (d.alongY)
            offset.z = 0.5f;
        else if (bProgramHuman)
            offset.x = 0.5f;
    }
    ship->position = {point.x + offset.x, 0.5f, point.z + offset.z};
    // The same test decides in PlaceSelectedShip, so a nearly solid ship marks a cell where it can
    // be laid.
    ship->fAlphaTarget = ownBoard.CanPlaceShip(cell.x, cell.y, ship, d.alongY) ? 0.95f : 0.4f;
}

// Ends placement for both the mouse and the automatic path. The state changer runs while ownAfloat
// is still counted down and placementActive still set; only then are the counters refilled, so
// that they stand for ships afloat instead of ships left to lay.
void CObjectManager::FleetPlaced()
{
    LogLine("All ships placed");
    if (changeState)
        changeState(kWaitOpponent);
    FleetCounters::Fill(counters.ownAfloat);
    placementActive = false;
}

// With no ship selected, the cursor off the own board or a cell that does not fit, nothing changes
// and the selection stays for another try.
void CObjectManager::PlaceSelectedShip()
{
    CBoardShip* ship = pSelectedShip;
    Cell cell;
    if (!ship || PickCell(cell, nullptr) != coOwn)
        return;
    const Direction& d = DirectionOf(counters.placeDirection);
    if (!ownBoard.CanPlaceShip(cell.x, cell.y, ship, d.alongY))
        return;
    ship->ClearCells();
    ownBoard.PlaceShip(cell.x, cell.y, ship, d.alongY);
    ship->direction = d.direction;
    ship->normal = {0.0f, 1.0f, 0.0f};
    ship->position = Landing(ownBoard, *ship, cell.x, cell.y, d.alongY);
    ship->restPosition = ship->position;
    ship->fAlphaTarget = 1.0f;
    // During placement ownAfloat holds the ships still to be laid. This step both moves SelectShip
    // on to the next name and leads to the end test below.
    --counters.ownAfloat[ship->Size() - 1];
    pSelectedShip = nullptr;
    CShipPalette* palette = HudPalette();
    if (palette)
        palette->MarkPlaced();
    const int left = FleetCounters::Total(counters.ownAfloat);
    LogPrintf("Placed %d ships", left);
    if (left > 0)
        return;
    if (hotSeat)
        ownBoard.HideShips();
    if (palette)
        palette->HideList();
    FleetPlaced();
    // The fleet is laid: the battle is watched with the free camera.
    if (CCameraManager* cameras = Cameras())
        cameras->Activate(kCameraFree);
}

// Draws random cells and headings until the selected ship fits, then selects the next one itself.
// The caller must have selected the first ship: with none, the loop is skipped.
void CObjectManager::AutoPlaceFleet()
{
    int draws = 0, layouts = 0;
    while (CBoardShip* ship = pSelectedShip) {
        const int x = Rand() % kBoardSize;
        const int y = Rand() % kBoardSize;
        counters.placeDirection = Rand() & 3;
        const Direction& d = DirectionOf(counters.placeDirection);
        if (!ownBoard.CanPlaceShip(x, y, ship, d.alongY)) {
            // Only misses in a row count, since a ship that fits sets draws back to 0.
            if (++draws < kMaxDrawsPerShip)
                continue;
            if (++layouts >= kMaxLayouts) {
                LogLine("! Found no layout for the fleet");
                pSelectedShip = nullptr;
                return;
            }
            // The ships laid so far leave no room: lay the fleet out again.
            LogLine("! No room left for the fleet, placing it again");
            // The laid ships are reached through the board's list, so their cells are cleared
            // before the board is reset.
            for (int i = 0; i < ownBoard.ShipCount(); ++i)
                ownBoard.ShipAt(i)->ClearCells();
            ownBoard.Reset();
            // Full counters make the ship names start from their highest numbers again, beginning
            // with the largest size.
            FleetCounters::Fill(counters.ownAfloat);
            draws = 0;
            SelectShip(kMaxShipSize - 1);
            continue;
        }
        draws = 0;
        ship->ClearCells();
        ownBoard.PlaceShip(x, y, ship, d.alongY);
        ship->direction = d.direction;
        ship->normal = {0.0f, 1.0f, 0.0f};
        ship->position = Landing(ownBoard, *ship, x, y, d.alongY);
        ship->restPosition = ship->position;
        ship->fAlphaTarget = 1.0f;
        const int i = ship->Size() - 1;
        --counters.ownAfloat[i];
        // SelectShip leaves the old selection in place when it fails. Without this line the loop
        // would lay the same ship twice, and the check for a missing ship object would not notice.
        pSelectedShip = nullptr;
        // The same size again, else the next smaller, then from the largest.
        const int order[6] = {i, i > 0 ? i - 1 : 3, 3, 2, 1, 0};
        // After the last ship of size 3, i is 2 and the order is 2, 1, 3, 2, 1, 0: index 2 is
        // skipped as empty and index 1 is tried next. A size whose object cannot be found is
        // passed over for another.
        for (int k : order)
            if (counters.ownAfloat[k] > 0 && SelectShip(k))
                break;
        const int left = FleetCounters::Total(counters.ownAfloat);
        LogPrintf("Placed %d ships", left);
        if (left > 0 && !pSelectedShip) {
            // The object list lacks a ship of the fleet: nothing more to place.
            LogPrintf("! No ship object left to place, %d missing", left);
            return;
        }
    }
    // Ships can be left over here only if the call began without a selection; the loop's other
    // failures have already returned.
    if (FleetCounters::Total(counters.ownAfloat) != 0)
        return;
    pSelectedShip = nullptr;
    if (bProgramHuman && !bDemoRunning) {
        if (iPublishedConnectionKind == dpLOCAL) {
            ownBoard.HideShips();
        } else {
            for (int i = 0; i < ownBoard.ShipCount(); ++i)
                ownBoard.ShipAt(i)->bVisible = true;
        }
    }
    // Unlike the mouse path, this one leaves the camera and the palette as they are.
    FleetPlaced();
}
