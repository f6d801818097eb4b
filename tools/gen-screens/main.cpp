// gen-screens <game folder> [data-src folder]: the full-screen pictures
// (logo card, help screen and its mask), the status plate texture, the six
// software cursors, and the program's resource pictures (the window icon and
// the four system-cursor twins in res/). Cursors are 32x32 BMPs on magenta, the arrow's tip in the
// top-left pixel (the hot spot); the help text is drawn with the platform's
// TrueType text. Everything is fixed shapes, so builds are identical.
#include <platform/gdi.h>
#include <wlynxjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMagenta = 0xFF00FF; // 0xRRGGBB
// Counted up by SaveBmp and SaveJpeg instead of stopping, so one failed write does not keep the
// remaining pictures from being tried; main turns a nonzero count into exit status 1.
int g_failures = 0;

// Pixels are stored row by row at y * w + x. at() does no range check, so code that may reach past
// the edge has to clip first, as Box and FillRoundRect do.
struct Picture {
    int w, h;
    std::vector<std::uint32_t> px; // 0xRRGGBB, top row first
    Picture(int w, int h, std::uint32_t fill = 0) : w(w), h(h), px(static_cast<std::size_t>(w) * h, fill) {}
    std::uint32_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
};

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    std::uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        float x = static_cast<float>((a >> s) & 0xFF), y = static_cast<float>((b >> s) & 0xFF);
        out |= static_cast<std::uint32_t>(x + (y - x) * t + 0.5f) << s;
    }
    return out;
}

// Low byte first, as BMP headers require. The vector must already reach past the written bytes,
// because nothing here grows it.
void Put16(std::vector<BYTE>& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}

void Put32(std::vector<BYTE>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// 24-bit, bottom row first.
std::vector<BYTE> Bmp(const Picture& p)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets (15 +
    // 3) & ~3 = 16.
    const std::size_t stride = (static_cast<std::size_t>(p.w) * 3 + 3) & ~std::size_t{3};
    // The pixels follow a 14-byte file header and a 40-byte info header, 54 bytes in all. The zero
    // fill also supplies the row padding and the header fields not set below, among them the
    // compression field, where 0 means uncompressed.
    std::vector<BYTE> b(54 + stride * p.h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(p.w));
    Put32(b, 22, static_cast<std::uint32_t>(p.h));
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    Put32(b, 34, static_cast<std::uint32_t>(stride * p.h));
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            std::uint32_t c = p.px[static_cast<std::size_t>(y) * p.w + x];
            // A positive height in the header means bottom-up rows, so picture row 0 goes into the
            // last stored row. The bytes of a pixel are then written blue, green, red.
            BYTE* d = &b[54 + stride * (p.h - 1 - y) + x * 3];
            d[0] = static_cast<BYTE>(c);
            d[1] = static_cast<BYTE>(c >> 8);
            d[2] = static_cast<BYTE>(c >> 16);
        }
    return b;
}

// A stream that could not be opened also fails the write, so the single test after it covers both
// cases.
void SaveBmp(const fs::path& file, const Picture& p)
{
    auto bytes = Bmp(p);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "gen-screens: cannot write %s\n", file.c_str());
        ++g_failures;
    }
}

// The converter works from file to file, so the picture goes through a temporary BMP beside the
// target: logo.jpg uses .gen-logo.jpg.bmp. It is removed whether or not the conversion succeeds.
void SaveJpeg(const fs::path& file, const Picture& p)
{
    fs::path tmp = file.parent_path() / (".gen-" + file.filename().string() + ".bmp");
    SaveBmp(tmp, p);
    if (!ConvertToJPEG(tmp.c_str(), file.c_str(), 92)) {
        std::fprintf(stderr, "gen-screens: cannot write %s\n", file.c_str());
        ++g_failures;
    }
    fs::remove(tmp);
}

