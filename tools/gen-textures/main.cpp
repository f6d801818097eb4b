// gen-textures: paints the textures of the meshes into data\maps\ of the game
// folder, as JPEG through the JPEG library (alpha as its four-component kind).
// Everything is shaped noise with a fixed seed, so builds are identical.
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

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

Color Mix(Color x, Color y, float t)
{
    // The clamp lets callers pass a raw ramp: Planet's ice weight reaches about 1.2 at the pole
    // and simply means full ice. Alpha is blended too, so mixing with a Hex colour pulls alpha
    // towards 1.
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Color Scale(Color c, float s)
{
    return {c.r * s, c.g * s, c.b * s, c.a};
}

Color Hex(std::uint32_t rgb)
{
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255, static_cast<float>((rgb >> 8) & 0xFF) / 255,
            static_cast<float>(rgb & 0xFF) / 255, 1};
}

float Hash(int x, int y, int seed)
{
    // Unsigned arithmetic, because the products are meant to wrap. The last step keeps 24 bits and
    // divides by 2^24, so the result is in [0, 1) and exact in a float.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}

// Value noise on a lattice that repeats every period cells, so textures tile.
float Noise(float x, float y, int period, int seed)
{
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto at = [&](int i, int j) {
        // The second modulo handles negative cells: with period 4, cell -1 becomes (-1 + 4) % 4 =
        // 3. Water needs this, as it samples slightly left of u = 0.
        return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    // These weights have zero slope at lattice points, so neighbouring cells join without visible
    // creases.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Fractal sum over [0,1) coordinates, repeating with the picture.
float Fbm(float u, float v, int base, int octaves, int seed)
{
    float sum = 0, amp = 0.5f, norm = 0;
    int period = base;
    // Frequency and period double together, so every octave still fits the picture a whole number
    // of times. Dividing by the summed weights keeps the result between 0 and 1 for one or more
    // octaves; zero octaves would divide by zero.
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(u * static_cast<float>(period), v * static_cast<float>(period), period, seed + o);
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    return sum / norm;
}

float Ridged(float u, float v, int base, int octaves, int seed)
{
    // Peaks at 1 where the noise crosses 0.5 and falls off to both sides, which turns blotches
    // into thin bright lines.
    return 1 - std::fabs(2 * Fbm(u, v, base, octaves, seed) - 1);
}

struct Picture {
    int w, h;
    std::vector<Color> px;
    Picture(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height) {}
    // f(u, v) with u, v in [0, 1), v = 0 at the top row.
    void Paint(const std::function<Color(float, float)>& f)
    {
        // Pixels are sampled at their centres, so u and v never reach 0 or 1: a 256-wide picture
        // starts at 0.5 / 256. Rows are stored top first.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[static_cast<std::size_t>(y) * w + x] =
                    f((static_cast<float>(x) + 0.5f) / static_cast<float>(w), (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
    }
};

fs::path g_maps;
int g_failures = 0;

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> Bmp(const Picture& p, bool alpha)
{
    int bpp = alpha ? 32 : 24;
    // BMP rows are padded to four bytes: at 24 bits a width of 5 needs 15 bytes and takes 16.
    std::size_t row = ((static_cast<std::size_t>(p.w) * bpp + 31) / 32) * 4;
    std::vector<std::uint8_t> b(54 + row * p.h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    // Pixel data starts after the 14-byte file header and the 40-byte info header. Fields not
    // written stay zero, which for the compression field means plain pixels.
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(p.w));
    Put32(b, 22, static_cast<std::uint32_t>(p.h));
    b[26] = 1;
    b[28] = static_cast<std::uint8_t>(bpp);
    Put32(b, 34, static_cast<std::uint32_t>(row * p.h));
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
    for (int y = 0; y < p.h; ++y) {
        // A positive height in the header means bottom-up rows, so the picture's top row goes last
        // in the file.
        std::uint8_t* r = b.data() + 54 + row * static_cast<std::size_t>(p.h - 1 - y);
        for (int x = 0; x < p.w; ++x) {
            const Color& c = p.px[static_cast<std::size_t>(y) * p.w + x];
            std::uint8_t* q = r + x * (bpp / 8);
            q[0] = byte(c.b);
            q[1] = byte(c.g);
            q[2] = byte(c.r);
            if (alpha)
                q[3] = byte(c.a);
        }
    }
    return b;
}

void SaveJpeg(const std::string& name, const Picture& p, bool alpha = false)
{
    fs::path tmp = g_maps / (".gen-" + name + ".bmp");
    auto bytes = Bmp(p, alpha);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the converter opens the file.
    std::ofstream(tmp, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    // A failure is counted rather than ending the run; main turns the count into the exit code,
    // and the temporary bitmap is removed either way.
    if (!ConvertToJPEG(tmp.c_str(), (g_maps / name).c_str(), 90)) {
        std::fprintf(stderr, "gen-textures: cannot write %s\n", name.c_str());
        ++g_failures;
    }
    fs::remove(tmp);
}

// The wreck's version: charred, sooty, darker toward random blotches.
Picture Burnt(const Picture& p, int seed)
{
    Picture out = p;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            float u = static_cast<float>(x) / static_cast<float>(p.w), v = static_cast<float>(y) / static_cast<float>(p.h);
            float soot = Fbm(u, v, 4, 5, seed);
            Color& c = out.px[static_cast<std::size_t>(y) * p.w + x];
            // dark is the share of the paint that survives: 0.25 where soot is 0.35 or less, up to
            // 0.70 from 0.75 on. The target colour carries the pixel's own alpha, so this mix
            // leaves transparency as it was.
            float dark = 0.25f + 0.45f * std::clamp((soot - 0.35f) * 2.5f, 0.0f, 1.0f);
            c = Mix(Scale(c, 0.55f), Color{0.06f, 0.05f, 0.04f, c.a}, 1 - dark);
            if (Fbm(u, v, 16, 2, seed + 9) > 0.72f)
                c = Mix(c, Hex(0xA0400F), 0.5f); // embers
        }
    return out;
}

// Writes the pair name.jpg and name_burnt.jpg; seed only places the soot and embers, not the
// pattern of p.
void Ship(const std::string& name, const Picture& p, int seed, bool alpha = false)
{
    SaveJpeg(name + ".jpg", p, alpha);
    SaveJpeg(name + "_burnt.jpg", Burnt(p, seed), alpha);
}

// Planks: rows across v (count), each with its own tone and grain.
Color Planks(float u, float v, int rows, Color base, int seed)
{
    float row = v * static_cast<float>(rows);
    int r = static_cast<int>(row);
    float inRow = row - static_cast<float>(r);
    float shift = Hash(r, 0, seed);
    // The grain is stretched along the plank: 0.25 * 16 gives 4 noise cells over the full width,
    // while a single row already spans 1.6. The row number enters both coordinates, so
    // neighbouring planks show different grain.
    float grain = Fbm(u * 0.25f + shift, inRow * 0.1f + static_cast<float>(r) * 0.37f, 16, 4, seed);
    float tone = 0.8f + 0.3f * Hash(r, 1, seed) + 0.25f * (grain - 0.5f);
    Color c = Scale(base, tone);
    // Seams between rows and butt joints along them.
    float joint = std::fmod(u * 3 + shift * 3, 1.0f);
    if (inRow < 0.08f || joint < 0.012f)
        c = Scale(c, 0.45f);
    return c;
}

Picture GalleyHull()
{
    Picture p(256, 256);
    p.Paint([](float u, float v) {
        Color wood = Planks(u, v, 14, Hex(0x6B4A2B), 1);
        if (v < 0.1f)
            return Mix(Hex(0xA8322A), Hex(0x7A1E18), Fbm(u, v, 8, 3, 2)); // painted rail
        if (v > 0.12f && v < 0.2f) {
            float port = std::fmod(u * 8, 1.0f);
            if (port > 0.4f && port < 0.6f && v > 0.14f && v < 0.18f)
                return Hex(0x140E08); // oar ports
            return Mix(Hex(0xC9A24A), Hex(0x8A6A2A), Fbm(u, v, 8, 3, 3));
        }
        if (v > 0.72f)
            return Mix(wood, Hex(0x2E3B22), 0.6f + 0.3f * Fbm(u, v, 8, 4, 4)); // weed below the waterline
        return wood;
    });
    return p;
}

Picture SailHull()
{
    Picture p(256, 256);
    p.Paint([](float u, float v) {
        Color black = Planks(u, v, 16, Hex(0x2A2622), 5);
        auto band = [&](float v0, float v1) { return v > v0 && v < v1; };
        if (band(0.12f, 0.24f) || band(0.32f, 0.42f)) {
            float port = std::fmod(u * 6, 1.0f);
            bool lid = port > 0.38f && port < 0.62f && std::fmod(v * 10, 1.0f) > 0.25f;
            if (lid)
                return Hex(0x161210);
            return Scale(Hex(0xC8A050), 0.85f + 0.25f * Fbm(u, v, 16, 3, 6));
        }
        if (v > 0.66f) { // copper sheathing, greened
            float tile = std::fmod(u * 10, 1.0f) < 0.04f || std::fmod(v * 24, 1.0f) < 0.06f ? 0.7f : 1.0f;
            return Scale(Mix(Hex(0xA0582E), Hex(0x4F8A6E), Fbm(u, v, 8, 4, 7)), tile);
        }
        return black;
    });
    return p;
}

Picture DeckPlanks(Color base, int seed)
{
    Picture p(256, 256);
    // u and v are swapped, so the planks run down the picture instead of across.
    p.Paint([&](float u, float v) { return Planks(v, u, 12, base, seed); });
    return p;
}

Picture Wood(Color base, int seed)
{
    Picture p(128, 128);
    p.Paint([&](float u, float v) {
        // Ten dark and light pairs across, bent by noise that can shift them by up to two pairs.
        float rings = std::sin((u * 20 + 4 * Fbm(u, v, 4, 4, seed)) * kPi) * 0.5f + 0.5f;
        return Scale(base, 0.75f + 0.35f * rings);
    });
    return p;
}

Picture Canvas(Color base, bool stripes, int seed)
{
    Picture p(256, 256);
    p.Paint([&](float u, float v) {
        float weave = 0.92f + 0.08f * Hash(static_cast<int>(u * 256), static_cast<int>(v * 256), seed);
        Color c = Scale(base, weave * (0.9f + 0.15f * Fbm(u, v, 4, 4, seed)));
        if (stripes && std::fmod(u * 6, 1.0f) < 0.5f)
            c = Mix(c, Hex(0xB02A20), 0.75f);
        if (std::fmod(u * 10, 1.0f) < 0.02f || std::fmod(v * 5, 1.0f) < 0.015f)
            c = Scale(c, 0.8f); // seams
        return Mix(c, Hex(0x6A5A40), v * v * 0.35f); // dirt at the foot
    });
    return p;
}

Picture Panels(Color base, Color seam, int cells, int seed, float windows)
{
    Picture p(256, 256);
    p.Paint([&](float u, float v) {
        // Twice as many cells down as across makes panels twice as wide as tall.
        int cu = static_cast<int>(u * cells), cv = static_cast<int>(v * cells * 2);
        float fu = u * cells - static_cast<float>(cu), fv = v * cells * 2 - static_cast<float>(cv);
        Color c = Scale(base, 0.85f + 0.25f * Hash(cu, cv, seed) + 0.1f * (Fbm(u, v, 8, 3, seed) - 0.5f));
        if (fu < 0.04f || fv < 0.06f)
            c = seam;
        // windows is the share of panels that get a lit window: 0.08 on 6 by 12 cells lights about
        // six of 72. Zero turns them off, and the seed offset keeps the choice apart from the
        // panel tone.
        if (windows > 0 && Hash(cu, cv, seed + 3) < windows && fu > 0.3f && fu < 0.7f && fv > 0.4f && fv < 0.6f)
            c = Hex(0xFFE7A0);
        return c;
    });
    return p;
}

Picture Foil()
{
    Picture p(256, 256);
    p.Paint([](float u, float v) {
        float crinkle = Ridged(u, v, 8, 5, 11);
        return Mix(Hex(0x8A6410), Hex(0xF4D270), crinkle);
    });
    return p;
}

Picture SolarCells()
{
    Picture p(256, 256);
    p.Paint([](float u, float v) {
        float fu = std::fmod(u * 8, 1.0f), fv = std::fmod(v * 8, 1.0f);
        if (fu < 0.05f || fv < 0.05f)
            return Hex(0xC8CCD0);
        return Mix(Hex(0x0E1E5A), Hex(0x2A4AA0), 0.3f + 0.4f * fv + 0.2f * Fbm(u, v, 4, 3, 12));
    });
    return p;
}

Picture Glow(Color inner, Color outer)
{
    Picture p(64, 64);
    p.Paint([&](float u, float v) {
        // 0 at the centre and 1 at the middle of each side; corners reach 1.41, which Mix clamps
        // to the outer colour.
        float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2;
        return Mix(inner, outer, d);
    });
    return p;
}

Picture Water()
{
    Picture p(256, 256);
    p.Paint([](float u, float v) {
        // Long swells under small ripples; crests only where both meet.
        float swell = Fbm(u + 0.25f * Fbm(u, v, 2, 3, 21), v, 2, 4, 20);
        float ripple = Fbm(u, v, 8, 3, 23);
        float crest = Ridged(u, v, 4, 3, 22);
        float e = 1.0f / 256;
        // Difference of the swell one pixel to either side, used as fake lighting: after the clamp
        // below, the brightness factor stays between 0.77 and 1.07.
        float slope = (Fbm(u + e, v, 2, 4, 20) - Fbm(u - e, v, 2, 4, 20)) * 6;
        Color c = Mix(Hex(0x0E3448), Hex(0x2A6E7E), 0.7f * swell + 0.3f * ripple);
        // The tenth power leaves just the ridge tops: 0.9 becomes 0.35 and 0.7 becomes 0.03.
        c = Mix(c, Hex(0xA8CCD2), std::pow(crest, 10.0f) * 0.35f);
        c = Scale(c, 0.92f + std::clamp(slope, -0.15f, 0.15f));
        // Set last, because the mixes above carry the alpha of 1 from Hex. The range is 0.62 to
        // 0.76.
        c.a = 0.62f + 0.14f * swell;
        return c;
    });
    return p;
}

Picture Sky(Color zenith, Color horizon, Color cloud, int seed)
{
    Picture p(512, 256);
    p.Paint([&](float u, float v) {
        Color c = Mix(zenith, horizon, std::pow(v, 2.2f));
        float clouds = Fbm(u * 2, v * 0.7f, 4, 6, seed);
        // Cloud starts at noise 0.5 and is full at 0.83, thins to 30% towards the zenith and is
        // cut in the bottom 3% of the picture.
        float amount = std::clamp((clouds - 0.5f) * 3.0f, 0.0f, 1.0f) * (0.3f + 0.7f * v) * (v < 0.97f ? 1.0f : 0.0f);
        return Mix(c, cloud, amount * 0.8f);
    });
    return p;
}

Picture SpaceSky()
{
    Picture p(1024, 512);
    p.Paint([](float u, float v) {
        float neb = Ridged(u, v, 4, 6, 40);
        float neb2 = Fbm(u, v, 3, 5, 41);
        Color c = Mix(Hex(0x020208), Hex(0x401050), std::pow(neb, 4.0f) * neb2 * 1.4f);
        c = Mix(c, Hex(0x1A4A7A), std::pow(Fbm(u, v, 2, 5, 42), 3.0f) * 0.8f);
        // One hash per pixel, as the factors equal the picture size. The threshold lets about 0.4%
        // through, some 2100 stars of 524288 pixels, and the excess over it sets the brightness.
        float star = Hash(static_cast<int>(u * 1024), static_cast<int>(v * 512), 43);
        if (star > 0.996f)
            c = Mix(c, Color{1, 1, 1, 1}, (star - 0.996f) / 0.004f);
        return c;
    });
    return p;
}

Picture Terrain()
{
    Picture p(256, 256);
    p.Paint([](float u, float v) {
        float n = Fbm(u, v, 8, 5, 50);
        Color rock = Mix(Hex(0x6A665E), Hex(0x9A948A), n);
        Color grass = Mix(Hex(0x355A22), Hex(0x6A8A3A), n);
        Color sand = Mix(Hex(0xC8B27A), Hex(0xE6D6A4), n);
        if (v < 0.3f)
            return Mix(rock, grass, v / 0.3f + (n - 0.5f) * 0.5f);
        // While v is below 0.6 the ramp is negative and Mix clamps it to grass; the noise term
        // moves that edge a little either way.
        if (v < 0.8f)
            return Mix(grass, sand, (v - 0.6f) / 0.2f + (n - 0.5f) * 0.4f);
        return Mix(sand, Hex(0x8A7A5A), (v - 0.8f) / 0.2f);
    });
    return p;
}

Picture Planet()
{
    Picture p(512, 256);
    p.Paint([](float u, float v) {
        float land = Fbm(u, v, 4, 6, 60);
        // 0 at the equator, 1 at the poles. Ice starts at 0.85 and is full at 0.975.
        float lat = std::fabs(v - 0.5f) * 2;
        Color c = land > 0.52f ? Mix(Hex(0x3A6A2A), Hex(0xA08A5A), (land - 0.52f) * 4) : Mix(Hex(0x0A2A6A), Hex(0x1A5A9A), land);
        if (lat > 0.85f)
            c = Mix(c, Hex(0xF0F4F8), (lat - 0.85f) * 8);
        float cloud = Fbm(u * 2, v, 4, 5, 61);
        return Mix(c, Hex(0xFFFFFF), std::clamp((cloud - 0.55f) * 3, 0.0f, 0.85f));
    });
    return p;
}

Picture GasGiant()
{
    Picture p(512, 256);
    p.Paint([](float u, float v) {
        float bands = std::sin((v * 18 + 1.5f * Fbm(u, v, 4, 5, 70)) * kPi) * 0.5f + 0.5f;
        Color c = Mix(Hex(0xC89A6A), Hex(0xF0DCB0), bands);
        // Gaussian storm centred at (0.3, 0.62), falling to 37% about 0.11 away in u and 0.05 in
        // v, so a wide oval.
        float spot = std::exp(-((u - 0.3f) * (u - 0.3f) * 80 + (v - 0.62f) * (v - 0.62f) * 400));
        return Mix(c, Hex(0xB0502A), spot);
    });
    return p;
}

Picture GasRing()
{
    Picture p(256, 32);
    p.Paint([](float, float v) {
        float bands = Fbm(0.5f, v, 16, 4, 80);
        Color c = Mix(Hex(0x8A7A6A), Hex(0xE0D0B8), bands);
        // Brighter bands are more opaque, and the two edges of the ring lose up to 0.25.
        c.a = std::clamp(0.2f + 0.7f * bands - 0.5f * std::fabs(v - 0.5f), 0.0f, 1.0f);
        return c;
    });
    return p;
}

Picture Rock(int seed)
{
    Picture p(256, 128);
    p.Paint([&](float u, float v) {
        float n = Fbm(u, v, 8, 6, seed);
        Color c = Mix(Hex(0x3A342E), Hex(0x8A8076), n);
        // Craters: dark rings from a coarse lattice.
        float cu = u * 6, cv = v * 3;
        // Six by three cells on a 2:1 picture are square, so craters are round. About half the
        // cells have one; a radius of 0.35 keeps it inside its cell, which is why neighbours need
        // not be looked at. The rim from 0.28 outwards is lightened.
        int iu = static_cast<int>(cu), iv = static_cast<int>(cv);
        float du = cu - static_cast<float>(iu) - 0.5f, dv = cv - static_cast<float>(iv) - 0.5f;
        float d = std::sqrt(du * du + dv * dv);
        if (Hash(iu, iv, seed) > 0.5f && d < 0.35f)
            c = Scale(c, d > 0.28f ? 1.2f : 0.7f);
        return c;
    });
    return p;
}

Picture Stripes(Color a, Color b, int count)
{
    Picture p(64, 256);
    p.Paint([&](float, float v) { return std::fmod(v * static_cast<float>(count), 1.0f) < 0.5f ? a : b; });
    return p;
}

Picture Solid(Color c, float noise, int seed)
{
    Picture p(64, 64);
    // noise is the full spread: 0.4 gives brightness factors from 0.8 to 1.2.
    p.Paint([&](float u, float v) { return Scale(c, 1 + noise * (Fbm(u, v, 4, 4, seed) - 0.5f)); });
    return p;
}

Picture Feathers()
{
    Picture p(128, 128);
    p.Paint([](float u, float v) {
        Color c = Mix(Hex(0xF4F4F0), Hex(0x9AA0A8), std::clamp((std::fabs(u - 0.5f) - 0.25f) * 4, 0.0f, 1.0f));
        return Scale(c, 0.9f + 0.1f * Fbm(u, v, 8, 3, 90));
    });
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-textures GAME_FOLDER [DATA_SOURCE]\n");
        return 2;
    }
    g_maps = fs::path(argv[1]) / "data" / "maps";
    // This overload throws when the folder cannot be made, so painting does not start without it.
    fs::create_directories(g_maps);

    Ship("gal_hull", GalleyHull(), 101);
    Ship("gal_deck", DeckPlanks(Hex(0x9A7A52), 102), 102);
    Ship("gal_wood", Wood(Hex(0x5A3E24), 103), 103);
    Ship("gal_sail", Canvas(Hex(0xE8DCC0), true, 104), 104);
    Ship("sail_hull", SailHull(), 111);
    Ship("sail_deck", DeckPlanks(Hex(0xB09468), 112), 112);
    Ship("sail_wood", Wood(Hex(0x4A3420), 113), 113);
    Ship("sail_canvas", Canvas(Hex(0xF0E6CE), false, 114), 114);
    Ship("now_hull", Panels(Hex(0xE8EAEC), Hex(0x505458), 8, 121, 0), 121);
    Ship("now_metal", Foil(), 122);
    Ship("now_panel", SolarCells(), 123);
    Ship("now_glow", Glow(Hex(0xFFF4D0), Hex(0xFF7A20)), 124);
    Ship("fut_hull", Panels(Hex(0x4A5A72), Hex(0x1A2230), 6, 131, 0.08f), 131);
    Ship("fut_metal", Panels(Hex(0x6A6E76), Hex(0x2A2C30), 10, 132, 0), 132);
    Ship("fut_glow", Glow(Hex(0xF0FFFF), Hex(0x20A0FF)), 133);

    // Water and the gas ring are the two pictures saved with alpha; the others are written as
    // 24-bit and lose theirs.
    SaveJpeg("sea_water.jpg", Water(), true);
    SaveJpeg("sky_day.jpg", Sky(Hex(0x2A5AA8), Hex(0xC8DCEC), Hex(0xFFFFFF), 140));
    SaveJpeg("sky_dusk.jpg", Sky(Hex(0x24204A), Hex(0xF09A50), Hex(0xD88A7A), 141));
    SaveJpeg("island.jpg", Terrain());
    SaveJpeg("lighthouse.jpg", Stripes(Hex(0xF2F2EE), Hex(0xB8241C), 6));
    SaveJpeg("gull.jpg", Feathers());
    SaveJpeg("space_sky.jpg", SpaceSky());
    SaveJpeg("planet.jpg", Planet());
    SaveJpeg("gasgiant.jpg", GasGiant());
    SaveJpeg("gasring.jpg", GasRing(), true);
    SaveJpeg("asteroid.jpg", Rock(150));
    SaveJpeg("station.jpg", Panels(Hex(0xB8BCC2), Hex(0x606468), 12, 151, 0.05f));
    SaveJpeg("border.jpg", Solid(Hex(0xF0F0F0), 0.1f, 160));
    SaveJpeg("ball.jpg", Solid(Hex(0x3A3A3C), 0.4f, 170));
    SaveJpeg("bomb.jpg", Solid(Hex(0x202022), 0.3f, 171));
    SaveJpeg("rocket.jpg", Stripes(Hex(0xF4F4F4), Hex(0xC02020), 3));
    SaveJpeg("bolt.jpg", Glow(Hex(0xFFFFFF), Hex(0x40C0FF)));
    return g_failures ? 1 : 0;
}
