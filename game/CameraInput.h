// What the input face asks of the cameras, through the camera manager (none:
// nothing happens).
#pragma once

class CCameraManager;

// The active camera takes the key; false when it does not (or there is none).
bool CameraKeyDown(CCameraManager* manager, int key);
void CameraKeyHold(CCameraManager* manager, int key);
void CameraRotate(CCameraManager* manager, int key, float amount);
void CameraActivate(CCameraManager* manager, int style);
void CameraDump(CCameraManager* manager);
