/*
 * Meshes are built in memory, written as .vcn or .ogf bytes and put through the checking
 * functions, so no mesh file on disk is needed. Intact output must return a null pointer from its
 * check; a copy with one deliberate fault must return a non-null one. The remaining tests cover
 * vertex sizes, the texture name rule and the conversion between vertex formats.
 */
#include "scene/MeshFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Three vertices of eight floats (position, normal, one texture coordinate pair), 32 bytes each
// and 96 in all. The box is filled in by hand and has to agree with the positions: x from -1 to 1,
// y from 0 to 1.
MeshData Triangle()
{
    MeshData m;
    float v[3][8] = {{-1, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 0, 0, 1, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 1, 0}};
    m.vertices.resize(sizeof v);
    std::memcpy(m.vertices.data(), v, sizeof v);
    m.indices = {0, 1, 2};
    m.texture = "hull.tga";
    m.boxMin[0] = -1;
    m.boxMax[0] = 1;
    m.boxMax[1] = 1;
    return m;
}

// Overwrites four bytes in place without a bounds check, so at + 4 must lie within the image.
void Put32(std::vector<BYTE>& b, std::size_t at, DWORD v)
{
    std::memcpy(b.data() + at, &v, 4);
}

} // namespace

TEST(MeshFile, VertexSizes)
{
    // The size is the sum of the parts the format bits select. 0x152 is position 12, normal 12,
    // diffuse 4 and one texture set 8, which makes 36.
    EXPECT_EQ(GetVertexSize(0x152), 36);
    EXPECT_EQ(GetVertexSize(0x1E2), 32);
    EXPECT_EQ(GetVertexSize(0x112), 32);
    EXPECT_EQ(GetVertexSize(0x1C4), 32);
    EXPECT_EQ(GetVertexSize(0x00E), 32); // five blend weights
}

TEST(MeshFile, TextureNameRule)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"a", "a.jpg"}, {"a.tga", "a.jpg"}, {"a.dds", "a.dds.jpg"}, {"a.b.c", "a.jpg"}, {"x.jpg", "x.jpg"}};
    // The "a.b.c" case shows that the cut is at the first dot; a cut at the last would give
    // "a.b.jpg". A .dds name keeps its extension and gets .jpg behind it.
    for (auto c : cases) {
        char out[64];
        ASSERT_TRUE(MeshTextureName(c.in, out, sizeof out));
        EXPECT_STREQ(out, c.out);
    }
    char small[6];
    EXPECT_FALSE(MeshTextureName("abcd", small, sizeof small)); // "abcd.jpg" needs 9 bytes
}

TEST(MeshFile, ConvertVerticesMapsParts)
{
    // xyz + diffuse -> xyz + normal + diffuse + specular + 2 texture sets.
    DWORD src[2][4] = {{1, 2, 3, 0xFF00FF00}, {4, 5, 6, 7}};
    // As 32-bit words the target is position 0-2, normal 3-5, diffuse 6, specular 7 and the
    // texture sets 8-11, hence the 12 columns of dst.
    DWORD dstFvf = 0x2D2; // xyz, normal, diffuse, specular, 2 sets
    DWORD srcFvf = 0x042;
    ASSERT_EQ(GetVertexSize(dstFvf), 48);
    DWORD dst[2][12];
    // The filler differs from both expected defaults, zero and white, so a word the conversion
    // skips cannot pass by chance.
    std::memset(dst, 0xAB, sizeof dst);
    ConvertVertices(dstFvf, dst, srcFvf, src, 2);
    EXPECT_EQ(dst[0][0], 1u);
    EXPECT_EQ(dst[0][3], 0u);          // normal: not in the source
    EXPECT_EQ(dst[0][6], 0xFF00FF00u); // diffuse copied
    EXPECT_EQ(dst[0][7], 0xFFFFFFFFu); // specular: white
    EXPECT_EQ(dst[1][11], 0u);         // no source set to repeat
    EXPECT_EQ(dst[1][2], 6u);
}

