// CBulletPuff: one puff of a shot's trail, of a spark's trail or of the sea
// splash: a camera-facing quad that runs through the frames of its atlas (or,
// in the last episode, fades as a short streak) and then reports itself
// finished. The lists that own puffs drop finished ones when they are sorted.
#pragma once

#include "engine/DynArray.h"
#include "scene/SceneNode.h"
#include "scene/ShotQuad.h"

class CBulletPuff : public CSceneNode {
public:
    // trailLook: the big trail puff (a streak in the last episode); else the
    // small plain puff of balls, bombs and the splash.
    CBulletPuff(float x, float y, float z, bool trailLook);

    // Advances one frame and draws. animate false runs the frames backward
    // to 5 and holds there (the rising splash column).
    void Render(bool animate);

    ShotQuad quad;
    int frame = 5;
    bool finished = false;
    float step = 0.09f;     // seconds per frame
    float distance = 0;     // to the camera, written by the sort
    float timer = 0;
    float spin = 0;         // radians per drawn frame
    int fadeCounter = 0;    // last episode only
};

using PuffList = COwningArray<CBulletPuff>;

// Deletes finished puffs (keeping the order of the rest), writes each one's
// distance to the camera and sorts nearest first. Lists are drawn from the
// last to the first, back to front.
void SortPuffsByDistance(PuffList& puffs);
// Every puff from the last to the first.
void RenderPuffs(PuffList& puffs, bool animate);
