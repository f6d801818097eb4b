/*
 * Loads .vcn and .ogf mesh files into trees of visuals and draws them. LoadVisual makes a path
 * from a name and picks the loader by extension; the loader checks the bytes, creates a plain mesh
 * or a hierarchy by the type in the file, and has it read itself. A hierarchy calls LoadVisual
 * again for each child name, with g_loading recording the files in progress. Rendering, hooks and
 * dumps walk the same tree, whose parents own their children. A damaged .vcn gives null, while a
 * damaged .ogf is reported through FatalError.
 */
#include "scene/Visual.h"

#include "engine/Device.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Files being read, outermost first: a hierarchy that names one of them again
// would load for ever.
std::vector<std::string> g_loading;

// Takes the path off again on a throw as well as on return. Guards nest like the loads, so the
// last entry is the guard's own.
struct LoadingGuard {
    explicit LoadingGuard(const std::string& path) { g_loading.push_back(path); }
    ~LoadingGuard() { g_loading.pop_back(); }
};

bool BeingLoaded(const std::string& path)
{
    // A plain comparison is enough because VisualPath has already brought names to one lower-case
    // form.
    return std::find(g_loading.begin(), g_loading.end(), path) != g_loading.end();
}

DWORD Read32(const BYTE* p)
{
    DWORD v;
    // Copied byte by byte because chunk data need not be aligned.
    std::memcpy(&v, p, 4);
    return v;
}

// Allocated with malloc because the destructor of CVisual frees the path with free.
char* CopyString(const char* text)
{
    std::size_t n = std::strlen(text) + 1;
    char* out = static_cast<char*>(std::malloc(n));
    std::memcpy(out, text, n);
    return out;
}

// Callers have no return after this call, so their bounds checks rely on FatalError not coming
// back.
void DamagedOgf(const OgfReader& r, const char* what)
{
    LogPrintf("Damaged mesh file %s: %s", r.path, what);
    FatalError("Damaged mesh file: ", r.path);
}

// The bytes of the chunk, which FindChunk has bounded by the file.
const BYTE* ChunkData(const OgfReader& r)
{
    return r.data + r.position;
}

// The radius reaches the box's corners: a box from (0,0,0) to (2,4,4) has halves 1, 2, 2, centre
// (1,2,2) and radius 3.
void SetBox(CVisual& v, const float lo[3], const float hi[3])
{
    float half[3];
    for (int a = 0; a < 3; ++a) {
        v.boxMin[a] = lo[a];
        v.boxMax[a] = hi[a];
        half[a] = (hi[a] - lo[a]) / 2;
        v.header.centre[a] = lo[a] + half[a];
    }
    v.header.radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
}

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

} // namespace

CVisual::~CVisual()
{
    std::free(path);
    TextureManager.Release(iTexture);
}

// The new name is built in a separate buffer because name and writeBack may be the same memory, as
// in LoadVcn. capacity keeps it short enough for the copy back.
void CVisual::SetTexture(const char* name, std::size_t capacity, char* writeBack)
{
    char renamed[kOgfTextureName];
    if (!MeshTextureName(name, renamed, std::min(capacity, sizeof renamed))) {
        iTexture = -1;
        return;
    }
    iTexture = TextureManager.Acquire(renamed, true);
    if (writeBack)
        std::strcpy(writeBack, renamed);
}

void CVisual::Dump()
{
    if (header.type == kVisualNormal)
        LogPrintf("%15s Visual type:        normal mesh", path ? path : "");
    else if (header.type == kVisualHierarchy)
        LogPrintf("%15s Visual type:        hierrarhy mesh", path ? path : "");
    LogVector("* Position:          ", header.centre[0], header.centre[1], header.centre[2]);
    LogFloat("* Radius:            ", header.radius);
}

int CVisual::GetMemorySize()
{
    return path ? static_cast<int>(std::strlen(path) + 1) : 0;
}

