// CBoardShip: what the boards know of one ship of a fleet: its name and size,
// the cells it occupies, whether it is afloat, wrecked, shown, and the pose the
// boards give it. The scene's ship model follows this record; the record
// outlives a model swap, so a ship keeps its game when the episode changes.
#pragma once

#include "game/BoardTypes.h"

class CBoardShip {
public:
    static constexpr int kNameSize = 32;

    CBoardShip(const char* name, int size);
    virtual ~CBoardShip() = default;
    CBoardShip(const CBoardShip&) = delete;
    CBoardShip& operator=(const CBoardShip&) = delete;

    const char* Name() const { return sName; }
    int Size() const { return iSize; }
    bool IsEnemy() const;

    int CellCount() const { return iCellCount; }
    Cell CellAt(int i) const { return cells[i]; }
    bool HasCell(Cell c) const;
    // Refuses cells off the board, repeats, and more cells than the ship is
    // long: a peer's layout can never grow a ship past its size.
    bool AddCell(Cell c);
    void ClearCells() { iCellCount = 0; }
    // One of its cells at random (the gun); false for a ship without cells,
    // which has no gun to fire from.
    bool RandomCell(Cell& out) const;

    // Places the ship at rest in this pose (the board's arrangement).
    void SetPose(WorldPoint at, WorldPoint forward, WorldPoint up);

    // Starts a new game: afloat, whole, no cells, hidden.
    void ResetForGame();
    // Sinks: wreck model, not afloat, shown.
    void Sink();

    // The scene model draws itself; a ship without one draws nothing.
    virtual void Render() {}

    bool bAfloat = true;
    bool bDamaged = false;
    bool bWreck = false;
    bool bVisible = false;
    bool bFacing = false;
    bool bBobbing = false;
    float fAlphaTarget = 0.0f;
    // Height of the hull over the water ("delta_h").
    float fDeltaH = 0.0f;
    WorldPoint position;
    WorldPoint restPosition;
    WorldPoint direction{0.0f, 0.0f, 1.0f};
    WorldPoint normal{0.0f, 1.0f, 0.0f};

private:
    char sName[kNameSize] = {};
    int iSize = 0;
    int iCellCount = 0;
    Cell cells[kMaxShipSize];
};
