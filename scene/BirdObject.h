// CBirdObject: a wandering flyer that keeps itself between heights 10 and 25
// and drifts back toward the arena.
#pragma once

#include "scene/SceneObject.h"

class CBirdObject : public CSceneObject {
public:
    CBirdObject(CConfig* config, const char* section);

    bool Update() override;

    D3DVECTOR previousPosition{0, 0, 0};
    D3DVECTOR velocity{0, 0, 0}; // units per second
};