// The size is not looked at here; LoadVcnFile runs CheckVcn over the bytes first. The header is
// followed by the vertices and then the indices, or by the child names in a hierarchy.
void CVisual::LoadVcn(const BYTE* data, std::size_t)
{
    std::memcpy(&header, data, sizeof header);
    if (header.type == kVisualHierarchy) {
        iTexture = -1;
        return;
    }
    SetTexture(header.texture, 64, header.texture);
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    const BYTE* v = data + sizeof header;
    for (DWORD i = 0; i < header.vertexCount; ++i) {
        float p[3];
        // The position is taken from the first 12 bytes of each vertex.
        std::memcpy(p, v + static_cast<std::size_t>(i) * header.stride, sizeof p);
        for (int a = 0; a < 3; ++a) {
            // The first vertex starts the box, so vertices at x 5 and 7 give 5 to 7, not 0 to 7.
            // With no vertices the box stays at zero.
            lo[a] = i ? std::min(lo[a], p[a]) : p[a];
            hi[a] = i ? std::max(hi[a], p[a]) : p[a];
        }
    }
    for (int a = 0; a < 3; ++a) {
        boxMin[a] = lo[a];
        boxMax[a] = hi[a];
        header.centre[a] = (lo[a] + hi[a]) / 2;
    }
    float d[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    header.radius = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 2;
}

// Each FindChunk call moves r.position, which ChunkData reads, so a chunk must be used before the
// next is looked up. Size 0 is a failure for the header and box, but just means no texture for the
// texture chunk.
void CVisual::LoadOgf(OgfReader& r)
{
    DWORD size = FindChunk(r, kChunkHeader);
    if (!size)
        ThrowFailure();
    if (size < 4)
        DamagedOgf(r, "header chunk too small");
    const BYTE* h = ChunkData(r);
    header.type = h[1];
    // Low byte first: 0x34 then 0x12 gives 0x1234.
    ogfFlags = static_cast<WORD>(h[2] | (h[3] << 8));

    size = FindChunk(r, kChunkBox);
    if (!size)
        ThrowFailure();
    if (size < 24)
        DamagedOgf(r, "box chunk too small");
    float box[6];
    std::memcpy(box, ChunkData(r), sizeof box);
    SetBox(*this, box, box + 3);

    size = FindChunk(r, kChunkTexture);
    if (!size) {
        iTexture = -1;
        return;
    }
    const char* text = reinterpret_cast<const char*>(ChunkData(r));
    const char* end = static_cast<const char*>(std::memchr(text, 0, size));
    // Two strings lie end to end, and both must finish inside the chunk, though only the first is
    // used.
    if (!end || !std::memchr(end + 1, 0, size - static_cast<std::size_t>(end + 1 - text)))
        DamagedOgf(r, "texture or shader name not terminated");
    SetTexture(text, kOgfTextureName, nullptr);
}

void CVisual::Hook() {}

void CVisual::AfterLoad() {}

CNormalMesh::~CNormalMesh()
{
    if (vertexBuffer)
        vertexBuffer->Release();
    indices.Free();
}

// Needs fvf, vertexCount and stride in the header, with stride matching the vertex size of fvf.
// Without vertices or a device no buffer is made, and Render then draws nothing.
void CNormalMesh::FillVertexBuffer(const BYTE* vertices)
{
    if (!header.vertexCount || !pD3DDevice)
        return;
    vertexBuffer = Device.CreateVertexBuffer(header.fvf, header.vertexCount, false);
    void* dst = nullptr;
    DWORD size = 0;
    Check(vertexBuffer->Lock(DDLOCK_WAIT, &dst, &size));
    std::memcpy(dst, vertices, static_cast<std::size_t>(header.vertexCount) * header.stride);
    Check(vertexBuffer->Unlock());
}

void CNormalMesh::LoadVcn(const BYTE* data, std::size_t size)
{
    // Must come first: it fills the header whose counts and stride locate the vertices and
    // indices.
    CVisual::LoadVcn(data, size);
    FillVertexBuffer(data + sizeof header);
    const BYTE* idx = data + sizeof header + static_cast<std::size_t>(header.vertexCount) * header.stride;
    indices.SetCount(static_cast<int>(header.indexCount));
    if (header.indexCount)
        std::memcpy(indices.data, idx, header.indexCount * 2);
}

void CNormalMesh::LoadOgf(OgfReader& r)
{
    CVisual::LoadOgf(r);
    DWORD size = FindChunk(r, kChunkVertices);
    if (!size)
        ThrowFailure();
    if (size < 8)
        DamagedOgf(r, "vertex chunk too small");
    const BYTE* v = ChunkData(r);
    header.fvf = Read32(v);
    header.vertexCount = Read32(v + 4);
    int stride = GetVertexSize(header.fvf);
    header.stride = static_cast<DWORD>(stride);
    // The stride test comes first, so the division never meets zero and each vertex has room for a
    // position. Dividing the chunk size avoids a product that could overflow: 72 bytes at stride
    // 32 allow (72 - 8) / 32 = 2 vertices.
    if (stride < 12 || header.vertexCount > (size - 8) / static_cast<DWORD>(stride))
        DamagedOgf(r, "vertices past the chunk");
    FillVertexBuffer(v + 8);

    size = FindChunk(r, kChunkIndices);
    if (!size)
        ThrowFailure();
    const BYTE* ix = ChunkData(r);
    DWORD count = size >= 4 ? Read32(ix) : 0;
    if (size < 4 || count > (size - 4) / 2)
        DamagedOgf(r, "indices past the chunk");
    // Every index is checked before any is stored, since drawing uses them to reach into the
    // vertex buffer.
    for (DWORD i = 0; i < count; ++i)
        if (static_cast<DWORD>(ix[4 + 2 * i] | (ix[5 + 2 * i] << 8)) >= header.vertexCount)
            DamagedOgf(r, "index past the vertices");
    header.indexCount = count;
    indices.SetCount(static_cast<int>(count));
    if (count)
        std::memcpy(indices.data, ix + 4, count * 2);

    // Read and not interpreted; a larger block than the format's is read in part.
    if (!FindChunk(r, kChunkBlock))
        ThrowFailure();
}

int CNormalMesh::Render(float)
{
    if (!pD3DDevice)
        return 0;
    // The texture is bound even when the mesh turns out to have nothing to draw.
    TextureManager.Bind(iTexture);
    int triangles = static_cast<int>(header.indexCount / 3);
    if (!vertexBuffer || !header.indexCount)
        return 0;
    Check(pD3DDevice->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vertexBuffer, 0, header.vertexCount, indices.data,
                                             header.indexCount, 0));
    Device.iPrimitives += triangles;
    return triangles;
}

