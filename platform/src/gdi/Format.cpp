// Formatted text in rectangles, system colours, frames, and bitmaps read from
// .bmp files.
#include "GdiObjects.h"

#include <platform/files.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace gdi;

namespace {

// Lays out and draws text in a rectangle, supplies the system colours and their brushes, draws
// frames and focus rectangles, and loads .bmp files. DrawTextA removes the prefix marks, has Lines
// split the text by widths measured on the same DC, then either reports the size or draws line by
// line under a temporary clip. The colour functions share one table, whose brushes are made when
// first asked for. LoadImageA checks the file's header and sizes before it builds a bitmap and
// hands the pixels to SetDIBits.
int Width(HDC dc, const std::string& s)
{
    SIZE size{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
    return size.cx;
}

// The text without its '&' marks ("&&" is one '&').
std::string StripPrefixes(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A mark steps on to the character after it, which is then copied whatever it is; a mark
        // at the very end is dropped. "A&&B&C&" becomes "A&BC".
        if (s[i] == '&' && i + 1 < s.size())
            ++i;
        else if (s[i] == '&')
            continue;
        out += s[i];
    }
    return out;
}

// Lines as drawn: at line breaks and, with word breaking, where the next word
// would pass the width. A word longer than the width is broken inside.
std::vector<std::string> Lines(HDC dc, const std::string& text, int width, UINT format)
{
    std::vector<std::string> lines;
    std::vector<std::string> paragraphs;
    if (format & DT_SINGLELINE) {
        std::string one = text;
        // A line break turns into one space: "a\r\nb" is drawn as "a b".
        std::replace(one.begin(), one.end(), '\n', ' ');
        one.erase(std::remove(one.begin(), one.end(), '\r'), one.end());
        paragraphs.push_back(one);
    } else {
        std::string cur;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') {
                // A "\r\n" pair counts as one break, and a lone '\r' or '\n' as one each.
                if (i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                paragraphs.push_back(cur);
                cur.clear();
            } else if (text[i] == '\n') {
                paragraphs.push_back(cur);
                cur.clear();
            } else {
                cur += text[i];
            }
        }
        // Added even when empty, so empty text still has one line and "a\n" has two.
        paragraphs.push_back(cur);
    }
    bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    for (const std::string& p : paragraphs) {
        if (!wrap || Width(dc, p) <= width) {
            lines.push_back(p);
            continue;
        }
        std::string line;
        std::size_t i = 0;
        while (i < p.size()) {
            std::size_t end = p.find(' ', i);
            if (end == std::string::npos)
                end = p.size();
            // Cut at single spaces, so a double space yields an empty word, which keeps the extra
            // space inside a line.
            std::string word = p.substr(i, end - i);
            std::string trial = line.empty() ? word : line + " " + word;
            // The second test takes an empty word on an empty line even at a negative width; it
            // would otherwise add an empty line of its own.
            if (Width(dc, trial) <= width || (line.empty() && word.empty())) {
                line = trial;
            } else if (!line.empty()) {
                // The full line is stored and i stays on the word that did not fit. With room for
                // 7 equal characters, "one two three" gives "one two" and then "three".
                lines.push_back(line);
                line.clear();
                continue; // the word starts the next line
            } else {
                // Alone too wide: as many characters as fit, at least one.
                std::size_t n = 1;
                // Starting from one character keeps the loop moving even at width 0. With room for
                // 4, "abcdefghij" becomes "abcd", "efgh" and "ij"; the last part can still take
                // further words.
                while (n < word.size() && Width(dc, word.substr(0, n + 1)) <= width)
                    ++n;
                lines.push_back(word.substr(0, n));
                i += n;
                continue;
            }
            // Passes the space too. For the last word end is the text's length, so this ends the
            // loop.
            i = end + 1;
        }
        lines.push_back(line);
    }
    return lines;
}

// A colour with its brush, which stays null until GetSysColorBrush is first asked for it.
struct SysColor {
    COLORREF color;
    Brush* brush;
};

