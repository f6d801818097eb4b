/*
 * Unpacks the message words into positions and picks one of two flight starts; adding 0.5 moves
 * the target to its cell's middle.
 */
#include "game/ShotVisual.h"

#include "game/GameLink.h"

void ShotVisual::StartFlight(unsigned shooter, unsigned target)
{
    if (!pShotFlight)
        return;
    const WorldPoint to = Unpack(static_cast<int>(target));
    if (shooter != 0) {
        const WorldPoint from = Unpack(static_cast<int>(shooter));
        pShotFlight->Start(from.x, from.z, to.x + 0.5f, to.z + 0.5f);
    } else {
        pShotFlight->Start2(to.x + 0.5f, to.y, to.z + 0.5f, 0);
    }
}
