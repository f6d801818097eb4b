// gen-hud <game folder> [data-src folder]: the pictures of the HUD's picture
// widgets under data\maps\hud\: round brass-rimmed buttons (camera, menu,
// help) in their normal, lit and pressed looks, the status plate, the name
// plates, the fleet counter badges and the clear picture of the click areas.
// Shapes are signed distances sampled 4x4 per pixel; the key is magenta where
// a shape covers less than half a pixel, and edge pixels are blended towards
// a dark rim so that the keyed outline reads as smooth over the scene.
#include "engine/BitmapImage.h"

#include <platform/gdi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr float kPi = 3.14159265f;
int g_failures = 0;

struct Colour {
    float r = 0, g = 0, b = 0;
};

Colour Rgb(std::uint32_t c)
{
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f};
}

Colour Mix(Colour a, Colour b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scale(Colour a, float k)
{
    return {std::min(1.0f, a.r * k), std::min(1.0f, a.g * k), std::min(1.0f, a.b * k)};
}

// Premultiplied colour with coverage.
struct Canvas {
    int w, h;
    std::vector<Colour> c;
    std::vector<float> a;
    Canvas(int w, int h) : w(w), h(h), c(static_cast<std::size_t>(w) * h), a(static_cast<std::size_t>(w) * h, 0) {}
};

using Field = std::function<float(float, float)>;    // signed distance, negative inside
using Paint = std::function<Colour(float, float)>;

// Lays paint over the canvas where the field is inside, with 4x4 samples.
void Fill(Canvas& canvas, const Field& field, const Paint& paint, float opacity = 1.0f)
{
    for (int y = 0; y < canvas.h; ++y)
        for (int x = 0; x < canvas.w; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    inside += field(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) < 0.0f;
            if (!inside)
                continue;
            const float k = opacity * inside / 16.0f;
            const Colour p = paint(x + 0.5f, y + 0.5f);
            const std::size_t i = static_cast<std::size_t>(y) * canvas.w + x;
            canvas.c[i] = {p.r * k + canvas.c[i].r * (1 - k), p.g * k + canvas.c[i].g * (1 - k),
                           p.b * k + canvas.c[i].b * (1 - k)};
            canvas.a[i] = k + canvas.a[i] * (1 - k);
        }
}

// --- fields ---

Field Circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Field Ring(float cx, float cy, float r, float half)
{
    return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - half; };
}

Field RoundBox(float x0, float y0, float x1, float y1, float r)
{
    return [=](float x, float y) {
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const float qx = std::fabs(x - cx) - ((x1 - x0) / 2 - r), qy = std::fabs(y - cy) - ((y1 - y0) / 2 - r);
        return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
    };
}

Field Segment(float ax, float ay, float bx, float by, float half)
{
    return [=](float x, float y) {
        const float dx = bx - ax, dy = by - ay;
        const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return std::hypot(x - ax - t * dx, y - ay - t * dy) - half;
    };
}

// A ring's arc from angle a0 to a1 (radians, y down, clockwise from +x).
Field Arc(float cx, float cy, float r, float half, float a0, float a1)
{
    return [=](float x, float y) {
        float a = std::atan2(y - cy, x - cx);
        while (a < a0)
            a += 2 * kPi;
        if (a <= a1)
            return std::fabs(std::hypot(x - cx, y - cy) - r) - half;
        const float e0 = std::hypot(x - cx - r * std::cos(a0), y - cy - r * std::sin(a0));
        const float e1 = std::hypot(x - cx - r * std::cos(a1), y - cy - r * std::sin(a1));
        return std::min(e0, e1) - half;
    };
}

Field Union(std::vector<Field> parts)
{
    return [parts](float x, float y) {
        float d = 1e9f;
        for (const Field& f : parts)
            d = std::min(d, f(x, y));
        return d;
    };
}

