// Mesh files through LoadVisual: both formats and both kinds, the texture
// rule, drawing, and damaged or self-naming files.
#include "SceneFixture.h"

#include "engine/TextureManager.h"
#include "scene/MeshFile.h"
#include "scene/Visual.h"

#include <cstring>
#include <functional>

namespace {

// Four vertices and two triangles, 0-1-2 and 0-2-3, shifted along x by x0. The box is set by hand
// to match: x0 to x0 + 2 in x, up to 0.5 in y because the last vertex is raised, and up to 1 in z.
MeshData Quad(float x0, const char* texture)
{
    MeshData m;
    float v[4][8] = {{x0, 0, 0, 0, 1, 0, 0, 0}, {x0, 0, 1, 0, 1, 0, 0, 1}, {x0 + 1, 0, 1, 0, 1, 0, 1, 1},
                     {x0 + 2, 0.5f, 0, 0, 1, 0, 1, 0}};
    m.vertices.resize(sizeof v);
    std::memcpy(m.vertices.data(), v, sizeof v);
    m.indices = {0, 1, 2, 0, 2, 3};
    m.texture = texture;
    m.boxMin[0] = x0;
    m.boxMax[0] = x0 + 2;
    m.boxMax[1] = 0.5f;
    m.boxMax[2] = 1;
    return m;
}

void Put32(std::vector<BYTE>& b, std::size_t at, DWORD v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// The offset of chunk id's size field in an .ogf image.
std::size_t ChunkAt(const std::vector<BYTE>& b, DWORD id)
{
    // Walks the chain from header to header. The result is where the 8-byte header begins, so
    // callers add 4 to reach the size and 8 to reach the body.
    std::size_t pos = 0;
    while (pos + 8 <= b.size()) {
        DWORD c, s;
        std::memcpy(&c, &b[pos], 4);
        std::memcpy(&s, &b[pos + 4], 4);
        if (c == id)
            return pos;
        // The stored size leaves out the header, hence the extra 8.
        pos += 8 + s;
    }
    // Callers use the result as an index without testing it, so they must ask for chunks the image
    // holds.
    return std::string::npos;
}

// Works on its own copy and removes header and body together, which keeps the rest a well-formed
// chain. The chunk must be present.
std::vector<BYTE> Without(std::vector<BYTE> b, DWORD id)
{
    std::size_t at = ChunkAt(b, id);
    DWORD s;
    std::memcpy(&s, &b[at + 4], 4);
    b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 8 + s));
    return b;
}

class VisualTest : public SceneFixture {};

} // namespace

TEST_F(VisualTest, NamesPickTheReader)
{
    WriteMesh("ship1.vcn", WriteVcnMesh(Quad(-3, "hull")));
    WriteMesh("boat.ogf", WriteOgfMesh(Quad(0, "deck.tga")));
    // The name is lower-cased and, having no extension, gets .vcn.
    CVisual* a = LoadVisual("Ship1");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->path, "data\\meshes\\ship1.vcn");
    // Vertices at negative x: the box and centre follow them.
    EXPECT_FLOAT_EQ(a->boxMax[0], -1);
    // The middle of the box, (-3 + -1) / 2.
    EXPECT_FLOAT_EQ(a->header.centre[0], -2);
    EXPECT_STREQ(a->header.texture, "hull.jpg");
    CVisual* b = LoadVisual("BOAT.OGF");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(TextureManager.Get(b->iTexture)->name, "deck.jpg");
    EXPECT_EQ(LoadVisual("model.x"), nullptr);
    EXPECT_EQ(LoadVisual("missing"), nullptr); // a missing .vcn is no visual
    // A fatal error reaches the test as a thrown int. A missing .ogf is fatal, whereas a missing
    // .vcn only gives a null pointer.
    EXPECT_THROW(LoadVisual("missing.ogf"), int);
    delete a;
    delete b;
}