// Text drawn by the platform into the picture, over what is there.
class TextPainter {
public:
    // Copies the picture into a bitmap that GDI can draw on; the destructor copies it back. The
    // picture must outlive the painter, and pixels written to it directly in between are
    // overwritten by that copy.
    explicit TextPainter(Picture& p) : pic(p)
    {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = p.w;
        // The negative height asks for top-down rows. With 32 bits per pixel there is no row
        // padding either, so the layout matches px and one memcpy moves the whole picture.
        info.bmiHeader.biHeight = -p.h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bitmap);
        SetBkMode(dc, TRANSPARENT);
        // bits stays null if the bitmap could not be created. The destructor makes the same test,
        // so the picture then keeps its content and just lacks the text.
        if (bits)
            std::memcpy(bits, p.px.data(), p.px.size() * 4);
    }
    ~TextPainter()
    {
        // GDI does not keep the top byte of a pixel meaningful, so it is masked off to restore
        // plain 0xRRGGBB.
        if (bits)
            for (std::size_t i = 0; i < pic.px.size(); ++i)
                pic.px[i] = static_cast<std::uint32_t*>(bits)[i] & 0xFFFFFF;
        // The DC goes first: GDI objects cannot be deleted while they are selected into one.
        DeleteDC(dc);
        DeleteObject(bitmap);
        if (font)
            DeleteObject(font);
    }
    void Font(int height, bool bold, const char* face = "Arial")
    {
        if (font)
            DeleteObject(font);
        // A positive height is matched against the character cell. The font stays current for
        // later Width and Text calls, so it has to be chosen before text is measured or drawn.
        font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                           CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, face);
        SelectObject(dc, font);
    }
    int Width(const char* text)
    {
        SIZE s{};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
        return static_cast<int>(s.cx);
    }
    // colour 0xRRGGBB; a dark shadow one pixel down and right first.
    void Text(int x, int y, const char* text, std::uint32_t color, bool shadow = true)
    {
        const int n = static_cast<int>(std::strlen(text));
        if (shadow) {
            SetTextColor(dc, RGB(8, 12, 20));
            TextOutA(dc, x + 2, y + 2, text, n);
        }
        // A COLORREF holds red in its low byte, the reverse of 0xRRGGBB, so the channels are taken
        // apart and repacked. This pass comes after the shadow, which would otherwise cover the
        // text.
        SetTextColor(dc, RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
        TextOutA(dc, x, y, text, n);
    }
    void Centred(int y, const char* text, std::uint32_t color, bool shadow = true)
    {
        // The width is measured in the current font. Text wider than the picture gets a negative x
        // and is cut off on both sides.
        Text((pic.w - Width(text)) / 2, y, text, color, shadow);
    }

private:
    Picture& pic;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    // Pixel memory that belongs to bitmap and goes away with it, so it must be read before the
    // bitmap is deleted.
    void* bits = nullptr;
};

// Points inside the polygon (even-odd, pixel centres).
bool Inside(const std::vector<std::pair<float, float>>& poly, float x, float y)
{
    bool in = false;
    // j starts at the last point so that the closing edge is counted too. For an empty polygon its
    // value wraps around, but the loop body never runs and the result is false.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        auto [xi, yi] = poly[i];
        auto [xj, yj] = poly[j];
        // Counts the edges crossed to the right of the point. For (0.5, 1.5) in kArrow, the
        // closing diagonal is crossed at x = 1.5 and counts, the left edge at x = 0 does not: one
        // crossing, so inside. The first condition also rules out horizontal edges, so the
        // division never meets zero.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

void FillRoundRect(Picture& p, int x0, int y0, int x1, int y1, int r, std::uint32_t c, float alpha = 1)
{
    for (int y = std::max(0, y0); y < std::min(p.h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.w, x1); ++x) {
            // dx and dy measure how far the pixel lies beyond the corner arc's centre, and are
            // zero in the middle. With x0 = y0 = 20 and r = 28, pixel (20, 240) gives 28 and 0 and
            // is filled, while (20, 20) gives 28 and 28, and 1568 > 784 leaves it out. x1 and y1
            // are exclusive.
            int dx = std::max({x0 + r - x, 0, x - (x1 - 1 - r)});
            int dy = std::max({y0 + r - y, 0, y - (y1 - 1 - r)});
            if (dx * dx + dy * dy <= r * r)
                p.at(x, y) = Mix(p.at(x, y), c, alpha);
        }
}

void Sea(Picture& p, std::uint32_t top, std::uint32_t horizon, std::uint32_t deep, float horizonAt)
{
    // First row of the water: 480 * 0.62 gives row 297 in Logo. With the horizon at the very top
    // or bottom one branch is never taken, so neither division meets zero.
    const int hy = static_cast<int>(p.h * horizonAt);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (y < hy) {
                p.at(x, y) = Mix(top, horizon, static_cast<float>(y) / hy);
            } else {
                float t = static_cast<float>(y - hy) / (p.h - hy);
                // Dividing by 0.15 + t changes the ripple spacing with distance from the horizon.
                // The highlight adds at most 8 percent white and fades out towards the bottom.
                float wave = 0.5f + 0.5f * std::sin(x * 0.06f + y * 0.9f / (0.15f + t)) * std::sin(x * 0.013f - y * 0.2f);
                p.at(x, y) = Mix(Mix(horizon, deep, std::sqrt(t)), 0xFFFFFF, 0.08f * wave * (1 - t));
            }
        }
}

