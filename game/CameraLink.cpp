/*
 * Bridges the camera manager and the application: one static host object answers the cameras'
 * questions by forwarding them to the application's state, demo, zoom and key functions. The host
 * is installed before the manager is built and withdrawn after it is deleted. Game states are
 * folded into a smaller set of cues. The remaining functions pass a state change or a turn on to
 * the manager and do nothing when there is none.
 */
#include "game/CameraLink.h"

#include "game/GameState.h"
#include "game/ObjectManager.h"
#include "scene/CameraManager.h"

#include <platform/window.h>

namespace {

class CApplicationCameraHost final : public ICameraHost {
public:
    CameraCue Cue() override { return CameraCueOf(ApplicationGameState()); }
    bool DemoRunning() override { return ApplicationDemoRunning(); }
    int PlacementView() override { return pObjectManager ? pObjectManager->iFixedCameraView : 0; }
    int& ZoomDrag() override { return ApplicationZoomDrag(); }
    float& ZoomSpeed() override { return ApplicationZoomSpeed(); }
    // Down now, or pressed since the last look.
    bool KeyDown(int virtualKey) override { return (GetAsyncKeyState(virtualKey) & 0x8001) != 0; }
};

CApplicationCameraHost g_host;

} // namespace

CameraCue CameraCueOf(int gameState)
{
    switch (gameState) {
    case gsInactive:
        return CameraCue::Title;
    case gsWaitOpponent:
    case gsWin:
    case gsLose:
        return CameraCue::Overview;
    case gsPlacement:
        return CameraCue::Placement;
    case gsMyTurn:
    case gsWaitAnswer:
    case gsEnemyTurn:
        return CameraCue::Battle;
    case gsReplay:
        return CameraCue::Replay;
    // gsShotFlight ends up here, so the cue is None while a shot is in the air.
    default:
        return CameraCue::None;
    }
}

CCameraManager* CreateCameraManager(CConfig* config)
{
    pCameraHost = &g_host;
    auto* manager = new CCameraManager(config);
    manager->Activate(0);
    return manager;
}

void DeleteCameraManager(CCameraManager* manager)
{
    delete manager;
    // A different host installed in the meantime is left in place.
    if (pCameraHost == &g_host)
        pCameraHost = nullptr;
}

void CameraGameStateChanged(CCameraManager* manager)
{
    if (manager)
        manager->OnGameStateChanged();
}

void CameraTurnAndUpdate(CCameraManager* manager, int key, float amount, bool clamped)
{
    CCamera* camera = manager ? manager->Active() : nullptr;
    if (!camera)
        return;
    if (clamped)
        camera->RotateClamped(key, amount);
    else
        camera->Rotate(key, amount);
    camera->Update();
}
