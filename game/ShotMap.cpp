/*
 * Flood fill over connected hit cells, bounded by the board's edge; a cell that is not hit is
 * excluded and ends its branch.
 */
#include "game/ShotMap.h"

void MarkSunkArea(ShotMap& map, int x, int y)
{
    if (!InBoard(x, y))
        return;
    ShotCell& c = map[x][y];
    c.excluded = 1;
    if (!c.hit)
        return;
    c.sunk = 1;
    // Stops neighbours re-entering this cell; restored after the recursion.
    c.hit = 0; // visited
    static constexpr int kAround[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
    for (const auto& d : kAround)
        MarkSunkArea(map, x + d[0], y + d[1]);
    c.hit = 1;
}

void MarkHitCorners(ShotMap& map, int x, int y)
{
    MarkSunkArea(map, x - 1, y - 1);
    MarkSunkArea(map, x + 1, y + 1);
    MarkSunkArea(map, x - 1, y + 1);
    MarkSunkArea(map, x + 1, y - 1);
}