// The outlines are in units of s pixels around (cx, base), with y pointing down and 0 at the deck
// line. For the large ship in Logo (240, 305, 120) the deck runs from x = 120 to 378 and the tall
// mast reaches up to about y = 231.
void Ship(Picture& p, float cx, float base, float s, std::uint32_t c)
{
    // Hull, deckhouse and two masts as one silhouette.
    std::vector<std::pair<float, float>> hull = {{-1.0f, 0}, {1.15f, 0}, {0.95f, 0.22f}, {-0.85f, 0.22f}};
    std::vector<std::pair<float, float>> house = {{-0.45f, 0}, {0.3f, 0}, {0.3f, -0.16f}, {-0.45f, -0.16f}};
    std::vector<std::pair<float, float>> bridge = {{-0.3f, -0.16f}, {0.1f, -0.16f}, {0.05f, -0.3f}, {-0.3f, -0.3f}};
    std::vector<std::pair<float, float>> mast1 = {{-0.16f, -0.3f}, {-0.12f, -0.3f}, {-0.12f, -0.62f}, {-0.16f, -0.62f}};
    std::vector<std::pair<float, float>> mast2 = {{0.55f, 0}, {0.59f, 0}, {0.59f, -0.4f}, {0.55f, -0.4f}};
    std::vector<std::pair<float, float>> gun = {{0.3f, -0.08f}, {0.85f, -0.1f}, {0.85f, -0.06f}, {0.3f, -0.03f}};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            float u = (x + 0.5f - cx) / s, v = (y + 0.5f - base) / s;
            for (auto* poly : {&hull, &house, &bridge, &mast1, &mast2, &gun})
                if (Inside(*poly, u, v))
                    p.at(x, y) = c;
        }
}

void Logo(const fs::path& file)
{
    Picture p(640, 480);
    Sea(p, 0x0B1630, 0xE59A4C, 0x0A2A40, 0.62f);
    // The sun low over the horizon.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            // The disc is solid up to 52 pixels from its centre and fades out at 60; a wider glow
            // is added on top. At d = 56 that is 0.5 + 0.13. The ships are drawn afterwards so
            // that they stand dark against it.
            float d = std::hypot(x - 430.0f, y - 296.0f);
            if (y < 298)
                p.at(x, y) = Mix(p.at(x, y), 0xFFE2A0, std::clamp((60 - d) / 8, 0.0f, 1.0f) + 0.25f * std::exp(-d / 90));
        }
    Ship(p, 240, 305, 120, 0x060A12);
    Ship(p, 520, 300, 36, 0x1A2232);
    // A frame around the card.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            // Distance to the nearest border: the frame is six pixels wide, with gold at 2 and 3
            // between dark bands.
            int e = std::min({x, y, p.w - 1 - x, p.h - 1 - y});
            if (e < 6)
                p.at(x, y) = e == 2 || e == 3 ? 0xC9A24A : 0x101420;
        }
    {
        // The block ends the painter's life before SaveJpeg runs; until then the text exists only
        // in its bitmap.
        TextPainter t(p);
        t.Font(96, true);
        t.Centred(48, "KELVOR", 0xF4E3B0);
        t.Font(26, false);
        t.Centred(150, "N A V A L    B A T T L E", 0xE8D8B0);
        t.Font(20, false);
        t.Centred(430, "loading ...", 0xC0C8D8);
    }
    SaveJpeg(file, p);
}

