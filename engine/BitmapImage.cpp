/*
 * Holds one picture as a screen-compatible GDI bitmap and loads, scales, masks, draws and saves
 * it. Load picks a decoder by the path's extension and falls back to a blank picture when none
 * delivers, while BMP and JPEG data meet in one parser. Pixel work reads the bitmap into 32-bit
 * bottom-up rows and writes them back the same way. Drawing selects the bitmap into a short-lived
 * memory DC; GDI allows a bitmap in only one DC at a time, so each such DC must be gone before the
 * next operation starts.
 */
#include "engine/BitmapImage.h"

#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/TempFolder.h"

#include <platform/files.h>
#include <platform/window.h>
#include <wlynxjpeg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int kMaxSide = 16384;
// Equal to 67108864 pixels, which 8192 by 8192 just reaches. The side limit alone would admit
// 16384 by 16384, four times as many.
constexpr long long kMaxPixels = 1LL << 26;
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

// Reads the lowest byte first at any alignment, so it works on raw file data: 36 00 00 00 in
// hexadecimal gives 54. The casts keep the shift by 24 out of the sign bit.
std::uint32_t Read32(const BYTE* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// The screen DC for the length of one operation.
struct ScreenDC {
    HDC dc = GetDC(nullptr);
    ~ScreenDC() { ReleaseDC(nullptr, dc); }
};

// A memory DC with a bitmap selected into it for the length of one operation.
struct SelectedDC {
    // Must stay declared before old: members are initialised in this order, and old is obtained by
    // selecting into dc.
    HDC dc;
    HGDIOBJ old;
    SelectedDC(HDC reference, HBITMAP bitmap) : dc(CreateCompatibleDC(reference)), old(SelectObject(dc, bitmap)) {}
    ~SelectedDC()
    {
        // SelectObject returns null when it fails, as for a null bitmap, and then there is nothing
        // to put back. Otherwise the bitmap has to leave the DC before it can be deleted or
        // selected elsewhere.
        if (old)
            SelectObject(dc, old);
        DeleteDC(dc);
    }
};

HBITMAP MakeBlank(int width, int height)
{
    ScreenDC screen;
    HBITMAP bitmap = CreateCompatibleBitmap(screen.dc, width, height);
    if (bitmap) {
        // A new compatible bitmap has no defined contents, hence the fill. The inner scope ends
        // the DC before the return, so the caller gets a bitmap that is selected nowhere.
        SelectedDC mem(screen.dc, bitmap);
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        RECT all{0, 0, width, height};
        FillRect(mem.dc, &all, black);
        DeleteObject(black);
    }
    return bitmap;
}

// The positive height makes every transfer with this header bottom-up: the first row in memory is
// the lowest of the picture.
BITMAPINFOHEADER Header32(int w, int h)
{
    BITMAPINFOHEADER hdr{};
    hdr.biSize = sizeof hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = 32;
    hdr.biCompression = BI_RGB;
    return hdr;
}

BITMAPINFOHEADER Header24(int w, int h)
{
    BITMAPINFOHEADER hdr = Header32(w, h);
    hdr.biBitCount = 24;
    return hdr;
}

// The 24-bit bottom-up rows of the bitmap, with the image size GDI reports.
std::vector<BYTE> Read24(HBITMAP bitmap, int w, int h, DWORD& imageSize)
{
    ScreenDC screen;
    BITMAPINFO info{};
    info.bmiHeader = Header24(w, h);
    imageSize = 0;
    // With no buffer GetDIBits only completes the header, including the image size; the second
    // call copies the rows. On failure the result is empty and imageSize stays 0.
    if (w <= 0 || h <= 0 || !GetDIBits(screen.dc, bitmap, 0, static_cast<UINT>(h), nullptr, &info, DIB_RGB_COLORS))
        return {};
    imageSize = info.bmiHeader.biSizeImage;
    // Rows are padded to four bytes, so a width of 3 takes 12 bytes per row, not 9.
    std::vector<BYTE> rows(imageSize);
    GetDIBits(screen.dc, bitmap, 0, static_cast<UINT>(h), rows.data(), &info, DIB_RGB_COLORS);
    return rows;
}

void Put32(std::FILE* f, std::uint32_t v)
{
    BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void Put16(std::FILE* f, std::uint16_t v)
{
    BYTE b[2] = {BYTE(v), BYTE(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

// The full path of a file name, as the platform forms it from the working folder.
std::string FullPath(const char* file)
{
    std::string name = file;
    // A leading slash of either kind marks a full path, which is returned unchanged. A relative
    // name also stays as it is when the working folder cannot be read.
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return name;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return name;
    return std::string(cwd) + "/" + name;
}

// Spans of source pixels under one target pixel of a box filter.
struct Span {
    int index;
    // The length of the overlap measured in source pixels, at most about 1; ResampleInto divides
    // it by the area.
    float weight;
};

// Source spans of each of n target pixels over a source of size w; starts[i]
// to starts[i + 1] are those of target pixel i.
void BuildSpans(int w, int n, std::vector<Span>& spans, std::vector<int>& starts)
{
    float scale = static_cast<float>(w) / static_cast<float>(n);
    spans.clear();
    spans.reserve(static_cast<std::size_t>(n) * (static_cast<std::size_t>(scale) + 2));
    starts.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        starts[static_cast<std::size_t>(i)] = static_cast<int>(spans.size());
        float p = static_cast<float>(i) * scale;
        float e = static_cast<float>(i + 1) * scale;
        do {
            int k = static_cast<int>(p);
            if (k == static_cast<int>(e)) {
                // Rounding can carry the end of the last pixel to w or beyond, so the index is
                // held at w - 1.
                spans.push_back({std::min(k, w - 1), e - p});
                // Assigning e itself, not a computed sum, is what lets the exact comparison p != e
                // end the loop.
                p = e;
            } else {
                spans.push_back({std::min(k, w - 1), static_cast<float>(k + 1) - p});
                p = static_cast<float>(k + 1);
            }
        } while (p != e);
    }
    // The closing entry lets the last target pixel be read as starts[i] to starts[i + 1] like the
    // others.
    starts[static_cast<std::size_t>(n)] = static_cast<int>(spans.size());
}

} // namespace

CBitmapImage::CBitmapImage() = default;

CBitmapImage::CBitmapImage(int w, int h) : width(w), height(h)
{
    Load();
}

CBitmapImage::CBitmapImage(const char* file)
{
    SetPath(file);
    Load();
}

CBitmapImage::CBitmapImage(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    width = client.right - client.left;
    height = client.bottom - client.top;
    // Creates the bitmap in the size of the client area; CaptureClient needs it to exist before it
    // can copy the window into it.
    Load();
    HDC dc = GetDC(window);
    CaptureClient(dc, width, height);
    ReleaseDC(window, dc);
}

CBitmapImage::~CBitmapImage()
{
    if (bitmap)
        DeleteObject(bitmap);
}

void CBitmapImage::SetPath(const char* file)
{
    // Both names are emptied first, so a null or too long name leaves no path and the next Load
    // makes a blank picture.
    path[0] = 0;
    source[0] = 0;
    if (!file)
        return;
    std::string full = FullPath(file);
    // A name too long for the field is not cut to another file's name.
    if (full.size() >= sizeof path || std::strlen(file) >= sizeof source) {
        LogPrintf("Path too long for a picture: %.200s", file);
        return;
    }
    // The bound includes the closing zero. The cast is needed because tolower is undefined for
    // negative char values.
    for (std::size_t i = 0; i <= full.size(); ++i)
        path[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(full[i])));
    // The lower-case path serves to recognise the extension, while this copy keeps the letter case
    // for opening the file.
    std::strcpy(source, file);
}

void CBitmapImage::Load()
{
    if (bitmap) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    // While the decoders run, this flag tells whether one of them has made a bitmap.
    loaded = false;
    if (path[0]) {
        // The search for a dot starts after the last slash, so a dot in a folder name is not taken
        // for an extension.
        const char* name = path;
        for (const char* p = path; *p; ++p)
            if (*p == '/' || *p == '\\')
                name = p + 1;
        // The first dot counts and the tests look anywhere behind it, so both "a.v2.jpg" and
        // "a.jpg.old" go to the JPEG decoder. If several extensions occur, .bmp wins over .tga and
        // .tga over .jpg.
        const char* ext = std::strchr(name, '.');
        if (ext) {
            if (std::strstr(ext, ".bmp"))
                LoadBmp();
            else if (std::strstr(ext, ".tga"))
                LoadTga();
            else if (std::strstr(ext, ".jpg"))
                LoadJpeg();
        }
    }
    if (!loaded) {
        // A failed load forgets its path and becomes a blank picture in the size the object
        // already had, or 0 by 0 if that size is out of range.
        path[0] = 0;
        source[0] = 0;
        if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
            width = height = 0;
        bitmap = MakeBlank(width, height);
    }
    // Set for blank pictures as well: after Load it means that loading has finished, not that a
    // file was read.
    loaded = true;
}

void CBitmapImage::LoadBmp()
{
    // A missing or short file needs no test here, since SetFromBmpData checks both the pointer and
    // the size.
    FileBytes file(source);
    SetFromBmpData(file.data, file.size);
}

void CBitmapImage::LoadJpeg()
{
    // The block must go back through Jpeg_dll_free. That is possible right after parsing, because
    // SetFromBmpData copies the pixels and keeps no pointer to them.
    auto* block = static_cast<const BYTE*>(GetMemoryBitmap(source));
    if (!block)
        return;
    // The block is a whole .bmp file; its header tells its length.
    SetFromBmpData(block, Read32(block + 2));
    Jpeg_dll_free(const_cast<BYTE*>(block));
}

// Leaves loaded false, so Load ends with a blank picture.
void CBitmapImage::LoadTga()
{
    LogLine("Format \"tga\" under developing");
}

void CBitmapImage::SetFromBmpData(const BYTE* data, DWORD size)
{
    // The minimum of 54 bytes covers every header field read below and keeps the later
    // subtractions from the size from wrapping.
    if (!data || size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M') {
        LogPrintf("Damaged bitmap: %s", source[0] ? source : "(memory)");
        return;
    }
    int w = static_cast<int>(Read32(data + 18));
    int h = static_cast<int>(Read32(data + 22));
    int bits = data[28] | (data[29] << 8);
    // Top-down files (negative height) are as valid as bottom-up ones.
    int rows = h < 0 ? -h : h;
    // The product is taken in 64 bits and limited before anything is allocated, so damaged sizes
    // cannot ask for huge bitmaps.
    if (w <= 0 || rows <= 0 || w > kMaxSide || rows > kMaxSide || static_cast<long long>(w) * rows > kMaxPixels) {
        LogPrintf("Damaged bitmap: %s", source[0] ? source : "(memory)");
        return;
    }
    width = w;
    height = rows;
    ScreenDC screen;
    bitmap = CreateCompatibleBitmap(screen.dc, width, height);
    // From here on the header's size stands. A file with an unsupported depth still leaves a
    // bitmap of that size, and Load does not replace it with a blank one.
    loaded = true;

    std::size_t offset;
    std::size_t colors = 0;
    if (bits == 1 || bits == 4 || bits == 8) {
        // Depths 1, 4 and 8 have 2, 16 and 256 palette entries of four bytes. The pixels are
        // expected right behind: at 54 + 1024 = 1078 for 8 bits.
        colors = std::size_t(1) << bits;
        offset = kFileHeader + kInfoHeader + 4 * colors;
    } else if (bits == 24) {
        offset = kFileHeader + kInfoHeader;
    } else {
        LogPrintf("Incorrect bit format: %d bits", bits);
        return;
    }

    // The description as the rows are read: the 40-byte header and a whole
    // palette, zero where the file ends early.
    std::vector<BYTE> info(kInfoHeader + 4 * (colors ? colors : 1), 0);
    std::memcpy(info.data(), data + kFileHeader, kInfoHeader);
    // Limited to the bytes present, so a file that ends inside its palette is not read past its
    // end.
    std::size_t palette = std::min<std::size_t>(4 * colors, size - kFileHeader - kInfoHeader);
    std::memcpy(info.data() + kInfoHeader, data + kFileHeader + kInfoHeader, palette);
    auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    // The copy has its palette directly behind 40 bytes, so the size field must say 40 whatever
    // the file claimed.
    hdr->biSize = kInfoHeader;
    hdr->biPlanes = 1;

    // Only whole rows that are in the file are set; the rest stays black.
    std::size_t rowBytes = ((static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
    std::size_t available = size > offset ? (size - offset) / rowBytes : 0;
    UINT lines = static_cast<UINT>(std::min<std::size_t>(available, static_cast<std::size_t>(rows)));
    if (lines)
        SetDIBits(screen.dc, bitmap, 0, lines, data + offset, reinterpret_cast<BITMAPINFO*>(info.data()),
                  DIB_RGB_COLORS);
}

// The size comes from the bitmap itself, not from the width and height members. An empty bitmap
// returns true with no pixels, so callers that need some must test w and h as well.
bool CBitmapImage::ReadPixels(int& w, int& h, std::vector<std::uint32_t>& out) const
{
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm))
        return false;
    w = bm.bmWidth;
    h = bm.bmHeight;
    out.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    if (w <= 0 || h <= 0)
        return true;
    ScreenDC screen;
    BITMAPINFO info{};
    info.bmiHeader = Header32(w, h);
    GetDIBits(screen.dc, bitmap, 0, static_cast<UINT>(h), out.data(), &info, DIB_RGB_COLORS);
    return true;
}

// Expects bottom-up rows, as ReadPixels delivers them. The bitmap is not recreated and keeps its
// own size whatever w and h are.
void CBitmapImage::WritePixels(int w, int h, const std::uint32_t* pixels)
{
    if (!bitmap || w <= 0 || h <= 0)
        return;
    ScreenDC screen;
    BITMAPINFO info{};
    info.bmiHeader = Header32(w, h);
    SetDIBits(screen.dc, bitmap, 0, static_cast<UINT>(h), pixels, &info, DIB_RGB_COLORS);
}

// The copy starts as a blank picture of the same size, receives the pixels by a blit and carries
// no path. The caller owns it.
CBitmapImage* CBitmapImage::Clone()
{
    if (!loaded)
        return nullptr;
    auto* copy = new CBitmapImage(width, height);
    DrawTo(copy, 0, 0, SRCCOPY);
    return copy;
}

CBitmapImage* CBitmapImage::CreateInverseMask()
{
    if (!loaded)
        return nullptr;
    auto* mask = new CBitmapImage(width, height);
    int w, h;
    std::vector<std::uint32_t> pixels;
    if (ReadPixels(w, h, pixels)) {
        // Black pixels become white and all others black; the unused top byte is masked off so
        // that it cannot make black look coloured.
        for (std::uint32_t& p : pixels)
            p = (p & 0xFFFFFF) == 0 ? 0xFFFFFF : 0;
        mask->WritePixels(w, h, pixels.data());
    }
    return mask;
}

// The caller must delete the DC. Until then the bitmap stays selected in it, and GDI refuses to
// select it into the DCs of the drawing methods.
HDC CBitmapImage::CreateMemoryDC(HDC dc)
{
    HDC mem = CreateCompatibleDC(dc);
    SelectObject(mem, bitmap);
    return mem;
}

HRGN CBitmapImage::CreateRegion(int x, int y)
{
    int w, h;
    std::vector<std::uint32_t> pixels;
    if (!ReadPixels(w, h, pixels))
        return nullptr;
    // Runs of non-black pixels, row by row from the top, built into one region at once.
    std::vector<RECT> runs;
    for (int i = 0; i < h; ++i) {
        // The rows are stored bottom-up, so row i from the top is found at h - 1 - i.
        const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(h - 1 - i) * w;
        for (int j = 0; j < w;) {
            if (!row[j]) {
                ++j;
                continue;
            }
            int k = j;
            while (k < w && row[k])
                ++k;
            // Right and bottom edges are exclusive. With x = 10 and y = 20, pixels 2 to 4 of the
            // top row give the rectangle 12, 20, 15, 21.
            runs.push_back(RECT{x + j, y + i, x + k, y + i + 1});
            j = k;
        }
    }
    // A wholly black picture returns null, just as a failed read does.
    if (runs.empty())
        return nullptr;
    // Windows expects the rectangles directly behind the header in one block. Building the region
    // from the whole list avoids combining one region per run.
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    RGNDATAHEADER hdr{};
    hdr.dwSize = sizeof hdr;
    hdr.iType = RDH_RECTANGLES;
    hdr.nCount = static_cast<DWORD>(runs.size());
    hdr.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    std::memcpy(data.data(), &hdr, sizeof hdr);
    std::memcpy(data.data() + sizeof hdr, runs.data(), runs.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
}

void CBitmapImage::CaptureClient(HDC dc, int w, int h)
{
    ScreenDC screen;
    SelectedDC mem(screen.dc, bitmap);
    BitBlt(mem.dc, 0, 0, w, h, dc, 0, 0, SRCCOPY);
}

void CBitmapImage::ResampleInto(int newWidth, int newHeight)
{
    int w, h;
    std::vector<std::uint32_t> src;
    // Nothing to scale from or to: an empty picture or an empty target.
    if (newWidth <= 0 || newHeight <= 0 || !ReadPixels(w, h, src) || w <= 0 || h <= 0)
        return;
    std::vector<Span> cols, rows;
    std::vector<int> colStart, rowStart;
    BuildSpans(w, newWidth, cols, colStart);
    BuildSpans(h, newHeight, rows, rowStart);
    // The number of source pixels under one target pixel. Dividing by it brings the weights to a
    // sum of 1: from 3 by 3 to 2 by 2 it is 2.25, and a corner pixel gets (1 + 0.5 + 0.5 + 0.25) /
    // 2.25.
    float area = (static_cast<float>(w) / static_cast<float>(newWidth)) *
                 (static_cast<float>(h) / static_cast<float>(newHeight));
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight));
    for (int k = 0; k < newHeight; ++k) {
        for (int i = 0; i < newWidth; ++i) {
            float r = 0, g = 0, b = 0;
            for (int ry = rowStart[k]; ry < rowStart[k + 1]; ++ry) {
                const std::uint32_t* row = src.data() + static_cast<std::size_t>(rows[ry].index) * w;
                for (int cx = colStart[i]; cx < colStart[i + 1]; ++cx) {
                    float wgt = cols[cx].weight * rows[ry].weight / area;
                    std::uint32_t p = row[cols[cx].index];
                    r += static_cast<float>((p >> 16) & 0xFF) * wgt;
                    g += static_cast<float>((p >> 8) & 0xFF) * wgt;
                    b += static_cast<float>(p & 0xFF) * wgt;
                }
            }
            // Weights summing a hair above 1 must not carry into the next channel.
            auto channel = [](float v) { return static_cast<std::uint32_t>(std::min(static_cast<int>(v), 255)); };
            dst[static_cast<std::size_t>(k) * newWidth + i] = (channel(r) << 16) | (channel(g) << 8) | channel(b);
        }
    }
    WritePixels(newWidth, newHeight, dst.data());
}

void CBitmapImage::Resample(int newWidth, int newHeight)
{
    ResampleInto(newWidth, newHeight);
}

void CBitmapImage::DrawResampled(HDC dc, int x, int y, int w, int h)
{
    // The scaled pixels are written into the picture itself before the blit, so a later call
    // starts from them and not from the original.
    ResampleInto(w, h);
    DrawRect(dc, x, y, w, h, 0, 0, SRCCOPY);
}

void CBitmapImage::DrawInterpolated(HDC dc, int x, int y, int W, int H)
{
    int w, h;
    std::vector<std::uint32_t> src;
    if (W <= 0 || H <= 0 || !ReadPixels(w, h, src) || w <= 0 || h <= 0)
        return;
    float sx = static_cast<float>(w) / static_cast<float>(W);
    float sy = static_cast<float>(h) / static_cast<float>(H);
    // The last column and row are not computed; they stay black.
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0);
    // The right and lower neighbours can lie one past the edge when the picture is enlarged;
    // clamping repeats the edge pixel there.
    auto at = [&](int px, int py) {
        return src[static_cast<std::size_t>(std::min(py, h - 1)) * w + std::min(px, w - 1)];
    };
    for (int k = 0; k < H - 1; ++k) {
        for (int i = 0; i < W - 1; ++i) {
            float fx = static_cast<float>(i) * sx, fy = static_cast<float>(k) * sy;
            int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
            int x1 = x0 + 1, y1 = y0 + 1;
            std::uint32_t p00 = at(x0, y0), p10 = at(x1, y0), p01 = at(x0, y1), p11 = at(x1, y1);
            std::uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                auto c = [shift](std::uint32_t p) { return static_cast<float>((p >> shift) & 0xFF); };
                // The four weights sum to 2, hence the halving. With fx = 0.25 and fy = 0.5 they
                // are 0.75, 0.5, 0.25 and 0.5.
                float v = (c(p00) * (static_cast<float>(x1) - fx) + c(p10) * (static_cast<float>(y1) - fy) +
                           c(p01) * (fx - static_cast<float>(x0)) + c(p11) * (fy - static_cast<float>(y0))) /
                          2;
                out |= static_cast<std::uint32_t>(std::min(static_cast<int>(v), 255)) << shift;
            }
            dst[static_cast<std::size_t>(k) * W + i] = out;
        }
    }
    WritePixels(W, H, dst.data());
    DrawRect(dc, x, y, W, H, 0, 0, SRCCOPY);
}

