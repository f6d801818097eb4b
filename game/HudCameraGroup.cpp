/*
 * Turns a press on a camera button into a switch of the application's camera manager, and lights
 * buttons from the pointer and the running fly camera. MouseDown acts at once and replaces the
 * base version without recording a held press, so the inherited MouseUp has nothing to report. The
 * application and its manager may each be null; the press still returns its index then.
 */
#include "game/HudCameraGroup.h"

#include "game/Application.h"
#include "scene/CameraManager.h"

namespace {

CCameraManager* Cameras()
{
    return pApplication ? pApplication->pCameraManager : nullptr;
}

} // namespace

CHudCameraGroup::CHudCameraGroup(CConfig* config, const char* section) : CHudButtonGroup(config, section) {}

int CHudCameraGroup::MouseDown(int button, float x, float y)
{
    const int i = PressAt(button, x, y, bsLit);
    if (i < 0)
        return -1;
    if (CCameraManager* cameras = Cameras()) {
        // Through a style no camera has, so that the camera wanted is
        // activated afresh even when it already runs.
        cameras->Activate(kNoCamera);
        cameras->Activate(i == 0 ? kFreeCamera : kFixedCamera);
    }
    if (pApplication)
        pApplication->bCornerHidden = i != 0;
    if (CCameraManager* cameras = Cameras())
        if (CCamera* active = cameras->Active())
            active->Reset();
    return i;
}

void CHudCameraGroup::Hover(float x, float y)
{
    // No button has index -1, so without a fly camera the pointer alone decides.
    int flyPoint = -1;
    if (CCameraManager* cameras = Cameras())
        if (auto* fly = dynamic_cast<CCameraFly*>(cameras->Active()); fly && fly->style == kFlyCamera)
            flyPoint = fly->current;
    for (int i = 0; i < buttons.count; ++i) {
        CHudButton* b = buttons[i];
        if (!b)
            continue;
        if (i == flyPoint)
            b->look = bsLit;
        else
            b->look = b->HitTest(x, y) ? bsLit : bsNormal;
    }
}
