// gen-boardmaps GAME_FOLDER DATA_SRC: the pictures of the board cells, the
// bullet holes on the screen glass and the corner controls, under data/maps/.
// Cells are see-through ("Has alpha channel" JPEGs) so the water and the
// mirrored ships show below the grid; the holes are cracked-glass decals with
// alpha; the controls are round brass buttons cut out by their alpha.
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

// One corner control: a brass disc with a dark face and a light icon whose
// coverage `icon` gives in disc coordinates (-1..1, y downwards).
template <typename Icon>
void Button(Picture& p, int ox, int oy, int size, Icon icon)
{
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float du = ((x + 0.5f) / size - 0.5f) * 2.0f, dv = ((y + 0.5f) / size - 0.5f) * 2.0f;
            const float r = std::sqrt(du * du + dv * dv);
            const float edge = std::fmin(1.0f, std::fmax(0.0f, (0.92f - r) * size * 0.5f));
            const float rim = r > 0.78f ? 1.0f : (r > 0.72f ? (r - 0.72f) / 0.06f : 0.0f);
            // Light from the top left on the rim; the face a deep sea blue.
            const float light = 0.75f + 0.25f * (-du - dv) * 0.7071f;
            const float m = icon(du, dv);
            const float grain = 0.94f + 0.06f * Hash(x, y, 11);
            float red = 0.08f + 0.05f * (1 - r), green = 0.16f + 0.08f * (1 - r), blue = 0.26f + 0.1f * (1 - r);
            red += (0.85f * light - red) * rim, green += (0.66f * light - green) * rim, blue += (0.30f * light - blue) * rim;
            red += (1.0f - red) * m, green += (0.93f - green) * m, blue += (0.76f - blue) * m;
            p.At(ox + x, oy + y) = Argb(edge * 0.92f, red * grain, green * grain, blue * grain);
        }
}

float Band(float d, float width)
{
    return d < width ? 1.0f : (d < width * 1.5f ? (width * 1.5f - d) / (width * 0.5f) : 0.0f);
}

// The four controls in the quarters of one picture: the menu button at the
// top left, the rotation knob (a ship's wheel) at the top right, the palette
// button (the fleet, four ships by length) at the bottom left and the chat
// button (a speech bubble) at the bottom right.
Picture Controls()
{
    constexpr int kHalf = 128;
    Picture p(2 * kHalf, 2 * kHalf);
    Button(p, 0, 0, kHalf, [](float du, float dv) {
        float m = 0;
        for (float row : {-0.3f, 0.0f, 0.3f})
            if (std::fabs(du) < 0.4f)
                m = std::fmax(m, Band(std::fabs(dv - row), 0.06f));
        return m;
    });
    Button(p, kHalf, 0, kHalf, [](float du, float dv) {
        const float r = std::sqrt(du * du + dv * dv);
        const float angle = std::atan2(dv, du);
        float m = Band(std::fabs(r - 0.45f), 0.045f) + Band(r, 0.1f);
        const float spoke = std::fabs(std::remainder(angle, 6.2831853f / 8)) * r;
        if (r < 0.68f)
            m = std::fmax(m, Band(spoke, 0.03f));
        return std::fmin(m, 1.0f);
    });
    Button(p, 0, kHalf, kHalf, [](float du, float dv) {
        float m = 0;
        // Hulls of four, three, two and one cells, the keel narrower than the deck and the bow raked.
        for (int ship = 0; ship < 4; ++ship) {
            const float t = (dv - (-0.36f + 0.24f * ship)) / 0.07f;
            if (std::fabs(t) >= 1.0f)
                continue;
            const float depth = (t + 1.0f) * 0.5f;
            const float half = 0.1f * (4 - ship) + 0.05f;
            const float stern = -half + 0.04f * depth, bow = half - 0.1f * depth;
            if (du > stern && du < bow)
                m = 1.0f;
        }
        return m;
    });
    Button(p, kHalf, kHalf, kHalf, [](float du, float dv) {
        const float ex = du / 0.5f, ey = (dv + 0.08f) / 0.34f;
        float m = ex * ex + ey * ey < 1.0f ? 1.0f : 0.0f;
        // The tail, towards the bottom left.
        if (dv > 0.15f && dv < 0.48f && du > -0.32f && du < -0.32f + (0.48f - dv) * 0.7f)
            m = 1.0f;
        // Three dots of text cut out of the bubble.
        for (float dot : {-0.22f, 0.0f, 0.22f})
            if ((du - dot) * (du - dot) + (dv + 0.08f) * (dv + 0.08f) < 0.005f)
                m = 0.0f;
        return m;
    });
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
    ok &= Save(maps / "control.jpg", Controls());
    for (int n = 1; n <= 3; ++n)
        ok &= Save(maps / "bullets" / ("bullet" + std::to_string(n) + ".jpg"), Bullet(n));
    return ok ? 0 : 1;
}
