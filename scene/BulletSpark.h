// CBulletSpark: one of the sparks a landing light beam throws: it flies
// straight in a random direction, trails puffs while it lives and, once its
// lifetime has passed, drops them all and reports itself finished. Owned by
// the shot visual, which deletes finished sparks.
#pragma once

#include "scene/BulletPuff.h"

#include <platform/types.h>

class CBulletSpark {
public:
    CBulletSpark(int texture, const D3DVECTOR& start, float lifetime, float speed);

    // Moves, trails and draws one frame.
    void Render();

    int texture = -1;
    PuffList puffs;
    bool expired = false;
    D3DVECTOR position{};
    D3DVECTOR lastPuff{};
    D3DVECTOR direction{};
    float speed = 1.0f;
    // Milliseconds of the system tick count; ages are taken as unsigned
    // differences, so the count's wrap does not matter.
    DWORD birthTick = 0;
    float lifetime = 1.0f;
    bool finished = false;
};
