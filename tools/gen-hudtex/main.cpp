// gen-hudtex <game folder> [data-src folder]: the textures of the HUD's
// texture statics, drawn for the rectangles "data\menu.ltx" gives them: the
// ship palette's plate (own fleet in green, enemy fleet in red) with a well
// behind every slot, the lit frame of each slot size and the text plates.
// Translucent glass in a brass rim, anti-aliased from distance functions,
// written as 32-bit TGA (lossless, full alpha). Fixed shapes: builds agree.
#include "engine/Config.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The rectangles are laid out for this screen.
constexpr float kRefW = 1024.0f, kRefH = 768.0f;

int g_failures = 0;

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba Col(int r, int g, int b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

Rgba Lerp(const Rgba& p, const Rgba& q, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// Source over destination, straight alpha; coverage scales the source.
void Over(Rgba& d, Rgba s, float coverage)
{
    s.a *= std::clamp(coverage, 0.0f, 1.0f);
    if (s.a <= 0.0f)
        return;
    const float a = s.a + d.a * (1.0f - s.a);
    auto mix = [&](float sc, float dc) { return (sc * s.a + dc * d.a * (1.0f - s.a)) / a; };
    d = {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), a};
}

// Signed distance to a rounded rectangle (negative inside), in pixels.
float RoundRect(float x, float y, float x0, float y0, float x1, float y1, float radius)
{
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float qx = std::fabs(x - cx) - ((x1 - x0) / 2 - radius);
    const float qy = std::fabs(y - cy) - ((y1 - y0) / 2 - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Coverage of the inside of a distance field over a pixel of width aa.
float Inside(float d, float aa) { return std::clamp(0.5f - d / aa, 0.0f, 1.0f); }

// Coverage of the band a <= -d <= b inside the edge.
float Band(float d, float a, float b, float aa) { return Inside(d + a, aa) - Inside(d + b, aa); }

// A small fixed hash for grain.
float Grain(int x, int y)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f - 0.5f;
}

struct Rect {
    float x0, y0, x1, y1; // reference pixels
};

Rect ToPixels(const float n[4])
{
    return {(n[0] + 1) * kRefW / 2, (n[1] + 1) * kRefH / 2, (n[2] + 1) * kRefW / 2, (n[3] + 1) * kRefH / 2};
}

int PowerOfTwo(float v)
{
    int p = 16;
    while (p < v && p < 2048)
        p *= 2;
    return p;
}

// A picture painted in the reference pixels of its rectangle, texel by texel.
struct Texture {
    int w, h;
    float refW, refH;
    std::vector<Rgba> px;
    Texture(float rw, float rh) : w(PowerOfTwo(rw)), h(PowerOfTwo(rh)), refW(rw), refH(rh), px(w * h) {}

    template <typename Paint>
    void Fill(Paint paint)
    {
        const float aa = std::max(refW / static_cast<float>(w), refH / static_cast<float>(h));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const float x = (static_cast<float>(i) + 0.5f) * refW / static_cast<float>(w);
                const float y = (static_cast<float>(j) + 0.5f) * refH / static_cast<float>(h);
                paint(px[static_cast<std::size_t>(j) * w + i], x, y, std::max(aa, 1.0f));
            }
    }

    // Clear texels take their neighbours' colour, so filtering leaves no dark fringe.
    void Bleed()
    {
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<Rgba> next = px;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    Rgba& t = next[static_cast<std::size_t>(j) * w + i];
                    if (t.a > 0.02f)
                        continue;
                    float r = 0, g = 0, b = 0, n = 0;
                    for (int dj = -1; dj <= 1; ++dj)
                        for (int di = -1; di <= 1; ++di) {
                            const int x = i + di, y = j + dj;
                            if (x < 0 || y < 0 || x >= w || y >= h)
                                continue;
                            const Rgba& s = px[static_cast<std::size_t>(y) * w + x];
                            const float k = s.a > 0.02f ? 1.0f : 0.0f;
                            r += s.r * k, g += s.g * k, b += s.b * k, n += k;
                        }
                    if (n > 0)
                        t = {r / n, g / n, b / n, t.a};
                }
            px.swap(next);
        }
    }

    void SaveTga(const fs::path& file) const
    {
        std::vector<unsigned char> b(18 + px.size() * 4, 0);
        b[2] = 2;
        b[12] = static_cast<unsigned char>(w), b[13] = static_cast<unsigned char>(w >> 8);
        b[14] = static_cast<unsigned char>(h), b[15] = static_cast<unsigned char>(h >> 8);
        b[16] = 32;
        b[17] = 0x28; // 8 alpha bits, top row first
        auto byte = [](float v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        for (std::size_t i = 0; i < px.size(); ++i) {
            unsigned char* d = &b[18 + 4 * i];
            d[0] = byte(px[i].b), d[1] = byte(px[i].g), d[2] = byte(px[i].r), d[3] = byte(px[i].a);
        }
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        if (!out) {
            std::fprintf(stderr, "gen-hudtex: cannot write %s\n", file.c_str());
            ++g_failures;
        }
    }
};