TEST(MeshFile, WrittenFilesPassTheirChecks)
{
    auto vcn = WriteVcnMesh(Triangle());
    EXPECT_EQ(CheckVcn(vcn.data(), vcn.size()), nullptr);
    float c[3] = {1, 2, 3};
    auto tree = WriteVcnHierarchy({"hull.vcn", "mast.vcn"}, c, 4);
    EXPECT_EQ(CheckVcn(tree.data(), tree.size()), nullptr);
    auto ogf = WriteOgfMesh(Triangle());
    ASSERT_EQ(CheckOgfChunks(ogf.data(), ogf.size()), nullptr);
    OgfReader r{"x", ogf.data(), false, 0, static_cast<int>(ogf.size())};
    // The result is the size of the chunk's body, here six floats, and r.position is left at its
    // first byte. An absent chunk gives 0, as the children lookup below shows.
    EXPECT_EQ(FindChunk(r, kChunkBox), 24u);
    float box[6];
    std::memcpy(box, ogf.data() + r.position, sizeof box);
    EXPECT_EQ(box[3], 1.0f);
    // A 4-byte count followed by three 16-bit indices.
    EXPECT_EQ(FindChunk(r, kChunkIndices), 4u + 6);
    EXPECT_EQ(FindChunk(r, kChunkChildren), 0u);
}

TEST(MeshFile, DamagedVcnIsNamed)
{
    const auto good = WriteVcnMesh(Triangle());
    // Byte offsets in the image: vertex format 4, stride 8, vertex count 12, index count 16,
    // texture name 40. The huge counts no longer fit a signed 32-bit integer once multiplied by
    // their element size, and index 3 is the first one past vertices 0 to 2.
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
    } cases[] = {
        {"short header", [](auto& b) { b.resize(100); }},
        {"truncated indices", [](auto& b) { b.resize(b.size() - 1); }},
        {"vertex count past the end", [](auto& b) { Put32(b, 12, 0x7FFFFFFF); }},
        {"index count past the end", [](auto& b) { Put32(b, 16, 0x40000000); }},
        {"stride other than the format's", [](auto& b) { Put32(b, 8, 16); }},
        {"zero stride", [](auto& b) { Put32(b, 4, 0); Put32(b, 8, 0); }},
        {"index past the vertices", [](auto& b) { b[b.size() - 2] = 3; }},
        {"unterminated texture", [](auto& b) { std::memset(b.data() + 40, 'a', 68); }},
        {"texture too long with .jpg", [](auto& b) { std::memset(b.data() + 40, 'a', 62); b[102] = 0; }},
        {"unknown type", [](auto& b) { b[0] = 7; }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so only one kind of damage is present at a time.
        auto b = good;
        c.damage(b);
        EXPECT_NE(CheckVcn(b.data(), b.size()), nullptr) << c.what;
    }
    float centre[3] = {};
    auto tree = WriteVcnHierarchy({"a"}, centre, 1);
    // The count now promises two children while one name is stored.
    Put32(tree, 108, 2);
    EXPECT_NE(CheckVcn(tree.data(), tree.size()), nullptr);
    tree = WriteVcnHierarchy({"a"}, centre, 1);
    // Filling all 64 bytes leaves the child's name without a terminating zero.
    std::memset(tree.data() + 172, 'x', 64);
    EXPECT_NE(CheckVcn(tree.data(), tree.size()), nullptr);
}

TEST(MeshFile, DamagedChunkChains)
{
    auto ogf = WriteOgfMesh(Triangle());
    auto cut = ogf;
    // The last chunk now claims three bytes more than remain.
    cut.resize(cut.size() - 3);
    EXPECT_NE(CheckOgfChunks(cut.data(), cut.size()), nullptr);
    auto big = ogf;
    // Offset 4 is the first chunk's size. Read as a signed integer the new value is -16, so a
    // careless bound check could step backwards.
    Put32(big, 4, 0xFFFFFFF0);
    EXPECT_NE(CheckOgfChunks(big.data(), big.size()), nullptr);
    // FindChunk stops at a chunk that runs past the end instead of reading on.
    OgfReader r{"x", big.data(), false, 0, static_cast<int>(big.size())};
    EXPECT_EQ(FindChunk(r, kChunkBox), 0u);
    auto tail = ogf;
    // One stray byte is too short for an 8-byte chunk header and must be reported, while an empty
    // image counts as a valid chain.
    tail.push_back(1);
    EXPECT_NE(CheckOgfChunks(tail.data(), tail.size()), nullptr);
    EXPECT_EQ(CheckOgfChunks(nullptr, 0), nullptr);
}
