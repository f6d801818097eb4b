// CStarSky: a few hundred small textured quads on a sphere around the scene,
// twinkling by a fresh random brightness every frame. The stars are made at
// random when the object is built, or read from a cache file, and can be
// written back to it when the object goes, so a chosen sky can be kept. The
// object manager builds it from the episode's object list and draws it in its
// blended pass.
#pragma once

#include "engine/DynArray.h"
#include "scene/SceneObject.h"

#include <cstdint>
#include <vector>

// One star as it lies in memory and in the cache file (64 bytes, little-endian).
struct StarRecord {
    float x, y, z; // in the node's frame
    std::uint32_t color; // ARGB
    std::uint8_t unused[36];
    float twinklePhase;
    float twinkleSpeed;
    std::uint32_t unused2;
};
static_assert(sizeof(StarRecord) == 64, "the cache file's star record");
static_assert(sizeof(D3DLVERTEX) == 32, "the cache file's star vertex");

// Bytes of a cache file of n stars: the count, the records, four vertices and
// six indices per star.
constexpr std::size_t StarFileSize(std::size_t n) { return 4 + 204 * n; }

class CStarSky : public CSceneObject {
public:
    // Reads the section (it must exist and name the object), then loads or
    // makes the stars and acquires the texture. The caller sets visible.
    CStarSky(CConfig* config, const char* section);
    ~CStarSky() override;

    bool Update() override;
    void Render() override;
    void OnDeviceCreate() override;
    void OnDeviceDestroy() override;

    // Replaces the stars by the file's; a missing file is fatal, a damaged
    // one is logged and a new sky made instead.
    void LoadStars(const char* path);
    // False (and logged) when the file cannot be written.
    bool SaveStars(const char* path);
    void GenerateStars();
    void Twinkle();

    // The stars of a cache file's bytes; false and why when they are not a
    // whole, consistent file. Nothing changes on failure.
    bool ReadStars(const BYTE* data, std::size_t size, const char** why);
    // The cache file's bytes of the current stars.
    std::vector<BYTE> StarBytes() const;

    // The most stars one draw can index with 16-bit indices.
    static constexpr int kMaxStars = 16384;
    // Where the generator's seed comes from: the millisecond clock.
    static std::uint32_t (*pfnSeedClock)();

    int starCount = 200;
    float maxBrightness = 1.0f; // kept, never used
    float skyRadius = 10.0f;
    float maxHeight = 0.78539816f;
    int texture = -1;
    char textureName[256] = "white16.jpg";
    char saveName[256] = "data\\meshes\\stellarsky.dat";
    bool preload = false;
    bool postsave = false;
    // The quality switch for water reflections: the stars show only while it
    // is on. The object manager hands its setting down before each draw.
    bool reflections = true;
    CDynArray<StarRecord> stars;
    CDynArray<WORD> indices;
    CDynArray<D3DLVERTEX> vertices;
};