void Help(const fs::path& picture, const fs::path& maskFile)
{
    // The rim and the mask both use R and M, so changing either constant keeps the two aligned.
    constexpr int W = 640, H = 480, R = 28, M = 20;
    Picture p(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float t = static_cast<float>(y) / H;
            float ripple = 0.5f + 0.5f * std::sin(x * 0.05f + std::sin(y * 0.03f) * 3);
            p.at(x, y) = Mix(Mix(0x13284A, 0x081220, t), 0x1E3A60, 0.15f * ripple);
        }
    // A gold rim inside the mask's edge.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int dx = std::max({M + R - x, 0, x - (W - 1 - M - R)});
            int dy = std::max({M + R - y, 0, y - (H - 1 - M - R)});
            // Depth inside the rounded card. At (20, 240) dx is 28 and d is 0, so the gold covers
            // x = 20 to 23; at the corner (20, 20) d is about -11.6, outside the card. In the
            // middle dx and dy are zero and edge is at least 28, so nothing is drawn.
            float d = R - std::sqrt(static_cast<float>(dx * dx + dy * dy));
            int edge = std::min({x - M, y - M, W - 1 - M - x, H - 1 - M - y});
            if ((dx || dy) ? (d >= 0 && d < 4) : (edge >= 0 && edge < 4))
                p.at(x, y) = 0xC9A24A;
        }
    FillRoundRect(p, 60, 92, W - 60, 94, 1, 0xC9A24A);
    {
        TextPainter t(p);
        t.Font(40, true);
        t.Centred(38, "HOW TO PLAY", 0xF4E3B0);
        t.Font(19, false);
        t.Centred(104, "Place your fleet, then take turns firing at the enemy's board.", 0xDCE4F0);
        t.Centred(128, "Sink every enemy ship to win.", 0xDCE4F0);
        struct Line {
            const char* key;
            const char* what;
        };
        const Line lines[] = {
            {"Left click", "place a ship / fire at a cell"},
            {"Right click", "turn the ship being placed"},
            {"Drag", "turn and zoom the camera"},
            {"F2 F3 F4", "fixed, flying or free camera"},
            {"Q", "show or hide the corner controls"},
            {"Enter", "chat with the other player"},
            {"M", "music on or off"},
            {"Esc", "main menu"},
            {"F12", "quit"},
        };
        // Nine entries 28 pixels apart start at 168 and end with one at 392. A tenth would start
        // at 420 and run into the closing line at 418.
        int y = 168;
        for (const Line& l : lines) {
            t.Font(20, true);
            t.Text(92, y, l.key, 0xF0C860);
            t.Font(20, false);
            t.Text(250, y, l.what, 0xE8ECF4);
            y += 28;
        }
        t.Font(17, false);
        t.Centred(H - M - 42, "Press any key or click to close", 0xA8B8D0);
    }
    SaveJpeg(picture, p);

    // White where the help shows, black (not drawn) outside the rounded card.
    Picture mask(W, H, 0);
    // The exclusive right edge W - M makes column 619 the last white one, the same column where
    // the rim ends. The mask is saved as BMP because JPEG could blur its hard black and white
    // edge.
    FillRoundRect(mask, M, M, W - M, H - M, R, 0xFFFFFF);
    SaveBmp(maskFile, mask);
}

