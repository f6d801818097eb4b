/*
 * Checks, searches and writes the two mesh formats, and converts vertices between layouts.
 * GetVertexSize is the shared rule: the .vcn check, the vertex count and the converter take their
 * sizes from it. CheckVcn and CheckOgfChunks return null or the reason for refusing a raw image,
 * and FindChunk walks a chunk chain by id. The writers build whole files in memory as byte
 * vectors. In a normal .vcn the indices follow straight after the vertices, so the vertex data
 * must be a whole number of vertices.
 */
#include "scene/MeshFile.h"

#include <cmath>
#include <cstring>

namespace {

DWORD Read32(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

void Append(std::vector<BYTE>& out, const void* p, std::size_t n)
{
    const BYTE* b = static_cast<const BYTE*>(p);
    out.insert(out.end(), b, b + n);
}

void Append32(std::vector<BYTE>& out, DWORD v)
{
    Append(out, &v, 4);
}

void AppendChunk(std::vector<BYTE>& out, DWORD id, const std::vector<BYTE>& data)
{
    Append32(out, id);
    // The size counts the data alone, so the next chunk starts 8 + size bytes after the start of
    // this one.
    Append32(out, static_cast<DWORD>(data.size()));
    Append(out, data.data(), data.size());
}

bool Terminated(const char* p, std::size_t n)
{
    return std::memchr(p, 0, n) != nullptr;
}

} // namespace

int GetVertexSize(DWORD fvf)
{
    // The table is in floats, indexed by the three position bits. The default mesh format has 12
    // bytes of position, 12 of normal and 8 for one texture set, 32 in all.
    static const int position[8] = {0, 3, 4, 4, 5, 6, 7, 8};
    int size = 4 * position[(fvf & kFvfPositionMask) >> 1];
    if (fvf & kFvfNormal)
        size += 12;
    if (fvf & kFvfReserved)
        size += 4;
    if (fvf & kFvfDiffuse)
        size += 4;
    if (fvf & kFvfSpecular)
        size += 4;
    return size + 8 * static_cast<int>((fvf & kFvfTexCountMask) >> 8);
}

void ConvertVertices(DWORD dstFvf, void* dst, DWORD srcFvf, const void* src, int count)
{
    // A map from destination word to source word is built once and then applied to each vertex.
    // From position, normal and one texture set to position, diffuse and two texture sets it is 0,
    // 1, 2, -2, 6, 7, 6, 7: white for the missing colour, and source set 0 again for the second
    // set. src and dst must not overlap.
    int dstWords = GetVertexSize(dstFvf) / 4;
    int srcWords = GetVertexSize(srcFvf) / 4;
    if (dstFvf == srcFvf) {
        std::memcpy(dst, src, static_cast<std::size_t>(count) * dstWords * 4);
        return;
    }
    // map[i] >= 0: source word; -1: zero; -2: opaque white.
    std::vector<int> map(static_cast<std::size_t>(dstWords), -1);
    int d = 0, s = 0;
    int dstPos = GetVertexSize(dstFvf & kFvfPositionMask) / 4;
    int srcPos = GetVertexSize(srcFvf & kFvfPositionMask) / 4;
    // Positions of different kinds are not converted; their words stay zero.
    if ((dstFvf & kFvfPositionMask) == (srcFvf & kFvfPositionMask))
        for (int i = 0; i < dstPos; ++i)
            map[static_cast<std::size_t>(d + i)] = s + i;
    d += dstPos;
    s += srcPos;
    auto part = [&](DWORD bit, int words, int fill) {
        bool inDst = dstFvf & bit, inSrc = srcFvf & bit;
        for (int i = 0; i < words && inDst; ++i)
            map[static_cast<std::size_t>(d + i)] = inSrc ? s + i : fill;
        if (inDst)
            d += words;
        // The source offset moves on even when the destination drops the part, or later parts
        // would read the wrong words.
        if (inSrc)
            s += words;
    };
    part(kFvfReserved, 1, -1);
    part(kFvfNormal, 3, -1);
    part(kFvfDiffuse, 1, -2);
    part(kFvfSpecular, 1, -2);
    int dstSets = static_cast<int>((dstFvf & kFvfTexCountMask) >> 8);
    int srcSets = static_cast<int>((srcFvf & kFvfTexCountMask) >> 8);
    for (int t = 0; t < dstSets; ++t) {
        // A source without texture coordinates leaves them zero.
        int from = t < srcSets ? t : (srcSets ? 0 : -1);
        for (int i = 0; i < 2; ++i)
            map[static_cast<std::size_t>(d + 2 * t + i)] = from < 0 ? -1 : s + 2 * from + i;
    }
    const DWORD* in = static_cast<const DWORD*>(src);
    DWORD* out = static_cast<DWORD*>(dst);
    for (int v = 0; v < count; ++v)
        for (int i = 0; i < dstWords; ++i) {
            int m = map[static_cast<std::size_t>(i)];
            out[v * dstWords + i] = m >= 0 ? in[v * srcWords + m] : (m == -2 ? 0xFFFFFFFF : 0);
        }
}

bool MeshTextureName(const char* name, char* out, std::size_t capacity)
{
    // For example, wall.tga becomes wall.jpg, wall.dds becomes wall.dds.jpg, and a.b.tga becomes
    // a.jpg.
    std::string text = name;
    std::size_t dot = text.find('.');
    if (dot == std::string::npos || text.find("dds", dot) != std::string::npos)
        text += ".jpg";
    else
        text = text.substr(0, dot) + ".jpg";
    if (text.size() >= capacity)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

const char* CheckVcn(const BYTE* data, std::size_t size)
{
    if (size < sizeof(VcnHeader))
        return "header cut short";
    VcnHeader h;
    std::memcpy(&h, data, sizeof h);
    std::size_t rest = size - sizeof h;
    if (h.type == kVisualHierarchy) {
        // Dividing the bytes left, instead of multiplying the count, keeps a huge count from
        // wrapping round to a small size.
        if (h.childCount > rest / kVcnChildName)
            return "child count past the end";
        for (DWORD i = 0; i < h.childCount; ++i)
            if (!Terminated(reinterpret_cast<const char*>(data) + sizeof h + kVcnChildName * i, kVcnChildName))
                return "child name not terminated";
        return nullptr;
    }
    if (h.type != kVisualNormal)
        return "unknown visual type";
    int stride = GetVertexSize(h.fvf);
    // The bounding box reads three floats of every vertex.
    if (static_cast<DWORD>(stride) != h.stride || stride < 12)
        return "vertex format and stride disagree";
    if (h.vertexCount > rest / h.stride)
        return "vertex count past the end";
    rest -= static_cast<std::size_t>(h.vertexCount) * h.stride;
    if (h.indexCount > rest / 2)
        return "index count past the end";
    const BYTE* idx = data + sizeof h + static_cast<std::size_t>(h.vertexCount) * h.stride;
    // Each index is put together low byte first. With no vertices, any index at all is refused.
    for (DWORD i = 0; i < h.indexCount; ++i)
        if (static_cast<DWORD>(idx[2 * i] | (idx[2 * i + 1] << 8)) >= h.vertexCount)
            return "index past the vertices";
    if (!Terminated(h.texture, sizeof h.texture))
        return "texture name not terminated";
    // The field in the file is 68 bytes, but the renamed texture has to fit 64 with its final
    // zero.
    char renamed[64];
    if (!MeshTextureName(h.texture, renamed, sizeof renamed))
        return "texture name too long";
    return nullptr;
}

const char* CheckOgfChunks(const BYTE* data, std::size_t size)
{
    std::size_t pos = 0;
    while (pos < size) {
        // Both tests subtract from size, since pos plus a large length could wrap. pos never
        // passes size, so the difference stays valid. An empty image passes.
        if (size - pos < 8)
            return "chunk header cut short";
        DWORD length = Read32(data + pos + 4);
        pos += 8;
        if (length > size - pos)
            return "chunk size past the end";
        pos += length;
    }
    return nullptr;
}

DWORD FindChunk(OgfReader& r, DWORD id)
{
    // Each search starts from the front, so chunks may come in any order and the first non-empty
    // match wins. The caller cannot tell an empty chunk from an absent one.
    r.position = 0;
    while (r.position + 8 <= r.size) {
        DWORD chunk = Read32(r.data + r.position);
        DWORD length = Read32(r.data + r.position + 4);
        r.position += 8;
        if (length > static_cast<DWORD>(r.size - r.position))
            break;
        if (chunk == id && length)
            return length;
        r.position += static_cast<int>(length);
    }
    return 0;
}

int MeshData::VertexCount() const
{
    int stride = GetVertexSize(fvf);
    return stride ? static_cast<int>(vertices.size() / static_cast<std::size_t>(stride)) : 0;
}

std::vector<BYTE> WriteVcnMesh(const MeshData& mesh)
{
    VcnHeader h{};
    h.type = kVisualNormal;
    h.fvf = mesh.fvf;
    h.stride = static_cast<DWORD>(GetVertexSize(mesh.fvf));
    h.vertexCount = static_cast<DWORD>(mesh.VertexCount());
    h.indexCount = static_cast<DWORD>(mesh.indices.size());
    // h starts zeroed and the last byte is left alone, so a name cut at 67 characters still ends
    // in a zero, as CheckVcn demands.
    std::strncpy(h.texture, mesh.texture.c_str(), sizeof h.texture - 1);
    float half[3];
    for (int i = 0; i < 3; ++i) {
        // The sphere encloses the box: from (0, 0, 0) to (2, 4, 4) the centre is (1, 2, 2), the
        // half size is (1, 2, 2) and the radius is 3.
        h.centre[i] = (mesh.boxMin[i] + mesh.boxMax[i]) / 2;
        half[i] = (mesh.boxMax[i] - mesh.boxMin[i]) / 2;
    }
    h.radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    std::vector<BYTE> out;
    Append(out, &h, sizeof h);
    Append(out, mesh.vertices.data(), mesh.vertices.size());
    Append(out, mesh.indices.data(), mesh.indices.size() * 2);
    return out;
}

std::vector<BYTE> WriteVcnHierarchy(const std::vector<std::string>& children, const float centre[3], float radius)
{
    VcnHeader h{};
    h.type = kVisualHierarchy;
    h.childCount = static_cast<DWORD>(children.size());
    std::memcpy(h.centre, centre, sizeof h.centre);
    h.radius = radius;
    std::vector<BYTE> out;
    Append(out, &h, sizeof h);
    for (const std::string& name : children) {
        char field[kVcnChildName] = {};
        std::strncpy(field, name.c_str(), sizeof field - 1);
        Append(out, field, sizeof field);
    }
    return out;
}

std::vector<BYTE> WriteOgfMesh(const MeshData& mesh, const char* shader)
{
    std::vector<BYTE> out, chunk;
    chunk = {0, static_cast<BYTE>(kVisualNormal), 0, 0};
    AppendChunk(out, kChunkHeader, chunk);
    chunk.clear();
    // Two strings back to back, each with its final zero, which is what separates them.
    Append(chunk, mesh.texture.c_str(), mesh.texture.size() + 1);
    Append(chunk, shader, std::strlen(shader) + 1);
    AppendChunk(out, kChunkTexture, chunk);
    AppendChunk(out, kChunkBlock, std::vector<BYTE>(16, 0));
    chunk.clear();
    Append(chunk, mesh.boxMin, 12);
    Append(chunk, mesh.boxMax, 12);
    AppendChunk(out, kChunkBox, chunk);
    chunk.clear();
    Append32(chunk, mesh.fvf);
    Append32(chunk, static_cast<DWORD>(mesh.VertexCount()));
    Append(chunk, mesh.vertices.data(), mesh.vertices.size());
    AppendChunk(out, kChunkVertices, chunk);
    chunk.clear();
    Append32(chunk, static_cast<DWORD>(mesh.indices.size()));
    Append(chunk, mesh.indices.data(), mesh.indices.size() * 2);
    AppendChunk(out, kChunkIndices, chunk);
    return out;
}

std::vector<BYTE> WriteOgfHierarchy(const std::vector<std::string>& children, const float boxMin[3],
                                    const float boxMax[3])
{
    std::vector<BYTE> out, chunk;
    chunk = {0, static_cast<BYTE>(kVisualHierarchy), 0, 0};
    AppendChunk(out, kChunkHeader, chunk);
    chunk.clear();
    Append(chunk, boxMin, 12);
    Append(chunk, boxMax, 12);
    AppendChunk(out, kChunkBox, chunk);
    chunk.clear();
    // Names here vary in length, unlike the fixed 64-byte fields of .vcn, so a reader needs the
    // count and the final zeros to split them.
    Append32(chunk, static_cast<DWORD>(children.size()));
    for (const std::string& name : children)
        Append(chunk, name.c_str(), name.size() + 1);
    AppendChunk(out, kChunkChildren, chunk);
    return out;
}
