// gen-boardmaps GAME_FOLDER DATA_SRC: the pictures of the board cells and the
// bullet holes on the screen glass, under data/maps/. Cells are see-through
// ("Has alpha channel" JPEGs) so the water and the mirrored ships show below
// the grid; the holes are cracked-glass decals with alpha.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wlynxjpeg.h>

namespace {

namespace fs = std::filesystem;

constexpr int kSize = 64;

struct Picture {
    int w, h;
    std::vector<std::uint32_t> argb;
    Picture(int w_, int h_) : w(w_), h(h_), argb(static_cast<std::size_t>(w_) * h_, 0) {}
    std::uint32_t& At(int x, int y) { return argb[static_cast<std::size_t>(y) * w + x]; }
};

// Deterministic hash noise in 0..1.
float Hash(int x, int y, int seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

std::uint32_t Argb(float a, float r, float g, float b)
{
    auto c = [](float v) { return static_cast<std::uint32_t>(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

bool Save(const fs::path& jpg, const Picture& p)
{
    const std::size_t row = static_cast<std::size_t>(p.w) * 4;
    std::vector<unsigned char> b(54 + row * p.h, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54), put32(14, 40), put32(18, static_cast<std::uint32_t>(p.w)), put32(22, static_cast<std::uint32_t>(p.h));
    b[26] = 1, b[28] = 32;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            put32(54 + static_cast<std::size_t>(p.h - 1 - y) * row + static_cast<std::size_t>(x) * 4,
                  p.argb[static_cast<std::size_t>(y) * p.w + x]);
    const fs::path bmp = fs::path(jpg).replace_extension(".bmp");
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    const bool ok = ConvertToJPEG(bmp.c_str(), jpg.c_str(), 92) != 0;
    fs::remove(bmp);
    if (!ok)
        std::fprintf(stderr, "gen-boardmaps: cannot write %s\n", jpg.c_str());
    return ok;
}

// A cell: a thin bright frame, a faint tinted inside and a mark drawn by
// `mark` (distance-based, 0..1 coverage).
template <typename Mark>
Picture Cell(float r, float g, float b, float inside, Mark mark)
{
    Picture p(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
            const float edge = std::fmin(std::fmin(u, 1 - u), std::fmin(v, 1 - v));
            const float frame = edge < 0.03f ? 1.0f : (edge < 0.06f ? (0.06f - edge) / 0.03f : 0.0f);
            const float m = mark(u - 0.5f, v - 0.5f);
            const float grain = 0.9f + 0.1f * Hash(x, y, 7);
            const float a = std::fmax(std::fmax(frame * 0.9f, inside), m * 0.9f);
            const float k = std::fmax(frame, m);
            p.At(x, y) = Argb(a, (r + (1 - r) * k * 0.7f) * grain, (g + (1 - g) * k * 0.7f) * grain,
                              (b + (1 - b) * k * 0.7f) * grain);
        }
    return p;
}

float Ring(float du, float dv, float radius, float width)
{
    const float d = std::fabs(std::sqrt(du * du + dv * dv) - radius);
    return d < width ? 1.0f - d / width : 0.0f;
}

float Cross(float du, float dv, float arm, float width)
{
    if (std::fabs(du) > arm || std::fabs(dv) > arm)
        return 0.0f;
    const float d = std::fmin(std::fabs(du - dv), std::fabs(du + dv)) * 0.7071f;
    return d < width ? 1.0f - d / width : 0.0f;
}

// Cracked glass: a bright core, radial cracks, one ring of cracks.
Picture Bullet(int seed)
{
    constexpr int kHole = 128;
    Picture p(kHole, kHole);
    const int cracks = 7 + seed;
    for (int y = 0; y < kHole; ++y)
        for (int x = 0; x < kHole; ++x) {
            const float du = (x + 0.5f) / kHole - 0.5f, dv = (y + 0.5f) / kHole - 0.5f;
            const float r = std::sqrt(du * du + dv * dv);
            const float angle = std::atan2(dv, du);
            float crack = 0;
            for (int i = 0; i < cracks; ++i) {
                const float ai = (i + 0.4f * Hash(i, seed, 3)) * 6.2831853f / cracks;
                float da = std::fabs(std::remainder(angle - ai, 6.2831853f));
                const float wiggle = 0.02f * std::sin(r * 60.0f + i);
                da = std::fabs(da + wiggle);
                const float width = 0.035f * (1.0f - r * 1.6f);
                if (width > 0 && da * r < width * 0.15f)
                    crack = std::fmax(crack, 1.0f - da * r / (width * 0.15f));
            }
            const float ring = r < 0.32f ? Ring(du, dv, 0.18f + 0.02f * Hash(seed, 1, 9), 0.008f) *
                                               (0.5f + 0.5f * Hash(static_cast<int>(angle * 20), seed, 5))
                                         : 0.0f;
            const float core = r < 0.05f ? 1.0f : (r < 0.08f ? (0.08f - r) / 0.03f : 0.0f);
            const float a = std::fmax(std::fmax(crack * 0.85f, ring * 0.7f), core);
            const float shade = core > 0 ? 0.15f : 0.92f;
            p.At(x, y) = Argb(a, shade, shade, shade + 0.05f);
        }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path game = argc > 1 ? argv[1] : ".";
    const fs::path maps = game / "data" / "maps";
    fs::create_directories(maps / "bullets");
    bool ok = true;
    auto none = [](float, float) { return 0.0f; };
    ok &= Save(maps / "zone.jpg", Cell(0.35f, 0.55f, 0.75f, 0.12f, none));
    ok &= Save(maps / "to_place.jpg", Cell(0.30f, 0.85f, 0.35f, 0.45f, none));
    ok &= Save(maps / "hint.jpg", Cell(0.55f, 0.60f, 0.65f, 0.35f,
                                        [](float du, float dv) { return du * du + dv * dv < 0.006f ? 1.0f : 0.0f; }));
    ok &= Save(maps / "hit.jpg",
               Cell(0.85f, 0.20f, 0.10f, 0.40f, [](float du, float dv) { return Cross(du, dv, 0.32f, 0.07f); }));
    ok &= Save(maps / "miss.jpg",
               Cell(0.80f, 0.88f, 0.95f, 0.15f, [](float du, float dv) { return Ring(du, dv, 0.22f, 0.05f); }));
    for (int n = 1; n <= 3; ++n)
        ok &= Save(maps / "bullets" / ("bullet" + std::to_string(n) + ".jpg"), Bullet(n));
    return ok ? 0 : 1;
}
