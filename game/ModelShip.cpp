/*
 * Keeps a scene model in step with the board's ship record. Pose changes are found by comparing
 * the record with the pose last pushed, and PushPose sends them; the other state is copied at each
 * Sync, which Render runs before drawing. Without a model, Sync and Render do nothing.
 */
#include "game/ModelShip.h"

#include "scene/ShipObject.h"

namespace {
WorldPoint Point(const D3DVECTOR& v) { return {v.x, v.y, v.z}; }
bool Same(const WorldPoint& a, const WorldPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
} // namespace

// The synced copies start equal to the record, so the first Sync pushes no pose unless the record
// has changed by then.
CModelShip::CModelShip(CShipObject* model, int size) : CBoardShip(model ? model->name : "", size), pModel(model)
{
    if (!model)
        return;
    position = Point(model->position);
    restPosition = Point(model->restPosition);
    direction = Point(model->direction);
    normal = Point(model->normal);
    fDeltaH = model->deltaH;
    bVisible = model->visible;
    fAlphaTarget = model->alphaTarget;
    syncedPosition = position;
    syncedRest = restPosition;
    syncedDirection = direction;
    syncedNormal = normal;
}

void CModelShip::SetModel(CShipObject* model)
{
    pModel = model;
    if (!model)
        return;
    fDeltaH = model->deltaH;
    // Pushed without a comparison: the synced copies describe the old model, so Sync alone could
    // find no difference.
    PushPose();
    Sync();
}

// Needs pModel set; both callers check it first.
void CModelShip::PushPose()
{
    CShipObject& m = *pModel;
    // A new pose: the bobbing starts again from it.
    m.SetBobbing(false);
    m.holdCount++;
    m.SetPosition(position.x, position.y, position.z);
    m.SetDirection(direction.x, direction.y, direction.z);
    m.SetNormal(normal.x, normal.y, normal.z);
    m.holdCount--;
    m.Changed();
    m.restPosition = {restPosition.x, restPosition.y, restPosition.z};
    m.restNormal = {normal.x, normal.y, normal.z};
    syncedPosition = position;
    syncedRest = restPosition;
    syncedDirection = direction;
    syncedNormal = normal;
}

void CModelShip::Sync()
{
    if (!pModel)
        return;
    CShipObject& m = *pModel;
    if (!Same(position, syncedPosition) || !Same(restPosition, syncedRest) || !Same(direction, syncedDirection) ||
        !Same(normal, syncedNormal))
        PushPose();
    // This must follow PushPose, which switches bobbing off; a record with bBobbing set gets it
    // back here.
    if (m.bobbing != bBobbing)
        m.SetBobbing(bBobbing);
    m.visible = bVisible;
    m.afloat = bAfloat;
    m.damaged = bDamaged;
    m.useSecondVisual = bWreck;
    m.facing = bFacing;
    m.alphaTarget = fAlphaTarget;
    m.kind = Size();
}

void CModelShip::Render()
{
    if (!pModel)
        return;
    Sync();
    pModel->Render();
}