int CNormalMesh::GetMemorySize()
{
    // Counts the index array by capacity, two bytes each; the vertex buffer is not included.
    return CVisual::GetMemorySize() + 2 * indices.capacity + 20;
}

CHierarchyMesh::~CHierarchyMesh()
{
    for (CVisual* child : children)
        delete child;
    children.Free();
}

void CHierarchyMesh::LoadChildren(const std::vector<std::string>& names)
{
    // The names are copies: loading a child may close the archive the
    // parent's bytes live in.
    for (const std::string& name : names)
        if (CVisual* child = LoadVisual(name.c_str()))
            children.Append(child);
    // Children that gave null were skipped, so the file's count is replaced by the real one.
    // Callers must have finished with the old count by now.
    header.childCount = static_cast<DWORD>(children.count);
}

void CHierarchyMesh::LoadVcn(const BYTE* data, std::size_t size)
{
    CVisual::LoadVcn(data, size);
    std::vector<std::string> names;
    // Names sit in slots of kVcnChildName bytes, and each is read up to its terminator.
    for (DWORD i = 0; i < header.childCount; ++i)
        names.emplace_back(reinterpret_cast<const char*>(data) + sizeof header + kVcnChildName * i);
    LoadChildren(names);
}

void CHierarchyMesh::LoadOgf(OgfReader& r)
{
    CVisual::LoadOgf(r);
    DWORD size = FindChunk(r, kChunkChildren);
    if (!size)
        ThrowFailure();
    const BYTE* c = ChunkData(r);
    if (size < 4)
        DamagedOgf(r, "child chunk too small");
    DWORD count = Read32(c);
    std::vector<std::string> names;
    std::size_t at = 4;
    for (DWORD i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(c + at);
        // Names follow each other without padding: a five-letter name at offset 4 takes 6 bytes,
        // so the next starts at 10. Testing at first keeps size - at from wrapping, and an
        // overlarge count stops at the first name outside the chunk.
        const char* end = at < size ? static_cast<const char*>(std::memchr(name, 0, size - at)) : nullptr;
        if (!end || end - name >= kOgfChildName)
            DamagedOgf(r, "child name past the chunk");
        names.emplace_back(name);
        at += static_cast<std::size_t>(end - name) + 1;
    }
    LoadChildren(names);
}

int CHierarchyMesh::Render(float alpha)
{
    int triangles = 0;
    // The triangle counts of the whole subtree add up; alpha is handed down, though CNormalMesh
    // ignores it.
    for (CVisual* child : children)
        triangles += child->Render(alpha);
    return triangles;
}

void CHierarchyMesh::Hook()
{
    for (CVisual* child : children)
        child->Hook();
}

void CHierarchyMesh::Dump()
{
    CVisual::Dump();
    for (CVisual* child : children)
        child->Dump();
}

int CHierarchyMesh::GetMemorySize()
{
    // Covers the pointer array only; what the children hold is not added.
    return CVisual::GetMemorySize() + 4 * children.capacity + 20;
}

// "Ship" becomes data\meshes\ship.vcn, while a name with a dot keeps its own extension. Lower case
// lets the extension tests and the check for repeated loading compare exactly.
std::string VisualPath(const char* name)
{
    std::string path = std::string("data\\meshes\\") + name;
    if (path.size() > 259)
        path.resize(259);
    for (char& ch : path)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (path.find('.') == std::string::npos)
        path += ".vcn";
    return path;
}

