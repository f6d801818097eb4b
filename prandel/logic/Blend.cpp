/*
 * Raises mask bytes and mixes a button picture with its background, pixel by pixel. BlendButton
 * first settles which background and mask rows exist, then takes each pixel's alpha from the
 * mask's first channel or from k. Nothing is kept between calls, and the caller owns all buffers.
 */
#include "prandel/logic/Blend.h"

namespace prandel {

void LiftMask(BYTE* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = LiftMaskByte(bytes[i]);
}

namespace {

// Alpha 255 gives p and 0 gives b; the division truncates. For p = 200, b = 100, a = 128: 38300 /
// 255 = 150. With a in 0..255 the result fits a byte.
BYTE Mix(int p, int b, int a)
{
    return static_cast<BYTE>((p * a + b * (255 - a)) / 255);
}

} // namespace

void BlendButton(const Rows& picture, const Rows& background, const Rows& mask, int rowOffset, int k, BYTE* out)
{
    const int w = picture.width, h = picture.height;
    for (int r = 0; r < h; ++r) {
        const BYTE* p = picture.bytes + static_cast<std::ptrdiff_t>(r) * picture.stride;
        BYTE* o = out + static_cast<std::ptrdiff_t>(r) * picture.stride;
        const bool bgRow = background.bytes && r < background.height;
        const BYTE* b = bgRow ? background.bytes + static_cast<std::ptrdiff_t>(r) * background.stride : nullptr;
        const int mr = r + rowOffset;
        const bool maskRow = mask.bytes && mr >= 0 && mr < mask.height;
        const BYTE* m = maskRow ? mask.bytes + static_cast<std::ptrdiff_t>(mr) * mask.stride : nullptr;
        for (int x = 0; x < w; ++x) {
            BYTE bg[3] = {0, 0, 0};
            if (b && x < background.width)
                bg[0] = b[3 * x], bg[1] = b[3 * x + 1], bg[2] = b[3 * x + 2];
            const BYTE* pp = p + 3 * x;
            BYTE* oo = o + 3 * x;
            if (!mask.bytes) {
                for (int c = 0; c < 3; ++c)
                    oo[c] = Mix(pp[c], bg[c], k);
                continue;
            }
            const int a = m && x < mask.width ? m[3 * x] : 0;
            // Both ends copy without mixing; a lifted 240 is the strongest value that still mixes.
            if (a == 0)
                oo[0] = bg[0], oo[1] = bg[1], oo[2] = bg[2];
            else if (a >= 241)
                oo[0] = pp[0], oo[1] = pp[1], oo[2] = pp[2];
            else
                for (int c = 0; c < 3; ++c)
                    oo[c] = Mix(pp[c], bg[c], a);
        }
    }
}

} // namespace prandel
