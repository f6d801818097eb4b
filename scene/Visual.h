// CVisual: a drawable mesh from data\meshes\: a normal mesh (one vertex
// buffer, 16-bit indices, one texture) or a hierarchy of child visuals loaded
// by name. LoadVisual picks the reader by the name's extension; each call
// makes a new visual that the caller owns.
#pragma once

#include "engine/DynArray.h"
#include "scene/MeshFile.h"

#include <platform/d3d.h>

#include <string>

class CVisual {
public:
    CVisual() = default;
    CVisual(const CVisual&) = delete;
    CVisual& operator=(const CVisual&) = delete;
    virtual ~CVisual();

    virtual void Dump();
    virtual int GetMemorySize();
    // Triangles drawn.
    virtual int Render(float alpha) = 0;
    // The checked bytes of a whole .vcn file.
    virtual void LoadVcn(const BYTE* data, std::size_t size);
    virtual void LoadOgf(OgfReader& reader);
    virtual void Hook();
    virtual void AfterLoad();

    char* path = nullptr;
    int iTexture = -1;
    VcnHeader header{};
    float boxMin[3] = {};
    float boxMax[3] = {};
    WORD ogfFlags = 0;

protected:
    // The texture-name rule, then the texture manager; a result longer than
    // capacity - 1 characters gives no texture. writeBack receives the new name.
    void SetTexture(const char* name, std::size_t capacity, char* writeBack);
};

class CNormalMesh : public CVisual {
public:
    ~CNormalMesh() override;
    int Render(float alpha) override;
    void LoadVcn(const BYTE* data, std::size_t size) override;
    void LoadOgf(OgfReader& reader) override;
    int GetMemorySize() override;

    IDirect3DVertexBuffer7* vertexBuffer = nullptr;
    CDynArray<WORD> indices;

private:
    void FillVertexBuffer(const BYTE* vertices);
};

class CHierarchyMesh : public CVisual {
public:
    ~CHierarchyMesh() override;
    int Render(float alpha) override;
    void LoadVcn(const BYTE* data, std::size_t size) override;
    void LoadOgf(OgfReader& reader) override;
    void Hook() override;
    void Dump() override;
    int GetMemorySize() override;

    CDynArray<CVisual*> children;

private:
    void LoadChildren(const std::vector<std::string>& names);
};

// "data\meshes\" + name, lower-cased, with ".vcn" added when it has no '.'.
std::string VisualPath(const char* name);
CVisual* LoadVisual(const char* name);
CVisual* LoadVcnFile(const char* path);
CVisual* LoadOgfFile(const char* path);

// Write-only vertex buffers for meshes, in system memory unless the device
// transforms in hardware and the caller does not insist.
IDirect3DVertexBuffer7* CreateMeshVertexBuffer(DWORD fvf, DWORD count, bool forceSystemMemory);
// A buffer of dstFvf filled with count vertices of srcFvf.
IDirect3DVertexBuffer7* CreateConvertedVertexBuffer(DWORD dstFvf, DWORD srcFvf, DWORD count, const void* vertices,
                                                    bool forceSystemMemory);
