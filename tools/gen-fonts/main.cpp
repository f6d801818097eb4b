// gen-fonts <game folder> <data-src folder>: the game's bitmap font. Glyphs of
// a free TrueType face (what the system offers for "Arial") are drawn white
// with their coverage as alpha into atlases "data/maps/arial_font<N>.t", and
// "data/fonts/arial.fnt" says where each glyph is. Every glyph is one cell
// high, so all glyphs of a text share its baseline; a glyph's width is its
// advance. The space and control codes have no glyph: the font spaces them.
#include "engine/EngineFont.h"

#include <platform/gdi.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kAtlas = 512;     // square, a power of two for every device
constexpr int kCellHeight = 44; // glyph pixels: sharp at the HUD's larger sizes
constexpr int kGap = 2;         // empty texels between cells against bleeding
constexpr int kMargin = 16;     // room for a glyph's overhang while it is drawn

struct Atlas {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kAtlas * kAtlas, 0x00FFFFFFu);
    int x = kGap, y = kGap;
};

bool Defined(int code)
{
    // Control codes, the space, DEL and the holes of Windows-1252 have no glyph.
    if (code <= 0x20 || code == 0x7F || code == 0xA0)
        return false;
    return code != 0x81 && code != 0x8D && code != 0x8F && code != 0x90 && code != 0x9D;
}

void Put32(std::vector<BYTE>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// A raw .t texture, format 2 (blue, green, red, alpha), top row first.
bool SaveRaw(const fs::path& file, const std::vector<std::uint32_t>& pixels)
{
    std::vector<BYTE> bytes(128 + pixels.size() * 4, 0);
    Put32(bytes, 0, 2);
    Put32(bytes, 8, kAtlas);
    Put32(bytes, 12, kAtlas);
    Put32(bytes, 20, kAtlas * 4);
    std::memcpy(bytes.data() + 128, pixels.data(), pixels.size() * 4);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-fonts <game folder> [data-src folder]\n");
        return 2;
    }
    fs::path game = argv[1];
    fs::create_directories(game / "data" / "fonts");
    fs::create_directories(game / "data" / "maps");

    HFONT font = CreateFontA(kCellHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Arial");
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    TEXTMETRICA tm{};
    if (!font || !GetTextMetricsA(dc, &tm) || tm.tmHeight <= 0) {
        std::fprintf(stderr, "gen-fonts: no TrueType face for Arial\n");
        return 1;
    }
    int cell = tm.tmHeight;

    // One glyph at a time into a scratch picture, white on black.
    const int scratchW = 4 * cell + 2 * kMargin, scratchH = cell + 2 * kMargin;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = scratchW;
    info.bmiHeader.biHeight = -scratchH;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP scratch = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, scratch);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    auto* pixels = static_cast<std::uint32_t*>(bits);

    std::vector<BYTE> fnt(kFontNamesOffset, 0);
    std::vector<Atlas> atlases(1);
    for (int code = 0; code < 256; ++code) {
        if (!Defined(code))
            continue;
        char c = static_cast<char>(code);
        SIZE size{};
        if (!GetTextExtentPoint32A(dc, &c, 1, &size) || size.cx <= 0 || size.cx > scratchW - 2 * kMargin)
            continue;
        std::fill(pixels, pixels + scratchW * scratchH, 0u);
        TextOutA(dc, kMargin, kMargin, &c, 1);
        int w = static_cast<int>(size.cx);
        Atlas* a = &atlases.back();
        if (a->x + w + kGap > kAtlas) {
            a->x = kGap;
            a->y += cell + kGap;
        }
        if (a->y + cell + kGap > kAtlas) {
            atlases.emplace_back();
            a = &atlases.back();
        }
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t coverage = pixels[(kMargin + y) * scratchW + kMargin + x] & 0xFF;
                a->pixels[(a->y + y) * kAtlas + a->x + x] = (coverage << 24) | 0xFFFFFFu;
            }
        SFontGlyph g{};
        g.present = 1;
        g.texture = static_cast<std::int32_t>(atlases.size() - 1);
        g.uLeft = static_cast<float>(a->x) / kAtlas;
        g.uRight = static_cast<float>(a->x + w) / kAtlas;
        g.vTop = static_cast<float>(a->y) / kAtlas;
        g.vBottom = static_cast<float>(a->y + cell) / kAtlas;
        g.width = static_cast<float>(w);
        g.height = static_cast<float>(cell);
        std::memcpy(fnt.data() + kFontGlyphsOffset + static_cast<std::size_t>(code) * sizeof g, &g, sizeof g);
        a->x += w + kGap;
    }
    DeleteDC(dc);
    DeleteObject(scratch);
    DeleteObject(font);

    Put32(fnt, 0, static_cast<std::uint32_t>(atlases.size()));
    for (std::size_t i = 0; i < atlases.size(); ++i) {
        std::string name = "arial_font" + std::to_string(i) + ".t";
        fnt.resize(fnt.size() + kFontNameSize, 0);
        std::memcpy(fnt.data() + kFontNamesOffset + i * kFontNameSize, name.c_str(), name.size());
        if (!SaveRaw(game / "data" / "maps" / name, atlases[i].pixels)) {
            std::fprintf(stderr, "gen-fonts: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    std::ofstream out(game / "data" / "fonts" / "arial.fnt", std::ios::binary);
    out.write(reinterpret_cast<const char*>(fnt.data()), static_cast<std::streamsize>(fnt.size()));
    if (!out) {
        std::fprintf(stderr, "gen-fonts: cannot write arial.fnt\n");
        return 1;
    }
    std::printf("gen-fonts: %zu atlas(es), cell %d pixels\n", atlases.size(), cell);
    return 0;
}
