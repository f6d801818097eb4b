/*
 * Paints in floating point and writes the result as 24-bit bitmaps or JPEGs. Shapes are distance
 * functions: Fill turns the distance at each pixel into coverage and blends a material in, while
 * Bevel and Recess sample such functions to light or sink the edges. Text goes from the platform's
 * text output into a Mask, which is then blended onto the canvas. Later calls paint over earlier
 * ones, so the order of calls is the order of layers. Failed writes and text bitmaps add to one
 * shared counter, which the caller reads at the end.
 */
#include "Paint.h"

#include <platform/gdi.h>
#include <wlynxjpeg.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace menudata {

namespace fs = std::filesystem;

namespace {

int g_failures = 0;

float Smooth(float t)
{
    return t * t * (3 - 2 * t);
}

// Materials and lighting can push a colour above 1, so the clamp must come before the cast. The
// added 0.5 rounds: 0.5 gives 128.
BYTE Byte(float v)
{
    return static_cast<BYTE>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Stores the low n bytes of v, lowest first, as bitmap headers need; b must already reach at + n.
void Put(std::vector<BYTE>& b, std::size_t at, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

std::vector<BYTE> Bmp24(int w, int h, const std::function<void(int x, int y, BYTE* bgr)>& pixel)
{
    // Bitmap rows are padded to a multiple of 4 bytes: w = 315 needs 945 bytes and gets 948. The
    // padding keeps the zero it was created with.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    std::vector<BYTE> b(54 + stride * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    Put(b, 10, 54, 4);
    Put(b, 14, 40, 4);
    Put(b, 18, static_cast<std::uint32_t>(w), 4);
    Put(b, 22, static_cast<std::uint32_t>(h), 4);
    Put(b, 26, 1, 2);
    Put(b, 28, 24, 2);
    Put(b, 34, static_cast<std::uint32_t>(stride * h), 4);
    // A positive height in the header means the bottom row comes first, so y is flipped here and
    // the callback can count from the top.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixel(x, y, &b[54 + stride * (h - 1 - y) + x * 3]);
    return b;
}

void Write(const fs::path& file, const std::vector<BYTE>& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One test is enough for opening and writing, since a stream that failed to open stays failed.
    if (!out) {
        std::fprintf(stderr, "gen-menudata: cannot write %s\n", file.c_str());
        ++g_failures;
    }
}

HFONT MakeFont(const Font& f)
{
    // The negative height asks for the character height instead of the cell height. The caller
    // owns the font and has to delete it.
    return CreateFontA(-f.height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, f.face);
}

// x where a text of width tw starts for the anchor.
float StartX(float ax, int tw, Align align)
{
    // Centring keeps the half pixel: ax 300 and tw 101 give 249.5, which Place rounds to 250.
    return align == Align::Left ? ax : align == Align::Right ? ax - static_cast<float>(tw) : ax - tw / 2.0f;
}

} // namespace

// The result is cw x ch even where the rectangle leaves the canvas; pixels with no source stay
// black.
Canvas Canvas::Crop(int x, int y, int cw, int ch) const
{
    Canvas out(cw, ch);
    for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i)
            if (x + i >= 0 && y + j >= 0 && x + i < w && y + j < h)
                out.at(i, j) = at(x + i, y + j);
    return out;
}

// Copies without blending and drops what falls outside this canvas.
void Canvas::Paste(const Canvas& c, int x, int y)
{
    for (int j = 0; j < c.h; ++j)
        for (int i = 0; i < c.w; ++i)
            if (x + i >= 0 && y + j >= 0 && x + i < w && y + j < h)
                at(x + i, y + j) = c.at(i, j);
}

Sdf RoundBox(float x0, float y0, float x1, float y1, float r)
{
    // The half pixel added below samples pixel centres, so edges on whole coordinates stay sharp:
    // in RoundBox(0, 0, 10, 10, 2) the pixel (0, 5) has distance -0.5 and full cover, and (-1, 5)
    // has 0.5 and none.
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    return [=](float x, float y) {
        // qx and qy measure how far the point lies beyond the box shrunk by r; subtracting r at
        // the end grows it back with round corners.
        const float qx = std::fabs(x + 0.5f - cx) - hx + r, qy = std::fabs(y + 0.5f - cy) - hy + r;
        const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
    };
}

Sdf Circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x + 0.5f - cx, y + 0.5f - cy) - r; };
}

