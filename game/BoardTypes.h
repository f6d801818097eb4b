// Small value types of the battle field: a board cell, a ship's line of cells,
// a world point, and the mirroring rule for everything that crosses to the peer.
#pragma once

constexpr int kBoardSize = 10;
constexpr int kMaxShipSize = 4;
constexpr int kFleetShips = 10;
constexpr int kFleetCells = 20;

struct Cell {
    int x = 0;
    int y = 0;

    friend bool operator==(const Cell&, const Cell&) = default;
};

inline bool InBoard(int x, int y)
{
    return x >= 0 && x < kBoardSize && y >= 0 && y < kBoardSize;
}
inline bool InBoard(Cell c) { return InBoard(c.x, c.y); }

// Each side keeps both boards in its own frame; a cell seen by the peer has x
// mirrored.
inline int MirrorX(int x) { return kBoardSize - 1 - x; }
inline Cell Mirror(Cell c) { return {MirrorX(c.x), c.y}; }

inline bool ValidShipSize(int size) { return size >= 1 && size <= kMaxShipSize; }

// Ships of each size in a fleet, index size - 1.
constexpr int kFleetCount[kMaxShipSize] = {4, 3, 2, 1};

struct WorldPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Where the two boards lie in the world (x, z of their lower corner): the own
// board first, then the enemy board beyond a channel of one unit.
constexpr float kOwnBoardX = 1.0f;
constexpr float kEnemyBoardX = 12.0f;
constexpr float kBoardZ = 1.0f;

// The cells a ship of one size covers around the cell it is anchored at.
// The board (mouse and automatic placement) and the computer anchor ships
// differently, so each keeps its own table of starting offsets.
struct ShipLayout {
    int size = 0;
    int count = 0;
    Cell cells[kMaxShipSize];

    // Lays `size` cells from (x, y) + offset along x or along y; a size
    // outside 1..4 gives an empty layout.
    static ShipLayout Line(int x, int y, int size, bool alongY, int offset)
    {
        ShipLayout l;
        if (!ValidShipSize(size))
            return l;
        l.size = size;
        l.count = size;
        for (int i = 0; i < size; ++i)
            l.cells[i] = alongY ? Cell{x, y + offset + i} : Cell{x + offset + i, y};
        return l;
    }

    // The board's table: sizes 1 and 2 start at the anchor, 3 and 4 one
    // cell before it.
    static ShipLayout ForBoard(int x, int y, int size, bool alongY)
    {
        return Line(x, y, size, alongY, size >= 3 ? -1 : 0);
    }

    const Cell* begin() const { return cells; }
    const Cell* end() const { return cells + count; }
};

// The free-ring rule shared by the board and the computer: a cell just outside
// the board is free, anything further out is not, a board cell is free when no
// ship lies on it. A ship cell may go where the cell and its eight neighbours
// are free, so ships never touch, not even at a corner.
template <typename Occupied>
bool RingCellFree(int x, int y, Occupied occupied)
{
    if (x < -1 || x > kBoardSize || y < -1 || y > kBoardSize)
        return false;
    if (x == -1 || x == kBoardSize || y == -1 || y == kBoardSize)
        return true;
    return !occupied(x, y);
}

template <typename Occupied>
bool RingCellPlaceable(int x, int y, Occupied occupied)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (!RingCellFree(x + dx, y + dy, occupied))
                return false;
    return true;
}

template <typename Occupied>
bool LayoutPlaceable(const ShipLayout& layout, Occupied occupied)
{
    if (layout.count == 0)
        return false;
    for (const Cell& c : layout)
        if (!RingCellPlaceable(c.x, c.y, occupied))
            return false;
    return true;
}
