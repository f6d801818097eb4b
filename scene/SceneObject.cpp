/*
 * Keeps an object's visuals in step with the device and draws one of them with the object's
 * material. The constructor enters the object in the device's create and destroy lists; from then
 * on Load and the two device callbacks share the visual pointers. OnDeviceCreate overwrites those
 * pointers without deleting, so OnDeviceDestroy has to run first whenever visuals are loaded.
 */
#include "scene/SceneObject.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Files.h"
#include "engine/Log.h"

#include <cstring>

namespace {

constexpr int kSceneObjectPriority = 0x22222222;

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

} // namespace

// The first dot decides: "ship.x" becomes "ship_2.x", and "a.b.x" becomes "a_2.b.x".
std::string SecondVisualName(const char* name)
{
    std::string n = name;
    std::size_t dot = n.find('.');
    if (dot == std::string::npos)
        return n + "_2";
    return n.substr(0, dot) + "_2." + n.substr(dot + 1);
}

CSceneObject::CSceneObject()
{
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
    Device.CreateList.Add(this, kSceneObjectPriority);
    Device.DestroyList.Add(this, kSceneObjectPriority);
}

CSceneObject::~CSceneObject()
{
    // Inside a destructor this call reaches this class's version, so a derived class has to
    // release its own resources in its own destructor.
    OnDeviceDestroy();
    Device.DestroyList.Remove(this);
    Device.CreateList.Remove(this);
}

bool CSceneObject::Load(CConfig* config, const char* section)
{
    OnDeviceDestroy();
    CSceneNode::Load(config, section);
    // Longer values than the fields are cut, not run past them.
    char value[kConfigValueSize];
    config->GetString(section, "visual", value);
    std::strncpy(visualName, value, sizeof visualName - 1);
    visualName[sizeof visualName - 1] = 0;
    config->GetString(section, "name", value);
    std::strncpy(name, value, sizeof name - 1);
    name[sizeof name - 1] = 0;
    priority = config->GetInt(section, "priority", 0);
    lighting = config->GetInt(section, "lighting", 1);
    OnDeviceCreate();
    return true;
}

void CSceneObject::OnDeviceCreate()
{
    firstVisual = LoadVisual(visualName);
    // A wreck that is not there is no visual, whatever the file kind.
    std::string second = SecondVisualName(visualName);
    secondVisual = FileExists(VisualPath(second.c_str()).c_str()) ? LoadVisual(second.c_str()) : nullptr;
}

void CSceneObject::OnDeviceDestroy()
{
    delete firstVisual;
    delete secondVisual;
    firstVisual = nullptr;
    secondVisual = nullptr;
}

bool CSceneObject::Update()
{
    // A fixed tenth of the gap per call, whatever the frame time: from 1 towards a target of 0 the
    // alpha runs 0.9, 0.81, 0.729.
    material.diffuse.a = 0.9f * material.diffuse.a + 0.1f * alphaTarget;
    return true;
}

void CSceneObject::Render()
{
    if (!visible || !pD3DDevice)
        return;
    CVisual* visual = useSecondVisual && secondVisual ? secondVisual : firstVisual;
    // Without a mesh there is nothing to draw.
    if (!visual)
        return;
    Check(pD3DDevice->SetMaterial(&material));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, static_cast<DWORD>(lighting)));
    // Unlit, the stage passes its first argument through alone, so the diffuse colour does not
    // tint it.
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, lighting ? D3DTOP_MODULATE : D3DTOP_SELECTARG1));
    Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &world));
    visual->Render(1.0f);
}