float Hash(int x, int y, int seed)
{
    // The unsigned products wrap, which is well defined, so a position and seed give the same
    // grain on every run.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, which keeps the result below 1.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000);
}

float Noise(float x, float y, int seed)
{
    // Plain truncation would fold the cells on both sides of zero together; floor keeps negative
    // coordinates in their own cell.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = Smooth(x - ix), fy = Smooth(y - iy);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    // Bilinear blend of the four corners, multiplied out: fx = fy = 0 leaves a, and fx = fy = 1
    // leaves d.
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

Rgb Brass(float x, float y, float y0, float y1)
{
    // The lower limit of 1 avoids dividing by zero for a part without height.
    const float t = std::clamp((y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f);
    // Polished band high up, warm shadow low down, brushed along x.
    Rgb c = t < 0.35f ? Lerp(Hex(0xF6E3A0), Hex(0xD9AE52), t / 0.35f) : Lerp(Hex(0xD9AE52), Hex(0x6E4A18), (t - 0.35f) / 0.65f);
    // The noise stretches about 50 px along x but only about one along y, which makes the streaks.
    const float brushed = Noise(x * 0.02f, y * 0.9f, 11) * 0.5f + Hash(static_cast<int>(x), static_cast<int>(y), 12) * 0.5f;
    return c * (0.9f + 0.18f * brushed);
}

Rgb Steel(float x, float y, float y0, float y1)
{
    const float t = std::clamp((y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f);
    Rgb c = Lerp(Hex(0x3A4350), Hex(0x171B22), t);
    const float brushed = Noise(x * 0.015f, y * 0.7f, 21) * 0.6f + Hash(static_cast<int>(x), static_cast<int>(y), 22) * 0.4f;
    const float mottle = Noise(x * 0.01f, y * 0.01f, 23);
    return c * (0.86f + 0.2f * brushed + 0.12f * mottle);
}

Rgb Glass(float x, float y, float y0, float y1, Rgb deep, Rgb light)
{
    const float t = std::clamp((y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f);
    // A power below 1 moves the change from light to deep towards the top.
    Rgb c = Lerp(light, deep, std::pow(t, 0.8f));
    // Slow swell lines under the glass.
    const float swell = std::sin(x * 0.09f + std::sin(y * 0.35f) * 1.3f + y * 0.25f) * 0.5f + 0.5f;
    c = c * (0.92f + 0.1f * swell);
    // The gloss over the upper half.
    if (t < 0.48f)
        c = Lerp(c, Hex(0xFFFFFF), 0.22f * (1 - t / 0.48f));
    return c;
}

void Fill(Canvas& c, const Sdf& shape, const std::function<Rgb(float, float)>& material, float alpha)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // The shape is evaluated for the whole canvas, so a small shape costs as much as a
            // large one and needs no clipping.
            const float a = Cover(shape(static_cast<float>(x), static_cast<float>(y))) * alpha;
            if (a > 0)
                c.at(x, y) = Lerp(c.at(x, y), material(static_cast<float>(x), static_cast<float>(y)), a);
        }
}

void Bevel(Canvas& c, const Sdf& shape, float width, float strength)
{
    // Unit vector towards the light at the upper left, with y growing downwards. A top edge faces
    // it with 0.8 and a bottom edge with -0.8.
    const float lx = -0.6f, ly = -0.8f;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float d = shape(fx, fy);
            if (d > 0.5f || d < -width)
                continue;
            // The differences across the pixel point out of the shape, the way the distance grows.
            float gx = shape(fx + 1, fy) - shape(fx - 1, fy), gy = shape(fx, fy + 1) - shape(fx, fy - 1);
            const float n = std::hypot(gx, gy);
            // Near the middle of a shape the differences can cancel out, and there is no direction
            // to normalise.
            if (n < 1e-4f)
                continue;
            gx /= n, gy /= n;
            const float facing = gx * lx + gy * ly;
            // The light fades inwards: with width 6, a point 3 px inside gets half. The sign of k
            // then chooses highlight or shade.
            const float k = (1 - std::clamp(-d / width, 0.0f, 1.0f)) * Cover(d) * strength * facing;
            Rgb& p = c.at(x, y);
            p = k > 0 ? Lerp(p, Hex(0xFFFBEA), std::min(k, 1.0f)) : Lerp(p, Hex(0x000000), std::min(-k, 1.0f));
        }
}

void Rivet(Canvas& c, float x, float y, float r)
{
    // The shadow goes first, a little larger and lower right, so the dome covers all but its rim.
    Fill(c, Circle(x + 1, y + 1.5f, r + 0.8f), [](float, float) { return Hex(0x000000); }, 0.45f);
    Fill(c, Circle(x, y, r), [=](float px, float py) {
        const float t = std::clamp(std::hypot(px - (x - r * 0.4f), py - (y - r * 0.4f)) / (r * 1.6f), 0.0f, 1.0f);
        return Lerp(Hex(0xFFF2C0), Hex(0x5A3C12), t);
    });
}

void Recess(Canvas& c, float x0, float y0, float x1, float y1, float radius, float depth)
{
    Sdf slot = RoundBox(x0, y0, x1, y1, radius);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const float a = Cover(slot(static_cast<float>(x), static_cast<float>(y)));
            if (a > 0)
                c.at(x, y) = c.at(x, y) * (1 - 0.45f * depth * a);
        }
    // The negative strength turns the bevel round, darkening the upper edge and lighting the lower
    // one.
    Bevel(c, slot, 3.0f, -0.6f * depth);
    // The outer lip catches the light below and is in shade above.
    Sdf lip = RoundBox(x0 - 2, y0 - 2, x1 + 2, y1 + 2, radius + 2);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Cover of the larger box without that of the slot leaves a ring about 2 px wide.
            const float a = Cover(lip(fx, fy)) * (1 - Cover(slot(fx, fy)));
            if (a <= 0)
                continue;
            const bool below = fy > (y0 + y1) / 2;
            c.at(x, y) = Lerp(c.at(x, y), below ? Hex(0xE8E0C8) : Hex(0x000000), a * 0.35f * depth);
        }
}

