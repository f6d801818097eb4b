// The fleet counters of the object manager: ships afloat per size on each
// side (index size - 1) and the direction of the ship being placed by mouse.
#pragma once

#include "game/BoardTypes.h"

struct FleetCounters {
    int enemyAfloat[kMaxShipSize] = {4, 3, 2, 1};
    int ownAfloat[kMaxShipSize] = {4, 3, 2, 1};
    int placeDirection = 0;

    static void Fill(int (&counts)[kMaxShipSize])
    {
        for (int i = 0; i < kMaxShipSize; ++i)
            counts[i] = kFleetCount[i];
    }
    void ResetAfloat()
    {
        Fill(enemyAfloat);
        Fill(ownAfloat);
    }
    static int Total(const int (&counts)[kMaxShipSize])
    {
        int n = 0;
        for (int c : counts)
            n += c;
        return n;
    }
    // A sunk ship of a size the fleet has no more of is not counted below 0.
    static bool Sink(int (&counts)[kMaxShipSize], int size)
    {
        if (!ValidShipSize(size) || counts[size - 1] <= 0)
            return false;
        --counts[size - 1];
        return true;
    }
};