TEST_F(VisualTest, HierarchiesInBothFormatsDrawEveryChild)
{
    WriteTexture("same.jpg");
    WriteMesh("a.vcn", WriteVcnMesh(Quad(0, "same")));
    WriteMesh("b.ogf", WriteOgfMesh(Quad(1, "same")));
    float c[3] = {1, 2, 3};
    // The tree crosses formats at both levels: an .ogf hierarchy holds a .vcn one, which holds a
    // mesh of each kind and a name with no file behind it.
    WriteMesh("pair.vcn", WriteVcnHierarchy({"a.vcn", "b.ogf", "gone.vcn"}, c, 5));
    float lo[3] = {0, 0, 0}, hi[3] = {3, 1, 1};
    WriteMesh("pair2.ogf", WriteOgfHierarchy({"pair.vcn"}, lo, hi));
    CVisual* v = LoadVisual("pair2.ogf");
    ASSERT_NE(v, nullptr);
    auto* top = dynamic_cast<CHierarchyMesh*>(v);
    ASSERT_NE(top, nullptr);
    // This has to stop the test on failure, because the next line indexes the list.
    ASSERT_EQ(top->children.count, 1);
    auto* pair = dynamic_cast<CHierarchyMesh*>(top->children[0]);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->children.count, 2); // the missing child leaves no hole
    EXPECT_FLOAT_EQ(pair->header.centre[2], 3); // as stored for a hierarchy
    // The counter runs on across draws, so only the difference counts: two quads of two triangles
    // each.
    int before = Device.iPrimitives;
    // Emptying the recorded calls first limits the counts below to this one frame.
    RenderNullClearCalls();
    pD3DDevice->BeginScene();
    EXPECT_EQ(v->Render(1.0f), 4);
    pD3DDevice->EndScene();
    EXPECT_EQ(Device.iPrimitives - before, 4);
    EXPECT_EQ(Count("Draw 4"), 2);
    EXPECT_EQ(Count("Texture 0 set"), 1); // one texture for both: bound once
    // Only the root is deleted here; the test never deletes the children itself.
    delete v;
}

TEST_F(VisualTest, MeshesNamingThemselvesAreRefused)
{
    float c[3] = {};
    WriteMesh("loop.vcn", WriteVcnHierarchy({"loop.vcn"}, c, 1));
    // The cycle here is indirect and changes format on the way: x names y, and y names x again.
    // Comparing a child with its direct parent alone would miss it.
    WriteMesh("x.vcn", WriteVcnHierarchy({"y.ogf"}, c, 1));
    float lo[3] = {}, hi[3] = {1, 1, 1};
    WriteMesh("y.ogf", WriteOgfHierarchy({"x.vcn", "leaf.vcn"}, lo, hi));
    WriteMesh("leaf.vcn", WriteVcnMesh(Quad(0, "t")));
    CVisual* loop = LoadVisual("loop.vcn");
    ASSERT_NE(loop, nullptr);
    // Only the offending child is dropped; the hierarchy itself still loads, empty.
    EXPECT_EQ(dynamic_cast<CHierarchyMesh*>(loop)->children.count, 0);
    CVisual* x = LoadVisual("x.vcn");
    auto* y = dynamic_cast<CHierarchyMesh*>(dynamic_cast<CHierarchyMesh*>(x)->children[0]);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->children.count, 1); // only the leaf
    EXPECT_NE(Log().find("Mesh names itself as its own child"), std::string::npos);
    delete loop;
    delete x;
}

