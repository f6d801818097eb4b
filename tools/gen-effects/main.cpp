// gen-effects GAME_FOLDER DATA_SRC: the sprite and particle pictures of the
// cell effects under data/maps/: 4 x 4 atlases of fire, smoke and explosion
// flashes (each cell one puff, later cells bigger and more worn), a spark, a
// blast ball and a soft flood of light. They blend as a screen
// (source plus destination times one minus source), so each is bright on
// black with a black margin and fully opaque: a see-through texel would take
// light away from what is behind it. Fixed seeds: builds are identical.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wlynxjpeg.h>

namespace {

namespace fs = std::filesystem;

constexpr float kTau = 6.2831853f;
constexpr int kCell = 64;   // atlas cell in pixels
constexpr int kCells = 4;   // cells per row: anim_tex_size 0.25

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

struct Picture {
    int w, h;
    std::vector<Rgba> px;
    Picture(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_) {}
    Rgba& At(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
};

float Hash(int x, int y, int seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}

float Noise(float x, float y, int seed)
{
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = Hash(x0, y0, seed) + (Hash(x0 + 1, y0, seed) - Hash(x0, y0, seed)) * sx;
    const float b = Hash(x0, y0 + 1, seed) + (Hash(x0 + 1, y0 + 1, seed) - Hash(x0, y0 + 1, seed)) * sx;
    return a + (b - a) * sy;
}

float Fbm(float x, float y, int octaves, int seed)
{
    float sum = 0, amp = 0.5f, norm = 0, f = 1;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(x * f, y * f, seed + o * 31);
        norm += amp;
        amp *= 0.5f;
        f *= 2;
    }
    return sum / norm;
}

float Smooth(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

Rgba Ramp(const std::vector<std::pair<float, Rgba>>& stops, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].first) {
            const auto& [t0, c0] = stops[i - 1];
            const auto& [t1, c1] = stops[i];
            const float k = (t - t0) / std::max(t1 - t0, 1e-6f);
            return {c0.r + (c1.r - c0.r) * k, c0.g + (c1.g - c0.g) * k, c0.b + (c1.b - c0.b) * k,
                    c0.a + (c1.a - c0.a) * k};
        }
    return stops.back().second;
}

// A 4 x 4 atlas; puff(u, v, cell) gets cell coordinates in -1..1.
Picture Atlas(const std::function<Rgba(float, float, int)>& puff)
{
    Picture p(kCell * kCells, kCell * kCells);
    for (int cell = 0; cell < kCells * kCells; ++cell) {
        const int ox = (cell % kCells) * kCell, oy = (cell / kCells) * kCell;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) / kCell * 2 - 1;
                const float v = (static_cast<float>(y) + 0.5f) / kCell * 2 - 1;
                Rgba c = puff(u, v, cell);
                // The black margin keeps neighbouring cells out of the filter.
                const float edge = std::min({u + 1, 1 - u, v + 1, 1 - v});
                const float m = Smooth(0.0f, 0.12f, edge);
                p.At(ox + x, oy + y) = {c.r * m, c.g * m, c.b * m, c.a * m};
            }
    }
    return p;
}

// Density of a ragged puff: radial falloff cut by noise, the radius and
// raggedness growing with the cell (the age of the puff).
float Puff(float u, float v, int cell, int seed, float radius, float ragged)
{
    const float age = static_cast<float>(cell) / (kCells * kCells - 1);
    const float r = std::sqrt(u * u + v * v);
    const float n = Fbm(u * 2.5f + static_cast<float>(cell) * 3.1f, v * 2.5f + static_cast<float>(cell) * 1.7f, 5, seed);
    const float rr = radius * (0.7f + 0.3f * age);
    const float fall = 1 - Smooth(rr * 0.2f, rr, r + (n - 0.5f) * ragged * (0.6f + 0.8f * age));
    return std::clamp(fall * (0.55f + 0.9f * n), 0.0f, 1.0f);
}

Rgba Fire(float u, float v, int cell)
{
    // Flames lick upwards: the noise is stretched and the core sits low.
    const float age = static_cast<float>(cell) / (kCells * kCells - 1);
    const float d = Puff(u, v * 0.8f + 0.1f, cell, 11, 1.15f, 0.9f);
    const float heat = d * (1.05f - 0.45f * age) * (1 - 0.25f * std::max(0.0f, -v));
    static const std::vector<std::pair<float, Rgba>> kRamp = {
        {0.0f, {0, 0, 0, 0}},           {0.2f, {0.35f, 0.04f, 0.0f, 0.35f}}, {0.45f, {0.85f, 0.25f, 0.03f, 0.8f}},
        {0.7f, {1.0f, 0.6f, 0.12f, 1}}, {0.88f, {1.0f, 0.82f, 0.38f, 1}},   {1.0f, {1, 0.93f, 0.62f, 1}},
    };
    return Ramp(kRamp, heat);
}

Rgba Smoke(float u, float v, int cell)
{
    const float age = static_cast<float>(cell) / (kCells * kCells - 1);
    const float d = Puff(u, v, cell, 23, 1.25f, 1.0f);
    const float shade = 0.26f + 0.2f * Fbm(u * 4 + 7, v * 4 + static_cast<float>(cell), 4, 29) - 0.12f * age;
    const float a = d * (0.95f - 0.3f * age);
    return {shade * a, shade * a, shade * 1.02f * a, a};
}

