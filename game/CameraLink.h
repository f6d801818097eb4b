// The application's side of the camera manager, kept apart from the game
// state names (the cameras carry their own copies of the few they need).
#pragma once

class CCameraManager;
class CConfig;

CCameraManager* CreateCameraManager(CConfig* config);
void DeleteCameraManager(CCameraManager* manager);
void CameraGameStateChanged(CCameraManager* manager);
// The active camera turns (clamped to its limits or not) and updates at once.
void CameraTurnAndUpdate(CCameraManager* manager, int key, float amount, bool clamped);

// What the cameras read of the application.
int ApplicationGameState();
bool ApplicationDemoRunning();
int& ApplicationZoomDrag();
float& ApplicationZoomSpeed();
