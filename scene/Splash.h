// CSplash: the water column that rises where a shot misses in a sea episode:
// its head climbs to 5.0 leaving smoke puffs, then the column sinks back into
// the sea. Owned by the shot visual; the board starts it, the render pass
// draws it. A new start restarts the head and keeps the puffs already there.
#pragma once

#include "scene/BulletPuff.h"

class CSplash {
public:
    CSplash() = default;
    CSplash(const CSplash&) = delete;
    CSplash& operator=(const CSplash&) = delete;

    // (x, z): the missed cell's corner; the puffs stand over its centre.
    void Start(float x, float z);
    void Render();

    PuffList puffs;
    float riseSpeed = 10.0f;
    float x = 0, y = 0, z = 0;
    float lastPuffY = 0;
    bool active = false;
};
