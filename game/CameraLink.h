// The application's side of the camera manager: it makes and drops the
// manager and tells the cameras what the game state means for them.
#pragma once

class CCameraManager;
class CConfig;
enum class CameraCue;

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

// The cue the cameras take from an application state.
CameraCue CameraCueOf(int gameState);
