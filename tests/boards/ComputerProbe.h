// Reaches into the computer to set up situations the tests start from.
#pragma once

#include <initializer_list>

#include "game/Computer.h"

struct ComputerProbe {
    static void SetState(CComputer& c, int state) { c.iState = state; }
    static CComputer::ShotCell& Shot(CComputer& c, int x, int y) { return c.shotMap[x][y]; }
    static CComputer::FleetCell& Fleet(CComputer& c, int x, int y) { return c.fleetMap[x][y]; }
    static void SetRemaining(CComputer& c, std::initializer_list<int> counts)
    {
        int i = 0;
        for (int n : counts)
            c.remaining[i++] = n;
    }
};
