/*
 * Holds the scene's cameras: preset views, orbits around configured points, one freely turned
 * orbit and a keyboard flight, plus a shake that offsets a finished position. Input and game cues
 * change a camera's own state, and Update turns that state into vPosition, vDirection and vNormal.
 * The fly and free cameras recompute only when a flag asks for it, so a change to their angles or
 * distance shows once that flag is set. The game is reached through Host(), which also works while
 * no host is set.
 */
#include "scene/Camera.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Random.h"
#include "scene/SceneNode.h"

#include <platform/system.h>
#include <platform/window.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kMaxBeta = 1.4835299f; // 85 degrees
// 30 degrees, the lowest elevation RotateClamped allows.
constexpr float kMinClampedBeta = 0.5235988f;

// The game seen by cameras without a host: nothing happens, nothing pressed.
class CNoHost : public ICameraHost {
public:
    CameraCue Cue() override { return CameraCue::None; }
    bool DemoRunning() override { return false; }
    int PlacementView() override { return 0; }
    int& ZoomDrag() override { return zoomDrag; }
    float& ZoomSpeed() override { return zoomSpeed; }
    bool KeyDown(int) override { return false; }
    int zoomDrag = 0;
    float zoomSpeed = 0;
};

CNoHost g_noHost;

ICameraHost& Host()
{
    // Looked up on every call, so the host may be set or cleared at any time between calls.
    return pCameraHost ? *pCameraHost : g_noHost;
}

