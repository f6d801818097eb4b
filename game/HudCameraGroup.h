// CHudCameraGroup: the camera buttons. Button 0 switches to the free camera,
// every other one to the fixed camera, reset in either case; the fixed camera
// hides the corner controls. While the fly camera runs, the button of its
// current point is lit.
#pragma once

#include "game/HudButtonGroup.h"

class CHudCameraGroup : public CHudButtonGroup {
public:
    static constexpr int kNoCamera = 4;   // no camera has this style
    static constexpr int kFixedCamera = 0;
    static constexpr int kFlyCamera = 1;
    static constexpr int kFreeCamera = 2;

    CHudCameraGroup(CConfig* config, const char* section);

    int MouseDown(int button, float x, float y) override;
    void Hover(float x, float y) override;
};
