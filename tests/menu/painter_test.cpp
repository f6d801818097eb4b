// The button painter: the mask lift, the blend by mask or constant alpha,
// the strip a state takes, masks smaller than the picture, and the canvas.
#include "prandel/CanvasDC.h"
#include "prandel/logic/Blend.h"

#include <gtest/gtest.h>

#include <vector>

using namespace prandel;

namespace {

// One-pixel-wide rows of a single grey value each, 4-byte stride.
std::vector<BYTE> Column(std::initializer_list<int> rows)
{
    // Column({255, 0, 0}) gives twelve bytes: 255 255 255 0, then two rows of zeros. The fourth
    // byte pads a 24-bit pixel to the stride, and the first value is the first row in memory.
    std::vector<BYTE> out;
    for (int v : rows)
        out.insert(out.end(), {BYTE(v), BYTE(v), BYTE(v), 0});
    return out;
}

TEST(Painter, MaskLift)
{
    // The cases sit on both sides of each step: up to 15 a byte stays as it is, from 16 it gains
    // 64 (16 becomes 80), and from 191 the sum is held at 255 instead of wrapping round.
    struct Case {
        int raw, lifted;
    } cases[] = {{0, 0}, {15, 15}, {16, 80}, {176, 240}, {177, 241}, {191, 255}, {255, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(LiftMaskByte(BYTE(c.raw)), c.lifted) << c.raw;
}

TEST(Painter, BlendByMaskValue)
{
    // Picture 200 over background 100; each row its own mask value.
    struct Case {
        // Raw 16 lifts to 80, so (200 * 80 + 100 * 175) / 255 gives 131 in integer division. Raw
        // 177 lifts to 241 and must give the full 200, where the formula alone would give 194: a
        // lifted value above 240 counts as opaque.
        int raw, out;
    } cases[] = {{0, 100}, {15, (200 * 15 + 100 * 240) / 255}, {16, (200 * 80 + 100 * 175) / 255},
                 {176, (200 * 240 + 100 * 15) / 255}, {177, 200}, {191, 200}};
    const int n = sizeof cases / sizeof cases[0];
    std::vector<BYTE> picture, background, mask;
    for (const Case& c : cases) {
        auto p = Column({200}), b = Column({100}), m = Column({c.raw});
        picture.insert(picture.end(), p.begin(), p.end());
        background.insert(background.end(), b.begin(), b.end());
        // BlendButton takes a mask that is already lifted, so the lift is done here first. Just
        // the three colour bytes change; the padding byte stays 0.
        m[0] = m[1] = m[2] = LiftMaskByte(m[0]);
        mask.insert(mask.end(), m.begin(), m.end());
    }
    std::vector<BYTE> out(picture.size());
    // Each view is data, stride in bytes, width and rows. After the three views come the first
    // mask row to read and the constant alpha, which has no effect while a mask is given.
    BlendButton({picture.data(), 4, 1, n}, {background.data(), 4, 1, n}, {mask.data(), 4, 1, n}, 0, 128, out.data());
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(out[i * 4], cases[i].out) << "raw " << cases[i].raw;
}

TEST(Painter, ConstantAlphaWithoutMask)
{
    auto white = Column({255}), black = Column({0});
    std::vector<BYTE> out(4);
    // The empty view stands for no mask, so the constant alpha applies to the whole picture: 255 *
    // 128 / 255 = 128 over black.
    BlendButton({white.data(), 4, 1, 1}, {black.data(), 4, 1, 1}, {}, 0, 128, out.data());
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 128);
    EXPECT_EQ(out[2], 128);
}

TEST(Painter, PressedStateReadsTheBottomStripOfTheMask)
{
    // A three-strip mask of one row each, bottom-up: pressed, focused, normal.
    auto mask = Column({255, 0, 0});
    auto picture = Column({200}), background = Column({100});
    std::vector<BYTE> out(4);
    const int h = 1;
    BlendButton({picture.data(), 4, 1, 1}, {background.data(), 4, 1, 1}, {mask.data(), 4, 1, 3}, h * 0, 128,
                out.data());
    EXPECT_EQ(out[0], 200) << "state 2: offset 0, the bottom strip";
    BlendButton({picture.data(), 4, 1, 1}, {background.data(), 4, 1, 1}, {mask.data(), 4, 1, 3}, h * 2, 128,
                out.data());
    EXPECT_EQ(out[0], 100) << "state 0: the top strip";
}

TEST(Painter, MaskSmallerThanThePictureShowsTheBackground)
{
    // Two-pixel picture rows over a one-pixel, one-row mask: the rest is a = 0.
    const std::vector<BYTE> picture = {200, 200, 200, 200, 200, 200, 0, 0, 200, 200, 200, 200, 200, 200, 0, 0};
    const std::vector<BYTE> background(16, 100);
    auto mask = Column({255});
    // Filled with 7, a value found in neither input, so a pixel the blend leaves unwritten shows
    // up.
    std::vector<BYTE> out(16, 7);
    // Offset 1 already lies past the single mask row, so even the first pixel, which would be
    // opaque at offset 0, must show the background.
    BlendButton({picture.data(), 8, 2, 2}, {background.data(), 8, 2, 2}, {mask.data(), 4, 1, 1}, 1, 128, out.data());
    for (int i : {0, 3, 8, 11})
        EXPECT_EQ(out[i], 100) << i;
    const BYTE none = 0;
    // A view with a valid pointer but no size is a mask that covers nothing. It must not fall back
    // to the constant alpha of 128 as a missing mask does.
    BlendButton({picture.data(), 8, 2, 2}, {background.data(), 8, 2, 2}, {&none, 0, 0, 0}, 0, 128, out.data());
    EXPECT_EQ(out[0], 100) << "a blank mask shows only the background";
}

TEST(Canvas, SameRectangleKeepsTheBitmapAndRowsArePadded)
{
    CCanvasDC canvas;
    HDC screen = GetDC(nullptr);
    canvas.Create(screen, RECT{0, 0, 315, 64});
    const HBITMAP first = canvas.bitmap;
    // A row of 315 pixels takes 945 bytes, rounded up to a multiple of four: 948. The buffer holds
    // four bytes more than that for each row, hence 952 * 64.
    EXPECT_EQ(canvas.rowStride, 948);
    EXPECT_EQ(canvas.pixels.size(), static_cast<std::size_t>(952 * 64));
    canvas.Create(screen, RECT{0, 0, 315, 64});
    EXPECT_EQ(canvas.bitmap, first);
    canvas.Create(screen, RECT{0, 0, 10, 5});
    EXPECT_EQ(canvas.rowStride, 32);
    EXPECT_EQ(canvas.width, 10);
    ReleaseDC(nullptr, screen);

    // Pixels round-trip through the bitmap as 24-bit rows.
    canvas.pixels[0] = 11, canvas.pixels[1] = 22, canvas.pixels[2] = 33;
    canvas.WritePixels();
    // Clearing the buffer between the write and the read means the values checked below can only
    // have come back from the bitmap.
    canvas.pixels.assign(canvas.pixels.size(), 0);
    canvas.ReadPixels();
    EXPECT_EQ(canvas.pixels[0], 11);
    EXPECT_EQ(canvas.pixels[2], 33);
    canvas.Release();
    EXPECT_EQ(canvas.memoryDC, nullptr);
}

} // namespace
