// gen-shotfx: paints the sprite atlases of the shots into data\maps\ of the
// game folder: trail smoke and fire, the spark burst, the light beam's trail,
// glow and flash. Each is a 4 x 4 atlas of 64-pixel cells, bright on black
// (they are blended by their colour) with a black margin in every cell so
// that filtering never bleeds into the neighbour. Fixed seeds: identical
// bytes on every build.
#include <wlynxjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr float kPi = 3.14159265f;
constexpr int kCell = 64;
constexpr int kSide = 4 * kCell;

struct Color {
    float r = 0, g = 0, b = 0;
};

Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s}; }
Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

Color Hex(std::uint32_t rgb)
{
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255, static_cast<float>((rgb >> 8) & 0xFF) / 255,
            static_cast<float>(rgb & 0xFF) / 255};
}

float Smooth(float e0, float e1, float x)
{
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A colour ramp through evenly spaced stops, t in 0..1.
Color Ramp(const std::vector<Color>& stops, float t)
{
    t = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(stops.size() - 1);
    std::size_t i = std::min(static_cast<std::size_t>(t), stops.size() - 2);
    float f = t - static_cast<float>(i);
    return stops[i] * (1 - f) + stops[i + 1] * f;
}

float Hash(int x, int y, int seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}

float Noise(float x, float y, int seed)
{
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = Hash(x0, y0, seed) + (Hash(x0 + 1, y0, seed) - Hash(x0, y0, seed)) * sx;
    float b = Hash(x0, y0 + 1, seed) + (Hash(x0 + 1, y0 + 1, seed) - Hash(x0, y0 + 1, seed)) * sx;
    return a + (b - a) * sy;
}

float Fbm(float x, float y, int octaves, int seed)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(x, y, seed + 31 * o);
        norm += amp;
        amp *= 0.5f;
        x *= 2;
        y *= 2;
    }
    return sum / norm;
}

struct Picture {
    std::vector<Color> px = std::vector<Color>(static_cast<std::size_t>(kSide) * kSide);
};

// Paints every cell: f(frame, x, y) with x, y in -1..1 across the cell
// (y upwards). Outside the inner part of the cell everything fades to black.
Picture Atlas(const std::function<Color(int, float, float)>& f)
{
    Picture p;
    const float margin = 3.0f / kCell;
    for (int frame = 0; frame < 16; ++frame) {
        int cx = (frame % 4) * kCell, cy = (frame / 4) * kCell;
        for (int j = 0; j < kCell; ++j)
            for (int i = 0; i < kCell; ++i) {
                float u = (static_cast<float>(i) + 0.5f) / kCell, v = (static_cast<float>(j) + 0.5f) / kCell;
                float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
                float keep = Smooth(margin, margin + 0.06f, edge);
                Color c = f(frame, 2 * u - 1, 1 - 2 * v) * keep;
                p.px[static_cast<std::size_t>(cy + j) * kSide + cx + i] = c;
            }
    }
    return p;
}

fs::path g_maps;
int g_failures = 0;

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> Bmp(const Picture& p)
{
    const std::size_t row = static_cast<std::size_t>(kSide) * 3;
    std::vector<std::uint8_t> b(54 + row * kSide, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, kSide);
    Put32(b, 22, kSide);
    b[26] = 1;
    b[28] = 24;
    Put32(b, 34, static_cast<std::uint32_t>(row * kSide));
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
    for (int y = 0; y < kSide; ++y) {
        std::uint8_t* r = b.data() + 54 + row * static_cast<std::size_t>(kSide - 1 - y);
        for (int x = 0; x < kSide; ++x) {
            const Color& c = p.px[static_cast<std::size_t>(y) * kSide + x];
            r[3 * x] = byte(c.b);
            r[3 * x + 1] = byte(c.g);
            r[3 * x + 2] = byte(c.r);
        }
    }
    return b;
}

bool WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void SaveBmp(const std::string& name, const Picture& p)
{
    if (!WriteFile(g_maps / name, Bmp(p))) {
        std::fprintf(stderr, "gen-shotfx: cannot write %s\n", name.c_str());
        ++g_failures;
    }
}

void SaveJpeg(const std::string& name, const Picture& p)
{
    fs::path tmp = g_maps / (".gen-shotfx-" + name + ".bmp");
    if (!WriteFile(tmp, Bmp(p)) || !ConvertToJPEG(tmp.c_str(), (g_maps / name).c_str(), 92)) {
        std::fprintf(stderr, "gen-shotfx: cannot write %s\n", name.c_str());
        ++g_failures;
    }
    fs::remove(tmp);
}

// A billowing puff: radial falloff broken up by noise that drifts with the
// frame. Returns the density 0..1.
float Puff(int frame, float x, float y, float radius, int seed)
{
    float t = static_cast<float>(frame);
    float d = std::sqrt(x * x + y * y);
    float n = Fbm(x * 2.2f + t * 0.37f, y * 2.2f - t * 0.21f, 5, seed);
    float edge = radius * (0.75f + 0.5f * n);
    return (1 - Smooth(edge * 0.2f, edge, d)) * (0.6f + 0.4f * n);
}

