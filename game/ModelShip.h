// CModelShip: a fleet ship shown by a scene model. The board's record holds
// the game (cells, afloat, wreck, pose); the model follows it each frame and
// before it is drawn, so a model swapped for another episode's keeps the game.
#pragma once

#include "game/BoardShip.h"

class CShipObject;

class CModelShip : public CBoardShip {
public:
    // The record takes the model's name, pose and height over the water.
    CModelShip(CShipObject* model, int size);

    CShipObject* Model() const { return pModel; }
    // Another model takes over; it is given the record's pose and state.
    void SetModel(CShipObject* model);
    void Sync();
    void Render() override;

private:
    void PushPose();

    CShipObject* pModel = nullptr; // owned by the object manager's object list
    // The pose last given to the model: the model bobs away from it, so the
    // record is compared with this, not with the model.
    WorldPoint syncedPosition, syncedRest, syncedDirection, syncedNormal;
};