SysColor* SysColors()
{
    // The rows are found by the COLOR_ index, starting with COLOR_SCROLLBAR at 0, so their order
    // must not change.
    static SysColor colors[] = {
        {RGB(212, 208, 200), nullptr}, // scroll bar
        {RGB(58, 110, 165), nullptr},  // desktop
        {RGB(10, 36, 106), nullptr},   // active caption
        {RGB(128, 128, 128), nullptr}, // inactive caption
        {RGB(212, 208, 200), nullptr}, // menu
        {RGB(255, 255, 255), nullptr}, // window
        {RGB(0, 0, 0), nullptr},       // window frame
        {RGB(0, 0, 0), nullptr},       // menu text
        {RGB(0, 0, 0), nullptr},       // window text
        {RGB(255, 255, 255), nullptr}, // caption text
        {RGB(212, 208, 200), nullptr}, // active border
        {RGB(212, 208, 200), nullptr}, // inactive border
        {RGB(128, 128, 128), nullptr}, // app workspace
        {RGB(10, 36, 106), nullptr},   // highlight
        {RGB(255, 255, 255), nullptr}, // highlight text
        {RGB(212, 208, 200), nullptr}, // button face
        {RGB(128, 128, 128), nullptr}, // button shadow
        {RGB(128, 128, 128), nullptr}, // grey text
        {RGB(0, 0, 0), nullptr},       // button text
        {RGB(212, 208, 200), nullptr}, // inactive caption text
        {RGB(255, 255, 255), nullptr}, // button highlight
        {RGB(64, 64, 64), nullptr},    // 3D dark shadow
        {RGB(212, 208, 200), nullptr}, // 3D light
    };
    return colors;
}
// Must equal the number of rows in the table, since both lookups check their index against it.
constexpr int kSysColors = 23;

} // namespace

int DrawTextA(HDC handle, const char* text, int length, RECT* rect, UINT format)
{
    Dc* dc = Get<Dc>(handle);
    if (!dc || !rect || !text)
        return 0;
    // A negative length means the text ends at its null character; otherwise exactly that many
    // bytes are taken and no terminator is needed.
    std::string s = length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
    if (format & DT_EXPANDTABS)
        for (char& c : s)
            if (c == '\t')
                c = ' ';
    // Done before any measuring, so widths and line breaks fit the text that is drawn.
    if (!(format & DT_NOPREFIX))
        s = StripPrefixes(s);
    TEXTMETRICA tm{};
    GetTextMetricsA(handle, &tm);
    // At least 1, so lines still advance if the font metrics come back as zero.
    int lineHeight = std::max<int>(tm.tmHeight, 1);
    int width = rect->right - rect->left;
    std::vector<std::string> lines = Lines(handle, s, width, format);
    int height = static_cast<int>(lines.size()) * lineHeight;

    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const std::string& l : lines)
            widest = std::max(widest, Width(handle, l));
        if (!(format & DT_WORDBREAK) || lines.size() <= 1)
            rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    int y = rect->top;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        y = rect->bottom - lineHeight;

    // Clipped to the rectangle (and the DC's own clip) unless asked otherwise.
    bool hadClip = dc->clipped;
    RegionShape savedClip = dc->clip;
    if (!(format & DT_NOCLIP)) {
        RegionShape box = RegionShape::FromRect(rect->left, rect->top, rect->right, rect->bottom);
        dc->clip = hadClip ? RegionShape::Combine(savedClip, box, RGN_AND) : box;
        dc->clipped = true;
    }
    for (const std::string& l : lines) {
        int w = Width(handle, l);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        TextOutA(handle, x, y, l.data(), static_cast<int>(l.size()));
        y += lineHeight;
    }
    // Puts back the caller's clip, which the drawing above had narrowed.
    dc->clip = savedClip;
    dc->clipped = hadClip;
    return height;
}

DWORD GetSysColor(int index)
{
    if (index < 0 || index >= kSysColors)
        return 0;
    return SysColors()[index].color;
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index >= kSysColors)
        return nullptr;
    SysColor& c = SysColors()[index];
    if (!c.brush) {
        c.brush = new Brush;
        c.brush->color = c.color;
        // Marked as stock so that DeleteObject leaves it alone; the table keeps this pointer and
        // gives the same brush to later callers.
        c.brush->stock = true;
        Register(c.brush);
    }
    return reinterpret_cast<HBRUSH>(static_cast<Object*>(c.brush));
}

int FrameRect(HDC dc, const RECT* r, HBRUSH brush)
{
    if (!r || r->right <= r->left || r->bottom <= r->top)
        return 0;
    // The four strips lie inside the rectangle, as right and bottom are exclusive. They overlap at
    // the corners.
    RECT edges[4] = {{r->left, r->top, r->right, r->top + 1},
                     {r->left, r->bottom - 1, r->right, r->bottom},
                     {r->left, r->top, r->left + 1, r->bottom},
                     {r->right - 1, r->top, r->right, r->bottom}};
    for (const RECT& e : edges)
        FillRect(dc, &e, brush);
    return 1;
}

