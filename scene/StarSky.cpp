/*
 * Makes a sky of small coloured quads, either at random or from a saved star file, and draws it as
 * one indexed triangle list. Three arrays run in parallel: a star has one record, four vertices
 * and six indices, and generating, reading, saving and twinkling all rely on that. The records
 * keep the base colours, while the vertices carry the flickering ones. A star file that fails its
 * checks is replaced by a generated sky.
 */
#include "scene/StarSky.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/TextureManager.h"

#include <platform/files.h>
#include <platform/system.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265f;
constexpr DWORD kStarFormat = D3DFVF_LVERTEX;

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

// Longer values than the field are cut, not run past it.
template <std::size_t N>
void CopyName(char (&to)[N], const char* from)
{
    const std::size_t n = std::min(std::strlen(from), N - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

bool Flag(CConfig* config, const char* section, const char* key, bool def)
{
    int value = def ? 1 : 0;
    config->ReadFlags(section, key, BoolTable, &value);
    return value != 0;
}

// A cache file is written only inside the game folder: a relative path that
// never climbs out of it.
bool InsideGameFolder(const char* path)
{
    // Refuses an empty path, a leading slash or backslash, and a drive prefix such as "C:".
    if (!path[0] || path[0] == '/' || path[0] == '\\' || (path[0] && path[1] == ':'))
        return false;
    const char* part = path;
    // The closing zero counts as a separator, so a last part of ".." is caught as well. Only a
    // part that is exactly ".." is refused: "a/../b" fails, "a..b" passes.
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (!*p)
                return true;
            part = p + 1;
        }
    }
}

std::uint32_t ClockSeed() { return timeGetTime(); }

} // namespace

// The seed source is a replaceable function pointer; GenerateStars calls it once per sky.
std::uint32_t (*CStarSky::pfnSeedClock)() = ClockSeed;

CStarSky::CStarSky(CConfig* config, const char* section)
{
    if (!config->SectionExists(section))
        ThrowFailure();
    CSceneNode::Load(config, section);
    char value[kConfigValueSize];
    if (!config->GetString(section, "name", value))
        ThrowFailure();
    CopyName(name, value);
    priority = config->GetInt(section, "priority", 0);
    starCount = config->GetInt(section, "star_count", 200);
    maxBrightness = config->GetFloat(section, "max_brightness", 1.0f);
    skyRadius = config->GetFloat(section, "sky_radius", 10.0f);
    // An angle in radians; the default is 45 degrees.
    maxHeight = config->GetFloat(section, "max_height", kPi / 4);
    if (config->GetString(section, "save_name", value))
        CopyName(saveName, value);
    preload = Flag(config, section, "preload", false);
    postsave = Flag(config, section, "postsave", false);
    if (config->GetString(section, "texture", value))
        CopyName(textureName, value);
    if (preload)
        LoadStars(saveName);
    else
        GenerateStars();
    // Needs textureName, so it comes after the settings are read.
    OnDeviceCreate();
    kind = 11;
}

CStarSky::~CStarSky()
{
    LogLine("Destroy stars");
    // Saving reads the arrays, so it has to come before they are freed.
    if (postsave)
        SaveStars(saveName);
    OnDeviceDestroy();
    stars.Free();
    indices.Free();
    vertices.Free();
}

void CStarSky::OnDeviceCreate()
{
    // A texture already held is kept, so repeated calls do not acquire it twice.
    if (texture < 0)
        texture = TextureManager.Acquire(textureName, true);
}

void CStarSky::OnDeviceDestroy()
{
    // Reset, so that the destructor after a device loss releases nothing twice.
    if (texture >= 0)
        TextureManager.Release(texture);
    texture = -1;
}

