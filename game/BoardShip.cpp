/*
 * Keeps the game record of one ship. AddCell fills the cell list that HasCell and RandomCell read,
 * while Sink and ResetForGame switch the state flags together. SetPose also stores the rest
 * position, to which a reset returns the ship.
 */
#include "game/BoardShip.h"

#include <cstring>

#include "engine/Random.h"

CBoardShip::CBoardShip(const char* name, int size) : iSize(size)
{
    // Copies at most 31 characters; the zeroed array supplies the terminator for a longer name.
    std::strncpy(sName, name ? name : "", kNameSize - 1);
}

bool CBoardShip::IsEnemy() const { return std::strstr(sName, "_e") != nullptr; }

bool CBoardShip::HasCell(Cell c) const
{
    for (int i = 0; i < iCellCount; ++i)
        if (cells[i] == c)
            return true;
    return false;
}

bool CBoardShip::AddCell(Cell c)
{
    if (!InBoard(c) || HasCell(c) || iCellCount >= iSize || iCellCount >= kMaxShipSize)
        return false;
    cells[iCellCount++] = c;
    return true;
}

void CBoardShip::ResetForGame()
{
    bAfloat = true;
    bDamaged = false;
    bWreck = false;
    bVisible = false;
    // Not bobbing: back at its rest position.
    bBobbing = false;
    position = restPosition;
    iCellCount = 0;
}

void CBoardShip::Sink()
{
    bWreck = true;
    bAfloat = false;
    bDamaged = true;
    bVisible = true;
}

bool CBoardShip::RandomCell(Cell& out) const
{
    // Without this test the remainder below would divide by zero.
    if (iCellCount == 0)
        return false;
    out = cells[Rand() % iCellCount];
    return true;
}

void CBoardShip::SetPose(WorldPoint at, WorldPoint forward, WorldPoint up)
{
    position = at;
    restPosition = at;
    direction = forward;
    normal = up;
}
