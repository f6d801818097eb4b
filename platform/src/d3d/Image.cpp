// BMP, TGA and DDS readers for textures. Files come from outside: every
// count, size and offset is checked against the data before it is used.
#include "Objects.h"

#include <algorithm>
#include <cstring>

namespace d3d {

namespace {

// 67,108,864 pixels, for example 8192 x 8192. It bounds what a small file with a huge claimed size
// can make the readers allocate: 256 MB at 4 bytes a pixel.
constexpr std::uint64_t kMaxPixels = 1u << 26;

// Assembled byte by byte, low byte first, so neither alignment nor the machine's byte order
// matters. The caller must have checked that the bytes exist.
std::uint32_t U16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is widened to unsigned before the shift, so that it doesn't move into the sign bit
// of an int.
std::uint32_t U32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }

// Number of zero bits below the mask: 0x7C00 gives 10. A zero mask gives 0 instead of looping
// forever.
int MaskShift(std::uint32_t mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Scales a masked field to 0-255 with rounding. Under 0x7C00 the field's maximum is 31, so a field
// of 16 gives (16 * 255 + 15) / 31 = 132 and 31 gives 255. A zero mask returns 0 before it can
// become a divisor.
std::uint32_t Channel(std::uint32_t v, std::uint32_t mask)
{
    if (!mask)
        return 0;
    std::uint32_t max = mask >> MaskShift(mask);
    return (((v & mask) >> MaskShift(mask)) * 255 + max / 2) / max;
}

} // namespace

// Reads the headers, then settles masks, palette and pixel position, and decodes last. out is
// first written when all checks have passed, so a false result leaves it unchanged.
bool LoadBmp(const std::uint8_t* data, std::size_t size, Image& out)
{
    // 14 bytes of file header plus the smallest information header, 12 bytes. The fields of the
    // longer header are read after its own size check.
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return false;
    std::uint32_t pixelOffset = U32(data + 10);
    const std::uint8_t* info = data + 14;
    std::uint32_t infoSize = U32(info);
    std::int64_t width, height;
    std::uint32_t bits, compression = 0, colors = 0;
    std::uint32_t paletteEntry = 4;
    // The 12-byte header has 16-bit sizes and palette entries of 3 bytes instead of 4.
    if (infoSize == 12) {
        width = U16(info + 4);
        height = static_cast<std::int16_t>(U16(info + 6));
        bits = U16(info + 10);
        paletteEntry = 3;
    } else {
        if (infoSize < 40 || 14 + static_cast<std::uint64_t>(infoSize) > size)
            return false;
        width = static_cast<std::int32_t>(U32(info + 4));
        height = static_cast<std::int32_t>(U32(info + 8));
        bits = U16(info + 14);
        compression = U32(info + 16);
        colors = U32(info + 32);
    }
    // A negative height marks rows stored from the top down. With 64 bits even the lowest 32-bit
    // value can be negated without overflow.
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * height > kMaxPixels)
        return false;
    // Stay zero for palette and 24-bit pictures and for plain 32-bit ones, which don't use them.
    std::uint32_t masks[4] = {0, 0, 0, 0}; // r, g, b, a
    if (compression == 3 && (bits == 16 || bits == 32)) {
        // Bit fields follow a 40-byte header; larger headers hold them inside.
        if (14 + 40 + 12 > size)
            return false;
        masks[0] = U32(info + 40);
        masks[1] = U32(info + 44);
        masks[2] = U32(info + 48);
        // A header of at least 56 bytes also has room for an alpha mask.
        if (infoSize >= 56)
            masks[3] = U32(info + 52);
    } else if (compression != 0) {
        // Run-length and other compressed bitmaps are refused, as are bit fields with any depth
        // but 16 or 32.
        return false;
    } else if (bits == 16) {
        // Uncompressed 16-bit pixels are 5-5-5, with the top bit unused.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }
    // The extra 12 bytes are the three masks that stand between a 40-byte header and whatever
    // follows it.
    std::uint64_t paletteOffset = 14 + static_cast<std::uint64_t>(infoSize) + (compression == 3 && infoSize == 40 ? 12 : 0);
    std::uint32_t paletteCount = 0;
    if (bits == 1 || bits == 4 || bits == 8) {
        // A colour count of zero means the full palette, and a larger count than the index can
        // reach is cut: at 4 bits, both 0 and 300 give 16 entries.
        paletteCount = colors ? colors : (1u << bits);
        if (paletteCount > (1u << bits))
            paletteCount = 1u << bits;
        if (paletteOffset + static_cast<std::uint64_t>(paletteCount) * paletteEntry > size)
            return false;
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    // With no offset given, the pixels are taken to start right behind the palette.
    if (pixelOffset == 0)
        pixelOffset = static_cast<std::uint32_t>(paletteOffset + paletteCount * paletteEntry);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits need 15 bytes and occupy 16.
    std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    // The offset is tested first, so the subtraction can't wrap below zero. The pixel limit above
    // keeps the product small enough for 64 bits.
    if (pixelOffset > size || rowBytes * height > size - pixelOffset)
        return false;

    out.width = static_cast<DWORD>(width);
    out.height = static_cast<DWORD>(height);
    // Alpha counts only where the file names a mask for it; otherwise each pixel comes out opaque.
    out.alpha = masks[3] != 0;
    out.pixels.assign(static_cast<std::size_t>(width * height), 0);
    const std::uint8_t* palette = data + paletteOffset;
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* src = data + pixelOffset + rowBytes * row;
        // The result runs from the top row down, so files stored bottom-up are flipped here.
        std::int64_t y = topDown ? row : height - 1 - row;
        std::uint32_t* dst = &out.pixels[static_cast<std::size_t>(y * width)];
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t argb = 0xFF000000u;
            if (bits <= 8) {
                std::uint32_t bitPos = static_cast<std::uint32_t>(x * bits);
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 0 shifts
                // by 4 and x = 1 by 0, giving the high and then the low half.
                std::uint32_t index = (src[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
                // An index past a shortened palette leaves the pixel opaque black instead of
                // reading beyond the table.
                if (index < paletteCount) {
                    const std::uint8_t* c = palette + index * paletteEntry;
                    argb |= (c[2] << 16) | (c[1] << 8) | c[0];
                }
            } else if (bits == 24) {
                const std::uint8_t* c = src + x * 3;
                argb |= (c[2] << 16) | (c[1] << 8) | c[0];
            } else {
                std::uint32_t v = bits == 16 ? U16(src + x * 2) : U32(src + x * 4);
                // The top byte of an uncompressed 32-bit pixel is ignored; the lower three already
                // have the order of the result.
                if (bits == 32 && compression == 0) {
                    argb |= v & 0xFFFFFF;
                } else {
                    argb = (Channel(v, masks[0]) << 16) | (Channel(v, masks[1]) << 8) | Channel(v, masks[2]);
                    argb |= (masks[3] ? Channel(v, masks[3]) : 255) << 24;
                }
            }
            dst[x] = argb;
        }
    }
    return true;
}

// Decodes the pixels into one stream in file order, then places them by the origin bits. out is
// written after the whole stream has been decoded, so a damaged file leaves it unchanged.
bool LoadTga(const std::uint8_t* data, std::size_t size, Image& out)
{
    // The fixed header is 18 bytes, and all the fields below lie within it.
    if (size < 18)
        return false;
    std::uint32_t idLength = data[0], mapType = data[1], type = data[2];
    std::uint32_t mapFirst = U16(data + 3), mapLength = U16(data + 5), mapBits = data[7];
    std::uint32_t width = U16(data + 12), height = U16(data + 14), bits = data[16], desc = data[17];
    // Types 9 to 11 are the run-length forms of 1 (colour-mapped), 2 (true colour) and 3 (grey),
    // so 10 becomes base 2.
    bool rle = type >= 9;
    std::uint32_t base = rle ? type - 8 : type;
    if (width == 0 || height == 0 || (base != 1 && base != 2 && base != 3) || mapType > 1)
        return false;
    if ((base == 2 && bits != 16 && bits != 24 && bits != 32) || (base != 2 && bits != 8))
        return false;
    std::uint64_t pos = 18 + idLength;
    // Rounded up to whole bytes: a 15-bit map entry takes 2.
    std::uint32_t mapEntry = (mapBits + 7) / 8;
    const std::uint8_t* map = nullptr;
    // A true-colour file may carry a map as well. It must still be stepped over, or its bytes
    // would be read as pixels.
    if (mapType == 1) {
        if (mapEntry < 2 || mapEntry > 4 || pos + static_cast<std::uint64_t>(mapLength) * mapEntry > size)
            return false;
        map = data + pos;
        pos += static_cast<std::uint64_t>(mapLength) * mapEntry;
    }
    if (base == 1 && !map)
        return false;
    std::uint32_t bytes = bits / 8;
    // Turns one stored pixel of n bytes into 0xAARRGGBB. For a mapped pixel, p and n are
    // redirected to the map entry, which then goes through the same 2, 3 or 4 byte decoding as a
    // direct colour.
    auto decode = [&](const std::uint8_t* p, std::uint32_t n) -> std::uint32_t {
        if (n == 1 && base == 3)
            return 0xFF000000u | (p[0] * 0x010101u);
        if (n == 1) {
            // The map may start at an index above zero. With mapFirst 16 and mapLength 16, value
            // 20 reads entry 4, while 10 and 40 fall outside and become opaque black.
            if (p[0] < mapFirst || p[0] - mapFirst >= mapLength)
                return 0xFF000000u;
            std::uint32_t index = p[0] - mapFirst;
            p = map + index * mapEntry;
            n = mapEntry;
        }
        if (n == 2) {
            std::uint32_t v = U16(p);
            // The top bit serves as alpha only if the descriptor declares alpha bits; otherwise
            // the pixel is opaque.
            return ((v & 0x8000) || !(desc & 0xF) ? 0xFF000000u : 0) | (Channel(v, 0x7C00) << 16) |
                   (Channel(v, 0x03E0) << 8) | Channel(v, 0x001F);
        }
        std::uint32_t a = n == 4 ? p[3] : 255;
        return (a << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
    };
    std::uint64_t total = static_cast<std::uint64_t>(width) * height;
    // Tested before the allocation below, since two 16-bit sides can claim over four billion
    // pixels.
    if (total > kMaxPixels)
        return false;
    std::vector<std::uint32_t> stream(static_cast<std::size_t>(total));
    std::uint64_t done = 0;
    while (done < total) {
        if (!rle) {
            // One check covers the whole uncompressed picture, so the loop needs none per pixel.
            if (pos + total * bytes > size)
                return false;
            for (; done < total; ++done, pos += bytes)
                stream[done] = decode(data + pos, bytes);
            break;
        }
        if (pos >= size)
            return false;
        std::uint32_t header = data[pos++];
        // The low 7 bits hold the length less one, and the high bit tells the kind: 0x83 repeats
        // one pixel 4 times, 0x03 is followed by 4 separate pixels.
        std::uint32_t count = (header & 0x7F) + 1;
        // Keeps a packet from writing past the end of stream. Packets may run across row ends, as
        // rows play no part until the placement below.
        if (done + count > total)
            return false;
        if (header & 0x80) {
            if (pos + bytes > size)
                return false;
            std::uint32_t v = decode(data + pos, bytes);
            pos += bytes;
            for (std::uint32_t i = 0; i < count; ++i)
                stream[done++] = v;
        } else {
            if (pos + static_cast<std::uint64_t>(count) * bytes > size)
                return false;
            for (std::uint32_t i = 0; i < count; ++i, pos += bytes)
                stream[done++] = decode(data + pos, bytes);
        }
    }
    // Origin bits of the descriptor; with neither set, the file begins at the bottom left.
    bool topDown = desc & 0x20;
    bool rightToLeft = desc & 0x10;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(total), 0);
    bool anyAlpha = false;
    for (std::uint32_t row = 0; row < height; ++row) {
        std::uint32_t y = topDown ? row : height - 1 - row;
        for (std::uint32_t col = 0; col < width; ++col) {
            std::uint32_t x = rightToLeft ? width - 1 - col : col;
            // The stream is read in file order and only the target position is mirrored.
            std::uint32_t v = stream[static_cast<std::size_t>(row) * width + col];
            // Recorded for the check below, which tells a real alpha channel from one left at
            // zero.
            anyAlpha |= (v >> 24) != 0;
            out.pixels[static_cast<std::size_t>(y) * width + x] = v;
        }
    }
    bool hasAlphaChannel = (base == 2 && bits == 32) || (mapEntry == 4 && map);
    // A 32-bit picture whose alpha bytes are all zero and that declares no alpha
    // bits was written without alpha: show it opaque.
    if (hasAlphaChannel && !anyAlpha && !(desc & 0xF)) {
        hasAlphaChannel = false;
        for (std::uint32_t& v : out.pixels)
            v |= 0xFF000000u;
    }
    out.alpha = hasAlphaChannel;
    return true;
}

namespace {

// DDS: "DDS ", a 124-byte surface description, then each mip level's data.
constexpr std::size_t kDdsDataOffset = 128;
constexpr std::uint32_t kDdsFlagMipCount = 0x20000;
constexpr std::uint32_t kDdsFlagDepth = 0x800000;
constexpr std::uint32_t kDdsPfAlphaPixels = 0x1;
constexpr std::uint32_t kDdsPfFourCC = 0x4;
constexpr std::uint32_t kDdsPfRgb = 0x40;
// Either bit makes LoadDds refuse the file, as it reads flat pictures only.
constexpr std::uint32_t kDdsCaps2CubeOrVolume = 0x200 | 0x200000;

// Puts the first letter in the lowest byte, so the result compares directly with U32 of the file's
// bytes. The casts matter where char is signed.
constexpr std::uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint8_t>(a) | (static_cast<std::uint8_t>(b) << 8) |
           (static_cast<std::uint8_t>(c) << 16) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

// Rgb means uncompressed pixels described by masks; the others name the block layout.
enum class DdsKind { Rgb, Dxt1, Dxt3, Dxt5 };

// Copies each field's top bits into its empty low bits, so the range reaches both ends: 31 becomes
// 248 | 7 = 255, and 0 stays 0.
std::uint32_t Expand565(std::uint32_t v)
{
    std::uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// Each 8-bit channel of two colours mixed as (wa * a + wb * b) / (wa + wb).
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t wa, std::uint32_t wb)
{
    // The result is opaque. Each channel is divided before it is shifted into place, so none
    // spills into the next: 255 and 0 at weights 2 and 1 give 170.
    std::uint32_t out = 0xFF000000u;
    for (int c = 0; c < 24; c += 8)
        out |= ((((a >> c) & 0xFF) * wa + ((b >> c) & 0xFF) * wb) / (wa + wb)) << c;
    return out;
}

// The 4 x 4 texels of a colour block; without alphaMode the block always
// has four colours, as in the blocks that carry their alpha separately.
void ColourBlock(const std::uint8_t* p, bool alphaMode, std::uint32_t texels[16])
{
    std::uint32_t c0 = U16(p), c1 = U16(p + 2);
    std::uint32_t colour[4] = {Expand565(c0), Expand565(c1), 0, 0};
    // In a DXT1 block the order of the two stored colours is the switch: c0 above c1 means four
    // colours, otherwise three and a transparent one.
    if (c0 > c1 || !alphaMode) {
        colour[2] = Mix(colour[0], colour[1], 2, 1);
        colour[3] = Mix(colour[0], colour[1], 1, 2);
    } else {
        colour[2] = Mix(colour[0], colour[1], 1, 1);
        colour[3] = 0; // transparent black
    }
    // Two bits per texel, lowest bits first, row by row from the top left.
    std::uint32_t indices = U32(p + 4);
    for (int i = 0; i < 16; ++i)
        texels[i] = colour[(indices >> (2 * i)) & 3];
}

// Four bits per texel, low half of each byte first. Multiplying by 17 spreads 0-15 over 0-255, so
// 8 gives 136. It replaces the alpha and keeps the colour, so ColourBlock must have run before.
void ExplicitAlphaBlock(const std::uint8_t* p, std::uint32_t texels[16])
{
    for (int i = 0; i < 16; ++i) {
        std::uint32_t a = (p[i / 2] >> (4 * (i % 2))) & 0xF;
        texels[i] = (texels[i] & 0xFFFFFF) | ((a * 17) << 24);
    }
}

// Builds eight alpha values from two stored ones and picks by 3-bit indices. As with the explicit
// form, the colours must already be in texels.
void InterpolatedAlphaBlock(const std::uint8_t* p, std::uint32_t texels[16])
{
    std::uint32_t a0 = p[0], a1 = p[1];
    std::uint32_t alpha[8] = {a0, a1};
    // The order of the end values selects the table. 255 and 0 give six steps between, from 218
    // down to 36; 0 and 255 give four, 51 to 204, and leave two entries for fixed 0 and 255.
    if (a0 > a1) {
        for (std::uint32_t i = 1; i < 7; ++i)
            alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (std::uint32_t i = 1; i < 5; ++i)
            alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    // Sixteen indices of 3 bits fill six bytes, and some cross a byte border, so all 48 bits are
    // gathered first.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<std::uint64_t>(p[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        texels[i] = (texels[i] & 0xFFFFFF) | (alpha[(bits >> (3 * i)) & 7] << 24);
}

// Blocks come row by row, each 4 x 4 texels. The caller must have sized level.pixels and checked
// that the data holds each block, counting partly used ones.
void DecodeBlocks(const std::uint8_t* p, DdsKind kind, Image& level)
{
    std::uint32_t blockBytes = kind == DdsKind::Dxt1 ? 8 : 16;
    for (DWORD by = 0; by < level.height; by += 4) {
        for (DWORD bx = 0; bx < level.width; bx += 4, p += blockBytes) {
            std::uint32_t texels[16];
            if (kind == DdsKind::Dxt1) {
                ColourBlock(p, true, texels);
            } else {
                // The 16-byte blocks hold 8 bytes of alpha, then 8 of colour. Colour is decoded
                // first because it overwrites whole texels.
                ColourBlock(p + 8, false, texels);
                if (kind == DdsKind::Dxt3)
                    ExplicitAlphaBlock(p, texels);
                else
                    InterpolatedAlphaBlock(p, texels);
            }
            // Blocks at the right and bottom edges reach past the picture.
            for (DWORD y = 0; y < 4 && by + y < level.height; ++y)
                for (DWORD x = 0; x < 4 && bx + x < level.width; ++x)
                    level.pixels[static_cast<std::size_t>(by + y) * level.width + bx + x] = texels[y * 4 + x];
        }
    }
}

} // namespace

// Checks the header, settles the pixel layout, then reads the levels from largest to smallest.
// After a failure levels may hold those read so far, so the caller should use it only on true.
bool LoadDds(const std::uint8_t* data, std::size_t size, std::vector<Image>& levels)
{
    levels.clear();
    // The size test comes first and covers each header field read below. 124 and 32 are the sizes
    // that the header and its pixel format state for themselves.
    if (size < kDdsDataOffset || std::memcmp(data, "DDS ", 4) != 0 || U32(data + 4) != 124 ||
        U32(data + 76) != 32)
        return false;
    std::uint32_t flags = U32(data + 8);
    std::uint32_t height = U32(data + 12), width = U32(data + 16);
    std::uint32_t pfFlags = U32(data + 80), fourCC = U32(data + 84), bits = U32(data + 88);
    std::uint32_t masks[4] = {U32(data + 92), U32(data + 96), U32(data + 100), U32(data + 104)}; // r, g, b, a
    if (width == 0 || height == 0 || static_cast<std::uint64_t>(width) * height > kMaxPixels)
        return false;
    if ((U32(data + 112) & kDdsCaps2CubeOrVolume) || ((flags & kDdsFlagDepth) && U32(data + 24) > 1))
        return false;

    DdsKind kind;
    if (pfFlags & kDdsPfFourCC) {
        if (fourCC == FourCC('D', 'X', 'T', '1'))
            kind = DdsKind::Dxt1;
        else if (fourCC == FourCC('D', 'X', 'T', '3'))
            kind = DdsKind::Dxt3;
        else if (fourCC == FourCC('D', 'X', 'T', '5'))
            kind = DdsKind::Dxt5;
        else
            return false;
    } else if (pfFlags & kDdsPfRgb) {
        if (bits != 16 && bits != 24 && bits != 32)
            return false;
        // Without the alpha flag the alpha mask is dropped, and the pixels come out opaque.
        if (!(pfFlags & kDdsPfAlphaPixels))
            masks[3] = 0;
        // A mask may not reach beyond the pixel's own bits. The test for 32 comes first, since
        // shifting a 32-bit value by 32 is undefined.
        for (std::uint32_t m : masks)
            if (bits < 32 && (m >> bits) != 0)
                return false;
        if (!masks[0] && !masks[1] && !masks[2])
            return false;
        kind = DdsKind::Rgb;
    } else {
        return false;
    }

    // Length of the full chain: 256 x 64 gives 9. Refusing larger counts also keeps the shifts by
    // i below 32.
    std::uint32_t chain = 0;
    for (std::uint32_t v = std::max(width, height); v; v >>= 1)
        ++chain;
    std::uint32_t count = (flags & kDdsFlagMipCount) ? U32(data + 28) : 1;
    if (count == 0)
        count = 1;
    if (count > chain)
        return false;

    std::uint64_t pos = kDdsDataOffset;
    std::uint32_t bytes = bits / 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        Image level;
        // Each side stops at 1 by itself: level 7 of 256 x 64 is 2 x 1.
        level.width = std::max<std::uint32_t>(1, width >> i);
        level.height = std::max<std::uint32_t>(1, height >> i);
        std::uint64_t need;
        if (kind == DdsKind::Rgb)
            need = static_cast<std::uint64_t>(level.width) * level.height * bytes;
        else
            need = static_cast<std::uint64_t>((level.width + 3) / 4) * ((level.height + 3) / 4) *
                   (kind == DdsKind::Dxt1 ? 8 : 16);
        // pos never exceeds size, as it starts within the checked header size and grows by amounts
        // tested here, so the subtraction can't wrap.
        if (need > size - pos)
            return false;
        level.pixels.assign(static_cast<std::size_t>(level.width) * level.height, 0);
        const std::uint8_t* p = data + pos;
        if (kind == DdsKind::Rgb) {
            for (std::uint32_t& out : level.pixels) {
                // Pixels of 2, 3 or 4 bytes are put together low byte first, and the masks then
                // pick out the channels.
                std::uint32_t v = 0;
                for (std::uint32_t b = 0; b < bytes; ++b)
                    v |= static_cast<std::uint32_t>(p[b]) << (8 * b);
                p += bytes;
                out = (Channel(v, masks[0]) << 16) | (Channel(v, masks[1]) << 8) | Channel(v, masks[2]) |
                      ((masks[3] ? Channel(v, masks[3]) : 255) << 24);
            }
        } else {
            DecodeBlocks(p, kind, level);
        }
        pos += need;
        levels.push_back(std::move(level));
    }
    // Taken after the last push_back, which could have moved the images. There is at least one
    // level, because count is raised to 1.
    Image& top = levels.front();
    if (kind == DdsKind::Dxt1) {
        // Only blocks that use their transparent colour make the picture need alpha.
        for (const Image& level : levels)
            for (std::uint32_t v : level.pixels)
                top.alpha |= (v >> 24) != 0xFF;
    } else {
        // DXT3 and DXT5 blocks carry alpha by design; uncompressed pixels do so if a mask for it
        // remains.
        top.alpha = kind != DdsKind::Rgb || masks[3] != 0;
    }
    return true;
}

} // namespace d3d
