// gen-meshes: writes every mesh of the four episodes into data\meshes\ of the
// game folder: the fleet models of each size with their wreck twins, the
// scenery, the arena border and the shots. Deterministic: no clock, no
// global random state.
#include "Models.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Set once at the start of main, before the first mesh; Save joins each file name to it.
fs::path g_out;
// Counts the meshes refused by Save and SaveMesh. A refusal doesn't stop the run, so one run
// reports them all, and main turns a non-zero count into exit code 1.
int g_failures = 0;

void Save(const std::string& name, const std::vector<BYTE>& bytes)
{
    // The length test comes first because size() - 4 would wrap around for a shorter name. The
    // suffix alone decides which checker runs.
    bool ogf = name.size() > 4 && name.compare(name.size() - 4, 4, ".ogf") == 0;
    // Both checkers return null for good bytes or a text naming the problem. The check runs before
    // the file is opened, so refused bytes never replace an existing mesh.
    const char* problem = ogf ? CheckOgfChunks(bytes.data(), bytes.size()) : CheckVcn(bytes.data(), bytes.size());
    if (problem) {
        std::fprintf(stderr, "gen-meshes: %s: %s\n", name.c_str(), problem);
        ++g_failures;
        return;
    }
    std::ofstream(g_out / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
}

void SaveMesh(const std::string& name, const MeshBuilder& mesh, const std::string& texture)
{
    // Tested before the conversion, so an oversized mesh is only reported. Exactly 65535 vertices
    // still pass.
    if (mesh.vertices.size() > 65535) {
        std::fprintf(stderr, "gen-meshes: %s: %zu vertices\n", name.c_str(), mesh.vertices.size());
        ++g_failures;
        return;
    }
    MeshData data = mesh.ToMesh(texture);
    // The name needs at least four characters here: with fewer, the position wraps and compare
    // throws. Every caller passes a name with its extension.
    bool ogf = name.compare(name.size() - 4, 4, ".ogf") == 0;
    Save(name, ogf ? WriteOgfMesh(data) : WriteVcnMesh(data));
}

// The model as one mesh file per part and a hierarchy file naming them.
void SaveModel(const std::string& stem, const Model& model, const char* ext, const std::string& tail = "")
{
    std::vector<std::string> children;
    // The box starts inside out, so the first part's corners replace all six values and later
    // parts can only widen it.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const Part& p : model.parts) {
        // A part without indices gets no file, no entry in the hierarchy and no share in the box.
        if (p.mesh.indices.empty())
            continue;
        // The tail goes after the part name. With stem "gal3" and tail "_2", a part "x" becomes
        // gal3_x_2.vcn and the hierarchy gal3_2.vcn.
        std::string child = stem + "_" + p.name + tail + ext;
        SaveMesh(child, p.mesh, p.texture);
        children.push_back(child);
        MeshData d = p.mesh.ToMesh(p.texture);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], d.boxMin[a]);
            hi[a] = std::max(hi[a], d.boxMax[a]);
        }
    }
    std::string name = stem + tail + ext;
    if (std::string(ext) == ".ogf") {
        Save(name, WriteOgfHierarchy(children, lo, hi));
    } else {
        // This format takes a centre and a radius instead of two corners. The radius is half the
        // box's diagonal: sides of 2, 4 and 4 add 1 + 4 + 4 = 9, so r is 3.
        float c[3], r = 0;
        for (int a = 0; a < 3; ++a) {
            c[a] = (lo[a] + hi[a]) / 2;
            r += (hi[a] - lo[a]) * (hi[a] - lo[a]) / 4;
        }
        Save(name, WriteVcnHierarchy(children, c, std::sqrt(r)));
    }
}

void Fleet(const char* prefix, Model (*make)(int), const char* ext, const WreckStyle& wreck)
{
    for (int size = 1; size <= 4; ++size) {
        std::string stem = prefix + std::to_string(size);
        Model model = make(size);
        SaveModel(stem, model, ext);
        // The wreck is made from the same model as the intact ship, so the pair matches. The last
        // number is 17, 34, 51 or 68: different for each size, the same in every run.
        SaveModel(stem, MakeWreck(model, wreck, 17 * size), ext, "_2");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-meshes GAME_FOLDER [DATA_SOURCE]\n");
        return 2;
    }
    g_out = fs::path(argv[1]) / "data" / "meshes";
    fs::create_directories(g_out);

    WreckStyle sea;
    sea.roll = 0.35f;
    sea.pitch = 0.12f;
    sea.sink = 0.14f;
    WreckStyle space;
    space.roll = 0.7f;
    space.pitch = 0.25f;
    space.sink = 0.2f;
    space.dent = 0.04f;
    space.tear = 0.25f;
    Fleet("gal", Galley, ".vcn", sea);
    Fleet("sail", SailShip, ".vcn", sea);
    Fleet("now", Spacecraft, ".ogf", space);
    Fleet("fut", Starship, ".ogf", space);

    // Sea scenery, with reflections of what stands out of the water.
    SaveMesh("sea_water.ogf", Water(320, 64, 40), "sea_water.jpg");
    SaveMesh("sky_day.vcn", SkyDome(160, false), "sky_day.jpg");
    SaveMesh("sky_dusk.vcn", SkyDome(160, false), "sky_dusk.jpg");
    // Both sizes grow with i: the first island gets 5.5 and 2.2, the third 8.5 and 3.4. The
    // reflection is mirrored from the same builder, so it can't differ from its island.
    for (int i = 1; i <= 3; ++i) {
        MeshBuilder island = Island(i * 31, 4.0f + 1.5f * static_cast<float>(i), 1.6f + 0.6f * static_cast<float>(i));
        std::string name = "island" + std::to_string(i);
        SaveMesh(name + ".vcn", island, "island.jpg");
        SaveMesh(name + "_r.vcn", MirrorBelowWater(island), "island.jpg");
    }
    SaveMesh("lighthouse.vcn", Lighthouse(), "lighthouse.jpg");
    SaveMesh("lighthouse_r.vcn", MirrorBelowWater(Lighthouse()), "lighthouse.jpg");
    SaveMesh("gull.vcn", Gull(), "gull.jpg");

    // Space scenery.
    SaveMesh("space_sky.vcn", SkyDome(170, true), "space_sky.jpg");
    SaveMesh("planet.ogf", Planet(30), "planet.jpg");
    SaveMesh("gasgiant.ogf", Planet(34), "gasgiant.jpg");
    SaveMesh("gasring.ogf", Ring(44, 70), "gasring.jpg");
    for (int i = 1; i <= 4; ++i)
        SaveMesh("asteroid" + std::to_string(i) + ".ogf", Asteroid(i * 13, 0.6f + 0.35f * static_cast<float>(i)),
                 "asteroid.jpg");
    SaveMesh("station.ogf", Station(), "station.jpg");

    SaveMesh("border.ogf", Border(), "border.jpg");

    SaveMesh("bool.ogf", Ball(), "ball.jpg");
    SaveMesh("bomb1.ogf", Bomb(), "bomb.jpg");
    SaveMesh("rocket.ogf", Rocket(), "rocket.jpg");
    SaveMesh("lght.ogf", LightBolt(), "bolt.jpg");
    return g_failures ? 1 : 0;
}