BOOL DrawFocusRect(HDC handle, const RECT* r)
{
    Dc* dc = Get<Dc>(handle);
    if (!dc || !r)
        return FALSE;
    PixelView v = dc->View();
    if (!v.Valid())
        return TRUE;
    auto flip = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= v.width || y >= v.height)
            return;
        bool inside = true;
        if (dc->clipped)
            inside = dc->clip.Contains(x, y);
        if (inside) {
            // Inverting the colour bits means that drawing the same rectangle again removes it. It
            // also means that no pixel may be flipped twice in one call, or it would vanish.
            v.Row(y)[x] ^= 0x00FFFFFF;
            dc->drawn = true;
        }
    };
    // Every other pixel along the edge.
    for (int x = r->left; x < r->right; x += 2) {
        flip(x, r->top);
        // In a rectangle one pixel high the top and bottom edges are the same row, so it is
        // flipped only once.
        if (r->bottom - 1 > r->top)
            flip(x, r->bottom - 1);
    }
    // Starts below the top row and stops before the bottom one, as the loop above has already
    // handled the corners.
    for (int y = r->top + 2; y < r->bottom - 1; y += 2) {
        flip(r->left, y);
        if (r->right - 1 > r->left)
            flip(r->right - 1, y);
    }
    return TRUE;
}

HANDLE LoadImageA(HINSTANCE, const char* name, UINT type, int, int, UINT flags)
{
    // A name with nothing above its low 16 bits is a resource number, not a pointer, and must be
    // refused before it is read as text.
    if (type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || !name || (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0)
        return nullptr;
    MappedFile file;
    if (!file.Open(name))
        return nullptr;
    std::vector<std::uint8_t> data(file.Data(), file.Data() + file.Size());
    if (data.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    BITMAPFILEHEADER fh;
    std::memcpy(&fh, data.data(), sizeof fh);
    BITMAPINFOHEADER ih;
    std::memcpy(&ih, data.data() + sizeof fh, sizeof ih);
    if (ih.biSize < sizeof(BITMAPINFOHEADER) || ih.biWidth <= 0 || ih.biHeight == 0 || ih.biWidth > 32768 ||
        std::abs(ih.biHeight) > 32768 || (ih.biCompression != BI_RGB && ih.biCompression != BI_BITFIELDS))
        return nullptr;
    int bits = ih.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    // Rows are padded to 4 bytes. Ten pixels at 24 bits are 240 bits: (240 + 31) / 32 = 8 words,
    // or 32 bytes.
    std::size_t stride = ((static_cast<std::size_t>(ih.biWidth) * bits + 31) / 32) * 4;
    std::size_t rows = static_cast<std::size_t>(std::abs(ih.biHeight));
    // The offset is compared first, so the subtraction after it cannot wrap below zero.
    if (fh.bfOffBits >= data.size() || data.size() - fh.bfOffBits < stride * rows)
        return nullptr;
    // The header and its colour table (or masks) as SetDIBits reads them.
    std::size_t headerEnd = sizeof fh + ih.biSize;
    std::size_t tableEnd = std::min<std::size_t>(fh.bfOffBits, data.size());
    if (tableEnd < headerEnd)
        return nullptr;
    // The zeroed room for 256 more colours keeps a palette read inside the buffer when the file's
    // own table is short.
    std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + (tableEnd - headerEnd) + sizeof(RGBQUAD) * 256, 0);
    std::memcpy(info.data(), &ih, sizeof ih);
    // A longer header is cut to the basic part and the table is moved up behind it, so the size
    // must say so for the table to be found.
    reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biSize = sizeof(BITMAPINFOHEADER);
    std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), data.data() + headerEnd, tableEnd - headerEnd);
    HDC screen = GetDC(nullptr);
    // The bitmap is made with the absolute height, while the sign that gives the row order stays
    // in info for SetDIBits.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, ih.biWidth, static_cast<int>(rows));
    ReleaseDC(nullptr, screen);
    if (!bitmap)
        return nullptr;
    SetDIBits(nullptr, bitmap, 0, static_cast<UINT>(rows), data.data() + fh.bfOffBits,
              reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    return bitmap;
}
