// The menu library's additions to CBitmapImage: alpha masks for the button
// pictures, rectangle capture and the blending button painter.
#include "engine/BitmapImage.h"

#include "prandel/CanvasDC.h"
#include "prandel/logic/Blend.h"

#include <cstdlib>
#include <cstring>

namespace {

// Ties the screen DC to a scope, so ReleaseDC runs on each way out. Keep it a local and do not
// copy it: a second object would release the same handle again.
struct ScreenDC {
    HDC dc = GetDC(nullptr);
    ~ScreenDC() { ReleaseDC(nullptr, dc); }
};

} // namespace

CBitmapImage::CBitmapImage(const char* picture, const char* mask) : CBitmapImage(picture)
{
    // strncpy writes no terminator when the source fills the count, so the last byte is set by
    // hand. The path must be in place before LoadAlphaMask, which reads it.
    if (mask) {
        std::strncpy(maskPath, mask, sizeof maskPath - 1);
        maskPath[sizeof maskPath - 1] = 0;
    }
    LoadAlphaMask();
}

void CBitmapImage::LoadAlphaMask()
{
    if (!maskPath[0])
        return;
    CBitmapImage mask(maskPath);
    CCanvasDC canvas;
    {
        ScreenDC screen;
        canvas.Create(screen.dc, RECT{0, 0, mask.width, mask.height});
    }
    canvas.DrawBitmap(mask.bitmap);
    canvas.ReadPixels();
    // Whole rows including padding. Negative values count as 0 because the cast to size_t would
    // turn them into a huge length.
    const std::size_t bytes = static_cast<std::size_t>(canvas.rowStride > 0 ? canvas.rowStride : 0) *
                              static_cast<std::size_t>(mask.height > 0 ? mask.height : 0);
    alphaMask.assign(canvas.pixels.begin(), canvas.pixels.begin() + static_cast<std::ptrdiff_t>(bytes));
    alphaRowWidth = canvas.rowStride;
    alphaWidth = mask.width;
    alphaHeight = mask.height;
    // Lifted once here, on freshly assigned bytes, so painting can use the values as they stand.
    prandel::LiftMask(alphaMask.data(), alphaMask.size());
}

void CBitmapImage::CaptureRect(HDC dc, int x, int y, int w, int h)
{
    if (!bitmap)
        return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, dc, x, y, SRCCOPY);
    // The bitmap must leave the memory DC before the DC is deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
}

void CBitmapImage::DrawButtonState(HDC item, const RECT& source, CCanvasDC& background, int state, int k)
{
    const int w = source.right - source.left;
    const int h = source.bottom - source.top;
    if (w <= 0 || h <= 0 || !bitmap)
        return;
    const RECT size{0, 0, w, h};
    // Both canvases get the same size because BlendButton writes the output with the picture's
    // stride.
    CCanvasDC picture, output;
    {
        ScreenDC screen;
        picture.Create(screen.dc, size);
        output.Create(screen.dc, size);
    }
    HDC from = CreateCompatibleDC(picture.memoryDC);
    HGDIOBJ old = SelectObject(from, bitmap);
    BitBlt(picture.memoryDC, 0, 0, w, h, from, source.left, source.top, SRCCOPY);
    SelectObject(from, old);
    DeleteDC(from);
    picture.ReadPixels();
    background.ReadPixels();

    // A mask that was named but gave no bytes still gets a non-null pointer; null would switch
    // BlendButton to the constant alpha k.
    static const BYTE kNoMask = 0;
    prandel::Rows pic{picture.pixels.data(), picture.rowStride, w, h};
    prandel::Rows back{background.pixels.data(), background.rowStride, background.width, background.height};
    prandel::Rows mask;
    if (maskPath[0])
        mask = {alphaMask.empty() ? &kNoMask : alphaMask.data(), alphaRowWidth, alphaWidth, alphaHeight};
    // The state picks a strip of the mask, counted from the bottom row: with h = 64, state 0
    // starts at row 128, state 1 at 64 and state 2 at 0.
    prandel::BlendButton(pic, back, mask, h * std::abs(state - 2), k, output.pixels.data());
    output.WritePixels();
    BitBlt(item, 0, 0, w, h, output.memoryDC, 0, 0, SRCCOPY);
}
