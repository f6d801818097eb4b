// CBulletBeam: the upright flash where a light beam lands, 0.9 wide and 3.0
// high from the water up, shown for half a second with a new atlas cell every
// frame. It turns about its upright axis toward the viewer. Owned by the shot
// visual, which starts it, binds its texture and draws it.
#pragma once

#include "scene/SceneNode.h"
#include "scene/ShotQuad.h"

class CBulletBeam : public CSceneNode {
public:
    CBulletBeam();

    // Plays the flash sound and stands the beam over (x, z); y is not used.
    void Start(float x, float y, float z);
    void Render();

    ShotQuad quad;
    float flashLength = 0.5f;
    float timeLeft = -1.0f;
    bool active = false;
};