void Blur(Mask& m, int radius)
{
    if (radius <= 0)
        return;
    // Each pass needs the old values of its neighbours, so it writes to t and copies back. Two box
    // passes, along x and then y, replace a full square of samples. Outside pixels count as 0
    // while the divisor stays the same, so coverage fades at the mask's border.
    Mask t(m.w, m.h);
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += pass == 0 ? m.get(x + k, y) : m.get(x, y + k);
                t.at(x, y) = s / static_cast<float>(2 * radius + 1);
            }
        m.v = t.v;
    }
}

void Tint(Canvas& c, const Mask& m, Rgb colour, float alpha, int dx, int dy)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Reading at x - dx moves the mask by +dx. Outside the mask get returns 0, so mask and
            // canvas may differ in size.
            const float a = m.get(x - dx, y - dy) * alpha;
            if (a > 0)
                c.at(x, y) = Lerp(c.at(x, y), colour, std::min(a, 1.0f));
        }
}

Mask TextMask(int w, int h, const std::string& text, const Font& font, int x, int y)
{
    Mask out(w, h);
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // The negative height makes the bitmap top-down, so its pixels run in the same order as out.v.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HFONT f = MakeFont(font);
    if (bits && f) {
        std::memset(bits, 0, static_cast<std::size_t>(w) * h * 4);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        HGDIOBJ oldFont = SelectObject(dc, f);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
        // The old objects go back first, because a font or bitmap still selected into a device
        // context must not be deleted.
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        const auto* p = static_cast<const std::uint32_t*>(bits);
        // White text on black has its coverage in each colour byte, and the green one is read.
        for (std::size_t i = 0; i < out.v.size(); ++i)
            out.v[i] = static_cast<float>((p[i] >> 8) & 0xFF) / 255.0f;
    } else {
        // Also reached when the bitmap could not be made. The mask stays empty, so the label is
        // missing while the run goes on and the failure is counted.
        std::fprintf(stderr, "gen-menudata: no font for \"%s\"\n", text.c_str());
        ++g_failures;
    }
    if (f)
        DeleteObject(f);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

int TextWidth(const std::string& text, const Font& font)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT f = MakeFont(font);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE s{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    return static_cast<int>(s.cx);
}

namespace {

// The mask of a label placed by its anchor and centre line.
Mask Place(const Canvas& c, const std::string& text, const Font& font, float ax, float cy, Align align)
{
    const int tw = TextWidth(text, font);
    // The cell is about 1.17 character heights; its middle sits a little above
    // the middle of capitals.
    const int top = static_cast<int>(std::lround(cy - font.height * 0.62f));
    return TextMask(c.w, c.h, text, font, static_cast<int>(std::lround(StartX(ax, tw, align))), top);
}

} // namespace

void Engraved(Canvas& c, const std::string& text, const Font& font, float ax, float cy, Align align, Rgb ink,
              float depth)
{
    Mask m = Place(c, text, font, ax, cy, align);
    // The light copy one pixel down and the dark one a pixel up go first; the ink then covers both
    // but for their edges.
    Tint(c, m, Hex(0xFFF6DC), 0.35f * depth, 0, 1);
    Tint(c, m, Hex(0x000000), 0.5f * depth, 0, -1);
    Tint(c, m, ink, 0.85f * depth);
}

void Raised(Canvas& c, const std::string& text, const Font& font, float ax, float cy, Align align, Rgb top,
            Rgb bottom, float glow)
{
    Mask m = Place(c, text, font, ax, cy, align);
    // Shadow and halo blur their own copies, so m stays sharp for the letters painted last.
    Mask shadow = m;
    Blur(shadow, 2);
    Tint(c, shadow, Hex(0x000000), 0.85f, 1, 2);
    if (glow > 0) {
        Mask halo = m;
        Blur(halo, 4);
        Tint(c, halo, Lerp(top, Hex(0xFFFFFF), 0.3f), glow * 1.6f);
    }
    // A vertical gradient through the letters.
    const float y0 = cy - font.height * 0.5f, y1 = cy + font.height * 0.5f;
    // The gradient spans one character height around cy: height 64 at cy 70 runs from y 38 to 102.
    for (int y = 0; y < c.h; ++y) {
        const Rgb col = Lerp(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f));
        for (int x = 0; x < c.w; ++x) {
            const float a = m.get(x, y);
            if (a > 0)
                c.at(x, y) = Lerp(c.at(x, y), col, a);
        }
    }
}

