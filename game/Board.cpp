/*
 * Keeps a grid of cells in step with the ships lying on it and turns shots into marks, effects and
 * sunk checks. MarkHit stores a hit both in the cell and in the hit map, and each store has its
 * own sunk check. Flood fills over adjoining hit cells start effects across a whole ship or gather
 * its cells in the shared floodList. DestroyShip builds on those fills, so the hits must be marked
 * first. A received layout arrives cell by cell, and ArrangeShips then poses the ships from their
 * cells. The presenter and the effect templates may be absent.
 */
#include "game/Board.h"
#include "game/HotSeat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "game/BoardPresenter.h"
#include "game/FleetLayout.h"
#include "game/GameMessage.h"
#include "game/MessagePort.h"
#include "scene/CellEffect.h"
#include "scene/EffectTemplates.h"
#include "scene/Explosion.h"

// The codes have gaps, so they are listed one by one instead of tested as a range. A new code must
// be added here and in CreateCellEffect, or SpawnCellEffect refuses it.
bool CellEffect::IsValid(int code)
{
    switch (code) {
    case kExplosion: case kSpaceExplosion: case kSmoke: case kFire: case kSpaceFire:
    case kShootRight: case kShootLeft: case kBurst: case kSpaceBurst: case kCollect:
        return true;
    default:
        return false;
    }
}

const char* const kCellPictureFiles[kCellPictures] = {"zone.jpg", "to_place.jpg", "hint.jpg", "hit.jpg", "miss.jpg"};

// The first match wins, so the order of the tests is the priority: a cell that carries both a hint
// and a hit shows the hit.
CellPicture PictureOf(const BoardCell& cell)
{
    if (cell.miss)
        return CellPicture::Miss;
    if (cell.hit)
        return CellPicture::Hit;
    if (cell.hint)
        return CellPicture::Hint;
    if (cell.toPlace)
        return CellPicture::ToPlace;
    return CellPicture::Zone;
}

// Each cell is one world unit wide whatever the size argument says; size only sets the far edges.
CBoard::CBoard(float originX, float originZ, float size)
    : fOriginX(originX), fOriginZ(originZ), fFarX(originX + size), fFarZ(originZ + size)
{
    // Corners run in strip order, two at the low x and then two at the high x, so four vertices
    // make the two triangles of a cell.
    static constexpr float kCorner[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y)
            for (int i = 0; i < 4; ++i) {
                const float u = kCorner[i][0], v = kCorner[i][1];
                // Column first, as in the hit map: with ten cells a side, cell (3, 4) is entry 34.
                // The normal points straight up and the offsets u and v double as texture
                // coordinates.
                quads[x * kBoardSize + y][i] = {originX + static_cast<float>(x) + u, 0.0f,
                                                originZ + static_cast<float>(y) + v, 0.0f, 1.0f, 0.0f,
                                                0xFFFFFFFFu, u, v};
            }
    for (int i = 0; i < kCellPictures; ++i)
        textures[i] = TextureManager.Acquire(kCellPictureFiles[i], true);
}

// The board frees its effects and gives back its textures, but the ships in the list are not
// deleted here.
CBoard::~CBoard()
{
    for (auto& column : cells)
        for (BoardCell& c : column)
            DeleteEffects(c);
    for (int t : textures)
        TextureManager.Release(t);
}

// Clearing the pointers after the delete lets this run again on the same cell without freeing
// anything twice.
void CBoard::DeleteEffects(BoardCell& cell)
{
    delete cell.effect;
    delete cell.queuedEffect;
    cell.effect = nullptr;
    cell.queuedEffect = nullptr;
}

void CBoard::Reset()
{
    for (auto& column : cells)
        for (BoardCell& c : column) {
            // The effects must go first: the assignment below overwrites both pointers, and the
            // objects would be lost.
            DeleteEffects(c);
            c = BoardCell{};
        }
    shipList.count = 0;
}

