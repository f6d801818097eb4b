// Text in TrueType fonts: fontconfig chooses the face file for a logical font,
// FreeType draws its glyphs; coverage is blended into the DC's pixels.
#include "GdiObjects.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace gdi {

// Measures and draws single-byte text with a DC's font. Text calls go through SizeFace, which
// finds the face on the font's first use, sets its pixel size and returns rounded cell metrics;
// Advance and the glyph loads then work at that size. Fonts with the same name, weight choice and
// slant share a Face, and the size is state of that shared face, so SizeFace has to run before
// each batch of measuring or drawing. TextOutA writes through the DC's View and sets drawn, which
// FreeDc passes to the target.
struct Face {
    FT_Face ft = nullptr;
    ~Face()
    {
        if (ft)
            FT_Done_Face(ft);
    }
};

namespace {

FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return library;
}

// One FreeType face per face file and weight/slant choice, for the process.
std::map<std::string, std::unique_ptr<Face>>& Faces()
{
    static std::map<std::string, std::unique_ptr<Face>> faces;
    return faces;
}

Face* FindFace(const LOGFONTA& lf)
{
    if (!Library())
        return nullptr;
    // One byte longer than the source, so a name filling all of LF_FACESIZE still ends in zero.
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
    bool fixed = (lf.lfPitchAndFamily & 3) == FIXED_PITCH;
    if (!name[0])
        std::strcpy(name, fixed ? "monospace" : "sans-serif");
    // Weights of 600 and above ask for bold, the rest for regular. Upright Arial at 700 and at 900
    // therefore share the key Arial/200/0.
    int weight = lf.lfWeight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    int slant = lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
    std::string key = std::string(name) + '/' + std::to_string(weight) + '/' + std::to_string(slant);
    auto& faces = Faces();
    if (auto it = faces.find(key); it != faces.end())
        return it->second.get();

    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to precede FcFontMatch: they apply the configured rules and fill in
    // unset properties.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    auto face = std::make_unique<Face>();
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        // The file string belongs to match, so the face is opened before match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FT_New_Face(Library(), reinterpret_cast<const char*>(file), index, &face->ft) != 0)
                face->ft = nullptr;
        }
        FcPatternDestroy(match);
    }
    // SizeFace scales from units_per_EM, which has a meaning only for scalable faces.
    if (face->ft && !FT_IS_SCALABLE(face->ft)) {
        FT_Done_Face(face->ft);
        face->ft = nullptr;
    }
    Face* kept = face->ft ? face.get() : nullptr;
    faces[key] = std::move(face);
    return kept;
}

// The face sized for the font; false without one.
struct Sized {
    FT_Face ft = nullptr;
    int ascent = 0;
    int descent = 0;
    bool mono = false;
};

bool SizeFace(Font* font, Sized& out)
{
    // The flag is set whether or not a face is found, so a font object searches once. Changing its
    // name or weight afterwards would have no effect.
    if (!font->resolved) {
        font->resolved = true;
        font->face = FindFace(font->logical);
    }
    if (!font->face)
        return false;
    FT_Face ft = font->face->ft;
    // The cell is the face's Windows ascent plus descent, as GDI measures it.
    double units = ft->units_per_EM, up = ft->ascender, down = -ft->descender;
    // FreeType marks a missing table with version 0xFFFF. Without usable Windows values the face's
    // own ascender and descender serve; descender is normally negative, hence the minus above.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF &&
                                                                             os2->usWinAscent + os2->usWinDescent > 0) {
        up = os2->usWinAscent;
        down = os2->usWinDescent;
    }
    LONG h = font->logical.lfHeight;
    if (h == 0)
        h = 16;
    // A negative height is the em size, a positive one the whole cell. With units 2048, up 1854
    // and down 434, height 16 gives an em of 16 * 2048 / 2288 = 14.32, then ascent 13 and descent
    // 3; height -16 gives em 16, ascent 14 and descent 3.
    double em = h < 0 ? -h : h * units / (up + down);
    em = std::clamp(em, 1.0, 1024.0);
    // The size is in 1/64 point, and at 72 dpi a point is one pixel.
    if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0)
        return false;
    double scale = em / units;
    out.ft = ft;
    out.ascent = static_cast<int>(std::lround(up * scale));
    out.descent = static_cast<int>(std::lround(down * scale));
    out.mono = font->logical.lfQuality == NONANTIALIASED_QUALITY;
    return true;
}

