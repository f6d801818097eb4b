// CCanvasDC: an off-screen canvas, a memory DC with a bitmap of its own and
// the bitmap's pixels as 24-bit bottom-up rows, for the button painter and
// the captured backgrounds behind the main menu's buttons. A canvas of the
// same rectangle is reused without new GDI objects.
#pragma once

#include <platform/gdi.h>

#include <vector>

class CCanvasDC {
public:
    CCanvasDC() = default;
    CCanvasDC(const CCanvasDC&) = delete;
    CCanvasDC& operator=(const CCanvasDC&) = delete;
    virtual ~CCanvasDC();

    // Makes or resizes the canvas for a rectangle at (0, 0); nothing when it
    // already has that rectangle.
    void Create(HDC reference, const RECT& rect);
    void Release();
    // The canvas to the DC at (left, top).
    void BlitTo(HDC dc);
    // The bitmap's pixels into the buffer, and back.
    void ReadPixels();
    void WritePixels();
    // A bitmap into the canvas at (0, 0), right x bottom.
    void DrawBitmap(HBITMAP source);
    // The other canvas stretched onto this one, when flag is 0.
    void StretchFrom(const CCanvasDC& other, BYTE flag);

    HDC memoryDC = nullptr;
    HBITMAP bitmap = nullptr;
    RECT rect{0, 0, 1, 1};
    HPEN pen = nullptr;
    HBRUSH greyBrush = nullptr;
    HBRUSH blackBrush = nullptr;
    HGDIOBJ savedPen = nullptr;
    HGDIOBJ savedBrush = nullptr;
    HGDIOBJ savedBitmap = nullptr;
    std::vector<BYTE> pixels;
    int rowStride = 0;
    int width = 0;
    int height = 0;

private:
    void SizeBuffer();
    BITMAPINFO Info() const;
};
