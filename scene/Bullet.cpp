/*
 * Flies a shot of one of four kinds to its target and draws it with its trail, glow and landing
 * effects. SetKind picks the looks and the way of flying, so it comes before Start or Start2,
 * which set either a velocity for a ballistic arc or, through Steer, a list of waypoints. Render
 * then moves the shot by one frame and draws it. A steered flight ends in Land, a ballistic one in
 * Render when it meets height 0.
 */
#include "scene/Bullet.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Sound.h"
#include "engine/SoundManager.h"
#include "engine/TextureManager.h"
#include "scene/Visual.h"

#include <algorithm>
#include <initializer_list>

CBullet* pBullet = nullptr;
int iSmokeTexture = -1;
bool bSceneFunShoot = true;

namespace {

using namespace ShotMath;

constexpr float kGravity = 12.81f;
constexpr float kLaunchSpeed = 15.0f;
// Time to the top of the arc, 15 / 12.81 or about 1.17 s; the full flight takes about 2.34 s and
// the apex lies about 8.78 units up.
constexpr float kHalfTime = kLaunchSpeed / kGravity;
constexpr float kFlightTime = 2 * kHalfTime;
constexpr float kApex = kLaunchSpeed * kHalfTime / 2;
constexpr float kRocketSpeed = 17.0f;

struct KindLook {
    const char* mesh;
    const char* trail;
};

// Indexed by kind, like kSounds below; the two tables and the clamp in SetKind must agree on the
// number of kinds.
const KindLook kLooks[4] = {
    {"bool.ogf", "eff_fire2.jpg"},
    {"bomb1.ogf", "eff_fire2.jpg"},
    {"rocket.ogf", "eff_smk.jpg"},
    {"lght.ogf", "corona5.bmp"},
};

// The kind's launch sound, its volume, and the looped flight sound (-1: none).
struct KindSounds {
    int first;
    LONG volume;
    int loop;
};

const KindSounds kSounds[4] = {
    {SND_SHOOT, 0, -1},
    {SND_SHOOT, 0, -1},
    {SND_HIT, -400, SND_NONGRID},
    {SND_SHOOT_SPACE, -1200, SND_LIGHT_FLY},
};

// The axis across the flight: along × (along × up), with x standing in for
// up when the flight is (nearly) vertical.
D3DVECTOR Across(const D3DVECTOR& along)
{
    // For level flight along +x the result is (0, -1, 0).
    D3DVECTOR up{0, 1, 0};
    D3DVECTOR side = Cross(along, up);
    // Parallel vectors have a zero cross product, which would leave no direction to normalise.
    if (Length(side) < 0.00001f) {
        up = {1, 0, 0};
        side = Cross(along, up);
    }
    return Normalized(Cross(along, side));
}

} // namespace

CBullet::CBullet()
{
    position = {16.0f, 0.01f, 3.0f};
    direction = {1, 0, 0};
    normal = {0, 1, 0};
    UpdateWorldMatrix();
    iTrailTexture = TextureManager.Acquire("eff_smk.jpg", true);
    iSmokeTexture = iTrailTexture;
    iSparkTexture = TextureManager.Acquire("eff_explodex.jpg", true);
    iBeamTexture = TextureManager.Acquire("up_lght.jpg", true);
    iLargeGlowTexture = TextureManager.Acquire("corona4.bmp", true);
    iGlowTexture = iLargeGlowTexture;
    pGlow = new CBulletGlow(1, 1, 1);
    pBeam = new CBulletBeam;
    pSplash = new CSplash;
    // The destructor does not run when a constructor throws, so the parts made above must be
    // released here. SetKind comes after them because it uses pGlow and replaces the trail
    // texture.
    try {
        SetKind(kLightBeam);
    } catch (...) {
        // A mesh that cannot load is fatal; leave nothing behind on the way out.
        Release();
        throw;
    }
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
}

