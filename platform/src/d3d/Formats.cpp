// Surface formats, pixel conversion and the names of the result codes.
#include "Objects.h"

#include <cstdio>
#include <cstring>

namespace d3d {

namespace {

// Describes pixel formats by their bit masks and converts single pixels between them and
// 0xAARRGGBB. One table serves both directions: FormatLayout turns a format into masks, and
// D3DXMakeSurfaceFormat finds the format from masks. PixelToArgb and ArgbToPixel work from the
// masks alone, through Expand and Reduce, so texture code can handle a tabled format without a
// case of its own. Vertex sizes and the text for result codes are separate lookups that share no
// state with the rest.
struct FormatMasks {
    D3DX_SURFACEFORMAT format;
    DWORD bits, a, r, g, b;
};

// Bit count and masks together identify an entry: A8R8G8B8 and X8R8G8B8 differ only in the alpha
// mask. A format without an entry makes FormatLayout fail.
constexpr FormatMasks kFormats[] = {
    {D3DX_SF_R8G8B8, 24, 0, 0xFF0000, 0xFF00, 0xFF},
    {D3DX_SF_A8R8G8B8, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
    {D3DX_SF_X8R8G8B8, 32, 0, 0xFF0000, 0xFF00, 0xFF},
    {D3DX_SF_R5G6B5, 16, 0, 0xF800, 0x07E0, 0x001F},
    {D3DX_SF_R5G5B5, 16, 0, 0x7C00, 0x03E0, 0x001F},
    {D3DX_SF_A1R5G5B5, 16, 0x8000, 0x7C00, 0x03E0, 0x001F},
    {D3DX_SF_X4R4G4B4, 16, 0, 0x0F00, 0x00F0, 0x000F},
    {D3DX_SF_A4R4G4B4, 16, 0xF000, 0x0F00, 0x00F0, 0x000F},
    {D3DX_SF_R3G3B2, 8, 0, 0xE0, 0x1C, 0x03},
};

// Number of zero bits below the mask: 0x07E0 gives 5. The test for zero ends the loop for an empty
// mask, which has no set bit to find.
int Shift(DWORD mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Channel value under mask scaled to 8 bits, replicating high bits into the low.
DWORD Expand(DWORD pixel, DWORD mask)
{
    // A missing channel has a maximum of 0, which must not reach the division.
    if (!mask)
        return 0;
    DWORD v = (pixel & mask) >> Shift(mask);
    DWORD max = mask >> Shift(mask);
    // Scales by the channel's maximum and rounds, so the full value becomes exactly 255. In a
    // 5-bit channel, 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
    return (v * 255 + max / 2) / max;
}

// The reverse of Expand, also rounded: 132 in a 5-bit channel gives (4092 + 127) / 255 = 16, the
// value it came from. The result is already shifted into place, so channels can be joined with OR.
DWORD Reduce(DWORD value8, DWORD mask)
{
    if (!mask)
        return 0;
    DWORD max = mask >> Shift(mask);
    return ((value8 * max + 127) / 255) << Shift(mask);
}

} // namespace

// On an unknown format the result is false and out keeps its old content.
bool FormatLayout(D3DX_SURFACEFORMAT format, DDPIXELFORMAT& out)
{
    for (const FormatMasks& f : kFormats) {
        if (f.format != format)
            continue;
        out = {};
        out.dwSize = sizeof out;
        out.dwFlags = DDPF_RGB | (f.a ? DDPF_ALPHAPIXELS : 0);
        out.dwRGBBitCount = f.bits;
        out.dwRBitMask = f.r;
        out.dwGBitMask = f.g;
        out.dwBBitMask = f.b;
        out.dwRGBAlphaBitMask = f.a;
        return true;
    }
    return false;
}

// Puts the bytes together lowest first, whatever the alignment, and reads only as many as the
// format has. A pixel without alpha counts as opaque, 255.
std::uint32_t PixelToArgb(const std::uint8_t* p, const DDPIXELFORMAT& f)
{
    DWORD v = 0;
    DWORD bytes = (f.dwRGBBitCount + 7) / 8;
    for (DWORD i = 0; i < bytes && i < 4; ++i)
        v |= static_cast<DWORD>(p[i]) << (8 * i);
    DWORD a = (f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask ? Expand(v, f.dwRGBAlphaBitMask) : 255;
    return (a << 24) | (Expand(v, f.dwRBitMask) << 16) | (Expand(v, f.dwGBitMask) << 8) |
           Expand(v, f.dwBBitMask);
}

void ArgbToPixel(std::uint32_t argb, std::uint8_t* p, const DDPIXELFORMAT& f)
{
    DWORD v = Reduce(argb >> 16 & 0xFF, f.dwRBitMask) | Reduce(argb >> 8 & 0xFF, f.dwGBitMask) |
              Reduce(argb & 0xFF, f.dwBBitMask);
    // Alpha needs both the flag and a mask. A 32-bit format without alpha gets its unused top byte
    // filled with ones, so the pixel also reads as opaque where that byte is taken for alpha.
    if ((f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask)
        v |= Reduce(argb >> 24, f.dwRGBAlphaBitMask);
    else if (f.dwRGBBitCount == 32)
        v |= 0xFF000000u & ~(f.dwRBitMask | f.dwGBitMask | f.dwBBitMask);
    DWORD bytes = (f.dwRGBBitCount + 7) / 8;
    for (DWORD i = 0; i < bytes && i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace d3d

using namespace d3d;

HRESULT D3DXMakeDDPixelFormat(D3DX_SURFACEFORMAT format, DDPIXELFORMAT* out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    return FormatLayout(format, *out) ? DD_OK : DDERR_INVALIDPIXELFORMAT;
}

D3DX_SURFACEFORMAT D3DXMakeSurfaceFormat(const DDPIXELFORMAT* format)
{
    // Only RGB layouts can be matched by masks; a null pointer is also answered with unknown.
    if (!format || !(format->dwFlags & DDPF_RGB))
        return D3DX_SF_UNKNOWN;
    // The alpha mask counts only when the flag is set, so a value left in the field without the
    // flag still matches the format without alpha.
    DWORD alpha = (format->dwFlags & DDPF_ALPHAPIXELS) ? format->dwRGBAlphaBitMask : 0;
    for (const FormatMasks& f : kFormats)
        if (f.bits == format->dwRGBBitCount && f.r == format->dwRBitMask && f.g == format->dwGBitMask &&
            f.b == format->dwBBitMask && f.a == alpha)
            return f.format;
    return D3DX_SF_UNKNOWN;
}

bool D3DXFormatHasAlpha(DWORD format)
{
    switch (format) {
    case D3DX_SF_A8R8G8B8:
    case D3DX_SF_A4R4G4B4:
    case D3DX_SF_A8L8:
    case D3DX_SF_DXT3:
    case D3DX_SF_DXT5:
    case D3DX_SF_A8:
        return true;
    default:
        return false;
    }
}

DWORD D3DFVFVertexSize(DWORD fvf)
{
    VertexLayout layout = ParseVertexFormat(fvf);
    // Zero marks an invalid vertex format, so callers must test for it before dividing by or
    // stepping with the size.
    return layout.valid ? layout.stride : 0;
}

namespace {

struct ErrorName {
    HRESULT hr;
    const char* name;
};

// Several DirectDraw codes share their value with a general COM code, so one entry covers both,
// and some are shown under the DirectDraw name: E_NOTIMPL reads as DDERR_UNSUPPORTED.
const ErrorName kErrorNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOTIMPL, "DDERR_UNSUPPORTED"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_ABORT, "E_ABORT"},
    {E_FAIL, "DDERR_GENERIC"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_OUTOFMEMORY, "DDERR_OUTOFMEMORY"},
    {E_INVALIDARG, "DDERR_INVALIDPARAMS"},
    {DDERR_NOTINITIALIZED, "DDERR_NOTINITIALIZED"},
    {DDERR_INVALIDMODE, "DDERR_INVALIDMODE"},
    {DDERR_INVALIDOBJECT, "DDERR_INVALIDOBJECT"},
    {DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT"},
    {DDERR_INVALIDRECT, "DDERR_INVALIDRECT"},
    {DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE"},
    {DDERR_NOTFOUND, "DDERR_NOTFOUND"},
    {DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY"},
    {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
    {DDERR_TOOBIGSIZE, "DDERR_TOOBIGSIZE"},
    {DDERR_UNSUPPORTEDFORMAT, "DDERR_UNSUPPORTEDFORMAT"},
    {DDERR_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING"},
    {DDERR_NODIRECTDRAWHW, "DDERR_NODIRECTDRAWHW"},
    {DDERR_NOTLOCKED, "DDERR_NOTLOCKED"},
    {DDERR_WRONGMODE, "DDERR_WRONGMODE"},
    {D3DERR_SCENE_IN_SCENE, "D3DERR_SCENE_IN_SCENE"},
    {D3DERR_SCENE_NOT_IN_SCENE, "D3DERR_SCENE_NOT_IN_SCENE"},
    {D3DERR_INVALIDPRIMITIVETYPE, "D3DERR_INVALIDPRIMITIVETYPE"},
    {D3DERR_INVALIDVERTEXTYPE, "D3DERR_INVALIDVERTEXTYPE"},
    {D3DERR_VERTEXBUFFERLOCKED, "D3DERR_VERTEXBUFFERLOCKED"},
    {D3DERR_VERTEXBUFFERUNLOCKFAILED, "D3DERR_VERTEXBUFFERUNLOCKFAILED"},
};

} // namespace

// The buffer gets text in either case, cut to size and ended with a zero byte. An unlisted code is
// written in hexadecimal and answered with S_FALSE, which still passes a SUCCEEDED test.
HRESULT D3DXGetErrorString(HRESULT hr, DWORD size, char* buffer)
{
    if (!buffer || size == 0)
        return DDERR_INVALIDPARAMS;
    const char* name = nullptr;
    for (const ErrorName& e : kErrorNames)
        if (e.hr == hr)
            name = e.name;
    if (name)
        std::snprintf(buffer, size, "%s", name);
    else
        std::snprintf(buffer, size, "Unrecognized error value (0x%08X)", static_cast<unsigned>(hr));
    return name ? S_OK : S_FALSE;
}
