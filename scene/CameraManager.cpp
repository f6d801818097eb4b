/*
 * Turns the active camera's vectors into the device's view matrix once per frame. The manager sits
 * in Device.FrameList from construction to destruction; OnFrame updates the active camera, blends
 * the held position, direction and normal towards its vectors, lets the modifier change them and
 * builds the matrix. Cameras are asked for by style, while active is an index into the list, -1
 * for none; OnFrame then returns at once and the last view stays.
 */
#include "scene/CameraManager.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "scene/SceneNode.h"

#include <platform/system.h>

#include <cstdio>

namespace {

constexpr int kCameraManagerPriority = 0x22222222;

void Debug(const char* format, int value)
{
    char line[96];
    std::snprintf(line, sizeof line, format, value);
    OutputDebugString(line);
}

} // namespace

D3DXMATRIX CameraViewMatrix(const D3DVECTOR& p, const D3DVECTOR& d, const D3DVECTOR& n)
{
    // The part of n along d is taken out first, because blended vectors lose their right angles
    // and unit length. With d = (0,0,1) and n = (0,1,1), k is 1, u is (0,1,0) and r is (1,0,0). A
    // zero d, or an n parallel to d, gives no basis.
    D3DVECTOR f = Normalized(d);
    float k = Dot(n, f);
    D3DVECTOR u = Normalized(D3DVECTOR{n.x - k * f.x, n.y - k * f.y, n.z - k * f.z});
    D3DVECTOR r = Cross(u, f);
    D3DXMATRIX m;
    m._11 = r.x, m._12 = u.x, m._13 = f.x, m._14 = 0;
    m._21 = r.y, m._22 = u.y, m._23 = f.y, m._24 = 0;
    m._31 = r.z, m._32 = u.z, m._33 = f.z, m._34 = 0;
    m._41 = -Dot(r, p), m._42 = -Dot(u, p), m._43 = -Dot(f, p), m._44 = 1;
    return m;
}

CCameraManager::CCameraManager(CConfig* config)
{
    D3DXMatrixIdentity(&mView);
    cameras.Append(new CCameraDefault);
    cameras.Append(new CCameraFixed(config));
    cameras.Append(new CCameraFly(config));
    cameras.Append(new CCameraFree(config));
    Device.FrameList.Add(this, kCameraManagerPriority);
}

CCameraManager::~CCameraManager()
{
    // Off the list first, so that no frame reaches a deleted camera.
    Device.FrameList.Remove(this);
    delete pModifier;
    for (CCamera* c : cameras)
        delete c;
}

CCamera* CCameraManager::Find(int style)
{
    for (CCamera* c : cameras)
        if (c->style == style)
            return c;
    return nullptr;
}

int CCameraManager::Activate(int style)
{
    Debug(" ^^^ CCameraManager::Activate() style=%d ^^^", style);
    CCamera* current = Active();
    if (current && current->style == style) {
        // Asking again for the style already shown moves the fly camera on to its next point; the
        // others just stay.
        if (auto* fly = dynamic_cast<CCameraFly*>(current))
            fly->NextPoint();
        Debug(" ^^^ CCameraManager::Activate() keep old style=%d ^^^", style);
        return 0;
    }
    for (int i = 0; i < cameras.count; ++i) {
        if (cameras[i]->style != style)
            continue;
        if (current)
            current->Deactivate();
        active = i;
        cameras[i]->Activate();
        Debug(" ^^^ CCameraManager::Activate() set new camera style=%d ^^^", style);
        return 0;
    }
    active = -1;
    return 0;
}

void CCameraManager::OnGameStateChanged()
{
    for (CCamera* c : cameras)
        c->OnGameStateChanged();
}

void CCameraManager::SetModifier(CCameraModifier* modifier, float seconds)
{
    // The manager owns the modifier and deletes it here, when its time runs out, or in the
    // destructor. Null just ends the current one.
    delete pModifier;
    pModifier = modifier;
    fModifierTime = seconds;
}

void CCameraManager::OnFrame()
{
    CCamera* camera = Active();
    if (!camera)
        return;
    camera->Update();
    // At 0.8, a camera jump from 0 to 10 shows as 2, 3.6 and 4.88 in the first three frames.
    float s = fSmoothing, t = 1 - fSmoothing;
    auto blend = [s, t](D3DVECTOR& v, const D3DVECTOR& to) {
        v = {s * v.x + t * to.x, s * v.y + t * to.y, s * v.z + t * to.z};
    };
    blend(vPosition, camera->vPosition);
    blend(vDirection, camera->vDirection);
    blend(vNormal, camera->vNormal);
    if (pModifier) {
        // This changes the held vectors themselves, so the next blend starts from the disturbed
        // ones. The time is counted afterwards, so even a modifier set for 0 seconds acts on one
        // frame.
        pModifier->Apply(vPosition, vDirection, vNormal);
        fModifierTime -= Device.fFrameTime;
        if (fModifierTime < 0) {
            delete pModifier;
            pModifier = nullptr;
        }
    }
    mView = CameraViewMatrix(vPosition, vDirection, vNormal);
    if (pD3DDevice) {
        HRESULT hr = pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &mView);
        if (FAILED(hr))
            EngineError(hr);
    }
}

void CCameraManager::Dump()
{
    CCamera* camera = Active();
    if (!camera)
        return;
    // The inverse of a rigid view: transposed axes, camera position in row 3.
    const D3DXMATRIX& v = mView;
    // Logs the view as shown, smoothed and disturbed, not the camera's own vectors.
    D3DVECTOR right{v._11, v._21, v._31}, up{v._12, v._22, v._32}, forward{v._13, v._23, v._33};
    D3DVECTOR pos{-(v._41 * right.x + v._42 * up.x + v._43 * forward.x),
                  -(v._41 * right.y + v._42 * up.y + v._43 * forward.y),
                  -(v._41 * right.z + v._42 * up.z + v._43 * forward.z)};
    LogInt("CCameraManager::Dump::CameraStyle= ", camera->style);
    LogVector("CCameraManager::Dump::vPosition  = ", pos.x, pos.y, pos.z);
    LogVector("CCameraManager::Dump::vDirection = ", forward.x, forward.y, forward.z);
    LogVector("CCameraManager::Dump::vNormal    = ", up.x, up.y, up.z);
    LogVector("CCameraManager::Dump::vRight     = ", right.x, right.y, right.z);
}