// Windows-1252 to Unicode.
FT_ULong CodePoint(unsigned char c)
{
    static const std::uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Zeros mark bytes without a mapping, which pass through: 0x80 becomes 0x20AC, but 0x81 stays
    // 0x81.
    if (c >= 0x80 && c < 0xA0)
        return high[c - 0x80] ? high[c - 0x80] : c;
    return c;
}

int Advance(const Sized& s, unsigned char c)
{
    if (FT_Load_Char(s.ft, CodePoint(c), FT_LOAD_DEFAULT) != 0)
        return 0;
    // Advances are in 1/64 pixel, rounded to nearest: 480 is 7.5 pixels and gives 8, while 479
    // gives 7.
    return static_cast<int>((s.ft->glyph->advance.x + 32) >> 6);
}

// Coverage runs from 0, which keeps the colour in d, to 255, which replaces it. Adding 127 rounds
// the division: black over white at 128 gives (255 * 127 + 127) / 255 = 127. The top byte comes
// out zero.
void Blend(std::uint32_t& d, std::uint32_t colour, int coverage)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int a = static_cast<int>((d >> shift) & 0xFF), b = static_cast<int>((colour >> shift) & 0xFF);
        out |= static_cast<std::uint32_t>((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
    }
    d = out;
}

// Has to pass before Row is indexed, as text may start at negative coordinates or run past an
// edge.
bool Visible(const Dc& dc, const PixelView& v, int x, int y)
{
    return x >= 0 && y >= 0 && x < v.width && y < v.height && (!dc.clipped || dc.clip.Contains(x, y));
}

} // namespace

Font* DefaultFont()
{
    static Font* font = [] {
        Font* f = new Font;
        // The stock mark makes DeleteObject keep this font, which DCs fall back to when their own
        // is deleted.
        f->stock = true;
        f->logical.lfHeight = 16;
        Register(f);
        return f;
    }();
    return font;
}

} // namespace gdi

using namespace gdi;

HFONT CreateFontIndirectA(const LOGFONTA* logical)
{
    if (!logical)
        return nullptr;
    Font* font = new Font;
    font->logical = *logical;
    // The caller's name may fill the array without an ending zero. No face is looked up yet, so an
    // unknown name still yields a handle.
    font->logical.lfFaceName[LF_FACESIZE - 1] = 0;
    Register(font);
    return reinterpret_cast<HFONT>(static_cast<Object*>(font));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char* face)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // Tested against zero before narrowing, as a plain cast would turn 0x100 into 0.
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