Rgba Flash(float u, float v, int cell)
{
    const float r = std::sqrt(u * u + v * v);
    const float angle = std::atan2(v, u);
    // A hot core, a ragged fireball and a few streaks thrown out.
    const float streaks = std::pow(std::max(0.0f, std::sin(angle * (5.0f + static_cast<float>(cell % 3)) +
                                                           static_cast<float>(cell))), 16.0f) *
                          (1 - Smooth(0.2f, 0.95f, r));
    const float ball = Puff(u, v, cell, 37, 1.05f, 0.7f);
    const float heat = std::clamp(ball * 0.95f + streaks * 0.6f + (1 - Smooth(0.0f, 0.3f, r)) * 0.4f, 0.0f, 1.0f);
    static const std::vector<std::pair<float, Rgba>> kRamp = {
        {0.0f, {0, 0, 0, 0}},            {0.25f, {0.5f, 0.1f, 0.02f, 0.5f}}, {0.55f, {1.0f, 0.45f, 0.08f, 1}},
        {0.8f, {1.0f, 0.8f, 0.35f, 1}}, {1.0f, {1, 1, 1, 1}},
    };
    return Ramp(kRamp, heat);
}

// A spark: a white point with four thin rays and a blue-white halo.
Picture Spark()
{
    Picture p(64, 64);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / 32 - 1, v = (static_cast<float>(y) + 0.5f) / 32 - 1;
            const float r = std::sqrt(u * u + v * v);
            const float core = std::exp(-r * r * 60);
            const float rays = (std::exp(-std::fabs(u) * 40) + std::exp(-std::fabs(v) * 40)) * (1 - Smooth(0.1f, 1.0f, r));
            const float halo = std::exp(-r * r * 6) * 0.35f;
            const float k = std::clamp(core + rays * 0.6f + halo, 0.0f, 1.0f);
            p.At(x, y) = {k, k * 0.95f, std::min(1.0f, k * 1.1f + halo * 0.3f), k};
        }
    return p;
}

// A wide soft flood of light: the glow of a plasma fire.
Picture Flood()
{
    Picture p(64, 64);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / 32 - 1, v = (static_cast<float>(y) + 0.5f) / 32 - 1;
            const float r = std::sqrt(u * u + v * v);
            const float n = Fbm(u * 3 + 5, v * 3 + 9, 4, 51);
            const float k = std::pow(std::max(0.0f, 1 - r), 1.6f) * (0.75f + 0.5f * n);
            const float c = std::clamp(k, 0.0f, 1.0f);
            p.At(x, y) = {c * 0.7f, c * 0.85f, c, c};
        }
    return p;
}

// A hot ball of a space explosion: white heart, orange body, red rim.
Picture Blast()
{
    Picture p(64, 64);
    static const std::vector<std::pair<float, Rgba>> kRamp = {
        {0.0f, {0, 0, 0, 1}},           {0.3f, {0.45f, 0.08f, 0.02f, 1}}, {0.6f, {0.95f, 0.42f, 0.08f, 1}},
        {0.85f, {1.0f, 0.78f, 0.35f, 1}}, {1.0f, {1, 0.95f, 0.8f, 1}},
    };
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / 32 - 1, v = (static_cast<float>(y) + 0.5f) / 32 - 1;
            const float r = std::sqrt(u * u + v * v);
            const float n = Fbm(u * 3 + 2, v * 3 + 4, 4, 61);
            p.At(x, y) = Ramp(kRamp, std::pow(std::max(0.0f, 1 - r), 1.2f) * (0.8f + 0.4f * n));
        }
    return p;
}

bool Save(const fs::path& jpg, const Picture& p)
{
    const std::size_t row = static_cast<std::size_t>(p.w) * 4;
    std::vector<unsigned char> b(54 + row * p.h, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    auto byte = [](float v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54), put32(14, 40), put32(18, static_cast<std::uint32_t>(p.w)), put32(22, static_cast<std::uint32_t>(p.h));
    b[26] = 1, b[28] = 32;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const Rgba& c = p.px[static_cast<std::size_t>(y) * p.w + x];
            unsigned char* q = b.data() + 54 + static_cast<std::size_t>(p.h - 1 - y) * row + static_cast<std::size_t>(x) * 4;
            q[0] = byte(c.b), q[1] = byte(c.g), q[2] = byte(c.r), q[3] = 255;
        }
    const fs::path bmp = fs::path(jpg).replace_extension(".gen.bmp");
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    const bool ok = ConvertToJPEG(bmp.c_str(), jpg.c_str(), 92) != 0;
    fs::remove(bmp);
    if (!ok)
        std::fprintf(stderr, "gen-effects: cannot write %s\n", jpg.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-effects GAME_FOLDER [DATA_SRC]\n");
        return 2;
    }
    const fs::path maps = fs::path(argv[1]) / "data" / "maps";
    fs::create_directories(maps);
    bool ok = true;
    ok &= Save(maps / "fx_fire.jpg", Atlas(Fire));
    ok &= Save(maps / "fx_smoke.jpg", Atlas(Smoke));
    ok &= Save(maps / "fx_explode.jpg", Atlas(Flash));
    ok &= Save(maps / "fx_spark.jpg", Spark());
    ok &= Save(maps / "fx_flood.jpg", Flood());
    ok &= Save(maps / "fx_blast.jpg", Blast());
    return ok ? 0 : 1;
}