// Trail smoke: grows and thins out over the sixteen frames, pale grey to dim.
Color Smoke(int frame, float x, float y)
{
    float t = static_cast<float>(frame) / 15;
    float density = Puff(frame, x, y, 0.6f + 0.4f * t, 11);
    float bright = Smooth(0.0f, 0.12f, t + 0.02f) * (1 - 0.8f * t) * 1.25f;
    Color tone = Ramp({Hex(0xFFFFFF), Hex(0xDCDAD6), Hex(0x9A9896)}, t);
    return tone * std::min(1.0f, density * bright);
}

// Fire: a white-hot core that cools through yellow and orange into a dull
// red smoke and out.
Color Fire(int frame, float x, float y)
{
    float t = static_cast<float>(frame) / 15;
    float density = Puff(frame, x, y, 0.5f + 0.4f * t, 23);
    float heat = std::clamp(density * (1.25f - t), 0.0f, 1.0f);
    Color c = Ramp({Hex(0x000000), Hex(0x5A1004), Hex(0xC83C08), Hex(0xFF9A1E), Hex(0xFFE890), Hex(0xFFFFF0)}, heat);
    return c * (1 - 0.7f * t * t);
}

// A burst: a hot core and flame tongues thrown outward, a little different
// in every cell, dimmer in the last ones.
Color Burst(int frame, float x, float y)
{
    float d = std::sqrt(x * x + y * y);
    float a = std::atan2(y, x);
    float tongues = 0.5f + 0.5f * std::sin(a * 7 + static_cast<float>(frame) * 1.7f);
    float n = Fbm(x * 3 + static_cast<float>(frame), y * 3, 4, 37);
    float reach = 0.35f + 0.35f * tongues * n + 0.15f * n;
    float heat = (1 - Smooth(0.05f, reach, d)) * (0.7f + 0.3f * n);
    heat += 0.9f * std::exp(-d * d * 40);
    Color c = Ramp({Hex(0x000000), Hex(0x801A04), Hex(0xFF7A10), Hex(0xFFD870), Hex(0xFFFFFF)}, heat);
    return c * (1 - 0.5f * Smooth(10, 15, static_cast<float>(frame)));
}

// A soft star: white core, coloured halo and a few thin rays turned by cell.
Color Corona(int frame, float x, float y, Color halo, int rays)
{
    float d = std::sqrt(x * x + y * y);
    float a = std::atan2(y, x) + static_cast<float>(frame) * 0.39f;
    float core = std::exp(-d * d * 30);
    float glow = std::exp(-d * d * 4.5f) * 0.8f;
    float ray = std::pow(std::fabs(std::cos(a * static_cast<float>(rays) / 2)), 40.0f) * std::exp(-d * 2.6f);
    float flicker = 0.85f + 0.3f * Hash(frame, rays, 41);
    return (Hex(0xFFFFFF) * core + halo * (glow + 0.7f * ray)) * flicker;
}

// The light beam's trail: a short streak along x, brightest along its line.
Color Streak(int frame, float x, float y)
{
    float n = Fbm(x * 4 + static_cast<float>(frame) * 2.3f, y * 2, 3, 53);
    float along = 1 - Smooth(0.55f, 1.0f, std::fabs(x));
    float across = std::exp(-y * y * (18 + 10 * n));
    float line = std::exp(-y * y * 260);
    Color c = Hex(0x50B0FF) * (across * (0.6f + 0.5f * n)) + Hex(0xE8F8FF) * line;
    return c * along;
}

// The flash: an upright column of light, white along its axis in a blue
// haze, flickering along its height and fading toward both ends.
Color Column(int frame, float x, float y)
{
    float n = Fbm(y * 3 + static_cast<float>(frame) * 1.9f, x * 2 + static_cast<float>(frame), 4, 61);
    float wobble = (n - 0.5f) * 0.12f;
    float dx = x - wobble;
    float core = std::exp(-dx * dx * 160);
    float haze = std::exp(-dx * dx * 5) * (0.5f + 0.5f * n);
    float ends = Smooth(1.0f, 0.55f, y) * Smooth(-1.0f, -0.8f, y);
    return (Hex(0xFFFFFF) * core + Hex(0x3C8CFF) * haze) * ends;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-shotfx <game folder> [data-src]\n");
        return 2;
    }
    g_maps = fs::path(argv[1]) / "data" / "maps";
    std::error_code ec;
    fs::create_directories(g_maps, ec);
    SaveJpeg("eff_smk.jpg", Atlas(Smoke));
    SaveJpeg("eff_fire2.jpg", Atlas(Fire));
    SaveJpeg("eff_explodex.jpg", Atlas(Burst));
    SaveJpeg("up_lght.jpg", Atlas(Column));
    SaveBmp("corona4.bmp", Atlas([](int f, float x, float y) { return Corona(f, x, y, Hex(0x4C9CFF), 6 + 2 * (f % 3)); }));
    SaveBmp("corona5.bmp", Atlas(Streak));
    return g_failures ? 1 : 0;
}