COLORREF SetTextColor(HDC handle, COLORREF color)
{
    Dc* dc = Get<Dc>(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->textColor;
    // The mask keeps stored colours apart from CLR_INVALID, so an old colour can't be mistaken for
    // failure.
    dc->textColor = color & 0xFFFFFF;
    return old;
}

COLORREF SetBkColor(HDC handle, COLORREF color)
{
    Dc* dc = Get<Dc>(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return old;
}

int SetBkMode(HDC handle, int mode)
{
    Dc* dc = Get<Dc>(handle);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

BOOL GetTextExtentPoint32A(HDC handle, const char* text, int length, SIZE* size)
{
    Dc* dc = Get<Dc>(handle);
    Sized s;
    // SizeFace comes last because it needs a live DC. Empty text may have a null pointer and gives
    // width 0 with the full cell height.
    if (!dc || !size || length < 0 || (length > 0 && !text) || !SizeFace(dc->font, s))
        return FALSE;
    LONG w = 0;
    for (int i = 0; i < length; ++i)
        w += Advance(s, static_cast<unsigned char>(text[i]));
    size->cx = w;
    size->cy = s.ascent + s.descent;
    return TRUE;
}

BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* tm)
{
    Dc* dc = Get<Dc>(handle);
    Sized s;
    if (!dc || !tm || !SizeFace(dc->font, s))
        return FALSE;
    std::memset(tm, 0, sizeof *tm);
    tm->tmAscent = s.ascent;
    tm->tmDescent = s.descent;
    tm->tmHeight = s.ascent + s.descent;
    // The part of the cell beyond the em: a 16-pixel cell with a 14-pixel em leaves 2.
    tm->tmInternalLeading = tm->tmHeight - static_cast<LONG>((s.ft->size->metrics.y_ppem));
    tm->tmAveCharWidth = Advance(s, 'x');
    tm->tmMaxCharWidth = static_cast<LONG>((s.ft->size->metrics.max_advance + 32) >> 6);
    tm->tmWeight = dc->font->logical.lfWeight ? dc->font->logical.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = dc->font->logical.lfItalic;
    tm->tmPitchAndFamily = (dc->font->logical.lfPitchAndFamily & 3) == FIXED_PITCH ? 0 : 1; // set bit: variable
    tm->tmCharSet = dc->font->logical.lfCharSet;
    return TRUE;
}

BOOL TextOutA(HDC handle, int x, int y, const char* text, int length)
{
    Dc* dc = Get<Dc>(handle);
    Sized s;
    if (!dc || length < 0 || (length > 0 && !text) || !SizeFace(dc->font, s))
        return FALSE;
    PixelView view = dc->View();
    // A DC without pixels, such as a screen DC, counts as success with nothing drawn.
    if (!view.Valid())
        return TRUE;
    int cell = s.ascent + s.descent;
    // The background is filled in its own pass before the glyphs; filling cell by cell would wipe
    // out parts of a glyph that reach into the next cell.
    if (dc->bkMode == OPAQUE) {
        int width = 0;
        for (int i = 0; i < length; ++i)
            width += Advance(s, static_cast<unsigned char>(text[i]));
        std::uint32_t bk = PixelFromColor(dc->bkColor);
        for (int py = y; py < y + cell; ++py)
            for (int px = x; px < x + width; ++px)
                if (Visible(*dc, view, px, py))
                    view.Row(py)[px] = bk;
        dc->drawn = true;
    }
    std::uint32_t colour = PixelFromColor(dc->textColor);
    FT_Int32 flags = FT_LOAD_RENDER | (s.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    // The y argument is the cell's top, so the baseline lies ascent rows lower; bitmap_top counts
    // upwards from it.
    int pen = x, baseline = y + s.ascent;
    for (int i = 0; i < length; ++i) {
        // A glyph that can't be loaded is left out and the pen stays where it is.
        if (FT_Load_Char(s.ft, CodePoint(static_cast<unsigned char>(text[i])), flags) != 0)
            continue;
        FT_GlyphSlot g = s.ft->glyph;
        const FT_Bitmap& b = g->bitmap;
        int left = pen + g->bitmap_left, top = baseline - g->bitmap_top;
        for (unsigned row = 0; row < b.rows; ++row) {
            const unsigned char* line = b.buffer + static_cast<std::ptrdiff_t>(row) * b.pitch;
            for (unsigned col = 0; col < b.width; ++col) {
                // Mono glyphs pack eight pixels a byte, leftmost in the highest bit: col 10 reads
                // byte 1, bit 5. Multiplying by 255 gives both formats the same range.
                int coverage = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((line[col >> 3] >> (7 - (col & 7))) & 1) * 255
                                                                  : line[col];
                int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
                if (coverage && Visible(*dc, view, px, py)) {
                    Blend(view.Row(py)[px], colour, coverage);
                    dc->drawn = true;
                }
            }
        }
        pen += static_cast<int>((g->advance.x + 32) >> 6);
    }
    return TRUE;
}
