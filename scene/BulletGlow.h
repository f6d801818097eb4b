// CBulletGlow: the glow that rides on a flying ball or light beam and stays
// on a light beam's landing point while its flash lasts; a small or a large
// camera-facing quad with a new atlas cell and twist every frame. Owned by
// the shot visual, which binds its texture and places it.
#pragma once

#include "scene/SceneNode.h"
#include "scene/ShotQuad.h"

class CBulletGlow : public CSceneNode {
public:
    CBulletGlow(float x, float y, float z);

    void SetLarge(bool flag) { large = flag; }
    void Render();

    ShotQuad quad;
    bool large = false;
};