// shipSize and the ship list are left alone, so the same fleet can be shot at again without being
// placed anew.
void CBoard::ResetForReplay()
{
    std::memset(hitMap, 0, sizeof(hitMap));
    for (auto& column : cells)
        for (BoardCell& c : column) {
            c.hint = 0;
            c.toPlace = 0;
            c.hit = 0;
            c.miss = 0;
            c.effectAge = 0.0f;
            c.effectLife = 0.0f;
            DeleteEffects(c);
        }
}

void CBoard::ClearHitMap() { std::memset(hitMap, 0, sizeof(hitMap)); }

// A cell counts as occupied when its shipSize is not zero; the same test serves the two placement
// checks below.
bool CBoard::IsCellFree(int x, int y) const
{
    return RingCellFree(x, y, [this](int cx, int cy) { return cells[cx][cy].shipSize != 0; });
}

bool CBoard::CanPlaceCell(int x, int y) const
{
    return RingCellPlaceable(x, y, [this](int cx, int cy) { return cells[cx][cy].shipSize != 0; });
}

// Marks are written only after the whole layout has passed, so a refusal leaves the cells as they
// were. Marks from an earlier call are not removed here; PlaceShip clears them itself.
bool CBoard::CanPlaceShip(int x, int y, CBoardShip* ship, bool alongY)
{
    if (!ship)
        return false;
    const ShipLayout layout = ShipLayout::ForBoard(x, y, ship->Size(), alongY);
    if (!LayoutPlaceable(layout, [this](int cx, int cy) { return cells[cx][cy].shipSize != 0; }))
        return false;
    for (const Cell& c : layout)
        cells[c.x][c.y].toPlace = 1;
    return true;
}

void CBoard::ClearToPlace()
{
    for (auto& column : cells)
        for (BoardCell& c : column)
            c.toPlace = 0;
}

// The toPlace marks carry the layout from CanPlaceShip to the loop below. They are cleared first
// because a mark left by an earlier check would be taken for a cell of this ship. After a success
// they stay set.
bool CBoard::PlaceShip(int x, int y, CBoardShip* ship, bool alongY)
{
    ClearToPlace();
    if (!CanPlaceShip(x, y, ship, alongY))
        return false;
    AddShip(ship);
    for (int cy = 0; cy < kBoardSize; ++cy)
        for (int cx = 0; cx < kBoardSize; ++cx)
            if (cells[cx][cy].toPlace) {
                cells[cx][cy].shipSize = ship->Size();
                ship->AddCell({cx, cy});
            }
    if (pPresenter)
        pPresenter->OnShipPlaced(*this, *ship);
    return true;
}

// Gives the cell's low corner, not its middle: cell (3, 4) lies 3 along x and 4 along z from the
// origin.
WorldPoint CBoard::GetRealPos(int x, int y) const
{
    return {fOriginX + static_cast<float>(x), 0.0f, fOriginZ + static_cast<float>(y)};
}

WorldPoint CBoard::GetCellCentre(int x, int y) const
{
    WorldPoint p = GetRealPos(x, y);
    p.x += 0.5f;
    p.z += 0.5f;
    return p;
}

// Cells off the board are dropped silently, even before the code is checked, so callers may pass
// neighbours of an edge cell. An unknown code on a valid cell is a failure.
void CBoard::SpawnCellEffect(int x, int y, int code, bool queued)
{
    if (!InBoard(x, y))
        return;
    if (!CellEffect::IsValid(code))
        ThrowFailure();
    // Collecting borrows the flood fill to list cells and starts no effect. The fill restores each
    // hit flag on its way back and can reach a cell again by another path, so duplicates are
    // filtered here.
    if (code == CellEffect::kCollect) {
        for (const Cell& c : floodList)
            if (c == Cell{x, y})
                return;
        floodList.Append({x, y});
        return;
    }
    // The presenter hears of the effect even when no templates are set and nothing is created
    // below.
    if (pPresenter)
        pPresenter->OnCellEffect(*this, x, y, code, queued);
    CCellEffect* effect = CreateCellEffect(x, y, code);
    if (!effect)
        return;
    BoardCell& cell = cells[x][y];
    // A queued effect replaces only the one waiting, and its lifetime is read when it takes over.
    // An immediate one replaces the running effect and leaves the queued one in place.
    if (queued) {
        delete cell.queuedEffect;
        cell.queuedEffect = effect;
    } else {
        delete cell.effect;
        cell.effect = effect;
        cell.effectAge = 0.0f;
        cell.effectLife = effect->GetTimeLeft();
    }
}

