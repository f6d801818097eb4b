// Whole-file reading and writing, .bmp in and out, .tga out. Every size and
// offset of a .bmp is checked against the file before it is used.
#include "Picture.h"

#include <platform/files.h>

#include <cstdio>
#include <cstring>

namespace wlynx {
namespace {

constexpr long kMaxFileBytes = 512L * 1024 * 1024;

// Assembles little-endian bytes one at a time, so p needs no alignment and the host's byte order
// does not matter. The top byte is widened first, because shifting it as an int could reach the
// sign bit.
std::uint32_t U32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Position of the lowest set bit and the width of a colour mask.
void MaskShape(std::uint32_t mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    // Without this return the first loop would never end on a zero mask. For 0x03E0 the loops give
    // shift 5 and 5 bits.
    if (!mask)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

// Scales a masked field to 0..255 with rounding; an absent mask gives 0. For a 5-bit field holding
// 16, max is 31 and (16 * 255 + 15) / 31 = 132. The product is taken in 64 bits because a wide
// field times 255 overflows 32.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask)
{
    int shift, bits;
    MaskShape(mask, shift, bits);
    if (!bits)
        return 0;
    std::uint32_t v = (pixel & mask) >> shift;
    // Shifting a 32-bit value by 32 is undefined, so a full-width mask gets its maximum directly.
    std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 255 + max / 2) / max);
}

} // namespace

bool ReadFile(const char* path, std::vector<std::uint8_t>& out)
{
    if (!path || !*path)
        return false;
    FILE* f = OpenFile(path, "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        // An empty file counts as read; fread is skipped because an empty vector's data() may be
        // null.
        ok = size == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    return ok;
}

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes)
{
    if (!path || !*path)
        return false;
    FILE* f = OpenFile(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes the buffered bytes, so a full disk may show only here. It stands before the
    // && so that the file is closed after a failed write too.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Checks the headers, settles masks or palette, checks that the pixel rows lie inside the file,
// and then converts to RGBA with the top row first. The picture is not touched until these checks
// have passed, so a false result leaves it as it was.
bool DecodeBmp(const std::vector<std::uint8_t>& file, Picture& out)
{
    const size_t size = file.size();
    const std::uint8_t* b = file.data();
    // The 14-byte file header and the smallest accepted information header, 40 bytes, must be
    // present before their fields are read.
    if (size < 14 + 40 || b[0] != 'B' || b[1] != 'M')
        return false;
    const std::uint32_t pixelOffset = U32(b + 10);
    const std::uint32_t headerSize = U32(b + 14);
    if (headerSize < 40 || headerSize > size - 14)
        return false;
    const std::int32_t width = static_cast<std::int32_t>(U32(b + 18));
    const std::int32_t rawHeight = static_cast<std::int32_t>(U32(b + 22));
    const std::uint16_t bits = U16(b + 28);
    const std::uint32_t compression = U32(b + 30);
    std::uint32_t colours = U32(b + 46);
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return false;
    // A negative height marks rows stored from the top down; its size is the real height.
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
    // Multiplied in 64 bits, so two large sides cannot wrap round to a product below the limit.
    if (static_cast<std::int64_t>(width) * height > kMaxPixels)
        return false;

    // Colour masks: in the V4/V5 header, or after the 40-byte header.
    std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    bool declaredAlpha = false;
    const bool bitfields = compression == 3 || compression == 6;
    if (compression != 0 && !(bitfields && (bits == 16 || bits == 32)))
        return false; // run-length and embedded formats are not read
    if (bitfields) {
        // After a 40-byte header or inside a longer one, at the same place.
        const size_t at = 14 + 40;
        // Four masks end at 40 + 4 * 4 = 56 header bytes, so a shorter header holds three unless
        // the compression value itself calls for the alpha mask.
        const int count = compression == 6 || headerSize >= 56 ? 4 : 3;
        if (at + 4 * static_cast<size_t>(count) > size)
            return false;
        for (int i = 0; i < count; ++i)
            masks[i] = U32(b + at + 4 * i);
        declaredAlpha = count == 4 && masks[3] != 0;
    } else if (bits == 16) {
        // Without masks, 16-bit pixels hold five bits per colour, red highest, and the top bit is
        // ignored.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }

    // Entries past the declared count stay black, so a pixel index beyond it still finds a defined
    // colour.
    std::uint8_t palette[256][3]{};
    if (bits == 1 || bits == 4 || bits == 8) {
        std::uint32_t max = 1u << bits;
        // A count of 0 means the full palette, and a larger one is cut to what the pixel can
        // index: 16 entries at 4 bits.
        if (colours == 0 || colours > max)
            colours = max;
        size_t at = 14 + static_cast<size_t>(headerSize);
        if (at + 4 * static_cast<size_t>(colours) > size)
            return false;
        for (std::uint32_t i = 0; i < colours; ++i) {
            palette[i][2] = b[at + 4 * i];     // blue
            palette[i][1] = b[at + 4 * i + 1]; // green
            palette[i][0] = b[at + 4 * i + 2]; // red
        }
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return false;
    }

    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, hence 16 bytes for 15 used.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // The offset is compared first, so the subtraction cannot wrap below zero.
    if (pixelOffset > size || stride * static_cast<size_t>(height) > size - pixelOffset)
        return false;

    out.width = width;
    out.height = static_cast<int>(height);
    // The 0xFF fill supplies the opaque alpha for palette and 24-bit pixels, whose branches write
    // only three bytes.
    out.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0xFF);
    bool alphaVaries = false;
    bool alphaSeen = false;
    std::uint8_t firstAlpha = 0;
    for (std::int64_t y = 0; y < height; ++y) {
        std::int64_t fileRow = topDown ? y : height - 1 - y;
        const std::uint8_t* row = b + pixelOffset + stride * static_cast<size_t>(fileRow);
        std::uint8_t* dst = &out.rgba[static_cast<size_t>(y) * width * 4];
        for (std::int32_t x = 0; x < width; ++x, dst += 4) {
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and
                // takes the upper half of the byte; x = 1 has bit = 4, shifts by 0 and takes the
                // lower half.
                unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                std::memcpy(dst, palette[index], 3);
                break;
            }
            case 24:
                dst[0] = row[3 * x + 2];
                dst[1] = row[3 * x + 1];
                dst[2] = row[3 * x];
                break;
            case 16:
            case 32: {
                std::uint32_t p = bits == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
                if (bitfields || bits == 16) {
                    dst[0] = Channel(p, masks[0]);
                    dst[1] = Channel(p, masks[1]);
                    dst[2] = Channel(p, masks[2]);
                    dst[3] = declaredAlpha ? Channel(p, masks[3]) : 0xFF;
                } else {
                    dst[0] = row[4 * x + 2];
                    dst[1] = row[4 * x + 1];
                    dst[2] = row[4 * x];
                    dst[3] = row[4 * x + 3];
                    // One pixel that differs from the first is enough to show that the fourth byte
                    // is in use.
                    if (!alphaSeen) {
                        firstAlpha = dst[3];
                        alphaSeen = true;
                    } else if (dst[3] != firstAlpha) {
                        alphaVaries = true;
                    }
                }
                break;
            }
            }
        }
    }
    // A plain 32-bit picture often leaves its fourth byte unused (all 0 or all
    // 255): then it has no alpha, and counts as opaque.
    bool plain32 = bits == 32 && !bitfields;
    // A uniform value such as 128 still counts as alpha, as it is neither of the two filler
    // values.
    out.hasAlpha = declaredAlpha || (plain32 && alphaSeen && (alphaVaries || (firstAlpha != 0 && firstAlpha != 0xFF)));
    if (plain32 && !out.hasAlpha)
        for (size_t i = 3; i < out.rgba.size(); i += 4)
            out.rgba[i] = 0xFF;
    return true;
}