TEST_F(VisualTest, DamagedFilesEndClearly)
{
    // .vcn: no visual and a log line.
    auto vcn = WriteVcnMesh(Quad(0, "t"));
    // Offset 12 is the vertex count: 1000 claimed, four stored.
    Put32(vcn, 12, 1000);
    WriteMesh("bad.vcn", vcn);
    EXPECT_EQ(LoadVisual("bad.vcn"), nullptr);
    EXPECT_NE(Log().find("Damaged mesh file data\\meshes\\bad.vcn"), std::string::npos);

    // .ogf: missing chunks are the failure value, damaged ones a fatal error.
    const auto good = WriteOgfMesh(Quad(0, "t"));
    // Offsets are from the chunk header. The vertex chunk has its count at 12; the index chunk has
    // its count at 8 and the first index at 12, where 77 is far beyond the four vertices. The
    // header chunk's type is the second byte of its body, at 9.
    struct Case {
        const char* name;
        std::function<std::vector<BYTE>()> make;
    } cases[] = {
        {"no4.ogf", [&] { return Without(good, kChunkBlock); }},
        {"no6.ogf", [&] { return Without(good, kChunkBox); }},
        {"no1.ogf", [&] { return Without(good, kChunkHeader); }},
        {"no7.ogf", [&] { return Without(good, kChunkVertices); }},
        {"cut.ogf", [&] { auto b = good; b.resize(b.size() - 5); return b; }},
        {"size.ogf", [&] { auto b = good; Put32(b, ChunkAt(b, kChunkBox) + 4, 0xFFFFFFF0); return b; }},
        {"count.ogf", [&] { auto b = good; Put32(b, ChunkAt(b, kChunkVertices) + 12, 99999); return b; }},
        {"index.ogf", [&] { auto b = good; b[ChunkAt(b, kChunkIndices) + 12] = 77; return b; }},
        {"icount.ogf", [&] { auto b = good; Put32(b, ChunkAt(b, kChunkIndices) + 8, 500); return b; }},
        {"type.ogf", [&] { auto b = good; b[ChunkAt(b, kChunkHeader) + 9] = 5; return b; }},
        {"name.ogf", [&] {
             auto b = good;
             std::size_t at = ChunkAt(b, kChunkTexture);
             DWORD s;
             // The size is read from the image because it depends on the length of the name.
             // Filling the whole body removes the terminating zero.
             std::memcpy(&s, &b[at + 4], 4);
             std::memset(&b[at + 8], 'a', s);
             return b;
         }},
    };
    for (const Case& c : cases) {
        WriteMesh(c.name, c.make());
        // Should the load succeed after all, the delete frees the visual while the missing
        // exception fails the test.
        EXPECT_THROW(delete LoadVisual(c.name), int) << c.name;
    }
    // Without chunk 2 a mesh has no texture and clears the stage.
    WriteTexture("t.jpg");
    WriteMesh("bare.ogf", Without(good, kChunkTexture));
    CVisual* bare = LoadVisual("bare.ogf");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->iTexture, -1);
    TextureManager.Bind(0);
    delete bare;
    float lo[3] = {}, hi[3] = {1, 1, 1};
    auto tree = WriteOgfHierarchy({"a", "b"}, lo, hi);
    // The first word of the children body is the count, raised to nine with two names stored.
    Put32(tree, ChunkAt(tree, kChunkChildren) + 8, 9);
    WriteMesh("tree.ogf", tree);
    EXPECT_THROW(delete LoadVisual("tree.ogf"), int);
}

#include "engine/Config.h"
#include "scene/SceneObject.h"

