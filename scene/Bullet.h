// CBullet: the one projectile of the battle scene, in the look of the
// episode: a ball or a bomb on a ballistic arc, a rocket or a light beam
// steered along waypoints. It leaves a trail of puffs, may carry a glow,
// plays its flight sounds, and a light beam ends in a flash and a burst of
// sparks. It also owns the sea splash. The application makes one (pBullet),
// starts it, polls bInFlight and calls Render once per frame in its 3D pass:
// the flight advances there, by the device's frame time.
#pragma once

#include "engine/DynArray.h"
#include "scene/BulletBeam.h"
#include "scene/BulletGlow.h"
#include "scene/BulletPuff.h"
#include "scene/BulletSpark.h"
#include "scene/SceneNode.h"
#include "scene/Splash.h"

#include <platform/d3d.h>

#include <initializer_list>

class CSound;
class CVisual;

class CBullet : public CSceneNode {
public:
    // The four looks, by episode.
    enum { kBall = 0, kBomb = 1, kRocket = 2, kLightBeam = 3 };

    CBullet();
    ~CBullet() override;
    CBullet(const CBullet&) = delete;
    CBullet& operator=(const CBullet&) = delete;

    // The look of an episode 0..3: mesh, trail texture, glow, flight mode.
    void SetKind(int kind);
    // From a firing point at water level to a target point (world x, z).
    void Start(float fromX, float fromZ, float toX, float toZ);
    // From above the shooter's side of the arena: over the own board when
    // local, else over the enemy's. toY is not used.
    void Start2(float toX, float toY, float toZ, bool local);
    // Back to idle at once: no flight, no flight sound, no trail.
    void Stop();
    // One frame of flight, then drawing.
    void Render();

    PuffList puffs;
    COwningArray<CBulletSpark> sparks;
    CDynArray<D3DVECTOR> waypoints;
    int iWaypoint = 0;
    int iKind = kLightBeam;
    bool bWaypointFlight = false;
    // Ballistic kinds: units per second; waypoint kinds: the last step.
    D3DVECTOR velocity{0, 0, 0};
    float fSpeed = 0;
    D3DVECTOR heading{0, 1, 0};
    float fHeadingWeight = 0;
    D3DVECTOR lastPuff{0, 0, 0};
    bool bInFlight = false;
    bool bGlow = false;
    CVisual* pMesh = nullptr;
    int iTrailTexture = -1;
    int iSparkTexture = -1;
    int iBeamTexture = -1;
    int iLargeGlowTexture = -1;
    int iGlowTexture = -1;
    CBulletGlow* pGlow = nullptr;
    CBulletBeam* pBeam = nullptr;
    // Started by the board where a shot misses; drawn by the render pass.
    CSplash* pSplash = nullptr;
    D3DMATERIAL7 material{};
    // Belongs to the sound manager.
    CSound* pFlightSound = nullptr;

private:
    void Release();
    // Waypoint flight from the current position along path.
    void Steer(std::initializer_list<D3DVECTOR> path, float beamTime);
    void StartFlightSounds();
    void StopFlightSound();
    void BallisticStep(float dt);
    void SteerStep(float dt);
    void Land();
    void Orient(const D3DVECTOR& along);
};

// The application's one shot visual (it makes and deletes it).
extern CBullet* pBullet;
// The smoke texture shared by the trail and the splash; -1 while no shot
// visual exists.
extern int iSmokeTexture;
// The settings' "Fun Shoot" switch: off, shots are neither shown nor heard.
// The application keeps it equal to its setting.
extern bool bSceneFunShoot;
