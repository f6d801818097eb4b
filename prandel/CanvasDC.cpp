/*
 * Keeps a memory DC, the bitmap selected into it and a byte buffer for its pixels in step with one
 * rectangle. Create has to come first: a null memoryDC marks an empty canvas, on which the drawing
 * and pixel calls do nothing. Drawing changes only the bitmap, so ReadPixels must run before the
 * buffer is used, and WritePixels before changes made in the buffer show. Release, which the
 * destructor also runs, gives the GDI objects back, after which Create can start again.
 */
#include "prandel/CanvasDC.h"

CCanvasDC::~CCanvasDC()
{
    if (memoryDC)
        Release();
}

void CCanvasDC::SizeBuffer()
{
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    // Rows of a 24-bit DIB are padded to a multiple of four bytes: a right edge of 5 needs 15
    // bytes, plus 3 is 18, and clearing the two low bits leaves 16.
    rowStride = (rect.right * 3 + 3) & ~3;
    const int rows = rect.bottom > 0 ? rect.bottom : 0;
    const int stride = rowStride > 0 ? rowStride : 0;
    // The buffer has four spare bytes per row beyond the stride and restarts as zeros, so pixels
    // read before a resize are lost.
    pixels.assign(static_cast<std::size_t>(stride + 4) * static_cast<std::size_t>(rows), 0);
}

void CCanvasDC::Create(HDC reference, const RECT& r)
{
    if (memoryDC) {
        if (r.left == rect.left && r.top == rect.top && r.right == rect.right && r.bottom == rect.bottom)
            return;
        // A bitmap must not be deleted while a DC holds it, so the DC's first one goes back in
        // before ours is deleted. The old picture is not carried over.
        SelectObject(memoryDC, savedBitmap);
        DeleteObject(bitmap);
        bitmap = CreateCompatibleBitmap(reference, r.right, r.bottom);
        SelectObject(memoryDC, bitmap);
        rect = r;
        SizeBuffer();
        return;
    }
    pen = CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
    greyBrush = CreateSolidBrush(RGB(0x7F, 0x7F, 0x7F));
    blackBrush = CreateSolidBrush(RGB(0, 0, 0));
    bitmap = CreateCompatibleBitmap(reference, r.right, r.bottom);
    memoryDC = CreateCompatibleDC(reference);
    savedPen = SelectObject(memoryDC, pen);
    savedBrush = SelectObject(memoryDC, greyBrush);
    savedBitmap = SelectObject(memoryDC, bitmap);
    rect = r;
    SizeBuffer();
}

void CCanvasDC::Release()
{
    if (!memoryDC)
        return;
    SelectObject(memoryDC, savedPen);
    SelectObject(memoryDC, savedBrush);
    SelectObject(memoryDC, savedBitmap);
    DeleteObject(pen);
    DeleteObject(greyBrush);
    DeleteObject(blackBrush);
    DeleteObject(bitmap);
    DeleteDC(memoryDC);
    // The null handle makes a second Release do nothing and sends the next Create down the full
    // path, even for the rectangle still held in rect.
    memoryDC = nullptr;
    bitmap = nullptr;
    pen = nullptr;
    greyBrush = blackBrush = nullptr;
    savedPen = savedBrush = savedBitmap = nullptr;
    pixels.clear();
    pixels.shrink_to_fit();
}

void CCanvasDC::BlitTo(HDC dc)
{
    if (memoryDC)
        BitBlt(dc, rect.left, rect.top, width, height, memoryDC, 0, 0, SRCCOPY);
}

BITMAPINFO CCanvasDC::Info() const
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height means bottom-up rows: the buffer starts with the picture's lowest row.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

void CCanvasDC::ReadPixels()
{
    if (!memoryDC || width <= 0 || height <= 0)
        return;
    BITMAPINFO info = Info();
    // A bitmap is read while no DC holds it.
    SelectObject(memoryDC, savedBitmap);
    GetDIBits(memoryDC, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    SelectObject(memoryDC, bitmap);
}

void CCanvasDC::WritePixels()
{
    if (!memoryDC || rect.right <= 0 || rect.bottom <= 0)
        return;
    BITMAPINFO info = Info();
    info.bmiHeader.biWidth = rect.right;
    info.bmiHeader.biHeight = rect.bottom;
    SetDIBits(memoryDC, bitmap, 0, static_cast<UINT>(rect.bottom), pixels.data(), &info, DIB_RGB_COLORS);
}

void CCanvasDC::DrawBitmap(HBITMAP source)
{
    if (!memoryDC || !source)
        return;
    HDC from = CreateCompatibleDC(memoryDC);
    HGDIOBJ old = SelectObject(from, source);
    BitBlt(memoryDC, 0, 0, rect.right, rect.bottom, from, 0, 0, SRCCOPY);
    SelectObject(from, old);
    DeleteDC(from);
}

void CCanvasDC::StretchFrom(const CCanvasDC& other, BYTE flag)
{
    if (flag != 0 || !memoryDC || !other.memoryDC)
        return;
    StretchBlt(memoryDC, rect.left, rect.top, width, height, other.memoryDC, other.rect.left, other.rect.top,
               other.width, other.height, SRCCOPY);
}