void CBitmapImage::Draw(HDC dc, int x, int y, DWORD rop)
{
    DrawRect(dc, x, y, width, height, 0, 0, rop);
}

void CBitmapImage::DrawTo(CBitmapImage* other, int x, int y, DWORD rop)
{
    DrawRectTo(other, x, y, width, height, 0, 0, rop);
}

void CBitmapImage::DrawRect(HDC dc, int x, int y, int w, int h, int sx, int sy, DWORD rop)
{
    ScreenDC screen;
    // The target must be a DC that does not hold this same bitmap, since it is selected here as
    // the source.
    SelectedDC mem(screen.dc, bitmap);
    BitBlt(dc, x, y, w, h, mem.dc, sx, sy, rop);
}

void CBitmapImage::DrawRectTo(CBitmapImage* other, int x, int y, int w, int h, int sx, int sy, DWORD rop)
{
    if (!other)
        return;
    ScreenDC screen;
    // The other picture's bitmap is selected only during this call. It must be a different
    // picture, because one bitmap cannot be source and target DC at once.
    SelectedDC dst(screen.dc, other->bitmap);
    DrawRect(dst.dc, x, y, w, h, sx, sy, rop);
}

void CBitmapImage::StretchDraw(HDC dc, int x, int y, int w, int h, DWORD rop)
{
    StretchDrawRect(dc, x, y, w, h, 0, 0, width, height, rop);
}

