/*
 * Passes input on to the active camera, which is looked up again on each call, so a camera switch
 * counts from the next call. With no camera to ask, CameraKeyDown answers false and the others do
 * nothing.
 */
#include "game/CameraInput.h"

#include "scene/CameraManager.h"

bool CameraKeyDown(CCameraManager* manager, int key)
{
    CCamera* camera = manager ? manager->Active() : nullptr;
    return camera && camera->OnKeyDown(key);
}

void CameraKeyHold(CCameraManager* manager, int key)
{
    if (CCamera* camera = manager ? manager->Active() : nullptr)
        camera->OnKeyHold(key);
}

void CameraRotate(CCameraManager* manager, int key, float amount)
{
    if (CCamera* camera = manager ? manager->Active() : nullptr)
        camera->Rotate(key, amount);
}

void CameraActivate(CCameraManager* manager, int style)
{
    if (manager)
        manager->Activate(style);
}

void CameraDump(CCameraManager* manager)
{
    if (manager)
        manager->Dump();
}