// The caller owns the returned object. Null means that there are no templates or that the code
// makes no effect.
CCellEffect* CBoard::CreateCellEffect(int x, int y, int code)
{
    if (!pEffects)
        return nullptr;
    SEffectTemplates& t = *pEffects;
    const WorldPoint c = GetCellCentre(x, y);
    // The guns sit off the cell's centre, toward +x whichever way they fire.
    const float gunX = GetRealPos(x, y).x + 0.85f;
    switch (code) {
    case CellEffect::kExplosion:
        return new CExplodeEffect(c.x, c.z, &t.explode);
    case CellEffect::kSpaceExplosion:
        return new CVN_PSB_Explosion(c.x, c.z, &t.spaceexplode);
    case CellEffect::kSmoke:
        return new CSmokeEffect(c.x, c.z, &t.smoke);
    case CellEffect::kFire:
        return new CWreckFireEffect(c.x, c.z, &t.fire);
    case CellEffect::kSpaceFire:
        return new CVN_PSB_Explosion(c.x, c.z, &t.spacefire);
    case CellEffect::kShootRight:
    case CellEffect::kShootLeft: {
        // The templates are shared: every later shot leans the same way.
        const float sign = code == CellEffect::kShootRight ? 1.0f : -1.0f;
        // Taking the absolute value first makes the result depend on this shot alone: a stored -2
        // becomes 2 for a right shot and stays -2 for a left one.
        t.shootsmoke.dir[0] = sign * std::fabs(t.shootsmoke.dir[0]);
        t.shootfire.dir[0] = sign * std::fabs(t.shootfire.dir[0]);
        return new CShotEffect(gunX, c.z, &t.shootsmoke, &t.shootfire);
    }
    case CellEffect::kBurst:
        return new CBurstEffect(c.x, c.z, &t.burst);
    case CellEffect::kSpaceBurst:
        return new CVN_PSB_Explosion(c.x, c.z, &t.spaceburst);
    default:
        return nullptr;
    }
}

// Cells without a running effect are skipped, so a queued effect starts only when a running one
// expires.
void CBoard::UpdateCellEffects()
{
    for (auto& column : cells)
        for (BoardCell& c : column) {
            if (!c.effect)
                continue;
            c.effectAge += Device.fFrameTime;
            if (c.effectAge > c.effectLife) {
                delete c.effect;
                // Ownership moves to the running slot, and the queued pointer must be cleared or
                // both would point to one object. The new effect starts at age zero and gets its
                // first Update on the next call.
                c.effect = c.queuedEffect;
                c.queuedEffect = nullptr;
                c.effectAge = 0.0f;
                c.effectLife = c.effect ? c.effect->GetTimeLeft() : 0.0f;
            } else {
                c.effect->Update(c.effectAge);
            }
        }
}

// Visits the hit cells joined to (x, y) by their sides, never diagonally. A start cell that is not
// hit does nothing.
void CBoard::FloodHitCells(int x, int y, int code, bool queued)
{
    if (!InBoard(x, y) || !cells[x][y].hit)
        return;
    // Clearing the flag stops the recursion from turning back into this cell. While
    // SpawnCellEffect runs, the cell therefore reads as not hit.
    cells[x][y].hit = 0; // visited
    SpawnCellEffect(x, y, code, queued);
    FloodHitCells(x - 1, y, code, queued);
    FloodHitCells(x + 1, y, code, queued);
    FloodHitCells(x, y + 1, code, queued);
    FloodHitCells(x, y - 1, code, queued);
    // The flag is restored once the neighbours are done, and the hit map is brought into line with
    // it.
    cells[x][y].hit = 1;
    hitMap[x * kBoardSize + y] = 1;
}