const Rgba kBrassLight = Col(226, 196, 124, 1.0f);
const Rgba kBrassDark = Col(112, 80, 38, 1.0f);
const Rgba kGlassTop = Col(18, 34, 52, 0.58f);
const Rgba kGlassBottom = Col(5, 12, 22, 0.74f);

Rgba Brass(float y, float top, float bottom)
{
    return Lerp(kBrassLight, kBrassDark, (y - top) / std::max(bottom - top, 1.0f));
}

// Tinted glass in a bevelled brass rim with rivets: the body of every plate.
void PaintPlate(Rgba& c, float x, float y, float aa, float w, float h, const Rgba& accent)
{
    const float m = 2.0f, radius = std::min(14.0f, h / 3);
    const float d = RoundRect(x, y, m, m, w - m, h - m, radius);
    if (d > aa)
        return;
    Rgba glass = Lerp(kGlassTop, kGlassBottom, y / h);
    const float scan = static_cast<int>(y) % 3 == 0 ? 0.9f : 1.0f;
    const float grain = 1.0f + 0.06f * Grain(static_cast<int>(x), static_cast<int>(y));
    glass.r *= scan * grain, glass.g *= scan * grain, glass.b *= scan * grain;
    Over(c, glass, Inside(d, aa));
    // A sheen across the upper third of the glass.
    Over(c, Col(150, 190, 220, 0.07f * (1 - y / (h * 0.35f))), Inside(d + 4, aa) * (y < h * 0.35f ? 1.0f : 0.0f));
    Over(c, accent, 0.35f * Band(d, 5.0f, 6.0f, aa));
    Over(c, Col(0, 0, 0, 0.55f), Band(d, 3.0f, 4.2f, aa));
    Over(c, Brass(y, 0, h), Band(d, 0.0f, 3.0f, aa));
    Over(c, Col(255, 240, 200, 0.7f), Band(d, 0.4f, 1.1f, aa) * (y < h / 2 ? 1.0f - y / (h / 2) : 0.0f));
    // Rivets in the corners.
    const float inset = radius * 0.55f + 4;
    for (float rx : {inset, w - inset})
        for (float ry : {inset, h - inset}) {
            const float dx = x - rx, dy = y - ry, r = std::hypot(dx, dy);
            const Rgba face = Lerp(kBrassLight, kBrassDark, 0.5f + (dx + dy) / 6.0f);
            Over(c, Col(0, 0, 0, 0.5f), Inside(std::hypot(dx - 0.8f, dy - 0.8f) - 2.6f, aa));
            Over(c, face, Inside(r - 2.4f, aa));
        }
}

// A window behind a slot, cut into the glass: the slot's lit frame lies
// under the plate and shows through it. Barely tinted, shaded from above,
// rimmed dark above and lit below just outside the slot, with a faint
// waterline and one pip per deck of its ship.
void PaintWell(Rgba& c, float x, float y, float aa, const Rect& r, int decks, const Rgba& accent)
{
    const float d = RoundRect(x, y, r.x0, r.y0, r.x1, r.y1, 6.0f);
    if (d > aa + 2.5f)
        return;
    const float inside = Inside(d, aa);
    const float depth = std::clamp((y - r.y0) / 10.0f, 0.0f, 1.0f);
    const Rgba window = Lerp(Col(0, 3, 8, 0.5f), Col(4, 12, 22, 0.22f), depth);
    c = {c.r + (window.r - c.r) * inside, c.g + (window.g - c.g) * inside, c.b + (window.b - c.b) * inside,
         c.a + (window.a - c.a) * inside};
    const float my = (r.y0 + r.y1) / 2;
    Over(c, y > my ? Lerp(accent, Col(255, 255, 255, 1), 0.3f) : Col(0, 0, 0, 1),
         (y > my ? 0.55f : 0.75f) * Band(d - 2.2f, 0.0f, 1.6f, aa));
    const float water = r.y0 + (r.y1 - r.y0) * 0.7f;
    Over(c, accent, 0.16f * Inside(std::fabs(y - water) - 0.5f, aa) * Inside(d + 4, aa));
    for (float gx = r.x0 + 10; gx < r.x1 - 6; gx += 10)
        Over(c, accent, 0.12f * Inside(std::fabs(x - gx) - 0.5f, aa) * Inside(std::fabs(y - water) - 2.0f, aa));
    for (int k = 0; k < decks; ++k) {
        const float px = r.x0 + 6 + 7.0f * k, py = r.y1 - 8;
        const float s = RoundRect(x, y, px, py - 2.5f, px + 5, py + 2.5f, 1.0f);
        Over(c, Col(0, 0, 0, 0.6f), Inside(s - 1.0f, aa));
        Over(c, accent, 0.75f * Inside(s, aa));
    }
}

