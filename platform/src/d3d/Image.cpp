// BMP and TGA readers for textures. Files come from outside: every count,
// size and offset is checked against the data before it is used.
#include "Objects.h"

#include <cstring>

namespace d3d {

namespace {

// Decodes BMP and TGA data in memory into opaque or alpha 0xAARRGGBB pixels, top row first. Each
// reader checks the header, finds the palette and pixel data, and tests sizes against the data and
// this pixel limit before allocating the picture. LoadBmp writes each row straight to its final
// place, while LoadTga first unpacks to a stream in file order and then places the pixels. The
// alpha flag in the result later decides the texture format when the caller asks for none.
constexpr std::uint64_t kMaxPixels = 1u << 26;

// Built from single bytes, so the data needs no alignment and the byte order of the machine does
// not matter.
std::uint32_t U16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }

int MaskShift(std::uint32_t mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Scales the masked bits to 0 to 255 with rounding: 16 under a 5-bit mask gives 132. An absent
// mask gives 0 and avoids a division by zero.
std::uint32_t Channel(std::uint32_t v, std::uint32_t mask)
{
    if (!mask)
        return 0;
    std::uint32_t max = mask >> MaskShift(mask);
    return (((v & mask) >> MaskShift(mask)) * 255 + max / 2) / max;
}

} // namespace

bool LoadBmp(const std::uint8_t* data, std::size_t size, Image& out)
{
    // The smallest possible start: the 14-byte file header and the 12-byte short info header,
    // whose fields can then be read without further tests.
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return false;
    std::uint32_t pixelOffset = U32(data + 10);
    const std::uint8_t* info = data + 14;
    std::uint32_t infoSize = U32(info);
    std::int64_t width, height;
    std::uint32_t bits, compression = 0, colors = 0;
    std::uint32_t paletteEntry = 4;
    // The short header has 16-bit sizes, no compression field and three-byte palette entries,
    // where the longer ones use four bytes.
    if (infoSize == 12) {
        width = U16(info + 4);
        height = static_cast<std::int16_t>(U16(info + 6));
        bits = U16(info + 10);
        paletteEntry = 3;
    } else {
        // The whole header must lie inside the data before its later fields are read. The sum is
        // done in 64 bits so that a huge header size cannot wrap.
        if (infoSize < 40 || 14 + static_cast<std::uint64_t>(infoSize) > size)
            return false;
        width = static_cast<std::int32_t>(U32(info + 4));
        height = static_cast<std::int32_t>(U32(info + 8));
        bits = U16(info + 14);
        compression = U32(info + 16);
        colors = U32(info + 32);
    }
    // A negative height means the rows are stored top first. In 64 bits even the lowest 32-bit
    // value can be negated.
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * height > kMaxPixels)
        return false;
    std::uint32_t masks[4] = {0, 0, 0, 0}; // r, g, b, a
    if (compression == 3 && (bits == 16 || bits == 32)) {
        // Bit fields follow a 40-byte header; larger headers hold them inside.
        if (14 + 40 + 12 > size)
            return false;
        masks[0] = U32(info + 40);
        masks[1] = U32(info + 44);
        masks[2] = U32(info + 48);
        // The alpha mask ends at byte 56 of the header, so a shorter header has none and the
        // picture counts as opaque.
        if (infoSize >= 56)
            masks[3] = U32(info + 52);
    } else if (compression != 0) {
        return false;
    } else if (bits == 16) {
        // 16-bit pixels without masks of their own have five bits per channel, with the top bit
        // unused.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }
    // The palette follows the header, and after a 40-byte header with bit fields it also follows
    // the 12 bytes of masks.
    std::uint64_t paletteOffset = 14 + static_cast<std::uint64_t>(infoSize) + (compression == 3 && infoSize == 40 ? 12 : 0);
    std::uint32_t paletteCount = 0;
    if (bits == 1 || bits == 4 || bits == 8) {
        // A count of 0 means the full palette, such as 256 entries for 8 bits; a larger count than
        // the bits can address is cut.
        paletteCount = colors ? colors : (1u << bits);
        if (paletteCount > (1u << bits))
            paletteCount = 1u << bits;
        if (paletteOffset + static_cast<std::uint64_t>(paletteCount) * paletteEntry > size)
            return false;
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    if (pixelOffset == 0)
        pixelOffset = static_cast<std::uint32_t>(paletteOffset + paletteCount * paletteEntry);
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, rounded up to three words,
    // so 12 bytes.
    std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    // The offset is tested first so that the subtraction cannot wrap. After this check each row
    // lies inside the data, and the pixel loop reads without testing.
    if (pixelOffset > size || rowBytes * height > size - pixelOffset)
        return false;

    out.width = static_cast<DWORD>(width);
    out.height = static_cast<DWORD>(height);
    out.alpha = masks[3] != 0;
    out.pixels.assign(static_cast<std::size_t>(width * height), 0);
    const std::uint8_t* palette = data + paletteOffset;
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* src = data + pixelOffset + rowBytes * row;
        std::int64_t y = topDown ? row : height - 1 - row;
        std::uint32_t* dst = &out.pixels[static_cast<std::size_t>(y * width)];
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t argb = 0xFF000000u;
            if (bits <= 8) {
                std::uint32_t bitPos = static_cast<std::uint32_t>(x * bits);
                // The leftmost pixel sits in the highest bits of a byte. With 4 bits, pixel 0 is
                // shifted down by 4 and pixel 1 by 0. An index beyond the palette leaves the pixel
                // opaque black.
                std::uint32_t index = (src[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
                if (index < paletteCount) {
                    const std::uint8_t* c = palette + index * paletteEntry;
                    argb |= (c[2] << 16) | (c[1] << 8) | c[0];
                }
            } else if (bits == 24) {
                const std::uint8_t* c = src + x * 3;
                argb |= (c[2] << 16) | (c[1] << 8) | c[0];
            } else {
                std::uint32_t v = bits == 16 ? U16(src + x * 2) : U32(src + x * 4);
                // Plain 32-bit pixels have no declared alpha, so their top byte is dropped and the
                // pixel is opaque.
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

bool LoadTga(const std::uint8_t* data, std::size_t size, Image& out)
{
    if (size < 18)
        return false;
    std::uint32_t idLength = data[0], mapType = data[1], type = data[2];
    std::uint32_t mapFirst = U16(data + 3), mapLength = U16(data + 5), mapBits = data[7];
    std::uint32_t width = U16(data + 12), height = U16(data + 14), bits = data[16], desc = data[17];
    // Types from 9 up are the run-length forms of the plain ones: 10 is true colour, as 2 is.
    // After this the base type is 1 for palette, 2 for true colour or 3 for grey.
    bool rle = type >= 9;
    std::uint32_t base = rle ? type - 8 : type;
    if (width == 0 || height == 0 || (base != 1 && base != 2 && base != 3) || mapType > 1)
        return false;
    if ((base == 2 && bits != 16 && bits != 24 && bits != 32) || (base != 2 && bits != 8))
        return false;
    // Pixels start after the header, the id text and the palette. A palette is stepped over even
    // where the pixels do not use it.
    std::uint64_t pos = 18 + idLength;
    std::uint32_t mapEntry = (mapBits + 7) / 8;
    const std::uint8_t* map = nullptr;
    if (mapType == 1) {
        if (mapEntry < 2 || mapEntry > 4 || pos + static_cast<std::uint64_t>(mapLength) * mapEntry > size)
            return false;
        map = data + pos;
        pos += static_cast<std::uint64_t>(mapLength) * mapEntry;
    }
    if (base == 1 && !map)
        return false;
    std::uint32_t bytes = bits / 8;
    // Turns one stored pixel into 0xAARRGGBB. A palette index is replaced by its entry and then
    // goes on through the same two, three or four byte paths as a direct pixel.
    auto decode = [&](const std::uint8_t* p, std::uint32_t n) -> std::uint32_t {
        if (n == 1 && base == 3)
            return 0xFF000000u | (p[0] * 0x010101u);
        if (n == 1) {
            // The test against the first index comes before the subtraction, which would otherwise
            // wrap. Indexes outside the palette give opaque black.
            if (p[0] < mapFirst || p[0] - mapFirst >= mapLength)
                return 0xFF000000u;
            std::uint32_t index = p[0] - mapFirst;
            p = map + index * mapEntry;
            n = mapEntry;
        }
        if (n == 2) {
            std::uint32_t v = U16(p);
            // The top bit is alpha only if the descriptor declares alpha bits; otherwise the pixel
            // is opaque whatever that bit holds.
            return ((v & 0x8000) || !(desc & 0xF) ? 0xFF000000u : 0) | (Channel(v, 0x7C00) << 16) |
                   (Channel(v, 0x03E0) << 8) | Channel(v, 0x001F);
        }
        std::uint32_t a = n == 4 ? p[3] : 255;
        return (a << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
    };
    std::uint64_t total = static_cast<std::uint64_t>(width) * height;
    // Checked before the stream is allocated, so a tiny file cannot ask for a huge buffer.
    if (total > kMaxPixels)
        return false;
    std::vector<std::uint32_t> stream(static_cast<std::size_t>(total));
    std::uint64_t done = 0;
    while (done < total) {
        if (!rle) {
            // One test covers the whole picture, since nothing has been decoded yet and the size
            // of each pixel is fixed.
            if (pos + total * bytes > size)
                return false;
            for (; done < total; ++done, pos += bytes)
                stream[done] = decode(data + pos, bytes);
            break;
        }
        if (pos >= size)
            return false;
        std::uint32_t header = data[pos++];
        // The low seven bits hold the count less one, so a packet has 1 to 128 pixels. Header 0x83
        // repeats one pixel four times, and 0x03 is followed by four separate pixels.
        std::uint32_t count = (header & 0x7F) + 1;
        // A packet may run over the end of a row, but not past the end of the picture.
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
    // Two descriptor bits give the corner where the stream starts; with neither set it is the
    // bottom left, so the rows are turned over below.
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
            std::uint32_t v = stream[static_cast<std::size_t>(row) * width + col];
            anyAlpha |= (v >> 24) != 0;
            out.pixels[static_cast<std::size_t>(y) * width + x] = v;
        }
    }
    // Only four-byte pixels or palette entries carry a full alpha channel.
    bool hasAlphaChannel = (base == 2 && bits == 32) || (mapEntry == 4 && map);
    // A 32-bit picture whose alpha bytes are all zero and that declares no alpha
    // bits was written without alpha: show it opaque.
    if (hasAlphaChannel && !anyAlpha && !(desc & 0xF)) {
        hasAlphaChannel = false;
        for (std::uint32_t& v : out.pixels)
            v |= 0xFF000000u;
    }
    // Set last, after the check above may have withdrawn the alpha.
    out.alpha = hasAlphaChannel;
    return true;
}

} // namespace d3d
