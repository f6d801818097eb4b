// The two mesh file formats under data\meshes\ and the vertex-format rules
// they share. .vcn: a fixed 172-byte header followed by raw arrays. .ogf: a
// sequence of chunks {uint32 id, uint32 size, data} found by id. Both hold
// either a normal mesh (vertices, 16-bit indices, one texture) or a hierarchy
// (names of child mesh files). Readers check every count and size against the
// bytes they are given; the writers serve the data generator and the tests.
#pragma once

#include <platform/types.h>

#include <string>
#include <vector>

enum : WORD { kVisualNormal = 0, kVisualHierarchy = 1 };

#pragma pack(push, 1)
struct VcnHeader {
    WORD type;
    WORD unused0;
    DWORD fvf;
    DWORD stride;
    DWORD vertexCount;
    DWORD indexCount;
    DWORD unused1;
    float centre[3];
    float radius;
    char texture[68];
    DWORD childCount;
    BYTE unused2[60];
};
#pragma pack(pop)
static_assert(sizeof(VcnHeader) == 172);

constexpr int kVcnChildName = 64;
constexpr int kOgfChildName = 260;
constexpr int kOgfTextureName = 256;
constexpr DWORD kOgfBlock4Max = 69;

enum : DWORD {
    kChunkHeader = 1,
    kChunkTexture = 2,
    kChunkBlock = 4,
    kChunkChildren = 5,
    kChunkBox = 6,
    kChunkVertices = 7,
    kChunkIndices = 8,
};

// Flexible vertex format bits.
enum : DWORD {
    kFvfXyz = 0x002,
    kFvfXyzRhw = 0x004,
    kFvfPositionMask = 0x00E,
    kFvfNormal = 0x010,
    kFvfReserved = 0x020,
    kFvfDiffuse = 0x040,
    kFvfSpecular = 0x080,
    kFvfTexCountMask = 0xF00,
    kFvfTex1 = 0x100,
};

int GetVertexSize(DWORD fvf);
void ConvertVertices(DWORD dstFvf, void* dst, DWORD srcFvf, const void* src, int count);

// The texture of a mesh as the texture manager gets it: the ending from the
// first '.' becomes ".jpg" (one with "dds" in it, or none, gets ".jpg" added).
// False when the result does not fit capacity bytes.
bool MeshTextureName(const char* name, char* out, std::size_t capacity);

// Why a .vcn image cannot be used, or null when it can.
const char* CheckVcn(const BYTE* data, std::size_t size);

// An .ogf file being read. Every chunk header lies inside the file once
// CheckOgfChunks has passed it.
struct OgfReader {
    char path[260];
    const BYTE* data;
    bool owns;
    int position;
    int size;
};

// Why the chunk chain is damaged, or null.
const char* CheckOgfChunks(const BYTE* data, std::size_t size);
// The chunk's size with the read position at its data; 0 when absent.
DWORD FindChunk(OgfReader& reader, DWORD id);

// --- writers
struct MeshData {
    DWORD fvf = kFvfXyz | kFvfNormal | kFvfTex1;
    std::vector<BYTE> vertices; // vertex count x GetVertexSize(fvf) bytes
    std::vector<WORD> indices;
    std::string texture;
    float boxMin[3] = {};
    float boxMax[3] = {};

    int VertexCount() const;
};

std::vector<BYTE> WriteVcnMesh(const MeshData& mesh);
std::vector<BYTE> WriteVcnHierarchy(const std::vector<std::string>& children, const float centre[3], float radius);
std::vector<BYTE> WriteOgfMesh(const MeshData& mesh, const char* shader = "default");
std::vector<BYTE> WriteOgfHierarchy(const std::vector<std::string>& children, const float boxMin[3],
                                    const float boxMax[3]);
