// The geometry of cursor picking: the ray from the camera through a cursor
// pixel, where it meets the water plane, and which board cell lies there.
// Pure functions of the view matrix and the screen size, so they are testable
// without a device.
#pragma once

#include <platform/d3d.h>

#include "game/BoardTypes.h"

// What lies under the cursor.
enum PickResult { coNone = 0, coOwn = 1, coEnemy = 2 };

struct CursorRay {
    WorldPoint origin;
    WorldPoint direction;
};

namespace CursorPick {

// The ray through pixel (x, y) of a W x H screen for the camera of a view
// matrix (a rotation and a translation, row vectors). The lens is the game's
// fixed one: 60 degrees vertically at the near distance 0.3.
CursorRay Ray(const D3DMATRIX& view, float x, float y, float width, float height);

// Where the ray meets the water plane y = 0; false when it runs parallel to
// it or meets it behind the camera.
bool Water(const CursorRay& ray, WorldPoint& point);

// The board cell of a water point: the own board (origin ownX, ownZ) first,
// then the enemy board; each covers 10 x 10 units from its origin.
PickResult Cell(float px, float pz, float ownX, float ownZ, float enemyX, float enemyZ, ::Cell& cell);

} // namespace CursorPick
