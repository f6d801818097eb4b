// ShotMap: what a player that aims by itself (the computer opponent, the
// attract demo) knows of the opponent's board from its own shots.
#pragma once

#include "game/BoardTypes.h"

#include <cstdint>

struct ShotCell {
    std::uint8_t hit = 0;
    std::uint8_t fired = 0;
    std::uint8_t excluded = 0; // no ship can lie here
    std::uint8_t sunk = 0;
};

using ShotMap = ShotCell[kBoardSize][kBoardSize];

// Out of range: nothing. Excludes the cell; from a hit cell the flood marks
// the whole ship sunk and every cell touching it excluded.
void MarkSunkArea(ShotMap& map, int x, int y);

// After a hit on (x, y): ships never touch, not even at a corner, so the four
// diagonal neighbours hold no ship.
void MarkHitCorners(ShotMap& map, int x, int y);