// Writes the smaller 40-byte header and drops alpha. The picture must hold width * height * 4
// bytes, since the loops read that many unchecked.
std::vector<std::uint8_t> EncodeBmp24(const Picture& picture)
{
    // Rounds up to a multiple of four: width 5 gives 15 + 3 = 18, masked down to 16.
    const size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t pixels = stride * static_cast<size_t>(picture.height);
    // Starting from zeros leaves the row padding and the header fields not set below at 0.
    std::vector<std::uint8_t> out(14 + 40 + pixels, 0);
    std::uint8_t* b = out.data();
    b[0] = 'B';
    b[1] = 'M';
    Put32(b + 2, static_cast<std::uint32_t>(out.size()));
    Put32(b + 10, 14 + 40);
    Put32(b + 14, 40);
    Put32(b + 18, static_cast<std::uint32_t>(picture.width));
    // A positive height declares rows from the bottom up, so the loop must place picture row 0
    // last in the file.
    Put32(b + 22, static_cast<std::uint32_t>(picture.height));
    Put16(b + 26, 1);
    Put16(b + 28, 24);
    Put32(b + 34, static_cast<std::uint32_t>(pixels));
    Put32(b + 38, 2835); // 72 dots per inch
    Put32(b + 42, 2835);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* src = &picture.rgba[static_cast<size_t>(y) * picture.width * 4];
        std::uint8_t* dst = b + 54 + stride * static_cast<size_t>(picture.height - 1 - y);
        for (int x = 0; x < picture.width; ++x) {
            dst[3 * x] = src[4 * x + 2];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x];
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodeTga32(const Picture& picture)
{
    const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
    std::vector<std::uint8_t> out(18 + pixels * 4, 0);
    std::uint8_t* b = out.data();
    b[2] = 2; // uncompressed true colour
    Put16(b + 12, static_cast<std::uint16_t>(picture.width));
    Put16(b + 14, static_cast<std::uint16_t>(picture.height));
    b[16] = 32;
    b[17] = 0x08; // eight alpha bits, rows from the bottom up
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* src = &picture.rgba[static_cast<size_t>(y) * picture.width * 4];
        // Rows follow each other without padding, unlike .bmp; four-byte pixels need none here.
        std::uint8_t* dst = b + 18 + static_cast<size_t>(picture.height - 1 - y) * picture.width * 4;
        for (int x = 0; x < picture.width; ++x) {
            dst[4 * x] = src[4 * x + 2];
            dst[4 * x + 1] = src[4 * x + 1];
            dst[4 * x + 2] = src[4 * x];
            dst[4 * x + 3] = picture.hasAlpha ? src[4 * x + 3] : 0xFF;
        }
    }
    return out;
}

} // namespace wlynx
