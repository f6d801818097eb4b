// CSceneObject: the scene node that draws a visual with a material, a lighting
// switch, a draw priority and a smoothed transparency, and a second visual
// (the "_2" wreck) that the boards switch to. The base of every 3D object.
// Its visuals live as long as the device: deleted when it goes, loaded again
// from their names when it comes back.
#pragma once

#include "engine/Registrator.h"
#include "scene/SceneNode.h"
#include "scene/Visual.h"

#include <platform/d3d.h>

class CSceneObject : public CSceneNode, public CDeviceDestroyListener, public CDeviceCreateListener {
public:
    CSceneObject();
    ~CSceneObject() override;

    bool Update() override;
    virtual void Render();
    bool Load(CConfig* config, const char* section);

    void OnDeviceCreate() override;
    void OnDeviceDestroy() override;

    float Alpha() const { return material.diffuse.a; }

    bool visible = false;
    int priority = 0;
    int lighting = 1;
    char visualName[64] = {};
    D3DMATERIAL7 material{};
    float alphaTarget = 1.0f;
    bool useSecondVisual = false;
    int kind = 0;
    CVisual* firstVisual = nullptr;
    CVisual* secondVisual = nullptr;
};

// The wreck's file name: "_2" before the first '.', or at the end.
std::string SecondVisualName(const char* name);
