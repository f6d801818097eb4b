// The menu pictures' small painting kit: float colour canvases, shapes by
// signed distance (so every edge is anti-aliased), the three materials of the
// skin (brass, dark steel, sea-blue glass), bevels, soft shadows and text
// labels rendered by the platform's TrueType text. Deterministic: the grain
// comes from a hash of the pixel position.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace menudata {

struct Rgb {
    float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb Lerp(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
constexpr Rgb Hex(std::uint32_t c)
{
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f};
}

struct Canvas {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    Canvas() = default;
    Canvas(int w, int h, Rgb fill = {}) : w(w), h(h), px(static_cast<std::size_t>(w) * h, fill) {}
    Rgb& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    const Rgb& at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
    Canvas Crop(int x, int y, int cw, int ch) const;
    void Paste(const Canvas& c, int x, int y);
};

// One channel: coverage, alpha or a height field.
struct Mask {
    int w = 0, h = 0;
    std::vector<float> v;
    Mask() = default;
    Mask(int w, int h, float fill = 0) : w(w), h(h), v(static_cast<std::size_t>(w) * h, fill) {}
    float& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
    float get(int x, int y) const
    {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : v[static_cast<std::size_t>(y) * w + x];
    }
};

using Sdf = std::function<float(float x, float y)>;

// Shapes: negative inside, in pixels.
Sdf RoundBox(float x0, float y0, float x1, float y1, float radius);
Sdf Circle(float cx, float cy, float radius);
inline float Cover(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// Grain in [0, 1) and smooth noise.
float Hash(int x, int y, int seed);
float Noise(float x, float y, int seed);

// Materials: the colour at a point of a part spanning y0..y1.
Rgb Brass(float x, float y, float y0, float y1);
Rgb Steel(float x, float y, float y0, float y1);
Rgb Glass(float x, float y, float y0, float y1, Rgb deep, Rgb light);

// Fills the shape with a material, anti-aliased, times alpha.
void Fill(Canvas& c, const Sdf& shape, const std::function<Rgb(float, float)>& material, float alpha = 1);
// Lights the rim of a shape (width px inside its edge) from the top left;
// negative strength sinks it instead.
void Bevel(Canvas& c, const Sdf& shape, float width, float strength);
void Rivet(Canvas& c, float x, float y, float r);
// A sunk slot: darkened inside, shadow on its upper rim, light on its lower.
void Recess(Canvas& c, float x0, float y0, float x1, float y1, float radius, float depth);
void Blur(Mask& m, int radius);
// Colour over the canvas through a mask.
void Tint(Canvas& c, const Mask& m, Rgb colour, float alpha, int dx = 0, int dy = 0);

// Text coverage at (x, y) of a w x h mask, by the platform's text.
struct Font {
    const char* face = "DejaVu Sans";
    int height = 16; // character height in pixels
    bool bold = true;
};
Mask TextMask(int w, int h, const std::string& text, const Font& font, int x, int y);
int TextWidth(const std::string& text, const Font& font);
enum class Align { Left, Centre, Right };
// A label cut into the surface (dark, with a light lower rim), or raised and
// lit (light colour on a soft dark shadow). ax, cy: anchor x, centre line.
void Engraved(Canvas& c, const std::string& text, const Font& font, float ax, float cy, Align align,
              Rgb ink = Hex(0x1A140C), float depth = 0.9f);
void Raised(Canvas& c, const std::string& text, const Font& font, float ax, float cy, Align align, Rgb top,
            Rgb bottom, float glow = 0);

// Files.
void SaveJpeg(const std::filesystem::path& file, const Canvas& c, int quality = 92);
void SaveBmp(const std::filesystem::path& file, const Canvas& c);
// A grey 24-bit .bmp of the mask, each byte given by code(v).
void SaveMaskBmp(const std::filesystem::path& file, const Mask& m, const std::function<int(float)>& code);
int Failures();

} // namespace menudata