// The caption's name plate, at the fixed height the palette writes it.
void PaintNamePlate(Rgba& c, float x, float y, float aa, const Rect& r, const Rgba& accent)
{
    const float d = RoundRect(x, y, r.x0, r.y0, r.x1, r.y1, 7.0f);
    if (d > aa + 12)
        return;
    Over(c, Col(2, 6, 12, 0.7f), Inside(d, aa));
    Over(c, Brass(y, r.y0, r.y1), Band(d, 0.0f, 1.6f, aa));
    // Chevrons pointing in at both ends.
    const float cy = (r.y0 + r.y1) / 2, hh = (r.y1 - r.y0) / 2 - 5;
    for (int side : {-1, 1}) {
        const float tip = side < 0 ? r.x0 + 8 : r.x1 - 8;
        for (int k = 0; k < 2; ++k) {
            const float t = tip + side * (-4.0f * k);
            const float dx = (x - t) * -side, dy = std::fabs(y - cy);
            const float line = std::fabs(dx + dy * 0.6f) - 0.9f;
            Over(c, accent, (0.8f - 0.3f * k) * Inside(line, aa) * (dy < hh ? 1.0f : 0.0f) * (dx <= 0.5f ? 1.0f : 0.0f));
        }
    }
}

// Scale ticks along the top of the palette, as on a range finder.
void PaintTicks(Rgba& c, float x, float y, float aa, float w, const Rect& gap)
{
    if (x < 30 || x > w - 30 || (x > gap.x0 - 8 && x < gap.x1 + 8))
        return;
    const float step = 8.0f, nearest = std::round(x / step) * step;
    const bool major = static_cast<int>(std::lround(nearest / step)) % 5 == 0;
    const float len = major ? 6.0f : 3.0f, top = 8.0f;
    Over(c, kBrassLight, 0.5f * Inside(std::fabs(x - nearest) - 0.5f, aa) * Inside(std::fabs(y - top - len / 2) - len / 2, aa));
}

// The lit frame of a slot: a glowing gold edge with corner brackets over a
// faint wash; white-ish, since the slot's colour tints it.
void PaintFrame(Rgba& c, float x, float y, float aa, float w, float h)
{
    const float d = RoundRect(x, y, 3, 3, w - 3, h - 3, 6.0f);
    Over(c, Col(255, 236, 180, 0.10f), Inside(d, aa));
    const float glow = std::exp(-(d + 1.5f) * (d + 1.5f) / 6.0f);
    Over(c, Col(255, 210, 120, 0.55f * glow), 1.0f);
    Over(c, Col(255, 226, 150, 0.95f), Band(d, 0.6f, 2.2f, aa));
    const float arm = std::min(w, h) * 0.28f;
    const bool nearX = x < 3 + arm || x > w - 3 - arm, nearY = y < 3 + arm || y > h - 3 - arm;
    if (nearX && nearY)
        Over(c, Col(255, 248, 225, 1.0f), Band(d, 0.0f, 3.6f, aa));
}

struct Job {
    std::string texture;
    Rect rect;
};

std::string MapPath(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return "data/maps/" + name;
}

float RefW(const Rect& r) { return r.x1 - r.x0; }
float RefH(const Rect& r) { return r.y1 - r.y0; }

