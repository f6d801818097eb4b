// The fleet layout on the wire: one message per ship cell. The first argument
// names the ship by a two-digit number (10 x size + k, k counting down per
// ship of that size) in its high word and carries a size word in its low word;
// the second argument is the cell, x in the high word, in the sender's frame.
#pragma once

#include "game/BoardTypes.h"

namespace FleetLayout {

inline int PackShip(int size, int k, int lowWord) { return ((10 * size + k) << 16) | (lowWord & 0xFFFF); }
inline int PackCell(int x, int y) { return (x << 16) | (y & 0xFFFF); }

struct ShipCell {
    int size = 0;   // from the ship number's tens
    int number = 0; // 10 x size + k: the ship object is "ship<number>"
    int lowWord = 0;
    Cell cell;      // as the sender sent it, not mirrored
};

// Reads a peer's message; false when the ship number names no ship of the
// fleet or the cell lies off the board.
inline bool Unpack(int a, int b, ShipCell& out)
{
    const unsigned ua = static_cast<unsigned>(a);
    const unsigned ub = static_cast<unsigned>(b);
    const int number = static_cast<int>(ua >> 16);
    const int size = number / 10;
    const int k = number % 10;
    if (!ValidShipSize(size) || k < 1 || k > kFleetCount[size - 1])
        return false;
    const Cell cell{static_cast<int>(ub >> 16), static_cast<int>(ub & 0xFFFF)};
    if (!InBoard(cell))
        return false;
    out.size = size;
    out.number = number;
    out.lowWord = static_cast<int>(ua & 0xFFFF);
    out.cell = cell;
    return true;
}

} // namespace FleetLayout
