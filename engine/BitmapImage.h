// CBitmapImage: the program's one GDI picture, a bitmap compatible with the
// screen. It is loaded from a .bmp (loose or in an archive) or a .jpg file,
// made blank, or captured from a DC, and it is drawn, resampled, turned into
// masks and window regions, and written as .bmp, .jpg, raw .t texture or bare
// pixels. The object owns its bitmap; images made by Clone and
// CreateInverseMask belong to the caller.
#pragma once

#include <platform/gdi.h>

#include <cstdint>
#include <vector>

#ifdef KELVOR_MENU_LIBRARY
class CCanvasDC;
#endif

class CBitmapImage {
public:
    CBitmapImage();
    // A blank black picture of that size.
    CBitmapImage(int width, int height);
    // The picture of the file; a missing .bmp ends in FatalError.
    explicit CBitmapImage(const char* path);
    // A copy of the window's client area.
    explicit CBitmapImage(HWND window);
    CBitmapImage(const CBitmapImage&) = delete;
    CBitmapImage& operator=(const CBitmapImage&) = delete;
    virtual ~CBitmapImage();

    // (Re)makes the bitmap from the path by its extension, else blank.
    virtual void Load();

    void LoadBmp();
    void LoadJpeg();
    void LoadTga();
    // The bytes of a whole .bmp file. Damaged headers and short pixel data
    // never read past the bytes given.
    void SetFromBmpData(const BYTE* data, DWORD size);

    CBitmapImage* Clone();
    CBitmapImage* CreateInverseMask();
    HDC CreateMemoryDC(HDC dc);
    // The non-black pixels, offset by (x, y); null when there are none.
    HRGN CreateRegion(int x, int y);
    void CaptureClient(HDC dc, int width, int height);

    // Box filter into the top-left width x height of the bitmap, which keeps its size.
    void Resample(int newWidth, int newHeight);
    void DrawResampled(HDC dc, int x, int y, int w, int h);
    void DrawInterpolated(HDC dc, int x, int y, int w, int h);

    void Draw(HDC dc, int x, int y, DWORD rop);
    void DrawTo(CBitmapImage* other, int x, int y, DWORD rop);
    void DrawRect(HDC dc, int x, int y, int w, int h, int sx, int sy, DWORD rop);
    void DrawRectTo(CBitmapImage* other, int x, int y, int w, int h, int sx, int sy, DWORD rop);
    void StretchDraw(HDC dc, int x, int y, int w, int h, DWORD rop);
    void StretchDrawRect(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, DWORD rop);

    void SaveBmp(const char* path);
    // Quality 75, by way of a .bmp in a private folder.
    void SaveJpeg(const char* path);
    void SaveTga(const char* path);
    void SaveRawTexture(const char* path);
    void SaveRawPixels(const char* path);

    int width = 0;
    int height = 0;
    bool loaded = false;
    HBITMAP bitmap = nullptr;
    // Full path, lower-cased: what the picture is known by.
    char path[260] = {};

#ifdef KELVOR_MENU_LIBRARY
    // The menu library's own build of the class adds button masks; the game's
    // class stays as it is (prandel/SkinImage.cpp).
    // The picture with the alpha mask of mask (24-bit rows, first byte used).
    CBitmapImage(const char* picture, const char* mask);
    virtual void LoadAlphaMask();
    // The DC's rectangle into the bitmap at (0, 0).
    void CaptureRect(HDC dc, int x, int y, int w, int h);
    // The strip `source` blended over the background canvas by the mask (or
    // by the constant alpha without one), drawn at (0, 0) of the item DC.
    void DrawButtonState(HDC item, const RECT& source, CCanvasDC& background, int state, int constantAlpha);

    // Bottom-up mask rows after the lift; empty without a mask.
    std::vector<BYTE> alphaMask;
    char maskPath[260] = {};
    int alphaRowWidth = 0;
    // The mask picture's size: strips beyond it count as transparent.
    int alphaWidth = 0;
    int alphaHeight = 0;
#endif

private:
    void SetPath(const char* file);
    // The bitmap as 32-bit pixels, rows bottom first; false without a bitmap.
    bool ReadPixels(int& w, int& h, std::vector<std::uint32_t>& out) const;
    void WritePixels(int w, int h, const std::uint32_t* pixels);
    void ResampleInto(int newWidth, int newHeight);

    // The file as the caller named it: the lower-cased full path may not name
    // it on a file system that tells case apart.
    char source[260] = {};
};