bool ReadStatic(CConfig& config, const char* section, Rect& rect, std::string& texture, std::string* texture1)
{
    float n[4];
    char value[kConfigValueSize] = {};
    if (!config.ReadVec4(section, "rect", n) || !config.GetString(section, "texture", value) || !*value)
        return false;
    rect = ToPixels(n);
    texture = value;
    if (texture1) {
        texture1->clear();
        if (config.GetString(section, "texture1", value))
            *texture1 = value;
    }
    return true;
}

std::vector<std::string> List(CConfig& config, const char* section, const char* key)
{
    std::vector<std::string> out;
    char value[kConfigValueSize] = {};
    if (!config.GetString(section, key, value))
        return out;
    for (int i = 0; i < GetListCount(value); ++i) {
        char item[kConfigValueSize];
        out.emplace_back(GetListItem(item, value, i, ""));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-hudtex <game folder> [data-src folder]\n");
        return 2;
    }
    const fs::path game = argv[1];
    std::ifstream in(game / "data" / "menu.ltx", std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "gen-hudtex: no data/menu.ltx in %s\n", game.c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    CConfig config(static_cast<const void*>(text.data()), text.size(), CConfig::FormText);

    // The slots of the palette, in slot order; slot i holds a ship of this many decks.
    static constexpr int kDecks[10] = {4, 3, 3, 2, 2, 2, 1, 1, 1, 1};
    std::vector<Rect> slots;
    std::map<std::string, Rect> frames;
    const std::vector<std::string> slotNames = List(config, "ship_palette", "buttons");
    for (const std::string& name : slotNames) {
        Rect r{};
        std::string texture;
        if (!ReadStatic(config, name.c_str(), r, texture, nullptr)) {
            float n[4];
            if (config.ReadVec4(name.c_str(), "rect", n))
                r = ToPixels(n);
        } else {
            frames.emplace(texture, r);
        }
        slots.push_back(r);
    }
    for (const auto& [name, r] : frames) {
        Texture t(RefW(r), RefH(r));
        t.Fill([&](Rgba& c, float x, float y, float aa) { PaintFrame(c, x, y, aa, RefW(r), RefH(r)); });
        t.Bleed();
        t.SaveTga(game / MapPath(name));
    }

    // The plates drawn with the palette: own fleet in green, enemy in red.
    const Rgba own = Col(96, 232, 150, 1.0f), enemy = Col(244, 92, 76, 1.0f);
    for (const std::string& name : List(config, "ship_palette", "statics")) {
        Rect r{};
        std::string texture, texture1;
        if (!ReadStatic(config, name.c_str(), r, texture, &texture1))
            continue;
        // The caption stands at y 0.78 with text 0.054 high, centred.
        const float captionTop = (0.78f + 1) * kRefH / 2 - r.y0;
        const Rect plate{RefW(r) / 2 - 150, captionTop - 6, RefW(r) / 2 + 150, captionTop + 27};
        for (const auto& [file, accent] : {std::pair{texture, own}, std::pair{texture1, enemy}}) {
            if (file.empty())
                continue;
            Texture t(RefW(r), RefH(r));
            t.Fill([&, &accent = accent](Rgba& c, float x, float y, float aa) {
                PaintPlate(c, x, y, aa, RefW(r), RefH(r), accent);
                if (c.a <= 0.0f)
                    return;
                PaintTicks(c, x, y, aa, RefW(r), plate);
                PaintNamePlate(c, x, y, aa, plate, accent);
                for (std::size_t i = 0; i < slots.size() && i < 10; ++i) {
                    const Rect s{slots[i].x0 - r.x0, slots[i].y0 - r.y0, slots[i].x1 - r.x0, slots[i].y1 - r.y0};
                    PaintWell(c, x, y, aa, s, kDecks[i], accent);
                }
            });
            t.Bleed();
            t.SaveTga(game / MapPath(file));
        }
    }

    // The text plates: the status message and the two bottom plates.
    std::map<std::string, Rect> plates;
    for (const char* section : {"menu_status", "menu_bottom1", "menu_bottom2"}) {
        Rect r{};
        std::string texture;
        if (ReadStatic(config, section, r, texture, nullptr))
            plates.emplace(texture, r);
    }
    for (const auto& [name, r] : plates) {
        Texture t(RefW(r), RefH(r));
        t.Fill([&](Rgba& c, float x, float y, float aa) {
            PaintPlate(c, x, y, aa, RefW(r), RefH(r), Col(255, 214, 120, 1.0f));
        });
        t.Bleed();
        t.SaveTga(game / MapPath(name));
    }
    return g_failures ? 1 : 0;
}
