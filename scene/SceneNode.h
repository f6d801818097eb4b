// CSceneNode: the transform of everything placed in the 3D world, a named
// position with a forward axis (direction) and an up axis (normal). Its world
// matrix is rebuilt at once on every change, or only marked stale while a
// caller holds the node (hold count) for a batch of changes.
#pragma once

#include <platform/d3dx.h>

class CConfig;

class CSceneNode {
public:
    CSceneNode();
    virtual ~CSceneNode() = default;
    virtual bool LookAt(CSceneNode* other);
    virtual bool Update() { return true; }

    bool Load(CConfig* config, const char* section);

    void SetPosition(float x, float y, float z);
    void SetDirection(float x, float y, float z);
    void SetNormal(float x, float y, float z);
    // Rebuilds the world matrix unless the node is held.
    void Changed();

    void UpdateWorldMatrix();
    void UpdateInverseMatrix();

    void RotateAboutAxis(float x, float y, float z, float angle);
    void RotateAbout(int kind, float angle);
    void RotateAboutLine(const D3DVECTOR& axis, const D3DVECTOR& point, float angle);
    bool RotateEuler(float x, float y, float z);
    bool SetScale(float sx, float sy, float sz);

    D3DVECTOR LocalToWorldPoint(float x, float y, float z);
    D3DVECTOR LocalToWorldVector(float x, float y, float z);
    D3DVECTOR WorldToLocalPoint(float x, float y, float z);
    D3DVECTOR WorldToLocalVector(float x, float y, float z);

    int id;
    char name[64] = {};
    D3DVECTOR position{0, 0, 0};
    D3DVECTOR direction{0, 0, 1};
    D3DVECTOR normal{0, 1, 0};
    D3DXMATRIX world;
    D3DXMATRIX inverseWorld;
    D3DXMATRIX rotation;
    D3DXMATRIX translation;
    D3DXMATRIX scale;
    int holdCount = 0;
    bool scalingOn = false;
    bool inverseStale = false;
    bool worldStale = false;

    // Nodes made so far; the next node's id.
    static int counter;
};

// Small vector helpers shared by the scene.
D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b);
float Dot(const D3DVECTOR& a, const D3DVECTOR& b);
// Normalised when its squared length exceeds 0.000001, else unchanged.
D3DVECTOR Normalized(const D3DVECTOR& v);