void CStarSky::GenerateStars()
{
    // The stars are appended below, so an earlier sky has to be emptied first.
    stars.count = 0;
    SRand(pfnSeedClock());
    // The indices are 16-bit, and the last vertex is 4n - 1, so kMaxStars must not go above 16384
    // or the index casts would wrap.
    const int n = starCount < 0 ? 0 : starCount > kMaxStars ? kMaxStars : starCount;
    if (n != starCount)
        LogPrintf("! Star count %d out of range, %d stars made", starCount, n);
    starCount = n;
    for (int i = 0; i < n; ++i) {
        const float a = RandUnit() * 2 * kPi;
        // With maxHeight at 45 degrees e runs from 45 down towards -225, and a draw of 0.5 gives
        // -90, straight down. Past -90 the cosine turns negative and the star lands on the
        // opposite side, climbing again to 45 at the far end, so the cap above 45 degrees stays
        // empty.
        const float e = maxHeight - 2 * RandUnit() * (kPi - maxHeight);
        StarRecord s{};
        s.x = skyRadius * std::cos(e) * std::sin(a);
        s.y = skyRadius * std::sin(e);
        s.z = skyRadius * std::cos(e) * std::cos(a);
        s.twinklePhase = RandUnit();
        s.twinkleSpeed = RandUnit();
        std::uint32_t color = 0xFFCCCCCCu;
        // A coin toss per channel lifts 0xCC to 0xFF: red alone gives 0xFFFFCCCC. When no channel
        // is lifted the star becomes pure white instead of grey.
        for (int shift : {16, 8, 0})
            if (Rand() & 1)
                color |= 0xFFu << shift;
        s.color = color == 0xFFCCCCCCu ? 0xFFFFFFFFu : color;
        stars.Append(s);
    }
    indices.SetCount(6 * n);
    vertices.SetCount(4 * n);
    for (int i = 0; i < n; ++i) {
        const StarRecord& s = stars[i];
        const D3DVECTOR p{s.x, s.y, s.z};
        const D3DVECTOR dir = Normalized(p);
        // The helper axis must not be near parallel to dir, or the cross product would shrink to
        // almost nothing; close to the vertical, z replaces y.
        const D3DVECTOR h = std::fabs(dir.y) < 0.9f ? D3DVECTOR{0, 1, 0} : D3DVECTOR{0, 0, 1};
        const float k = 0.5f + RandUnit();
        const D3DVECTOR side = Cross(dir, h);
        // Neither axis is normalised again: both are as long as the sine of the angle between dir
        // and h. A star at dir.y = 0.6 gets axes of length 0.8 before k scales them.
        const D3DVECTOR up = Cross(dir, side);
        const D3DVECTOR A{side.x * k, side.y * k, side.z * k};
        const D3DVECTOR B{up.x * k, up.y * k, up.z * k};
        const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}; // (B, A) signs
        const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int c = 0; c < 4; ++c) {
            const float b = corner[c][0], at = corner[c][1];
            // The two plain zeros fill the reserved word and the specular colour.
            vertices[4 * i + c] = {p.x + b * B.x + at * A.x, p.y + b * B.y + at * A.y, p.z + b * B.z + at * A.z, 0,
                                   s.color, 0, uv[c][0], uv[c][1]};
        }
        const int base = 4 * i;
        // Two triangles sharing the diagonal from corner 0 to corner 2; star 1 gets 4, 6, 5 and 4,
        // 7, 6.
        const WORD quad[6] = {static_cast<WORD>(base), static_cast<WORD>(base + 2), static_cast<WORD>(base + 1),
                              static_cast<WORD>(base), static_cast<WORD>(base + 3), static_cast<WORD>(base + 2)};
        std::memcpy(&indices[6 * i], quad, sizeof quad);
    }
}

// Checks the whole file before changing a member, so a refused file leaves the present arrays as
// they were.
bool CStarSky::ReadStars(const BYTE* data, std::size_t size, const char** why)
{
    std::uint32_t n = 0;
    if (size < 4) {
        *why = "no star count";
        return false;
    }
    std::memcpy(&n, data, 4);
    // Checked before the count enters the size sums, the pointer offsets and the cast to int
    // below.
    if (n > static_cast<std::uint32_t>(kMaxStars)) {
        *why = "too many stars";
        return false;
    }
    if (size != StarFileSize(n)) {
        *why = "the size does not fit the star count";
        return false;
    }
    // The layout is count, records, vertices, indices. For two stars the records start at byte 4,
    // the vertices at 132, the indices at 388, and the end is 412.
    const BYTE* at = data + 4;
    const BYTE* vertexBytes = at + 64 * static_cast<std::size_t>(n);
    const BYTE* indexBytes = vertexBytes + 128 * static_cast<std::size_t>(n);
    // The draw reads the vertices the indices name: none may lie past them.
    for (std::size_t i = 0; i < 6 * static_cast<std::size_t>(n); ++i) {
        WORD index;
        // Copied out byte by byte, since the file buffer need not be aligned for a WORD.
        std::memcpy(&index, indexBytes + 2 * i, 2);
        if (index >= 4 * n) {
            *why = "an index past the vertices";
            return false;
        }
    }
    const int count = static_cast<int>(n);
    stars.SetCount(count);
    vertices.SetCount(4 * count);
    indices.SetCount(6 * count);
    // Empty arrays may have null data, which memcpy must not be given even for zero bytes.
    if (count) {
        std::memcpy(stars.data, at, 64 * static_cast<std::size_t>(n));
        std::memcpy(vertices.data, vertexBytes, 128 * static_cast<std::size_t>(n));
        std::memcpy(indices.data, indexBytes, 12 * static_cast<std::size_t>(n));
    }
    // The count from the file replaces the configured star_count.
    starCount = count;
    return true;
}

