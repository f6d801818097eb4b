// The button painter's arithmetic over 24-bit bottom-up rows: the lift a mask
// gets once when it loads, and the blend of a picture strip over a captured
// background by that mask or by one constant alpha.
#pragma once

#include <platform/types.h>

#include <cstddef>

namespace prandel {

// 16 and above rise by 64 (at most 255); weaker values stay, so a faint
// edge blends faintly while 177 and above show the picture alone.
constexpr BYTE LiftMaskByte(BYTE b)
{
    return b < 16 ? b : static_cast<BYTE>(b + 64 > 255 ? 255 : b + 64);
}
void LiftMask(BYTE* bytes, std::size_t count);

struct Rows {
    const BYTE* bytes = nullptr;
    int stride = 0; // bytes per row
    int width = 0;  // pixels
    int height = 0; // rows
};

// out (w x h, stride of picture) := picture over background. With a mask its
// row r + rowOffset (bottom-up) gives a for row r; mask pixels beyond the
// mask's size count as a = 0 (background only). Without a mask (null bytes)
// every byte blends with the constant alpha k.
void BlendButton(const Rows& picture, const Rows& background, const Rows& mask, int rowOffset, int k, BYTE* out);

} // namespace prandel