TEST_F(VisualTest, ObjectsDrawTheirWreckWhenItExists)
{
    WriteTexture("t.jpg");
    WriteMesh("boat.ogf", WriteOgfMesh(Quad(0, "t")));
    MeshData wreck = Quad(0, "t");
    // One triangle instead of two makes the wreck's draw call, with 3 indices, distinguishable
    // from the whole boat's, with 6.
    wreck.indices = {0, 1, 2};
    WriteMesh("boat_2.ogf", WriteOgfMesh(wreck));
    WriteMesh("buoy.ogf", WriteOgfMesh(Quad(0, "t"))); // no wreck: no second visual, not fatal
    CConfig config("[boat]\nvisual = boat.ogf\n[buoy]\nvisual = buoy.ogf\nlighting = 0\n", 0, 1);
    CSceneObject boat, buoy;
    boat.Load(&config, "boat");
    buoy.Load(&config, "buoy");
    ASSERT_NE(boat.secondVisual, nullptr);
    EXPECT_EQ(buoy.secondVisual, nullptr);
    boat.visible = buoy.visible = true;
    // The buoy has no second visual, so the flag must leave it drawing its first one.
    boat.useSecondVisual = buoy.useSecondVisual = true;
    pD3DDevice->BeginScene();
    RenderNullClearCalls();
    boat.Render();
    auto calls = RenderNullCalls();
    pD3DDevice->EndScene();
    // The material reaches the device before the draw (unchanged states never do).
    auto at = [&](const std::string& p) {
        // Gives the index of the first call starting with p, or the number of calls if there is
        // none. A missing draw would therefore satisfy the comparison below, which is why the
        // draws are also counted.
        return std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(p, 0) == 0; }) -
               calls.begin();
    };
    EXPECT_LT(at("Material"), at("Draw"));
    EXPECT_EQ(Count("Draw 4 0x112 4 3"), 1); // the wreck's one triangle
    pD3DDevice->BeginScene();
    RenderNullClearCalls();
    buoy.Render();
    pD3DDevice->EndScene();
    EXPECT_EQ(Count("Draw 4 0x112 4 6"), 1);
    // Stage 0, colour operation, select the first argument.
    EXPECT_EQ(Count("StageState 0 1 2"), 1); // unlit: the texture's colour alone
    // The device goes and comes back: the visuals with it.
    Device.Destroy();
    // The object drops its visuals with the device and loads them anew afterwards, so a pointer to
    // a visual taken before the loss must not be used after it.
    EXPECT_EQ(boat.firstVisual, nullptr);
    Device.Create();
    EXPECT_NE(boat.firstVisual, nullptr);
    EXPECT_NE(boat.secondVisual, nullptr);
}

TEST_F(VisualTest, ConvertedVertexBuffers)
{
    // Position, normal and one texture set into position, diffuse and the set.
    float src[2][8] = {{1, 2, 3, 0, 1, 0, 0.25f, 0.5f}, {4, 5, 6, 0, 1, 0, 0.75f, 1}};
    // 12 bytes of position, 4 of diffuse and 8 of coordinates make 24 bytes, six words a vertex.
    // The second vertex thus starts at word 6 and its coordinates at word 10.
    DWORD dstFvf = kFvfXyz | kFvfDiffuse | kFvfTex1;
    IDirect3DVertexBuffer7* vb = CreateConvertedVertexBuffer(dstFvf, kFvfXyz | kFvfNormal | kFvfTex1, 2, src, false);
    ASSERT_NE(vb, nullptr);
    D3DVERTEXBUFFERDESC desc{};
    // Direct3D expects the caller to fill in the structure's size before the call.
    desc.dwSize = sizeof desc;
    ASSERT_EQ(vb->GetVertexBufferDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.dwCaps, DWORD(D3DVBCAPS_WRITEONLY | D3DVBCAPS_SYSTEMMEMORY)); // no hardware transform here
    EXPECT_EQ(desc.dwNumVertices, 2u);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(DDLOCK_WAIT, &data, nullptr), D3D_OK);
    const DWORD* w = static_cast<const DWORD*>(data);
    float f[3];
    std::memcpy(f, w + 6, sizeof f); // second vertex: 3 position words, diffuse, 2 coordinates
    EXPECT_EQ(f[0], 4);
    EXPECT_EQ(w[3], 0xFFFFFFFFu); // diffuse the source lacks is white
    float uv[2];
    std::memcpy(uv, w + 10, sizeof uv);
    EXPECT_EQ(uv[0], 0.75f);
    EXPECT_EQ(uv[1], 1);
    // The word pointer leads into the locked memory, so all reading has to be finished by now.
    vb->Unlock();
    vb->Release();
}
