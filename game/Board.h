// CBoard: one side's 10 x 10 field: the cell records the rules read and write,
// the hit map, the ships lying on it and the board's place in the world. It
// places ships under the no-touching rule, resolves shots to miss, hit or sunk,
// and sends or receives the fleet layout. Owned by the object manager.
#pragma once

#include <functional>

#include "engine/DynArray.h"
#include "game/BoardShip.h"
#include "game/BoardTypes.h"

class CBoardPresenter;
class CCellEffect;
class CMessagePort;
struct SEffectTemplates;

struct BoardCell {
    unsigned char hint = 0;    // known to be empty
    unsigned char toPlace = 0; // under the ship at the cursor, for one drawing
    unsigned char hit = 0;
    unsigned char miss = 0;
    int shipSize = 0;
    // Owned by the board: the effect running in the cell and the one that
    // takes over when it expires.
    CCellEffect* effect = nullptr;
    CCellEffect* queuedEffect = nullptr;
    float effectAge = 0.0f;
    float effectLife = 0.0f;
};

// One corner of a cell's quad, laid out as the device's position, normal,
// diffuse and one texture coordinate.
struct CellVertex {
    float x, y, z;
    float nx, ny, nz;
    unsigned diffuse;
    float u, v;
};

// The five cell pictures, in the order a later state overrides an earlier.
enum class CellPicture { Zone, ToPlace, Hint, Hit, Miss };
constexpr int kCellPictures = 5;
extern const char* const kCellPictureFiles[kCellPictures];
CellPicture PictureOf(const BoardCell& cell);

// Cell effect codes.
namespace CellEffect {
constexpr int kExplosion = 0;
constexpr int kSpaceExplosion = 1;
constexpr int kSmoke = 2;
constexpr int kFire = 4;
constexpr int kSpaceFire = 5;
constexpr int kShootRight = 6;
constexpr int kShootLeft = 8;
constexpr int kBurst = 10;
constexpr int kSpaceBurst = 11;
constexpr int kCollect = 13;
bool IsValid(int code);
} // namespace CellEffect

class CBoard {
public:
    CBoard(float originX, float originZ, float size = 10.0f);
    ~CBoard();
    CBoard(const CBoard&) = delete;
    CBoard& operator=(const CBoard&) = delete;

    // Full reset: cells zeroed, ship list emptied; the hit map is the state
    // machine's. The replay form keeps the ships and their cells.
    void Reset();
    void ResetForReplay();

    bool IsCellFree(int x, int y) const;
    bool CanPlaceCell(int x, int y) const;
    // On success the ship's cells are marked to be placed.
    bool CanPlaceShip(int x, int y, CBoardShip* ship, bool alongY);
    bool PlaceShip(int x, int y, CBoardShip* ship, bool alongY);

    WorldPoint GetRealPos(int x, int y) const;
    WorldPoint GetCellCentre(int x, int y) const;

    void SpawnCellEffect(int x, int y, int code, bool queued);
    // Ages the running effects; an expired one gives way to its queued one.
    void UpdateCellEffects();
    // The templates effects are made from (the object manager's); without
    // them the board starts no effects.
    void SetEffectTemplates(SEffectTemplates* templates) { pEffects = templates; }
    void FloodHitCells(int x, int y, int code, bool queued);
    int CollectHitCells(int x, int y);
    int CountHitMapCells(int x, int y);
    int CheckSunkByHitMap(int x, int y);
    int CheckSunkByHitCells(int x, int y);

    void MarkHitMap(int x, int y);
    void MarkHit(int x, int y);
    void MarkMiss(int x, int y);
    void ExecuteShoot(int x, int y);
    void ExecuteEnemyShoot(int x, int y);
    void HintCell(int x, int y);
    CBoardShip* FindShip(int size, int x, int y) const;
    // False when the size or cell is not one a fleet can have.
    bool DestroyShip(int size, int x, int y);

    void HideShips();
    void ResetShipsAfloat();
    void RevealShips();

    void SendFleetLayout(CMessagePort& port);
    // A peer's layout message; false (logged, nothing changed) when damaged.
    bool ReceiveShipCell(int a, int b);
    CBoardShip* GetLastReceivedShip() const { return pLastReceivedShip; }
    void ForgetLastReceivedShip() { pLastReceivedShip = nullptr; }
    void ArrangeShips();

    // Ships lying on this board.
    int ShipCount() const { return shipList.count; }
    CBoardShip* ShipAt(int i) const { return shipList[i]; }
    void AddShip(CBoardShip* ship);
    bool HasShip(const CBoardShip* ship) const;
    void ClearShips() { shipList.count = 0; }
    // Points every reference to a ship at another (model swap, forgetting).
    void ReplaceShip(CBoardShip* from, CBoardShip* to);

    // The quad of cell (x, y): four vertices drawn as one strip.
    const CellVertex* QuadAt(int x, int y) const { return quads[x * kBoardSize + y]; }

    const BoardCell& CellAt(int x, int y) const { return cells[x][y]; }
    BoardCell& CellAt(int x, int y) { return cells[x][y]; }
    bool HitMapAt(int x, int y) const { return InBoard(x, y) && hitMap[x * kBoardSize + y] != 0; }
    void ClearHitMap();
    const CDynArray<Cell>& FloodList() const { return floodList; }

    float OriginX() const { return fOriginX; }
    float OriginZ() const { return fOriginZ; }
    float FarX() const { return fFarX; }
    float FarZ() const { return fFarZ; }

    // Sea episodes 0 and 1, space 2 and 3: picks effects and sounds.
    void SetEpisode(int episode) { iEpisode = episode; }
    int Episode() const { return iEpisode; }
    bool IsSpace() const { return iEpisode >= 2; }

    // Drawing inside the scene pass: cells, the ships on the board and the
    // cell effects, and in the sea episodes ships and effects mirrored in
    // the water.
    void Render();
    void RenderCells();
    void RenderShips();
    void RenderCellEffects();
    void RenderReflection(bool reflections);

    void SetPresenter(CBoardPresenter* presenter) { pPresenter = presenter; }
    CBoardPresenter* Presenter() const { return pPresenter; }
    // Finds a ship object by name for the received layout.
    void SetShipFinder(std::function<CBoardShip*(const char*)> finder) { findShip = std::move(finder); }

private:
    void ClearToPlace();
    void DeleteEffects(BoardCell& cell);
    CCellEffect* CreateCellEffect(int x, int y, int code);

    CellVertex quads[kBoardSize * kBoardSize][4];
    int textures[kCellPictures] = {};
    CDynArray<CBoardShip*> shipList;
    CBoardShip* pLastReceivedShip = nullptr;
    CDynArray<Cell> floodList;
    BoardCell cells[kBoardSize][kBoardSize];
    unsigned char hitMap[kBoardSize * kBoardSize] = {};
    float fOriginX = 0.0f;
    float fOriginZ = 0.0f;
    float fFarX = 0.0f;
    float fFarZ = 0.0f;
    int iEpisode = 0;
    CBoardPresenter* pPresenter = nullptr;
    SEffectTemplates* pEffects = nullptr;
    std::function<CBoardShip*(const char*)> findShip;
};