CBullet::~CBullet()
{
    StopFlightSound();
    Release();
}

void CBullet::Release()
{
    puffs.Clear();
    TextureManager.Release(iTrailTexture);
    TextureManager.Release(iSparkTexture);
    TextureManager.Release(iLargeGlowTexture);
    TextureManager.Release(iBeamTexture);
    iSmokeTexture = -1;
    delete pMesh;
    delete pGlow;
    delete pBeam;
    sparks.Clear();
    delete pSplash;
    pMesh = nullptr;
    pGlow = nullptr;
    pBeam = nullptr;
    pSplash = nullptr;
}

void CBullet::SetKind(int kind)
{
    // Episodes are 0..3; anything else would index past the looks.
    kind = std::clamp(kind, 0, 3);
    iKind = kind;
    // A kind without a branch below keeps both flags false and flies a plain arc without a glow.
    bGlow = false;
    bWaypointFlight = false;
    delete pMesh;
    // Cleared before the load: if LoadVisual throws, Release would otherwise delete the old mesh a
    // second time.
    pMesh = nullptr;
    pMesh = LoadVisual(kLooks[kind].mesh);
    TextureManager.Release(iTrailTexture);
    iTrailTexture = TextureManager.Acquire(kLooks[kind].trail, true);
    if (kind == kBall) {
        iGlowTexture = iSparkTexture;
        pGlow->SetLarge(false);
        bGlow = true;
    } else if (kind == kRocket) {
        bWaypointFlight = true;
    } else if (kind == kLightBeam) {
        iGlowTexture = iLargeGlowTexture;
        pGlow->SetLarge(true);
        bGlow = true;
        bWaypointFlight = true;
    }
}

void CBullet::Start(float fromX, float fromZ, float toX, float toZ)
{
    LogLine("Bullet Start Begin");
    position = {fromX, 0.001f, fromZ};
    if (iKind == kBall || iKind == kBomb) {
        // The level speed spreads the distance over the whole arc, so the shot comes down at the
        // target: 10 units away means about 4.27 units a second.
        velocity = {(toX - fromX) / kFlightTime, kLaunchSpeed, (toZ - fromZ) / kFlightTime};
        bInFlight = true;
        UpdateWorldMatrix();
        lastPuff = position;
    } else {
        // Straight up, so a steered shot leaves the ground vertically and then bends toward its
        // first waypoint.
        heading = {0, 1, 0};
        // The rocket crosses at height 4, climbs to 6 above the target and drops on it; the beam
        // goes from its first waypoint to a point 3 above the target.
        if (iKind == kRocket)
            Steer({{fromX, 4.0f, fromZ}, {toX, 4.0f, toZ}, {toX, 6.0f, toZ}, {toX, 0.0f, toZ}}, 0);
        else
            Steer({{fromX, 4.0f, fromZ}, {toX, 3.0f, toZ}}, 1.2f);
    }
    LogLine("Bullet Sound Start ");
    StartFlightSounds();
    LogLine("Bullet End ");
}

void CBullet::Start2(float toX, float, float toZ, bool local)
{
    LogLine("Bullet Start2  begin");
    // Starts at the height where an arc peaks, with z at 3 to 8 by chance.
    const D3DVECTOR start{local ? 3.0f : 16.0f, kApex, 3.0f + static_cast<float>(Rand() % 6)};
    // The shot sets out from the start point, whatever its kind.
    position = start;
    if (iKind == kRocket || iKind == kLightBeam) {
        heading = Normalized(Sub(D3DVECTOR{toX, 4.0f, toZ}, start));
        // Ten units straight toward the target come first, so the shot starts without a bend.
        const D3DVECTOR first = Add(start, Scaled(heading, 10.0f));
        if (iKind == kRocket)
            Steer({first, {toX, 4.0f, toZ}, {toX, 7.0f, toZ}, {toX, 0.0f, toZ}}, 0);
        else
            Steer({first, {toX, 4.0f, toZ}, {toX, 3.0f, toZ}}, 1.4f);
    } else {
        // Falls from rest at the apex and meets the water at the target.
        velocity = {(toX - start.x) / kHalfTime, 0, (toZ - start.z) / kHalfTime};
        bInFlight = true;
        UpdateWorldMatrix();
    }
    LogLine("Bullet Start2 Sound begin");
    StartFlightSounds();
    LogLine("Bullet Start2  end");
    // The falling kinds do not pass through Steer, so the trail's start is set here for them.
    lastPuff = position;
}