void CBitmapImage::StretchDrawRect(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, DWORD rop)
{
    ScreenDC screen;
    SelectedDC mem(screen.dc, bitmap);
    StretchBlt(dc, x, y, w, h, mem.dc, sx, sy, sw, sh, rop);
}

void CBitmapImage::SaveBmp(const char* file)
{
    std::FILE* f = OpenFile(file, "wb");
    if (!f)
        return;
    DWORD imageSize = 0;
    // The rows are read before the header is written because its size fields depend on them. A 3
    // by 2 picture has 2 * 12 = 24 bytes of rows, so the file size is 54 + 24 = 78.
    std::vector<BYTE> rows = Read24(bitmap, width, height, imageSize);
    std::fwrite("BM", 1, 2, f);
    Put32(f, 54 + imageSize);
    Put16(f, 0);
    Put16(f, 0);
    Put32(f, 54);
    BITMAPINFOHEADER hdr = Header24(width, height);
    hdr.biSizeImage = imageSize;
    hdr.biXPelsPerMeter = 1;
    hdr.biYPelsPerMeter = 1;
    std::fwrite(&hdr, 1, sizeof hdr, f);
    std::fwrite(rows.data(), 1, rows.size(), f);
    std::fclose(f);
}

void CBitmapImage::SaveJpeg(const char* file)
{
    // Not the target's name with ".bmp": a real picture of that name beside
    // the target would be overwritten and deleted.
    CTempFolder temp;
    // The folder object must live until the conversion has read the picture from it. Without a
    // folder nothing is written.
    if (!temp.Valid())
        return;
    std::string bmp = temp.File("picture.bmp");
    SaveBmp(bmp.c_str());
    ConvertToJPEG(bmp.c_str(), file, 75);
}