D3DVECTOR Vec3(CConfig* config, const char* section, const char* key, float x, float y, float z)
{
    float v[3];
    config->GetVec3(section, key, v, x, y, z);
    return {v[0], v[1], v[2]};
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

ICameraHost* pCameraHost = nullptr;

// Angle a runs around the vertical axis, with 0 on the +z side of c, and b is the elevation. Both
// are references, so the wrapped and clamped values go back to the caller. With c = (11.5, 1, 6),
// d = 18, a = 0 and b = 15 degrees, the position is about (11.5, 5.66, 23.39).
void PlaceOnOrbit(const D3DVECTOR& c, float d, float& a, float& b, D3DVECTOR& position, D3DVECTOR& direction)
{
    // Takes off one turn per call, which is enough for the small steps of held keys.
    if (a > 2 * kPi)
        a -= 2 * kPi;
    if (a < -2 * kPi)
        a += 2 * kPi;
    // Kept clamped: held keys must not wind the angle far past the limit.
    b = Clamp(b, 0, kMaxBeta);
    // With b at most 85 degrees, cos(b) stays above zero, so the view never points straight down
    // and a still shows on which side the camera stands.
    position = {c.x + d * std::sin(a) * std::cos(b), c.y + d * std::sin(b), c.z + d * std::cos(a) * std::cos(b)};
    direction = Normalized(D3DVECTOR{c.x - position.x, c.y - position.y, c.z - position.z});
}

// --- fixed

CCameraFixed::CCameraFixed(CConfig* config) : CCamera(0)
{
    const char* s = "camera_fixed";
    int count = config->GetInt(s, "count", 0);
    SCameraView view{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int n = 1; n <= count; ++n) {
        char key[32];
        // A missing key keeps the previous view's value.
        float v[3];
        // Keys count from 1 and views from 0: position_2 ends up in views[1], the view for the
        // Title and Overview cues.
        std::snprintf(key, sizeof key, "%s_%d", "position", n);
        if (config->ReadVec3(s, key, v))
            view.position = {v[0], v[1], v[2]};
        std::snprintf(key, sizeof key, "%s_%d", "direction", n);
        if (config->ReadVec3(s, key, v))
            view.direction = {v[0], v[1], v[2]};
        std::snprintf(key, sizeof key, "%s_%d", "normal", n);
        if (config->ReadVec3(s, key, v))
            view.normal = {v[0], v[1], v[2]};
        views.Append(view);
        char line[256];
        std::snprintf(line, sizeof line,
                      "%d: vPosition(%5.2f, %5.2f, %5.2f), vDirection(%5.2f, %5.2f, %5.2f), vNormal(%5.2f, %5.2f, %5.2f)",
                      n - 1, view.position.x, view.position.y, view.position.z, view.direction.x, view.direction.y,
                      view.direction.z, view.normal.x, view.normal.y, view.normal.z);
        OutputDebugString(line);
    }
}

void CCameraFixed::Update()
{
    // A view index past the views shows nothing new.
    if (current < 0 || current >= views.count)
        return;
    vPosition = views[current].position;
    vDirection = views[current].direction;
    vNormal = views[current].normal;
}

// Cues without a case keep the present view. Battle needs at least four configured views; with
// fewer, Update leaves the last vectors standing.
void CCameraFixed::OnGameStateChanged()
{
    switch (Host().Cue()) {
    case CameraCue::Title:
    case CameraCue::Overview:
        current = 1;
        break;
    case CameraCue::Placement:
        current = Host().PlacementView();
        break;
    case CameraCue::Battle:
        current = 3;
        break;
    default:
        break;
    }
}

// Picks the view from the present cue, not from a fixed first view.
void CCameraFixed::Reset()
{
    OnGameStateChanged();
}

// --- fly

CCameraFly::CCameraFly(CConfig* config) : CCamera(1)
{
    OutputDebugString("CCameraFly::CCameraFly");
    const char* s = "camera_fly";
    for (int n = 0;; ++n) {
        char key[kConfigValueSize], section[kConfigValueSize];
        // Each line of the camera_fly section supplies the name of another section, which holds
        // that point's settings; the first failed read ends the list.
        if (!config->GetLine(s, n, key, section))
            break;
        // Owned by this camera and freed in its destructor, as the array holds plain pointers.
        auto* p = new CameraFlyPoint;
        p->center = Vec3(config, section, "center", 0, 0, 0);
        p->maxDist = config->GetFloat(section, "max_dist", 15);
        p->minDist = config->GetFloat(section, "min_dist", 5);
        p->alpha = config->GetFloat(section, "alpha", kPi / 8);
        p->beta = config->GetFloat(section, "beta", kPi / 4);
        p->dist = p->maxDist;
        points.Append(p);
        char line[64];
        std::snprintf(line, sizeof line, "  %d CameraFly created.", n);
        OutputDebugString(line);
    }
}

CCameraFly::~CCameraFly()
{
    for (CameraFlyPoint* p : points)
        delete p;
}

void CCameraFly::NextPoint()
{
    // The test avoids a modulo by zero when no points were configured.
    if (points.count)
        current = (current + 1) % points.count;
    restart = true;
}

bool CCameraFly::OnKeyDown(int code)
{
    if (code != DIK_TAB)
        return false;
    NextPoint();
    return true;
}

// Zooms by 10 units and turns by 90 degrees per second. The elevation may pass its limit here;
// PlaceOnOrbit clamps it in the next Update. Other keys return before a restart is requested.
bool CCameraFly::OnKeyHold(int code)
{
    if (current >= points.count)
        return false;
    CameraFlyPoint& p = *points[current];
    float dt = Device.fFrameTime;
    switch (code) {
    case DIK_SUBTRACT:
        p.dist = Clamp(p.dist + 10 * dt, p.minDist, p.maxDist);
        break;
    case DIK_ADD:
        p.dist = Clamp(p.dist - 10 * dt, p.minDist, p.maxDist);
        break;
    case DIK_UP:
        p.beta += dt * kPi / 2;
        break;
    case DIK_LEFT:
        p.alpha += dt * kPi / 2;
        break;
    case DIK_RIGHT:
        p.alpha -= dt * kPi / 2;
        break;
    case DIK_DOWN:
        p.beta -= dt * kPi / 2;
        break;
    default:
        return false;
    }
    restart = true;
    return true;
}

void CCameraFly::Update()
{
    // With no valid point the request is not cleared, so it waits until there is one.
    if (!restart || current >= points.count)
        return;
    restart = false;
    CameraFlyPoint& p = *points[current];
    PlaceOnOrbit(p.center, p.dist, p.alpha, p.beta, p.position, p.direction);
    vPosition = p.position;
    vDirection = p.direction;
    vNormal = p.normal;
}

void CCameraFly::OnGameStateChanged()
{
    if (current >= points.count)
        return;
    CameraFlyPoint& p = *points[current];
    const CameraCue cue = Host().Cue();
    if (cue == CameraCue::Title) {
        p.center = {11.5f, 1, 6};
        p.alpha = -kPi / 8;
        p.beta = kPi / 4;
        p.dist = 18;
    } else if (cue == CameraCue::Replay) {
        p.center = {11.5f, 1, 6};
        p.alpha = 0;
        p.beta = kPi / 12;
        p.dist = 18;
    }
}

// --- free

CCameraFree::CCameraFree(CConfig* config) : CCamera(2)
{
    const char* s = "camera_free";
    cfgCenter = Vec3(config, s, "center", 0, 0, 0);
    cfgMaxDist = config->GetFloat(s, "max_dist", 25);
    cfgMinDist = config->GetFloat(s, "min_dist", 3);
    cfgAlpha = config->GetFloat(s, "alpha", kPi / 8);
    cfgBeta = config->GetFloat(s, "beta", kPi / 4);
    cfgDist = config->GetFloat(s, "dist", 17);
    OutputDebugString("CCameraFree::CCameraFree");
    Reset();
    dirty = true;
}

// Restores the values read at construction, which undoes keys, rotations and cue changes without
// going back to the configuration.
void CCameraFree::Reset()
{
    center = cfgCenter;
    maxDist = cfgMaxDist;
    minDist = cfgMinDist;
    alpha = cfgAlpha;
    beta = cfgBeta;
    dist = cfgDist;
    normal = cfgNormal;
    dirty = true;
    OutputDebugString(" ^^^ CCameraFree::Reset() ^^^");
}

void CCameraFree::OnGameStateChanged()
{
    const CameraCue cue = Host().Cue();
    if (cue == CameraCue::Title) {
        OutputDebugString(" ^^^ CCameraFree::OnGameStateChanged()  gsInactive ^^^");
        Reset();
        dirty = true;
    } else if (cue == CameraCue::Replay) {
        center = {11.5f, 1, 6};
        // Angle 0 and 15 degrees of elevation; Update then turns the orbit on from there while the
        // cue lasts.
        alpha = 0;
        beta = 0.2617994f;
        dist = 18;
        OutputDebugString(" ^^^ CCameraFree::OnGameStateChanged()  gsReplay ^^^");
        dirty = true;
    }
}

void CCameraFree::Turn(int kind, float amount)
{
    switch (kind) {
    case DIK_UP:
        beta += amount;
        break;
    case DIK_LEFT:
        alpha += amount;
        break;
    case DIK_RIGHT:
        alpha -= amount;
        break;
    case DIK_DOWN:
        beta -= amount;
        break;
    default:
        break;
    }
}

// Keeps the orbit's center within x 1 to 22 and z 1 to 11; its height is left alone.
void CCameraFree::ClampCenter()
{
    center.x = Clamp(center.x, 1, 22);
    center.z = Clamp(center.z, 1, 11);
}

// The kind is one of the DIK arrow codes; another value turns nothing. Pending zoom input in the
// host is dropped, so the next held key does not act on it.
void CCameraFree::Rotate(int kind, float amount)
{
    Turn(kind, amount);
    Host().ZoomDrag() = 0;
    Host().ZoomSpeed() = 0;
    ClampCenter();
    dirty = true;
}

void CCameraFree::RotateClamped(int kind, float amount)
{
    Rotate(kind, amount);
    // Narrower than the limit in PlaceOnOrbit, which would let the camera down to the horizon.
    beta = Clamp(beta, kMinClampedBeta, kMaxBeta);
    dirty = true;
    // Brings the view vectors up to date before returning. During a title, replay or demo this
    // call also adds a drift step.
    Update();
}

bool CCameraFree::OnKeyHold(int code)
{
    float dt = Device.fFrameTime;
    // References into the host: zeroing them below consumes the input, so each value acts once.
    float& m = Host().ZoomSpeed();
    int& z = Host().ZoomDrag();
    // A speed of 1 turns 90 degrees per second; with none given, the rate is a quarter of that,
    // 22.5 degrees.
    float t = m != 0 ? dt * kPi / 2 * m : dt * kPi / 2 / 4;
    // A pending drag takes precedence over the key, whatever its code. A positive drag moves
    // closer: 20 over a frame of 0.05 seconds takes one unit off the distance.
    if (z != 0) {
        dist = Clamp(dist - static_cast<float>(z) * dt, minDist, maxDist);
    } else {
        switch (code) {
        case DIK_SUBTRACT:
            dist = Clamp(dist + 10 * dt, minDist, maxDist);
            break;
        case DIK_ADD:
            dist = Clamp(dist - 10 * dt, minDist, maxDist);
            break;
        case DIK_UP:
        case DIK_LEFT:
        case DIK_RIGHT:
        case DIK_DOWN:
            Turn(code, t);
            break;
        default:
            // Leaves before the resets, so an unrelated key does not use up the pending speed.
            return false;
        }
    }
    m = 0;
    z = 0;
    ClampCenter();
    dirty = true;
    return true;
}

void CCameraFree::Update()
{
    const CameraCue cue = Host().Cue();
    if (cue == CameraCue::Title || cue == CameraCue::Replay || Host().DemoRunning()) {
        // Drifts 7.5 degrees per second, a full turn in 48 seconds.
        alpha += Device.fFrameTime * kPi / 24;
        dirty = true;
    }
    if (!dirty)
        return;
    dirty = false;
    PlaceOnOrbit(center, dist, alpha, beta, position, direction);
    vPosition = position;
    vDirection = direction;
    vNormal = normal;
}

// --- keyboard

CCameraDefault::CCameraDefault() : CCamera(3)
{
    D3DXMatrixIdentity(&matrix);
    // Row four holds the position, so the camera starts at (5, 1, 0) with its axes along the
    // world's.
    matrix._41 = 5;
    matrix._42 = 1;
}

void CCameraDefault::Update()
{
    ICameraHost& h = Host();
    // Keys in one group count once however many are down, and opposite groups cancel out.
    auto axis = [&](std::initializer_list<int> minus, std::initializer_list<int> plus, float step) {
        float v = 0;
        bool m = false, p = false;
        for (int k : minus)
            m = h.KeyDown(k) || m;
        for (int k : plus)
            p = h.KeyDown(k) || p;
        if (m)
            v -= step;
        if (p)
            v += step;
        return v;
    };
    int A = 'A', D = 'D', W = 'W', S = 'S', Q = 'Q', E = 'E';
    int n1 = static_cast<int>(VK_NUMPAD1), n2 = static_cast<int>(VK_NUMPAD2), n3 = static_cast<int>(VK_NUMPAD3);
    int n4 = static_cast<int>(VK_NUMPAD4), n6 = static_cast<int>(VK_NUMPAD6), n7 = static_cast<int>(VK_NUMPAD7);
    int n8 = static_cast<int>(VK_NUMPAD8), n9 = static_cast<int>(VK_NUMPAD9);
    int left = static_cast<int>(VK_LEFT), right = static_cast<int>(VK_RIGHT), up = static_cast<int>(VK_UP),
        down = static_cast<int>(VK_DOWN);
    float strafe = axis({A, n1, left}, {D, n3, right}, 1);
    float vertical = axis({down}, {up}, 1);
    float forward = axis({S}, {W}, 2);
    float pitch = axis({n2}, {n8}, 1);
    float yaw = axis({Q, n4}, {E, n6}, 1);
    float roll = axis({n9}, {n7}, 2);

    // Each call moves a tenth of the way to the target, so motion eases in and out: a held strafe
    // key gives 0.1, 0.19, 0.271 and so on toward 1. With the factor 5 below that tends to 5 units
    // per second, and to 10 for forward, whose step is 2.
    velocity = {0.9f * velocity.x + 0.1f * strafe, 0.9f * velocity.y + 0.1f * vertical,
                0.9f * velocity.z + 0.1f * forward};
    turnRate = {0.9f * turnRate.x + 0.1f * pitch, 0.9f * turnRate.y + 0.1f * yaw, 0.9f * turnRate.z + 0.1f * roll};
    float dt = Device.fFrameTime;
    D3DXMATRIX move, turn, out;
    D3DXMatrixTranslation(&move, 5 * dt * velocity.x, 5 * dt * velocity.y, 5 * dt * velocity.z);
    // Multiplying on the left moves along the camera's own axes, so forward follows the view and
    // not the world's z.
    D3DXMatrixMultiply(&out, &move, &matrix);
    D3DXQUATERNION q;
    D3DXQuaternionRotationYawPitchRoll(&q, dt * turnRate.y, dt * turnRate.x, dt * turnRate.z);
    D3DXMatrixRotationQuaternion(&turn, &q);
    // The turn also goes on the left: it rotates the axes in place and leaves the position row as
    // it was.
    D3DXMatrixMultiply(&matrix, &turn, &out);
    // Corrected in the matrix itself, so pushing down at the floor does not build up depth to
    // climb out of.
    if (matrix._42 < 1)
        matrix._42 = 1;
    vPosition = {matrix._41, matrix._42, matrix._43};
    vDirection = {matrix._31, matrix._32, matrix._33};
    vNormal = {matrix._21, matrix._22, matrix._23};
}

// --- shake

void CCameraShake::Apply(D3DVECTOR& position, D3DVECTOR&, D3DVECTOR&)
{
    timer -= Device.fFrameTime;
    if (timer < 0) {
        float r1 = static_cast<float>(Rand()), r2 = static_cast<float>(Rand()), r3 = static_cast<float>(Rand());
        offset.y = r1 / kRandMax - 0.5f;
        offset.x = r2 / kRandMax - 0.5f;
        offset.z = r3 / kRandMax - 0.5f;
        // A second random factor scales the whole offset, so no axis moves more than a quarter of
        // the amplitude: 0.5 units for an amplitude of 2.
        float s = (static_cast<float>(Rand()) / kRandMax - 0.5f) * amplitude;
        offset = {offset.x * s, offset.y * s, offset.z * s};
        // Holds the offset for at most 0.015 seconds, so at 60 frames per second each frame gets a
        // new one.
        timer = std::fabs(static_cast<float>(Rand()) / kRandMax - 0.5f) * 0.03f;
    }
    position = {position.x + offset.x, position.y + offset.y, position.z + offset.z};
}
