// The camera styles the scene is seen through: fixed views chosen by the game
// state, orbits around configured points (fly), a free orbit over the boards
// that the player turns and zooms, and a keyboard-steered debug camera. The
// camera manager smooths the active camera's vectors and makes the view.
#pragma once

#include "engine/DynArray.h"

#include <platform/d3dx.h>
#include <platform/dinput.h>

class CConfig;

// What the cameras make of the moment of the game; the host maps its own
// states onto these.
enum class CameraCue {
    None,      // the view stays as it is
    Title,     // the title screen
    Overview,  // waiting for the opponent; a game just won or lost
    Placement, // ships are being placed
    Battle,    // aiming, waiting for an answer, the opponent's turn
    Replay,    // the replay plays
};

// What the cameras read of the game around them. The application installs
// its own; without one nothing happens and no key is down.
class ICameraHost {
public:
    virtual CameraCue Cue() = 0;
    virtual bool DemoRunning() = 0;
    // The view the fixed camera shows while ships are placed.
    virtual int PlacementView() = 0;
    // The application's mouse zoom: vertical drag distance and speed.
    virtual int& ZoomDrag() = 0;
    virtual float& ZoomSpeed() = 0;
    // Down now, or pressed since the previous query (virtual key codes).
    virtual bool KeyDown(int virtualKey) = 0;

protected:
    ~ICameraHost() = default;
};

extern ICameraHost* pCameraHost;

class CCamera {
public:
    explicit CCamera(int style) : style(style) {}
    virtual ~CCamera() = default;
    virtual bool OnKeyDown(int) { return false; }
    virtual bool OnKeyHold(int) { return false; }
    virtual void Rotate(int, float) {}
    virtual void RotateClamped(int, float) {}
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual void OnGameStateChanged() {}
    virtual void Update() {}
    virtual void Reset() {}

    int style;
    D3DVECTOR vPosition{0, 2, 0};
    D3DVECTOR vDirection{0, 0, 1};
    D3DVECTOR vNormal{0, 1, 0};
};

struct SCameraView {
    D3DVECTOR position, direction, normal;
};

class CCameraFixed : public CCamera {
public:
    explicit CCameraFixed(CConfig* config);
    void OnGameStateChanged() override;
    void Update() override;
    void Reset() override;

    CDynArray<SCameraView> views;
    int current = 0;
};

struct CameraFlyPoint {
    D3DVECTOR position{0, 0, 0}, direction{0, 0, 1}, normal{0, 1, 0};
    D3DVECTOR center{0, 0, 0};
    float maxDist = 15, minDist = 5, alpha = 0, beta = 0, dist = 15;
};

class CCameraFly : public CCamera {
public:
    explicit CCameraFly(CConfig* config);
    ~CCameraFly() override;
    bool OnKeyDown(int code) override;
    bool OnKeyHold(int code) override;
    void OnGameStateChanged() override;
    void Update() override;
    void NextPoint();

    CDynArray<CameraFlyPoint*> points;
    int current = 0;
    bool restart = true;
};

class CCameraFree : public CCamera {
public:
    explicit CCameraFree(CConfig* config);
    bool OnKeyDown(int) override { return false; }
    bool OnKeyHold(int code) override;
    void Rotate(int kind, float amount) override;
    void RotateClamped(int kind, float amount) override;
    void OnGameStateChanged() override;
    void Update() override;
    void Reset() override;

    // As configured.
    D3DVECTOR cfgCenter{0, 0, 0};
    float cfgMaxDist = 25, cfgMinDist = 3, cfgAlpha = 0, cfgBeta = 0, cfgDist = 17;
    D3DVECTOR cfgNormal{0, 1, 0};
    // Working values.
    D3DVECTOR position{0, 0, 0}, direction{0, 0, 1}, normal{0, 1, 0}, center{0, 0, 0};
    float maxDist = 25, minDist = 3, alpha = 0, beta = 0, dist = 17;
    bool dirty = true;

private:
    void Turn(int kind, float amount);
    void ClampCenter();
};

class CCameraDefault : public CCamera {
public:
    CCameraDefault();
    void Update() override;

    D3DXMATRIX matrix;
    D3DVECTOR velocity{0, 1, 0};
    D3DVECTOR turnRate{0, 1, 0};
};

class CCameraModifier {
public:
    virtual ~CCameraModifier() = default;
    virtual void Apply(D3DVECTOR& position, D3DVECTOR& direction, D3DVECTOR& normal) = 0;
};

class CCameraShake : public CCameraModifier {
public:
    void Apply(D3DVECTOR& position, D3DVECTOR& direction, D3DVECTOR& normal) override;

    float amplitude = 1.5f;
    float timer = -1;
    D3DVECTOR offset{0, 0, 0};
};

// Orbit placement shared by the fly and free cameras: alpha wrapped once,
// beta clamped to [0, 85 degrees] (and kept so), position around the centre.
void PlaceOnOrbit(const D3DVECTOR& center, float dist, float& alpha, float& beta, D3DVECTOR& position,
                  D3DVECTOR& direction);
