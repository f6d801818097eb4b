// CCameraManager: owns one camera of each style, activates one, smooths its
// vectors from frame to frame (0.8 of the old, 0.2 of the new), lets a
// modifier (the shake when a ship sinks) disturb them, and writes the view
// matrix into the render device every frame.
#pragma once

#include "engine/DynArray.h"
#include "engine/Registrator.h"
#include "scene/Camera.h"

class CConfig;

class CCameraManager : public CFrameListener {
public:
    explicit CCameraManager(CConfig* config);
    ~CCameraManager() override;
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    int Activate(int style);
    void OnGameStateChanged();
    void Dump();
    void OnFrame() override;

    CCamera* Active() { return active >= 0 && active < cameras.count ? cameras[active] : nullptr; }
    CCamera* Find(int style);
    // Replaces the modifier; it lives for seconds.
    void SetModifier(CCameraModifier* modifier, float seconds);

    CDynArray<CCamera*> cameras;
    int active = -1;
    D3DVECTOR vPosition{0, 0, 0};
    D3DVECTOR vDirection{0, 0, 1};
    D3DVECTOR vNormal{0, 1, 0};
    float fSmoothing = 0.8f;
    CCameraModifier* pModifier = nullptr;
    float fModifierTime = 0;
    // The view of the last frame.
    D3DXMATRIX mView;
};

// The left-handed look-at rows of a camera at p looking along d with up n.
D3DXMATRIX CameraViewMatrix(const D3DVECTOR& p, const D3DVECTOR& d, const D3DVECTOR& n);
