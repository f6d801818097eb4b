// gen-sky GAME_FOLDER [DATA_SOURCE]: the pictures of the sky under data/maps/
// (the star dot, the sun and its three lens-flare ghosts) and the space
// episodes' star cache data/meshes/stellarsky.dat, made by the star sky's own
// generator from a fixed seed so that every build ships the same sky.
// The sun and the flares add light: bright on black, black at every edge.
// The star dot blends by its alpha: white, with a soft round alpha.
#include "engine/Config.h"
#include "scene/StarSky.h"

#include <wlynxjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr float kPi = 3.14159265f;

struct Rgba {
    float r, g, b, a;
};

// A square picture painted by a function of the offset from its middle,
// scaled so that the edge midpoints lie at distance 1.
using Painter = std::function<Rgba(float x, float y)>;

int g_failures = 0;

std::uint8_t Byte(float v)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

// Writes a 32-bit bottom-up BMP and turns it into the JPEG (alpha kept only
// when asked for: a picture without alpha is written fully opaque).
void Save(const fs::path& maps, const std::string& name, int size, const Painter& paint, bool alpha)
{
    const std::size_t row = static_cast<std::size_t>(size) * 4;
    std::vector<std::uint8_t> bmp(54 + row * static_cast<std::size_t>(size), 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()));
    put(10, 54);
    put(14, 40);
    put(18, static_cast<std::uint32_t>(size));
    put(22, static_cast<std::uint32_t>(size));
    bmp[26] = 1;
    bmp[28] = 32;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2 - 1;
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2 - 1;
            const Rgba c = paint(u, v);
            std::uint8_t* p = bmp.data() + 54 + row * static_cast<std::size_t>(size - 1 - y) + 4 * static_cast<std::size_t>(x);
            p[0] = Byte(c.b);
            p[1] = Byte(c.g);
            p[2] = Byte(c.r);
            p[3] = alpha ? Byte(c.a) : 255;
        }
    const fs::path tmp = maps / (".gen-sky-" + name + ".bmp");
    std::ofstream(tmp, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    if (!ConvertToJPEG(tmp.c_str(), (maps / name).c_str(), 92)) {
        std::fprintf(stderr, "gen-sky: cannot write %s\n", name.c_str());
        ++g_failures;
    }
    fs::remove(tmp);
}

float Smooth(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// 1 in the middle, 0 from radius 1 outward: no quad edge ever shows.
float Window(float r) { return 1 - Smooth(0.7f, 1.0f, r); }

Rgba Light(float r, float g, float b, float k) { return {r * k, g * k, b * k, 1}; }

// The star: a white point whose alpha falls off like a small bright core
// with a faint halo.
Rgba Star(float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    const float a = (std::exp(-r * r * 7) * 0.9f + std::exp(-r * r * 2.5f) * 0.3f) * Window(r);
    return {1, 1, 1, std::min(1.0f, a)};
}

// The sun: a white-hot disc, a warm corona and eight faint rays.
Rgba Sun(float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    const float angle = std::atan2(y, x);
    const float disc = 1 - Smooth(0.16f, 0.21f, r);
    const float corona = std::exp(-r * 5.5f) * 0.9f;
    const float rays = std::pow(std::fabs(std::cos(angle * 4)), 40.0f) * std::exp(-r * 3.2f) * 0.45f;
    const float halo = std::exp(-r * r * 2.2f) * 0.18f;
    const float k = Window(r);
    return {std::min(1.0f, (disc + corona + rays + halo) * k), std::min(1.0f, (disc + corona * 0.85f + rays * 0.9f + halo * 0.8f) * k),
            std::min(1.0f, (disc + corona * 0.6f + rays * 0.75f + halo * 0.55f) * k), 1};
}

// Flare item 1: a soft glow with a faintly orange fringe.
Rgba Glow(float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    const float core = std::exp(-r * r * 5) * Window(r);
    const float fringe = Smooth(0.45f, 0.75f, r) * (1 - Smooth(0.75f, 0.95f, r)) * 0.35f;
    return Light(core + fringe, core * 0.85f + fringe * 0.55f, core * 0.6f + fringe * 0.2f, 1);
}

// Flare item 2: the aperture's ghost, a six-sided plate with a brighter rim,
// greenish blue.
Rgba Hexagon(float x, float y)
{
    float edge = 0;
    for (int i = 0; i < 3; ++i) {
        const float a = static_cast<float>(i) * kPi / 3;
        edge = std::max(edge, std::fabs(x * std::cos(a) + y * std::sin(a)));
    }
    edge /= 0.8f; // 1 at the hexagon's sides
    const float inside = 1 - Smooth(0.9f, 1.0f, edge);
    const float rim = std::exp(-(edge - 0.95f) * (edge - 0.95f) * 300) * 0.6f;
    const float body = inside * (0.35f + 0.25f * edge);
    const float k = body + rim;
    return Light(0.55f * k, 0.9f * k, 1.0f * k, 1);
}

// Flare item 3: a thin ring, red outside, blue inside, like a lens' halo.
Rgba Ring(float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    auto band = [&](float at) { return std::exp(-(r - at) * (r - at) * 900); };
    const float w = Window(r / 0.95f);
    return Light(band(0.80f) * w, band(0.76f) * w, band(0.72f) * w * 1.1f, 1);
}

// The space episodes' sky, as the star sky's generator makes it, seeded fixed.
bool SaveStars(const fs::path& folder)
{
    fs::create_directories(folder / "data" / "meshes");
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(folder.c_str()) != 0)
        return false;
    CStarSky::pfnSeedClock = [] { return std::uint32_t{1905}; };
    CConfig config("[stars]\nname = stars\nstar_count = 1500\nsky_radius = 150\nmax_height = 1.5\n", 0, 1);
    bool ok;
    {
        CStarSky sky(&config, "stars");
        ok = sky.SaveStars("data\\meshes\\stellarsky.dat");
    }
    return chdir(cwd) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-sky GAME_FOLDER [DATA_SOURCE]\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    const fs::path maps = folder / "data" / "maps";
    fs::create_directories(maps);
    Save(maps, "white16.jpg", 16, Star, true);
    Save(maps, "sun.jpg", 128, Sun, false);
    Save(maps, "flare1.jpg", 64, Glow, false);
    Save(maps, "flare2.jpg", 64, Hexagon, false);
    Save(maps, "flare3.jpg", 128, Ring, false);
    if (!SaveStars(folder)) {
        std::fprintf(stderr, "gen-sky: cannot write the star file\n");
        ++g_failures;
    }
    return g_failures ? 1 : 0;
}