// Writes the layout that ReadStars expects; the two must change together. The 192 below is 64
// bytes of record plus 128 of vertices per star.
std::vector<BYTE> CStarSky::StarBytes() const
{
    const std::uint32_t n = static_cast<std::uint32_t>(stars.count);
    std::vector<BYTE> bytes(StarFileSize(n));
    std::memcpy(bytes.data(), &n, 4);
    if (n) {
        std::memcpy(bytes.data() + 4, stars.data, 64 * static_cast<std::size_t>(n));
        std::memcpy(bytes.data() + 4 + 64 * static_cast<std::size_t>(n), vertices.data, 128 * static_cast<std::size_t>(n));
        std::memcpy(bytes.data() + 4 + 192 * static_cast<std::size_t>(n), indices.data, 12 * static_cast<std::size_t>(n));
    }
    return bytes;
}

void CStarSky::LoadStars(const char* path)
{
    LogPrintf("Load stars from: %s", path);
    // Starts at 0, so if no size is filled in, ReadStars refuses before it touches the data.
    DWORD size = 0;
    bool owned = false;
    BYTE* data = LoadFile(path, size, owned);
    const char* why = "";
    const bool ok = ReadStars(data, size, &why);
    // ReadStars has copied what it needs, and why points to string literals, so both outlive the
    // buffer. A buffer not marked as owned is left alone.
    if (owned)
        std::free(data);
    if (!ok) {
        LogPrintf("! Damaged star file %s (%s): a new sky is made", path, why);
        GenerateStars();
    }
}

bool CStarSky::SaveStars(const char* path)
{
    LogPrintf("Save stars to \"%s\"", path);
    if (!InsideGameFolder(path)) {
        LogPrintf("! Stars not saved: \"%s\" lies outside the game folder", path);
        return false;
    }
    const std::vector<BYTE> bytes = StarBytes();
    std::FILE* f = OpenFile(path, "wb");
    if (!f) {
        LogPrintf("! Cannot write the stars to \"%s\"", path);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes the last buffered bytes, so a full disk may show up only here. fclose stands
    // first in the test so that the file is closed after a short write too.
    if (std::fclose(f) != 0 || !written) {
        LogPrintf("! Cannot write the stars to \"%s\"", path);
        return false;
    }
    return true;
}

void CStarSky::Twinkle()
{
    for (int i = 0; i < stars.count && 4 * i + 3 < vertices.count; ++i) {
        // One factor for the three channels keeps the star's hue. A draw of 0.5 gives 0.85, which
        // takes 0xFF to 216 and 0xCC to 173.
        const float x = 0.7f + 0.3f * RandUnit();
        // Scaled from the record, not from the vertex, or the sky would grow darker with each
        // frame.
        const std::uint32_t c = stars[i].color;
        auto scaled = [&](int shift) {
            return static_cast<std::uint32_t>(static_cast<float>((c >> shift) & 0xFF) * x) << shift;
        };
        const std::uint32_t lit = (c & 0xFF000000u) | scaled(16) | scaled(8) | scaled(0);
        for (int v = 0; v < 4; ++v)
            vertices[4 * i + v].color = lit;
    }
}

bool CStarSky::Update()
{
    return true;
}

void CStarSky::Render()
{
    if (!reflections || !pD3DDevice)
        return;
    Twinkle();
    if (!stars.count)
        return;
    TextureManager.Bind(texture);
    // The vertices bring their own colours and have no normals to light.
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE));
    Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &world));
    // The twinkle lives in the vertex colours: they must reach the picture,
    // whatever the object drawn before left on the stage.
    DWORD colorOp = D3DTOP_MODULATE;
    Check(pD3DDevice->GetTextureStageState(0, D3DTSS_COLOROP, &colorOp));
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
    Check(pD3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kStarFormat, vertices.data,
                                           static_cast<DWORD>(vertices.count), indices.data,
                                           static_cast<DWORD>(indices.count), 0));
    // The colour operation goes back to what was read above, while lighting is simply left on for
    // whatever is drawn next.
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, colorOp));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE));
}
