// CShipObject and CSpaceshipObject: the fleet models. They bob on the water
// while the game runs and switch to their wreck visual when destroyed; the
// boards move them and set the flags marked below.
#pragma once

#include "engine/DynArray.h"
#include "scene/SceneObject.h"

struct SShipCell {
    int x;
    int y;
};

class CShipObject : public CSceneObject {
public:
    CShipObject(CConfig* config, const char* section);

    bool Update() override;
    void SetBobbing(bool on);

    D3DVECTOR restNormal{0, 1, 0};
    bool bobbing = false;
    float verticalPhase = 0;
    float rollPhase = 0;
    bool facing = false; // set by the boards: which way along its cells the model faces
    D3DVECTOR restPosition{0, 0, 0};
    bool afloat = true;   // cleared by the boards when the ship is destroyed
    bool damaged = false; // set by the boards on a hit
    CDynArray<SShipCell> cells;
    float deltaH = 0.3f; // height over the board plane
};

class CSpaceshipObject : public CShipObject {
public:
    CSpaceshipObject(CConfig* config, const char* section) : CShipObject(config, section) {}
};