// The cells stay in floodList for the caller until the next collection, which starts by emptying
// it.
int CBoard::CollectHitCells(int x, int y)
{
    floodList.count = 0;
    FloodHitCells(x, y, CellEffect::kCollect, false);
    return floodList.count;
}

// The same walk over the hit map, with its own visited mark and no effects. It counts along paths,
// so it relies on hits forming a straight run, as a ship's cells do.
int CBoard::CountHitMapCells(int x, int y)
{
    if (!InBoard(x, y) || !hitMap[x * kBoardSize + y])
        return 0;
    hitMap[x * kBoardSize + y] = 0; // visited
    const int n = 1 + CountHitMapCells(x + 1, y) + CountHitMapCells(x - 1, y) + CountHitMapCells(x, y + 1) +
                  CountHitMapCells(x, y - 1);
    hitMap[x * kBoardSize + y] = 1;
    return n;
}

namespace {
// Size of the ship on a cell when `hits` of its cells are known hit, else 0.
int SunkSize(int shipSize, int hits)
{
    // One hit is enough for a single-cell ship, so hits is not looked at. For size 3, two hits
    // give 0 and three give 3. A size of 0 is a failure, so the sunk checks are for cells that
    // hold a ship.
    if (shipSize == 1)
        return 1;
    if (shipSize < 2 || shipSize > kMaxShipSize)
        ThrowFailure();
    return hits == shipSize ? shipSize : 0;
}
} // namespace

int CBoard::CheckSunkByHitMap(int x, int y)
{
    if (!InBoard(x, y))
        return 0;
    const int size = cells[x][y].shipSize;
    return SunkSize(size, size == 1 ? 1 : CountHitMapCells(x, y));
}

// Unlike the hit map check, this one overwrites floodList for ships longer than one cell and
// copies the hits it finds into the hit map.
int CBoard::CheckSunkByHitCells(int x, int y)
{
    if (!InBoard(x, y))
        return 0;
    const int size = cells[x][y].shipSize;
    return SunkSize(size, size == 1 ? 1 : CollectHitCells(x, y));
}

void CBoard::MarkHitMap(int x, int y)
{
    if (InBoard(x, y))
        hitMap[x * kBoardSize + y] = 1;
}

// Both stores are written together so that either sunk check sees this shot.
void CBoard::MarkHit(int x, int y)
{
    if (!InBoard(x, y))
        return;
    hitMap[x * kBoardSize + y] = 1;
    cells[x][y].hit = 1;
    if (pPresenter)
        pPresenter->OnHit(*this, x, y);
    SpawnCellEffect(x, y, CellEffect::kFire, false);
}

// A miss goes into the cell only; the hit map holds hits alone. The board itself starts a burst
// only in the space episodes.
void CBoard::MarkMiss(int x, int y)
{
    if (!InBoard(x, y))
        return;
    cells[x][y].miss = 1;
    if (IsSpace())
        SpawnCellEffect(x, y, CellEffect::kSpaceBurst, false);
    if (pPresenter)
        pPresenter->OnMiss(*this, x, y);
}

// Shows the firing only: no cell is marked here, and the result of the shot is recorded by MarkHit
// or MarkMiss.
void CBoard::ExecuteShoot(int x, int y)
{
    if (pPresenter)
        pPresenter->OnShoot(*this, x, y, false);
    SpawnCellEffect(x, y, CellEffect::kShootRight, false);
}