void CBitmapImage::SaveTga(const char*)
{
    LogLine("Format \"tga\" under developing");
}

void CBitmapImage::SaveRawTexture(const char* file)
{
    std::FILE* f = OpenFile(file, "wb");
    if (!f)
        return;
    DWORD imageSize = 0;
    std::vector<BYTE> rows = Read24(bitmap, width, height, imageSize);
    BYTE header[128] = {};
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    put(0, 3);
    put(8, static_cast<std::uint32_t>(width));
    put(12, static_cast<std::uint32_t>(height));
    // The length of one row as written below, four bytes per pixel: a width of 256 gives 1024.
    put(20, static_cast<std::uint32_t>(width) * 4);
    std::fwrite(header, 1, sizeof header, f);
    if (height > 0 && !rows.empty()) {
        // Derived from the reported size so that the padding is included: 24 bytes in 2 rows give
        // 12, where the width of 3 alone would suggest 9.
        std::size_t stride = imageSize / static_cast<DWORD>(height);
        std::vector<BYTE> line(static_cast<std::size_t>(width) * 4);
        for (int y = 0; y < height; ++y) {
            // Turns the bottom-up rows round, so the file starts with the top row.
            const BYTE* src = rows.data() + stride * static_cast<std::size_t>(height - 1 - y);
            for (int x = 0; x < width; ++x) {
                line[4 * x] = src[3 * x];
                line[4 * x + 1] = src[3 * x + 1];
                line[4 * x + 2] = src[3 * x + 2];
                // Each three-byte pixel grows to four in unchanged channel order, with the fourth
                // byte zero.
                line[4 * x + 3] = 0;
            }
            std::fwrite(line.data(), 1, line.size(), f);
        }
    }
    std::fclose(f);
}

void CBitmapImage::SaveRawPixels(const char* file)
{
    std::FILE* f = OpenFile(file, "wb");
    if (!f)
        return;
    if (bitmap && width > 0 && height > 0) {
        // With BI_BITFIELDS the three channel masks must follow the header in memory, and a plain
        // BITMAPINFO has room for only one entry there.
        struct {
            BITMAPINFOHEADER hdr;
            DWORD masks[3];
        } info{Header32(width, height), {0xFF0000, 0xFF00, 0xFF}};
        info.hdr.biCompression = BI_BITFIELDS;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        ScreenDC screen;
        GetDIBits(screen.dc, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
        // Only the pixels are written, bottom row first and without a size, so a reader has to
        // know the dimensions. An empty picture leaves an empty file.
        std::fwrite(pixels.data(), 4, pixels.size(), f);
    }
    std::fclose(f);
}