Field Intersect(Field a, Field b)
{
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Field Shifted(Field f, float dx, float dy)
{
    return [=](float x, float y) { return f(x - dx, y - dy); };
}

// --- paints ---

Paint Solid(Colour c)
{
    return [=](float, float) { return c; };
}

Paint Vertical(Colour top, Colour bottom, float y0, float y1)
{
    return [=](float, float y) { return Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

// Light from above left: bright near (lx, ly), dark away from it.
Paint Radial(Colour centre, Colour edge, float lx, float ly, float r)
{
    return [=](float x, float y) { return Mix(centre, edge, std::hypot(x - lx, y - ly) / r); };
}

// --- output ---

void Save(const Canvas& canvas, const fs::path& file)
{
    const Colour rim = Rgb(0x070B12);
    std::vector<std::uint32_t> px(canvas.c.size());
    for (std::size_t i = 0; i < px.size(); ++i) {
        const float a = canvas.a[i];
        if (a < 0.5f) {
            px[i] = kMagenta;
            continue;
        }
        const Colour c = canvas.c[i];
        auto channel = [&](float v, float r) {
            return static_cast<std::uint32_t>(std::clamp(v + (1 - a) * r, 0.0f, 1.0f) * 255.0f + 0.5f);
        };
        std::uint32_t v = channel(c.r, rim.r) << 16 | channel(c.g, rim.g) << 8 | channel(c.b, rim.b);
        // Never the key colour inside a shape.
        if (v == kMagenta)
            v = 0xFE00FE;
        px[i] = v;
    }
    CBitmapImage image(canvas.w, canvas.h);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = canvas.w;
    info.bmiHeader.biHeight = -canvas.h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (!image.bitmap ||
        SetDIBits(nullptr, image.bitmap, 0, static_cast<UINT>(canvas.h), px.data(), &info, DIB_RGB_COLORS) !=
            canvas.h) {
        std::fprintf(stderr, "gen-hud: cannot make %s\n", file.c_str());
        ++g_failures;
        return;
    }
    image.SaveBmp(file.c_str());
    if (!fs::exists(file)) {
        std::fprintf(stderr, "gen-hud: cannot write %s\n", file.c_str());
        ++g_failures;
    }
}

// --- the pictures ---

constexpr int kButton = 36;
const Colour kBrassLight = Rgb(0xF2D58A), kBrassDark = Rgb(0x6E4E1E);
const Colour kSteel = Rgb(0xD4E0EE);

enum class ButtonLook { Normal, Lit, Pressed };

// An icon drawn in a button's middle, given the pixel shift of its look.
using Icon = std::function<void(Canvas&, Colour, float shift)>;

void Button(const fs::path& file, ButtonLook look, const Icon& icon)
{
    Canvas c(kButton, kButton);
    const float m = kButton / 2.0f;
    const bool lit = look == ButtonLook::Lit, pressed = look == ButtonLook::Pressed;
    // Rim: a dark outline, then brass lit from the top (from below when pressed in).
    Fill(c, Circle(m, m, 17.6f), Solid(Rgb(0x05080C)));
    const Colour top = lit ? Rgb(0xFFF0B8) : kBrassLight, bottom = lit ? Rgb(0x9A7430) : kBrassDark;
    Fill(c, Circle(m, m, 16.6f), pressed ? Vertical(bottom, top, 2, 34) : Vertical(top, bottom, 2, 34));
    Fill(c, Ring(m, m, 13.9f, 0.5f), Solid(Rgb(0x3A2810)), 0.8f);
    // Face: deep navy with a soft highlight, brighter when lit, darker pressed in.
    const Colour face = lit ? Rgb(0x3F78B8) : pressed ? Rgb(0x14243E) : Rgb(0x24446E);
    const Colour edge = lit ? Rgb(0x12305A) : pressed ? Rgb(0x08101C) : Rgb(0x0B1628);
    const float lx = pressed ? m + 3 : m - 4, ly = pressed ? m + 4 : m - 5;
    Fill(c, Circle(m, m, 13.4f), Radial(face, edge, lx, ly, 17.0f));
    // A glass glint across the upper face.
    if (!pressed)
        Fill(c, Intersect(Circle(m, m, 12.4f), Circle(m, m - 9.0f, 11.5f)), Solid(Rgb(0xFFFFFF)), lit ? 0.22f : 0.12f);
    const Colour ink = lit ? Rgb(0xFFF6D2) : pressed ? Rgb(0xA8B8CC) : kSteel;
    icon(c, ink, pressed ? 1.0f : 0.0f);
    Save(c, file);
}

// Icons in a 36-pixel button, centred at (18, 18).
void Anchor(Canvas& c, Colour ink, float s)
{
    const float x = 18 + s, y = 18 + s;
    Fill(c, Shifted(Union({Ring(x, y - 8.0f, 2.2f, 0.9f), Segment(x, y - 5.8f, x, y + 7.5f, 1.1f),
                           Segment(x - 4.5f, y - 3.5f, x + 4.5f, y - 3.5f, 1.0f),
                           Arc(x, y + 0.5f, 7.0f, 1.1f, 0.35f, kPi - 0.35f),
                           Segment(x - 6.6f, y + 2.8f, x - 8.4f, y + 0.2f, 1.0f),
                           Segment(x + 6.6f, y + 2.8f, x + 8.4f, y + 0.2f, 1.0f)}),
                    0.6f, 0.8f),
         Solid(Rgb(0x02040A)), 0.6f);
    Fill(c, Union({Ring(x, y - 8.0f, 2.2f, 0.9f), Segment(x, y - 5.8f, x, y + 7.5f, 1.1f),
                   Segment(x - 4.5f, y - 3.5f, x + 4.5f, y - 3.5f, 1.0f), Arc(x, y + 0.5f, 7.0f, 1.1f, 0.35f, kPi - 0.35f),
                   Segment(x - 6.6f, y + 2.8f, x - 8.4f, y + 0.2f, 1.0f),
                   Segment(x + 6.6f, y + 2.8f, x + 8.4f, y + 0.2f, 1.0f)}),
         Solid(ink));
}

Field QuestionMark(float x, float y)
{
    return Union({Arc(x, y - 4.0f, 4.6f, 1.5f, -kPi - 0.35f, 0.75f),
                  Segment(x + 3.4f, y - 0.9f, x, y + 2.6f, 1.5f), Segment(x, y + 2.6f, x, y + 4.4f, 1.5f),
                  Circle(x, y + 8.4f, 1.8f)});
}

void Help(Canvas& c, Colour ink, float s)
{
    Fill(c, QuestionMark(18.6f + s, 18.8f + s), Solid(Rgb(0x02040A)), 0.6f);
    Fill(c, QuestionMark(18 + s, 18 + s), Solid(ink));
}

// Free camera: an open eye.
void Eye(Canvas& c, Colour ink, float s)
{
    const float x = 18 + s, y = 18 + s;
    const Field lids = Intersect(Circle(x, y + 7.5f, 11.5f), Circle(x, y - 7.5f, 11.5f));
    Fill(c, Shifted(lids, 0.6f, 0.8f), Solid(Rgb(0x02040A)), 0.6f);
    Fill(c, lids, Solid(ink));
    Fill(c, Circle(x, y, 4.2f), Radial(Rgb(0x6FB6E8), Rgb(0x1D4F86), x - 1.5f, y - 1.5f, 5.0f));
    Fill(c, Circle(x, y, 1.9f), Solid(Rgb(0x04070C)));
    Fill(c, Circle(x - 1.4f, y - 1.5f, 0.9f), Solid(Rgb(0xFFFFFF)), 0.9f);
}

// Fixed camera: a camera body with its lens.
void Camera(Canvas& c, Colour ink, float s)
{
    const float x = 18 + s, y = 18 + s;
    const Field body = Union({RoundBox(x - 8.5f, y - 4.5f, x + 8.5f, y + 7.0f, 2.0f),
                              RoundBox(x - 3.5f, y - 7.5f, x + 2.5f, y - 3.5f, 1.0f)});
    Fill(c, Shifted(body, 0.6f, 0.8f), Solid(Rgb(0x02040A)), 0.6f);
    Fill(c, body, Solid(ink));
    Fill(c, Circle(x, y + 1.3f, 4.3f), Solid(Rgb(0x0A1424)));
    Fill(c, Circle(x, y + 1.3f, 3.0f), Radial(Rgb(0x6FB6E8), Rgb(0x16345C), x - 1.2f, y, 4.0f));
    Fill(c, Circle(x - 1.0f, y + 0.2f, 0.8f), Solid(Rgb(0xFFFFFF)), 0.9f);
    Fill(c, Circle(x + 6.0f, y - 2.3f, 0.9f), Solid(Rgb(0xE04030)));
}

void Buttons(const fs::path& dir)
{
    const struct {
        const char* name;
        Icon icon;
    } kinds[] = {{"menu", Anchor}, {"help", Help}, {"cam_free", Eye}, {"cam_fixed", Camera}};
    for (const auto& k : kinds) {
        Button(dir / (std::string(k.name) + "_n.bmp"), ButtonLook::Normal, k.icon);
        Button(dir / (std::string(k.name) + "_s.bmp"), ButtonLook::Lit, k.icon);
        Button(dir / (std::string(k.name) + "_p.bmp"), ButtonLook::Pressed, k.icon);
    }
}

// A brass-framed plate with rivets, its face from top to bottom colour;
// accent colours one end (none: 0).
void Plate(const fs::path& file, int w, int h, float radius, std::uint32_t top, std::uint32_t bottom,
           std::uint32_t accent, bool accentLeft)
{
    Canvas c(w, h);
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    Fill(c, RoundBox(0, 0, W, H, radius), Solid(Rgb(0x05080C)));
    Fill(c, RoundBox(1, 1, W - 1, H - 1, radius - 1), Vertical(kBrassLight, kBrassDark, 1, H - 1));
    Fill(c, RoundBox(3, 3, W - 3, H - 3, radius - 2.5f), Solid(Rgb(0x2A1C0A)));
    Fill(c, RoundBox(3.8f, 3.8f, W - 3.8f, H - 3.8f, radius - 3),
         Vertical(Rgb(top), Rgb(bottom), 3.8f, H - 3.8f));
    // Sheen on the upper half and a fine line of light under the frame.
    Fill(c, Intersect(RoundBox(3.8f, 3.8f, W - 3.8f, H - 3.8f, radius - 3), RoundBox(3.8f, 3.8f, W - 3.8f, H * 0.48f, 2)),
         Solid(Rgb(0xFFFFFF)), 0.07f);
    Fill(c, Segment(radius, 4.6f, W - radius, 4.6f, 0.35f), Solid(Rgb(0x7FA6D8)), 0.5f);
    if (accent) {
        const float x0 = accentLeft ? 3.8f : W - 12.0f, x1 = accentLeft ? 12.0f : W - 3.8f;
        Fill(c, Intersect(RoundBox(3.8f, 3.8f, W - 3.8f, H - 3.8f, radius - 3), RoundBox(x0, 0, x1, H, 0.1f)),
             Vertical(Scale(Rgb(accent), 1.0f), Scale(Rgb(accent), 0.45f), 3.8f, H - 3.8f));
    }
    // Rivets at the ends.
    const float inset = accent ? 16.0f : 9.0f;
    for (float rx : {inset, W - inset}) {
        if (accent && ((accentLeft && rx < W / 2) || (!accentLeft && rx > W / 2)))
            continue;
        Fill(c, Circle(rx, H / 2, 2.3f), Solid(Rgb(0x2A1C0A)));
        Fill(c, Circle(rx, H / 2, 1.8f), Radial(kBrassLight, kBrassDark, rx - 0.8f, H / 2 - 0.8f, 2.6f));
    }
    Save(c, file);
}

// A round counter badge with a tinted face and a wave line below the number.
void Badge(const fs::path& file, std::uint32_t tint)
{
    constexpr int kSize = 28;
    Canvas c(kSize, kSize);
    const float m = kSize / 2.0f, k = kSize / 32.0f;
    Fill(c, Circle(m, m, 15.7f * k), Solid(Rgb(0x05080C)));
    Fill(c, Circle(m, m, 14.8f * k), Vertical(kBrassLight, kBrassDark, 1, kSize - 1));
    Fill(c, Circle(m, m, 12.2f * k), Solid(Rgb(0x2A1C0A)));
    const Colour t = Rgb(tint);
    Fill(c, Circle(m, m, 11.6f * k), Radial(Mix(Rgb(0x10203A), t, 0.45f), Rgb(0x060C16), m - 3 * k, m - 4 * k, 15.0f * k));
    Fill(c, Intersect(Circle(m, m, 11.0f * k), Circle(m, m - 8.0f * k, 10.0f * k)), Solid(Rgb(0xFFFFFF)), 0.1f);
    Fill(c, Intersect(Circle(m, m, 11.6f * k), Ring(m, m + 21.0f * k, 12.5f * k, 0.7f)), Solid(Scale(t, 0.9f)), 0.7f);
    Save(c, file);
}

void Clear(const fs::path& file)
{
    Save(Canvas(4, 4), file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-hud <game folder> [data-src folder]\n");
        return 2;
    }
    const fs::path dir = fs::path(argv[1]) / "data" / "maps" / "hud";
    std::error_code ec;
    fs::create_directories(dir, ec);
    Buttons(dir);
    Plate(dir / "status.bmp", 344, 32, 9.0f, 0x22395E, 0x0A1426, 0, false);
    // Darker behind the names: their green and red fade to half at the foot.
    Plate(dir / "name_own.bmp", 150, 21, 6.0f, 0x16243C, 0x04070C, 0x2EC24A, true);
    Plate(dir / "name_party.bmp", 150, 21, 6.0f, 0x16243C, 0x04070C, 0xD83428, false);
    Badge(dir / "count_own.bmp", 0x2EC24A);
    Badge(dir / "count_enemy.bmp", 0xD83428);
    Clear(dir / "clear.bmp");
    return g_failures ? 1 : 0;
}