void SaveBmp(const fs::path& file, const Canvas& c)
{
    Write(file, Bmp24(c.w, c.h, [&](int x, int y, BYTE* d) {
              const Rgb& p = c.at(x, y);
              d[0] = Byte(p.b), d[1] = Byte(p.g), d[2] = Byte(p.r);
          }));
}

void SaveJpeg(const fs::path& file, const Canvas& c, int quality)
{
    // ConvertToJPEG works from file to file, so a temporary bitmap is written beside the target
    // and removed after, whether or not the conversion worked.
    const fs::path tmp = file.parent_path() / (".gen-" + file.filename().string() + ".bmp");
    SaveBmp(tmp, c);
    if (!ConvertToJPEG(tmp.c_str(), file.c_str(), quality)) {
        std::fprintf(stderr, "gen-menudata: cannot write %s\n", file.c_str());
        ++g_failures;
    }
    fs::remove(tmp);
}

void SaveMaskBmp(const fs::path& file, const Mask& m, const std::function<int(float)>& code)
{
    Write(file, Bmp24(m.w, m.h, [&](int x, int y, BYTE* d) {
              // The clamp lets code return any int without wrapping in the byte.
              const BYTE v = static_cast<BYTE>(std::clamp(code(m.get(x, y)), 0, 255));
              d[0] = d[1] = d[2] = v;
          }));
}

int Failures()
{
    return g_failures;
}

} // namespace menudata