void CBoard::ExecuteEnemyShoot(int x, int y)
{
    if (pPresenter)
        pPresenter->OnShoot(*this, x, y, true);
    SpawnCellEffect(x, y, CellEffect::kShootLeft, false);
}

// Cells with a ship are passed over, which lets DestroyShip offer every neighbour, the ship's own
// cells included.
void CBoard::HintCell(int x, int y)
{
    if (InBoard(x, y) && cells[x][y].shipSize == 0)
        cells[x][y].hint = 1;
}

CBoardShip* CBoard::FindShip(int size, int x, int y) const
{
    for (CBoardShip* ship : shipList)
        if (ship->Size() == size && ship->HasCell({x, y}))
            return ship;
    return nullptr;
}

bool CBoard::DestroyShip(int size, int x, int y)
{
    LogPrintf("Destroy ship %d:%d:%d", size, x, y);
    // The size on the enemy board is the peer's word: refuse what no fleet has.
    if (!ValidShipSize(size) || !InBoard(x, y)) {
        LogPrintf("! Ignored a sunk ship of size %d at %d:%d", size, x, y);
        return false;
    }
    // The explosion has to start before the smoke is queued, since the smoke waits for a running
    // effect to expire.
    FloodHitCells(x, y, IsSpace() ? CellEffect::kSpaceExplosion : CellEffect::kExplosion, false);
    FloodHitCells(x, y, CellEffect::kSmoke, true);
    // The two fills above started effects but listed nothing, so the cells are collected
    // separately for the ring of hints. For a ship on (0, 0) and (0, 1), neighbours such as (-1,
    // 0) are dropped by HintCell.
    CollectHitCells(x, y);
    static constexpr int kAround[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    for (const Cell& c : floodList)
        for (const auto& d : kAround)
            HintCell(c.x + d[0], c.y + d[1]);
    // Finding no matching ship is not an error: the effects and hints stand and the call still
    // returns true.
    if (CBoardShip* ship = FindShip(size, x, y))
        ship->Sink();
    if (pPresenter)
        pPresenter->OnShipDestroyed(*this, size, x, y);
    return true;
}

void CBoard::HideShips()
{
    for (CBoardShip* ship : shipList)
        ship->bVisible = false;
}

void CBoard::ResetShipsAfloat()
{
    for (CBoardShip* ship : shipList)
        ship->bAfloat = true;
}

// Writes the flag directly because HintCell refuses cells that hold a ship. Cells already hit keep
// their hit picture.
void CBoard::RevealShips()
{
    for (CBoardShip* ship : shipList)
        for (int i = 0; i < ship->CellCount(); ++i) {
            const Cell c = ship->CellAt(i);
            cells[c.x][c.y].hint = 1;
        }
}

void CBoard::SendFleetLayout(CMessagePort& port)
{
    int counter[kMaxShipSize];
    // Ships of one size are numbered downwards from the fleet's count: with a count of 2, the
    // first in the list is sent as 2 and the next as 1.
    for (int i = 0; i < kMaxShipSize; ++i)
        counter[i] = kFleetCount[i];
    for (CBoardShip* ship : shipList) {
        const int size = ship->Size();
        if (!ValidShipSize(size))
            continue;
        // One message goes out per cell, all with the same ship number; the finish message follows
        // once the whole list is done.
        for (int i = 0; i < ship->CellCount(); ++i) {
            const Cell c = ship->CellAt(i);
            port.Send(MSG_SEND_SHIP, FleetLayout::PackShip(size, counter[size - 1], size),
                      FleetLayout::PackCell(c.x, c.y));
        }
        --counter[size - 1];
    }
    port.Send(MSG_SEND_SHIP_FINISH, 0, 0);
    if (pPresenter)
        pPresenter->OnFleetLayoutSent(*this);
}

bool CBoard::ReceiveShipCell(int a, int b)
{
    FleetLayout::ShipCell in;
    // The stored size word is the sent one less one, so it must be 1..4.
    if (!FleetLayout::Unpack(a, b, in) || in.lowWord < 1 || in.lowWord > kMaxShipSize) {
        LogPrintf("! Ignored a damaged fleet layout message (%d, %d)", a, b);
        return false;
    }
    char name[CBoardShip::kNameSize];
    std::snprintf(name, sizeof(name), "ship%d_e", in.number);
    // Without a finder each ship counts as unknown and the message is ignored.
    CBoardShip* ship = findShip ? findShip(name) : nullptr;
    if (!ship) {
        LogPrintf("! Ignored a fleet layout message for an unknown ship %s", name);
        return false;
    }
    pLastReceivedShip = ship;
    ship->bFacing = hotSeatFacing;
    // From here on only the mirrored cell is used, so the ship and the board record agree.
    const Cell cell = Mirror(in.cell);
    // A cell the ship already holds is accepted, so a repeated message does no harm; only a new
    // cell that the ship refuses is an error.
    if (!ship->AddCell(cell) && !ship->HasCell(cell)) {
        LogPrintf("! Ignored a fleet layout cell beyond the length of %s", name);
        return false;
    }
    // The ship lies on this board even when the list was emptied before.
    AddShip(ship);
    cells[cell.x][cell.y].shipSize = in.lowWord - 1;
    return true;
}

void CBoard::ArrangeShips()
{
    for (CBoardShip* ship : shipList) {
        const int n = ship->CellCount();
        if (n == 0)
            continue;
        // Two cells with the same x mean that the ship runs along y. A single cell counts as lying
        // along x.
        const bool alongY = n >= 2 && ship->CellAt(0).x == ship->CellAt(1).x;
        int minX = kBoardSize, maxX = -1, minY = kBoardSize, maxY = -1;
        for (int i = 0; i < n; ++i) {
            const Cell c = ship->CellAt(i);
            minX = c.x < minX ? c.x : minX;
            maxX = c.x > maxX ? c.x : maxX;
            minY = c.y < minY ? c.y : minY;
            maxY = c.y > maxY ? c.y : maxY;
        }
        const WorldPoint forward = alongY ? WorldPoint{0.0f, 0.0f, ship->bFacing ? -1.0f : 1.0f}
                                          : WorldPoint{ship->bFacing ? 1.0f : -1.0f, 0.0f, 0.0f};
        // Centred over its cells: half the length along the line, half a cell across.
        const float half = static_cast<float>(n) / 2.0f;
        // For cells (2, 5) to (4, 5), half is 1.5, so the centre lies 3.5 along x and 5.5 along z
        // from the origin.
        const float offX = maxX != minX ? half : 0.5f;
        const float offZ = maxY != minY ? half : 0.5f;
        const WorldPoint corner = GetRealPos(minX, minY);
        ship->SetPose({corner.x + offX, corner.y + ship->fDeltaH, corner.z + offZ}, forward, {0.0f, 1.0f, 0.0f});
        ship->fAlphaTarget = 1.0f;
    }
}

// Null and ships already listed are ignored, so ReceiveShipCell can call this for each cell of a
// ship.
void CBoard::AddShip(CBoardShip* ship)
{
    if (ship && !HasShip(ship))
        shipList.Append(ship);
}

bool CBoard::HasShip(const CBoardShip* ship) const
{
    for (const CBoardShip* s : shipList)
        if (s == ship)
            return true;
    return false;
}

// A null replacement takes the ship off the list and clears the last received pointer if it was
// that ship.
void CBoard::ReplaceShip(CBoardShip* from, CBoardShip* to)
{
    for (int i = 0; i < shipList.count;) {
        if (shipList[i] == from) {
            if (to) {
                shipList[i] = to;
            } else {
                shipList.RemoveAt(i);
                // The index stays put after a removal, because another entry may now stand in this
                // slot.
                continue;
            }
        }
        ++i;
    }
    if (pLastReceivedShip == from)
        pLastReceivedShip = to;
}
