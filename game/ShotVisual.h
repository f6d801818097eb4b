// A world position packed into one message word for the shot animation:
// x in bits 0-5, height in bits 6-10, z in bits 11-15. Fields are clamped to
// their width so a stray value cannot spill into its neighbour.
#pragma once

#include "game/BoardTypes.h"

namespace ShotVisual {

inline int Field(float v, int max)
{
    int i = static_cast<int>(v);
    return i < 0 ? 0 : (i > max ? max : i);
}

inline int Pack(WorldPoint p) { return Field(p.x, 63) | Field(p.y, 31) << 6 | Field(p.z, 31) << 11; }

inline WorldPoint Unpack(int word)
{
    return {static_cast<float>(word & 0x3F), static_cast<float>((word >> 6) & 0x1F),
            static_cast<float>((word >> 11) & 0x1F)};
}

} // namespace ShotVisual

namespace ShotVisual {

// Starts the one shot visual from a MSG_SHOT_VISUAL pair: from the shooter's
// position to the target cell's centre, or, without a shooter, from off the
// board. Nothing without a shot visual.
void StartFlight(unsigned shooter, unsigned target);

} // namespace ShotVisual