// Gives null for a file already being loaded, an unknown extension, or a missing or damaged .vcn,
// so callers must test the result. The caller owns the visual.
CVisual* LoadVisual(const char* name)
{
    std::string path = VisualPath(name);
    if (BeingLoaded(path)) {
        LogPrintf("Mesh names itself as its own child: %s", path.c_str());
        return nullptr;
    }
    if (path.find(".vcn") != std::string::npos)
        return LoadVcnFile(path.c_str());
    if (path.find(".ogf") != std::string::npos)
        return LoadOgfFile(path.c_str());
    return nullptr;
}

CVisual* LoadVcnFile(const char* path)
{
    if (!FileExists(path))
        return nullptr;
    // A copy: children may open another archive while this one is read.
    std::vector<BYTE> bytes = LoadFileCopy(path);
    if (const char* problem = CheckVcn(bytes.data(), bytes.size())) {
        LogPrintf("Damaged mesh file %s: %s", path, problem);
        return nullptr;
    }
    WORD type;
    std::memcpy(&type, bytes.data(), 2);
    CVisual* visual = type == kVisualHierarchy ? static_cast<CVisual*>(new CHierarchyMesh) : new CNormalMesh;
    visual->path = CopyString(path);
    // Lives until the function returns, so it covers all child loads. The same file may still
    // appear twice side by side, as only files in progress are refused.
    LoadingGuard guard(path);
    try {
        visual->LoadVcn(bytes.data(), bytes.size());
        visual->AfterLoad();
    } catch (...) {
        // Deleting the half-built visual also frees its path and the children loaded so far; the
        // error then travels on.
        delete visual;
        throw;
    }
    return visual;
}

CVisual* LoadOgfFile(const char* path)
{
    std::vector<BYTE> bytes = LoadFileCopy(path);
    OgfReader reader{};
    // The reader starts zeroed, so a path cut to fit still ends in a zero.
    std::strncpy(reader.path, path, sizeof reader.path - 1);
    // The reader only borrows these bytes, so the vector must outlive it.
    reader.data = bytes.data();
    reader.owns = false;
    reader.size = static_cast<int>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
    if (const char* problem = CheckOgfChunks(bytes.data(), bytes.size()))
        DamagedOgf(reader, problem);
    DWORD headerSize = FindChunk(reader, kChunkHeader);
    if (!headerSize)
        ThrowFailure();
    if (headerSize < 4)
        DamagedOgf(reader, "header chunk too small");
    // The type is read ahead to choose the class; LoadOgf looks the header up again for itself.
    int type = reader.data[reader.position + 1];
    if (type != kVisualNormal && type != kVisualHierarchy)
        DamagedOgf(reader, "unknown visual type");
    CVisual* visual = type == kVisualHierarchy ? static_cast<CVisual*>(new CHierarchyMesh) : new CNormalMesh;
    visual->path = CopyString(path);
    LoadingGuard guard(path);
    try {
        visual->LoadOgf(reader);
        visual->AfterLoad();
    } catch (...) {
        delete visual;
        throw;
    }
    return visual;
}

IDirect3DVertexBuffer7* CreateMeshVertexBuffer(DWORD fvf, DWORD count, bool forceSystemMemory)
{
    DWORD caps = D3DVBCAPS_WRITEONLY;
    // Without hardware transform and lighting the processor reads the vertices itself, so they
    // belong in system memory.
    if (forceSystemMemory || Device.iHWLevel != D3DX_HWLEVEL_TL)
        caps |= D3DVBCAPS_SYSTEMMEMORY;
    D3DVERTEXBUFFERDESC desc{sizeof(D3DVERTEXBUFFERDESC), caps, fvf, count};
    IDirect3DVertexBuffer7* buffer = nullptr;
    // A missing Direct3D object is turned into an error code, so Check reports it like a failed
    // call.
    Check(pD3D ? pD3D->CreateVertexBuffer(&desc, &buffer, 0) : DDERR_INVALIDOBJECT);
    return buffer;
}

IDirect3DVertexBuffer7* CreateConvertedVertexBuffer(DWORD dstFvf, DWORD srcFvf, DWORD count, const void* vertices,
                                                    bool forceSystemMemory)
{
    IDirect3DVertexBuffer7* buffer = CreateMeshVertexBuffer(dstFvf, count, forceSystemMemory);
    void* dst = nullptr;
    // The old contents may be discarded because the conversion writes all count vertices. The
    // returned buffer is the caller's to release.
    Check(buffer->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_DISCARDCONTENTS, &dst, nullptr));
    ConvertVertices(dstFvf, dst, srcFvf, vertices, static_cast<int>(count));
    Check(buffer->Unlock());
    return buffer;
}