// Begins a steered flight from the current position. Callers set position and heading first,
// because the speed and the first step depend on them.
void CBullet::Steer(std::initializer_list<D3DVECTOR> path, float beamTime)
{
    lastPuff = position;
    bInFlight = true;
    waypoints.count = 0;
    for (const D3DVECTOR& p : path)
        waypoints.Append(p);
    // The light beam takes its speed from the straight way to its end.
    if (iKind == kLightBeam)
        fSpeed = Distance(position, waypoints[waypoints.count - 1]) / beamTime;
    // Full weight means the first step follows heading alone; SteerStep lowers it so that the
    // waypoint takes over.
    fHeadingWeight = 1.0f;
    iWaypoint = 0;
    UpdateWorldMatrix();
}

// Breaks the flight off without landing: the trail goes at once, but a beam or sparks already
// started are left to finish.
void CBullet::Stop()
{
    bInFlight = false;
    StopFlightSound();
    puffs.Clear();
}

void CBullet::StartFlightSounds()
{
    // A loop still running from an earlier flight would never be stopped again.
    StopFlightSound();
    CSoundManager* sounds = CSoundManager::Active();
    if (!bSceneFunShoot || !sounds)
        return;
    const KindSounds& s = kSounds[iKind];
    if (CSound* first = sounds->PlaySlot(s.first, true)) {
        first->iVolume = s.volume;
        if (first->pBuffer)
            first->pBuffer->SetVolume(s.volume);
    }
    if (s.loop >= 0)
        pFlightSound = sounds->PlaySlot(s.loop, false, true, std::nullopt, position);
}

void CBullet::StopFlightSound()
{
    // Stopped through the manager, which only touches sounds it still holds.
    if (CSoundManager* sounds = CSoundManager::Active())
        sounds->StopSound(pFlightSound);
    pFlightSound = nullptr;
}

void CBullet::Orient(const D3DVECTOR& along)
{
    normal = along;
    direction = Across(along);
}

// Gravity changes the speed before the height is moved, and the axis is turned to the displacement
// the next equal step would have.
void CBullet::BallisticStep(float dt)
{
    position.x += velocity.x * dt;
    position.z += velocity.z * dt;
    velocity.y -= kGravity * dt;
    position.y += velocity.y * dt;
    Orient(Normalized({velocity.x * dt, (velocity.y - kGravity * dt) * dt, velocity.z * dt}));
    UpdateWorldMatrix();
}

