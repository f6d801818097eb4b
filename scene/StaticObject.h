// CStaticObject: scenery, with optional floating and swaying ("noise"), drawn
// in the object manager's opaque or blended pass, and reflection models that
// only the sea episodes show.
#pragma once

#include "scene/SceneObject.h"

class CStaticObject : public CSceneObject {
public:
    CStaticObject(CConfig* config, const char* section);

    bool Update() override;
    void Render() override;

    int islight = 1;
    int transparent = 0;
    int reflect = 0;
    int noise = 0;
    float noisePhase = 0;
    float swayPhase = 0;
    D3DVECTOR restPosition{0, 0, 0};
    D3DVECTOR restNormal{0, 1, 0};
    float noiseAxis[3] = {0, 1, 0};
    float noiseDist[3] = {0, 0.04f, 0};
    float noiseSpeed = 1.25f;
    float rotAxis[3] = {0, 0, 1};
    float rotSpeed = 2.0f;
    float rotDist = 0.005f;
};