// The banner plate: the upper half is shown, a dark glass plate with a rim.
void StatusPlate(const fs::path& file)
{
    constexpr int S = 256;
    Picture p(S, S, 0x000000);
    const int h = S / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < S; ++x) {
            float t = static_cast<float>(y) / h;
            std::uint32_t c = Mix(0x24406C, 0x0A1426, t);
            // A soft sheen of at most 18 percent white, centred near row 23 and gone by about rows
            // 7 and 39.
            c = Mix(c, 0xFFFFFF, 0.18f * std::max(0.0f, 1 - std::fabs(t - 0.18f) * 8));
            // Measured against h, not S, so the rim closes around the upper half; the lower half
            // keeps its black fill.
            int e = std::min({x, y, S - 1 - x, h - 1 - y});
            if (e < 6)
                c = e < 2 ? 0x6A5020 : 0xD8B458;
            p.at(x, y) = c;
        }
    SaveJpeg(file, p);
}

using Shape = std::vector<std::pair<float, float>>;

// The arrow with its tip at (0, 0): black rim, white inside.
const Shape kArrow = {{0, 0}, {0, 17.5f}, {4.2f, 13.6f}, {7.2f, 20.6f}, {10, 19.4f}, {7.1f, 12.6f}, {12.6f, 12.6f}};

void DrawShape(Picture& p, const Shape& s, std::uint32_t fill, std::uint32_t rim)
{
    // Membership is worked out in a separate picture first, since the rim test needs to know which
    // neighbours belong to the shape, and p already holds other colours.
    Picture in(p.w, p.h, 0);
    // The centre of pixel (0, 0) falls exactly on the arrow's diagonal and would count as outside,
    // so it is forced in to keep the hot spot drawn. This happens for each shape; the bar and the
    // arrow head repaint that pixel too, in the same black rim colour.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            in.at(x, y) = Inside(s, x + 0.5f, y + 0.5f) || (x == 0 && y == 0) ? 1 : 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (!in.at(x, y))
                continue;
            // Positions outside the picture count as not in the shape, so a shape cut off by the
            // border still gets a rim there.
            auto at = [&](int i, int j) { return i >= 0 && j >= 0 && i < p.w && j < p.h && in.at(i, j); };
            bool edge = !at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1);
            p.at(x, y) = edge ? rim : fill;
        }
}

// Angles run clockwise from the right, because y points down; straight up is 4.71 after the shift
// of negative values. An arc that crosses angle 0 cannot be given in one call, since from must not
// exceed to.
void Ring(Picture& p, float cx, float cy, float r0, float r1, std::uint32_t c, float from = 0, float to = 6.2832f)
{
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d = std::hypot(dx, dy);
            float a = std::atan2(dy, dx);
            if (a < 0)
                a += 6.2832f;
            if (d >= r0 && d <= r1 && a >= from && a <= to)
                p.at(x, y) = c;
        }
}

void Box(Picture& p, int x0, int y0, int x1, int y1, std::uint32_t c)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (x >= 0 && y >= 0 && x < p.w && y < p.h)
                p.at(x, y) = c;
}

Picture ArrowCursor()
{
    Picture p(32, 32, kMagenta);
    DrawShape(p, kArrow, 0xFFFFFF, 0x000000);
    return p;
}

// Arrow plus a red crosshair: a free cell to fire at.
Picture AimCursor()
{
    Picture p = ArrowCursor();
    Ring(p, 21, 21, 5.5f, 9.5f, 0x000000);
    Ring(p, 21, 21, 6.5f, 8.5f, 0xF03020);
    // The black bars come after the red ring and cut through it; the red lines, one pixel wide, go
    // on last and keep a black outline on both sides.
    Box(p, 20, 10, 23, 32, 0x000000);
    Box(p, 10, 20, 32, 23, 0x000000);
    Box(p, 21, 11, 22, 31, 0xF03020);
    Box(p, 11, 21, 31, 22, 0xF03020);
    return p;
}