void CBullet::SteerStep(float dt)
{
    const float speed = iKind == kRocket ? kRocketSpeed : fSpeed;
    const float reach = iKind == kRocket ? 1.0f : 0.3f;
    // A step longer than the reach could hop over the waypoint back and
    // forth for ever; within one step it counts as reached.
    const float capture = std::max(reach, speed * dt);
    // Covers an empty path, which has no waypoint to steer by.
    if (iWaypoint >= waypoints.count) {
        Land();
        return;
    }
    if (Distance(position, waypoints[iWaypoint]) < capture) {
        if (iWaypoint + 1 >= waypoints.count) {
            // The beam is put exactly on its last waypoint, since the effects in Land start from
            // position; the rocket lands where it is.
            if (iKind == kLightBeam) {
                position = waypoints[iWaypoint];
                UpdateWorldMatrix();
            }
            Land();
            return;
        }
        ++iWaypoint;
        // Back to full weight, so the turn to the new waypoint starts from the present heading and
        // not with a jump.
        fHeadingWeight = 1.0f;
    }
    D3DVECTOR v = Normalized(Sub(waypoints[iWaypoint], position));
    const float w = fHeadingWeight;
    v = Normalized(Add(Scaled(v, 1 - w), Scaled(heading, w)));
    // Shrinks by the share dt each step: at 50 steps a second about 0.36 is left after one second.
    fHeadingWeight = std::max(0.0f, w - w * dt);
    // Opposite directions can cancel in the blend; the old orientation then stays.
    if (Length(v) > 0.8f)
        Orient(v);
    heading = v;
    // For steered kinds velocity holds the displacement of this step, not units per second: a
    // rocket at dt 0.02 gets 0.34.
    velocity = Scaled(v, speed * dt);
    position = Add(position, velocity);
    UpdateWorldMatrix();
}

void CBullet::Land()
{
    bInFlight = false;
    StopFlightSound();
    if (iKind != kLightBeam)
        return;
    pBeam->Start(position.x, position.y, position.z);
    // Gives 10 to 49 sparks. They belong to the list, and Render removes the finished ones.
    const int count = 10 + Rand() % 40;
    for (int i = 0; i < count; ++i)
        sparks.Append(new CBulletSpark(iSparkTexture, position, 1.0f, 1.0f));
}

void CBullet::Render()
{
    if (!bSceneFunShoot) {
        bInFlight = false;
        return;
    }
    const float dt = Device.fFrameTime;
    CheckShot(pD3DDevice->SetMaterial(&material));
    if (bInFlight) {
        const float spacing = iKind == kLightBeam ? 0.05f : 0.14f;
        // Tested before the move, and the puff is placed at the last mark, so the trail stays
        // behind the shot. At most one puff is added a frame.
        if (Distance(lastPuff, position) > spacing) {
            puffs.Append(new CBulletPuff(lastPuff.x, lastPuff.y, lastPuff.z, bWaypointFlight));
            lastPuff = position;
        }
        if (bWaypointFlight) {
            SteerStep(dt);
        } else {
            BallisticStep(dt);
            if (position.y <= 0) {
                StopFlightSound();
                bInFlight = false;
            }
        }
    }
    // The mesh stays visible at the point of impact while the beam plays.
    if ((bInFlight || pBeam->active) && pMesh) {
        CheckShot(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &world));
        pMesh->Render(1.0f);
    }
    SortPuffsByDistance(puffs);

    ShotBlend blend;
    blend.Begin();
    // The puffs' brightness is their material's, so the colour is lit.
    DWORD colorOp = D3DTOP_MODULATE;
    // Saved so that the line near the end can put the stage back for whatever is drawn next.
    CheckShot(pD3DDevice->GetTextureStageState(0, D3DTSS_COLOROP, &colorOp));
    CheckShot(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
    if ((bInFlight && bGlow) || pBeam->active) {
        // Shifted 0.1 against the camera direction, so the mesh at the same point does not hide
        // the glow.
        const D3DVECTOR at = Sub(position, Scaled(Device.vCameraDir, 0.1f));
        pGlow->SetPosition(at.x, at.y, at.z);
        TextureManager.Bind(iGlowTexture);
        pGlow->Render();
    }
    if (puffs.count) {
        TextureManager.Bind(iTrailTexture);
        RenderPuffs(puffs, true);
    }
    // Runs backwards, so a deletion does not shift the sparks still to be visited.
    for (int i = sparks.count - 1; i >= 0; --i) {
        if (sparks[i]->finished)
            sparks.DeleteAt(i);
        else
            sparks[i]->Render();
    }
    if (pBeam->active) {
        TextureManager.Bind(iBeamTexture);
        pBeam->Render();
    }
    CheckShot(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, colorOp));
    blend.Restore();
}