// Arrow plus a "no entry" sign: nothing to do here.
Picture RefusalCursor()
{
    Picture p = ArrowCursor();
    Ring(p, 22, 22, 5, 10, 0x000000);
    Ring(p, 22, 22, 6, 9, 0xE02818);
    // The bar's corners lie about 7.9 pixels from the ring's centre, inside the red band from 6 to
    // 9, so it joins the ring without a gap.
    Shape bar = {{15.5f, 17.5f}, {17.5f, 15.5f}, {28.5f, 26.5f}, {26.5f, 28.5f}};
    DrawShape(p, bar, 0xE02818, 0x000000);
    return p;
}

// Arrow plus circular arrows: turning the camera or the knob.
Picture RotateCursor(std::uint32_t color)
{
    Picture p = ArrowCursor();
    // The arc leaves a gap of about one radian on the right, and the head below sits at its upper
    // end. The coloured arc starts later and stops sooner than the black one, which leaves a dark
    // outline at its ends as well.
    Ring(p, 22, 21, 5, 10, 0x000000, 0.3f, 5.6f);
    Ring(p, 22, 21, 6, 9, color, 0.35f, 5.55f);
    Shape head = {{26.5f, 9.5f}, {32, 14.5f}, {25, 18}};
    DrawShape(p, head, color, 0x000000);
    return p;
}

// The window icon: a sunset sea with a warship inside a gilded ring, on
// magenta (transparent).
Picture WindowIcon()
{
    // The scene fills its own square and is then cropped to the disc; pixels beyond the ring keep
    // the magenta.
    Picture scene(32, 32);
    Sea(scene, 0x0B1630, 0xE59A4C, 0x0A2A40, 0.6f);
    Ship(scene, 15.5f, 19.5f, 9.5f, 0x101418);
    Picture p(32, 32, kMagenta);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float dx = x + 0.5f - 16, dy = y + 0.5f - 16, d = std::hypot(dx, dy);
            if (d <= 13.2f) {
                p.at(x, y) = scene.at(x, y);
            } else if (d <= 15.6f) {
                // Lit from the top left, with a darker edge on both sides of the band.
                const float light = 0.5f - 0.5f * (dx + dy) / (d * 1.4142f);
                // 1 in the middle of the ring at 14.4, falling to 0 at 13.2 and 15.6, where the
                // gold is mixed half with dark brown.
                const float band = 1 - std::fabs(d - 14.4f) / 1.2f;
                p.at(x, y) = Mix(Mix(0x6A4A14, 0xFFE9A8, light), 0x3A2808, 0.5f * (1 - band));
            }
        }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-screens <game folder> [data-src folder]\n");
        return 2;
    }
    const fs::path data = fs::path(argv[1]) / "data";
    // The folders must exist before anything is saved, because opening an output file does not
    // create them.
    fs::create_directories(data / "maps" / "screens");

    Logo(data / "maps" / "screens" / "logo.jpg");
    Help(data / "maps" / "screens" / "help.jpg", data / "maps" / "screens" / "help_a.bmp");
    StatusPlate(data / "maps" / "status2.jpg");
    SaveBmp(data / "cursor.bmp", ArrowCursor());
    SaveBmp(data / "cursor_b.bmp", AimCursor());
    SaveBmp(data / "cursor_d.bmp", RefusalCursor());
    SaveBmp(data / "cursor_r.bmp", RotateCursor(0x40C0FF));
    SaveBmp(data / "cursor_r2.bmp", RotateCursor(0xFFC040));
    SaveBmp(data / "cursor_r1.bmp", RotateCursor(0x60E060));

    // These come from the same functions as the cursors above, so a changed drawing reaches both
    // copies. The green of cursor129 is written out again here and has to be kept equal to that of
    // cursor_r1.
    const fs::path res = fs::path(argv[1]) / "res";
    fs::create_directories(res);
    SaveBmp(res / "icon106.bmp", WindowIcon());
    SaveBmp(res / "cursor104.bmp", ArrowCursor());
    SaveBmp(res / "cursor125.bmp", AimCursor());
    SaveBmp(res / "cursor126.bmp", RefusalCursor());
    SaveBmp(res / "cursor129.bmp", RotateCursor(0x60E060));
    return g_failures ? 1 : 0;
}
