// D3DX: start-up, the device survey, context creation, textures and the test
// hooks of the backends.
#include "Objects.h"
#include "Present.h"

#include <platform/d3dbackend.h>
#include <platform/files.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace d3d;

namespace {

// Empty until RenderSetBackend or the first RenderGetBackend fills it.
std::optional<RenderBackend> g_choice;
// Null outside the span from D3DXInitialize to D3DXUninitialize, so the entry points that need a
// backend test it first. An open context holds its own reference through Core::owner.
std::shared_ptr<Backend> g_backend;
// Weak, so this record doesn't keep a context alive. Users must lock it and also test Core::open,
// because a closed core can still be referenced somewhere.
std::weak_ptr<Core> g_openCore;
// Stays in force until it is set again, unlike the two hooks below, which are used up when taken.
bool g_forceLost = false;
std::optional<HRESULT> g_forcePresent;
bool g_forceNullContext = false;

// Upper bound for either side of a texture; MakeTexture halves larger requests until they fit.
constexpr DWORD kMaxTextureSize = 2048;

bool Default(DWORD v) { return v == D3DX_DEFAULT; }

// 24 and 32 bits are the same 8-bit-per-channel display.
bool SameDepth(DWORD a, DWORD b) { return a == b || (a >= 24 && b >= 24); }

// Maps the asked format to one of the four that textures are stored in. Formats with alpha get
// A8R8G8B8 or A4R4G4B4, so A1R5G5B5 gains alpha bits but loses one bit per colour channel. With no
// format asked, alphaWanted decides; anything unlisted becomes X8R8G8B8.
D3DX_SURFACEFORMAT StorageFormat(DWORD asked, bool alphaWanted)
{
    switch (asked) {
    case D3DX_SF_A8R8G8B8:
    case D3DX_SF_A8L8:
    case D3DX_SF_A8:
    case D3DX_SF_DXT3:
    case D3DX_SF_DXT5:
        return D3DX_SF_A8R8G8B8;
    case D3DX_SF_R5G6B5:
    case D3DX_SF_R5G5B5:
    case D3DX_SF_X4R4G4B4:
    case D3DX_SF_R3G3B2:
        return D3DX_SF_R5G6B5;
    case D3DX_SF_A4R4G4B4:
    case D3DX_SF_A1R5G5B5:
        return D3DX_SF_A4R4G4B4;
    case D3DX_SF_UNKNOWN:
    case D3DX_DEFAULT:
        return alphaWanted ? D3DX_SF_A8R8G8B8 : D3DX_SF_X8R8G8B8;
    default:
        return D3DX_SF_X8R8G8B8;
    }
}

// Position of the highest set bit, counted from one, which is also the length of a full mip chain:
// 256 gives 9 (256 down to 1), 0 gives 0.
DWORD BitsOf(DWORD v)
{
    DWORD n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Null for a null device and also for one whose context is closed, so callers need a single test.
// The cast requires a device that is a d3d::Device.
Device* OpenDevice(IDirect3DDevice7* device)
{
    auto* d = static_cast<Device*>(device);
    return d && d->core()->open ? d : nullptr;
}

// A texture of the asked size (the natural size where none is asked), format
// and levels, or D3DX's choice of them; the in/out values get what was made.
HRESULT MakeTexture(Device* device, DWORD* flags, DWORD* width, DWORD* height, D3DX_SURFACEFORMAT* format,
                    IDirectDrawSurface7** out, DWORD* mipLevels, bool alphaWanted, DWORD naturalWidth,
                    DWORD naturalHeight)
{
    // A null pointer, D3DX_DEFAULT and zero all mean that the caller has no wish for that side.
    DWORD w = width ? *width : D3DX_DEFAULT;
    DWORD h = height ? *height : D3DX_DEFAULT;
    if (Default(w) || w == 0)
        w = naturalWidth;
    if (Default(h) || h == 0)
        h = naturalHeight;
    // Both sides are halved together, which keeps the proportions: 4096 x 512 becomes 2048 x 256.
    // The floor of 1 stops a thin picture from losing a side altogether.
    while (w > kMaxTextureSize || h > kMaxTextureSize) {
        w = std::max<DWORD>(1, w / 2);
        h = std::max<DWORD>(1, h / 2);
    }
    D3DX_SURFACEFORMAT fmt = StorageFormat(format ? *format : D3DX_SF_UNKNOWN, alphaWanted);
    // The longer side sets the chain length, so 256 x 64 has 9 levels, the last ones with a height
    // of 1.
    DWORD full = BitsOf(std::max(w, h));
    DWORD levels = full;
    // D3DX_TEXTURE_NOMIPMAP wins over a level count. Without it, a count of zero, a default or a
    // null pointer means the full chain, and a larger count is cut to it.
    DWORD f = flags ? *flags : 0;
    if (f & D3DX_TEXTURE_NOMIPMAP)
        levels = 1;
    else if (mipLevels && *mipLevels != 0 && !Default(*mipLevels))
        levels = std::min(*mipLevels, full);

    auto data = std::make_shared<TextureData>();
    data->core = device->core();
    data->format = fmt;
    DDPIXELFORMAT pf;
    FormatLayout(fmt, pf);
    DWORD bpp = pf.dwRGBBitCount / 8;
    // Levels start zero-filled with tightly packed rows; the pitch is the width times the pixel
    // size, without padding.
    for (DWORD i = 0; i < levels; ++i) {
        TextureLevel l;
        l.width = std::max<DWORD>(1, w >> i);
        l.height = std::max<DWORD>(1, h >> i);
        l.pitch = static_cast<LONG>(l.width * bpp);
        l.pixels.assign(static_cast<std::size_t>(l.pitch) * l.height, 0);
        data->levels.push_back(std::move(l));
    }
    // The caller's values and *out are written after this has succeeded, so a failure leaves the
    // request as it was passed in.
    data->handle = device->core()->backend->CreateTexture(w, h, levels, fmt);
    if (!data->handle)
        return DDERR_OUTOFMEMORY;
    if (flags)
        *flags = f;
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (format)
        *format = fmt;
    if (mipLevels)
        *mipLevels = levels;
    *out = new Surface(data, 0);
    return D3D_OK;
}

// Scales the source picture (0xAARRGGBB, pitch in pixels) into one level:
// a box average when shrinking, bilinear when growing, nearest for point.
void FillLevel(TextureData& texture, DWORD level, const RECT& dest, const std::uint32_t* src, DWORD sw,
               DWORD sh, DWORD srcPitch, D3DX_FILTERTYPE filter)
{
    // The caller must pass a dest rectangle that lies inside the level and isn't empty, since
    // nothing here clips it or guards the divisions by its size.
    TextureLevel& l = texture.levels[level];
    DDPIXELFORMAT pf;
    FormatLayout(texture.format, pf);
    DWORD bpp = pf.dwRGBBitCount / 8;
    DWORD dw = static_cast<DWORD>(dest.right - dest.left), dh = static_cast<DWORD>(dest.bottom - dest.top);
    auto at = [&](DWORD x, DWORD y) { return src[static_cast<std::size_t>(y) * srcPitch + x]; };
    // Both directions have to shrink or stay equal for the box average. A picture that shrinks in
    // one and grows in the other goes through the bilinear branch.
    bool shrink = sw >= dw && sh >= dh;
    for (DWORD y = 0; y < dh; ++y) {
        for (DWORD x = 0; x < dw; ++x) {
            std::uint32_t argb;
            if (filter == D3DX_FT_POINT) {
                argb = at(x * sw / dw, y * sh / dh);
            } else if (shrink) {
                // Each target texel covers a run of source texels, and neighbouring runs meet
                // without gap or overlap: 5 texels scaled to 2 give the runs 0-1 and 2-4.
                DWORD x0 = x * sw / dw, x1 = std::max(x0 + 1, (x + 1) * sw / dw);
                DWORD y0 = y * sh / dh, y1 = std::max(y0 + 1, (y + 1) * sh / dh);
                // The four channels are summed apart, with 64 bits each, so that a large box can't
                // overflow.
                std::uint64_t sum[4] = {0, 0, 0, 0};
                for (DWORD yy = y0; yy < y1; ++yy)
                    for (DWORD xx = x0; xx < x1; ++xx) {
                        std::uint32_t v = at(xx, yy);
                        for (int c = 0; c < 4; ++c)
                            sum[c] += (v >> (8 * c)) & 0xFF;
                    }
                // Adding n / 2 before the division rounds to nearest: a sum of 1021 over 4 texels
                // gives 255, where plain division would also drop anything above one half, as 1019
                // / 4 = 254.
                std::uint64_t n = static_cast<std::uint64_t>(x1 - x0) * (y1 - y0);
                argb = 0;
                for (int c = 0; c < 4; ++c)
                    argb |= static_cast<std::uint32_t>((sum[c] + n / 2) / n) << (8 * c);
            } else {
                // Samples are taken at texel centres. Growing 2 texels to 4, target 1 lies at 1.5
                // * 2 / 4 - 0.5 = 0.25, a quarter of the way from source 0 to source 1. Target 0
                // would lie at -0.25 and is held at 0.
                float fx = std::max(0.0f, (x + 0.5f) * sw / dw - 0.5f);
                float fy = std::max(0.0f, (y + 0.5f) * sh / dh - 0.5f);
                DWORD x0 = std::min(static_cast<DWORD>(fx), sw - 1), y0 = std::min(static_cast<DWORD>(fy), sh - 1);
                // At the right and bottom edges the second neighbour falls back to the last texel,
                // so nothing past the source is read.
                DWORD x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
                float tx = fx - x0, ty = fy - y0;
                argb = 0;
                for (int c = 0; c < 4; ++c) {
                    auto ch = [&](DWORD xx, DWORD yy) { return static_cast<float>((at(xx, yy) >> (8 * c)) & 0xFF); };
                    float v = (ch(x0, y0) * (1 - tx) + ch(x1, y0) * tx) * (1 - ty) +
                              (ch(x0, y1) * (1 - tx) + ch(x1, y1) * tx) * ty;
                    argb |= static_cast<std::uint32_t>(v + 0.5f) << (8 * c);
                }
            }
            ArgbToPixel(argb, &l.pixels[(dest.top + y) * l.pitch + (dest.left + x) * bpp], pf);
        }
    }
    // The backend has its own copy of the texture, so the level is sent once all its pixels are
    // written.
    texture.Upload(level);
}

// Appends to out in 64 KB pieces. An empty file is a success with nothing added; false means the
// file could not be opened.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& out)
{
    FILE* f = OpenFile(path, "rb");
    if (!f)
        return false;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

} // namespace

namespace d3d {

bool ForcedLost() { return g_forceLost; }

// Hands over a forced result once and clears it, so one RenderForcePresentResult call affects one
// taker. hr is left alone when nothing is forced.
bool TakeForcedPresent(HRESULT& hr)
{
    if (!g_forcePresent)
        return false;
    hr = *g_forcePresent;
    g_forcePresent.reset();
    return true;
}

// Reads and clears in one step; D3DXCreateContextEx takes it after the backend has opened.
bool TakeForcedNullContext()
{
    bool forced = g_forceNullContext;
    g_forceNullContext = false;
    return forced;
}

} // namespace d3d

// --- backend choice and hooks

void RenderSetBackend(RenderBackend backend) { g_choice = backend; }

// The environment is consulted once, and only if no choice was made before. Any value but "null",
// or no value, selects GL, and the answer is then kept.
RenderBackend RenderGetBackend()
{
    if (!g_choice) {
        const char* env = std::getenv("KELVOR_RENDER");
        g_choice = env && std::strcmp(env, "null") == 0 ? RenderBackend::Null : RenderBackend::GL;
    }
    return *g_choice;
}

void RenderForceSurfacesLost(bool lost) { g_forceLost = lost; }
void RenderForcePresentResult(HRESULT hr) { g_forcePresent = hr; }
void RenderForceNullContext() { g_forceNullContext = true; }

// --- start-up and devices

HRESULT D3DXInitialize()
{
    // A repeated call keeps the running backend. RenderSetBackend therefore has no effect on it
    // until D3DXUninitialize has run and this is called again.
    if (!g_backend)
        g_backend.reset(RenderGetBackend() == RenderBackend::Null ? MakeNullBackend() : MakeGlBackend());
    return S_OK;
}

HRESULT D3DXUninitialize()
{
    // Drops this file's reference only. An existing context still owns the backend through its
    // core, so it isn't destroyed under it.
    g_backend.reset();
    return S_OK;
}

DWORD D3DXGetDeviceCount()
{
    // Without a backend the count is zero, which makes the index checks below fail for any device
    // number.
    return g_backend ? static_cast<DWORD>(g_backend->DeviceCount()) : 0;
}

HRESULT D3DXGetDeviceDescription(DWORD device, D3DX_DEVICEDESC* desc)
{
    if (!g_backend)
        return DDERR_NOTINITIALIZED;
    // D3DX_DEFAULT gets no special treatment here, unlike in the video mode queries: a real index
    // is needed.
    if (!desc || device >= D3DXGetDeviceCount())
        return DDERR_INVALIDPARAMS;
    // Clears the fields that aren't filled below. snprintf cuts a long renderer name to the array
    // and still ends it with a zero.
    std::memset(desc, 0, sizeof *desc);
    desc->deviceIndex = device;
    int i = static_cast<int>(device);
    desc->hwLevel = g_backend->HardwareLevel(i);
    std::snprintf(desc->driverDesc, sizeof desc->driverDesc, "%s", g_backend->RendererName(i).c_str());
    desc->onPrimary = g_backend->OnPrimary(i) ? TRUE : FALSE;
    return S_OK;
}

// The modes belong to the backend, not to one device, so the device number is checked but doesn't
// change the answer. The flags are ignored.
DWORD D3DXGetMaxNumVideoModes(DWORD device, DWORD)
{
    if (!g_backend || (!Default(device) && device >= D3DXGetDeviceCount()))
        return 0;
    return static_cast<DWORD>(g_backend->Modes().size());
}

HRESULT D3DXGetVideoMode(DWORD device, DWORD, DWORD mode, D3DX_VIDMODEDESC* desc)
{
    if (!g_backend)
        return DDERR_NOTINITIALIZED;
    if (!desc || (!Default(device) && device >= D3DXGetDeviceCount()))
        return DDERR_INVALIDPARAMS;
    // The index is tested against the same list that it then reads from.
    std::vector<D3DX_VIDMODEDESC> modes = g_backend->Modes();
    if (mode >= modes.size())
        return DDERR_INVALIDPARAMS;
    *desc = modes[mode];
    return S_OK;
}

HRESULT D3DXGetCurrentVideoMode(DWORD device, D3DX_VIDMODEDESC* desc)
{
    if (!g_backend)
        return DDERR_NOTINITIALIZED;
    if (!desc || (!Default(device) && device >= D3DXGetDeviceCount()))
        return DDERR_INVALIDPARAMS;
    *desc = g_backend->Desktop();
    return S_OK;
}

// --- context

HRESULT D3DXCreateContextEx(DWORD device, DWORD flags, HWND window, HWND, DWORD colorBits, DWORD,
                            DWORD depthBits, DWORD, DWORD backBuffers, DWORD width, DWORD height, DWORD,
                            ID3DXContext** out)
{
    // *out is cleared before the other checks, so the caller holds null on each later failure.
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!g_backend)
        return DDERR_NOTINITIALIZED;
    if (!window)
        return DDERR_INVALIDPARAMS;
    // An initialised backend with no devices is reported as missing hardware, apart from a bad
    // device number.
    DWORD count = D3DXGetDeviceCount();
    if (count == 0)
        return DDERR_NODIRECTDRAWHW;
    if (!Default(device) && device >= count)
        return DDERR_INVALIDPARAMS;
    // One context may be open at a time. A core that is gone or closed doesn't block a new one.
    if (auto open = g_openCore.lock(); open && open->open)
        return DDERR_INVALIDOBJECT;

    ContextTarget t{};
    t.window = window;
    t.fullScreen = (flags & D3DX_CONTEXT_FULLSCREEN) != 0;
    D3DX_VIDMODEDESC desktop = g_backend->Desktop();
    // Zero and default both mean one back buffer; 1 to 3 are accepted.
    t.backBuffers = Default(backBuffers) || backBuffers == 0 ? 1 : backBuffers;
    if (t.backBuffers > 3)
        return DDERR_INVALIDPARAMS;
    // Zero is a valid request for no depth buffer, so it isn't treated like the default, which is
    // 16 bits.
    t.depthBits = Default(depthBits) ? 16 : depthBits;
    if (t.depthBits != 0 && t.depthBits != 16 && t.depthBits != 24 && t.depthBits != 32)
        return DDERR_INVALIDPARAMS;
    t.colorBits = Default(colorBits) ? desktop.bpp : colorBits;
    if (t.fullScreen) {
        t.width = Default(width) ? desktop.width : width;
        t.height = Default(height) ? desktop.height : height;
        bool found = false;
        // Full screen needs a listed mode of exactly this size. The depth is compared through
        // SameDepth, so asking for 32 bits matches a 24-bit mode.
        for (const D3DX_VIDMODEDESC& m : g_backend->Modes())
            found |= m.width == t.width && m.height == t.height && SameDepth(m.bpp, t.colorBits);
        if (!found)
            return DDERR_INVALIDMODE;
    } else {
        // A window shares the desktop's display, so its colour depth has to agree with the
        // desktop's.
        if (!g_backend->WindowedAllowed() || !SameDepth(t.colorBits, desktop.bpp))
            return DDERR_INVALIDPIXELFORMAT;
        // 640 x 480 serves if ClientSize leaves the values unchanged.
        DWORD cw = 640, ch = 480;
        g_backend->ClientSize(window, cw, ch);
        t.width = Default(width) ? cw : width;
        t.height = Default(height) ? ch : height;
    }
    // Tested after both branches, so it also catches an explicit zero and the empty client area of
    // a window.
    if (t.width == 0 || t.height == 0 || t.width > 16384 || t.height > 16384)
        return DDERR_INVALIDPARAMS;

    auto core = std::make_shared<Core>();
    // The shared owner keeps the backend alive as long as the core; the raw pointer beside it
    // relies on that.
    core->owner = g_backend;
    core->backend = g_backend.get();
    core->target = t;
    core->displayFormat = t.colorBits == 16 ? D3DX_SF_R5G6B5 : D3DX_SF_X8R8G8B8;
    // The defaults go in first, because the size, viewport and depth settings that follow must
    // replace them.
    ResetDeviceState(core->state);
    core->state.backBufferWidth = t.width;
    core->state.backBufferHeight = t.height;
    core->state.viewport = {0, 0, t.width, t.height, 0.0f, 1.0f};
    // Without a depth buffer there is nothing to test against, so the depth test starts switched
    // off.
    if (t.depthBits == 0)
        core->state.renderState[D3DRENDERSTATE_ZENABLE] = D3DZB_FALSE;
    HRESULT hr = g_backend->Open(t, core->state);
    if (FAILED(hr))
        return hr;
    // Set after Open has succeeded; OpenDevice and CoreOn refuse a core without it.
    core->open = true;
    // The forced case reports success with *out still null. The backend is closed again and
    // g_openCore is not set, so the next attempt can open normally.
    if (TakeForcedNullContext()) {
        core->open = false;
        g_backend->Close();
        return S_OK;
    }
    g_openCore = core;
    *out = new Context(core);
    return S_OK;
}

// --- textures

HRESULT D3DXCreateTexture(IDirect3DDevice7* device, DWORD* flags, DWORD* width, DWORD* height,
                          D3DX_SURFACEFORMAT* format, void*, IDirectDrawSurface7** out, DWORD* mipLevels)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    Device* d = OpenDevice(device);
    if (!d)
        return DDERR_INVALIDOBJECT;
    // With no size asked the texture is 256 x 256, and with no format asked it is X8R8G8B8, as no
    // alpha is wanted.
    return MakeTexture(d, flags, width, height, format, out, mipLevels, false, 256, 256);
}

HRESULT D3DXLoadTextureFromSurface(IDirect3DDevice7* device, IDirectDrawSurface7* texture, DWORD mipLevel,
                                   IDirectDrawSurface7* source, RECT* sourceRect, RECT* destRect,
                                   D3DX_FILTERTYPE filter)
{
    auto* dst = static_cast<Surface*>(texture);
    auto* src = static_cast<Surface*>(source);
    if (!OpenDevice(device))
        return DDERR_INVALIDOBJECT;
    if (!dst || !src || dst->kind() != Surface::Kind::Texture)
        return DDERR_INVALIDPARAMS;
    TextureData& data = *dst->texture();
    // mipLevel counts from the level that the passed surface stands for: 2 on a level 1 surface
    // addresses level 3.
    DWORD level = dst->level() + mipLevel;
    if (level >= data.levels.size())
        return DDERR_INVALIDPARAMS;
    RECT whole{0, 0, static_cast<LONG>(src->width()), static_cast<LONG>(src->height())};
    RECT s = sourceRect ? *sourceRect : whole;
    // Rectangles that are empty, reversed or reach outside are refused, not clipped; FillLevel
    // depends on this.
    if (s.left < 0 || s.top < 0 || s.right > whole.right || s.bottom > whole.bottom || s.left >= s.right ||
        s.top >= s.bottom)
        return DDERR_INVALIDRECT;
    const TextureLevel& l = data.levels[level];
    RECT d = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(l.width), static_cast<LONG>(l.height)};
    if (d.left < 0 || d.top < 0 || d.right > static_cast<LONG>(l.width) ||
        d.bottom > static_cast<LONG>(l.height) || d.left >= d.right || d.top >= d.bottom)
        return DDERR_INVALIDRECT;

    DDSURFACEDESC2 desc{};
    // The lock supplies the pitch and pixel format that the conversion below reads with, whatever
    // kind of surface the source is.
    HRESULT hr = src->Lock(nullptr, &desc, DDLOCK_READONLY | DDLOCK_WAIT, nullptr);
    if (FAILED(hr))
        return hr;
    DWORD sw = static_cast<DWORD>(s.right - s.left), sh = static_cast<DWORD>(s.bottom - s.top);
    // The source rectangle is copied out as 32-bit colour and unlocked before the target is
    // written, so source and target may be the same surface.
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(sw) * sh);
    // Rounds up to whole bytes, so a 15-bit format is read as 2 bytes per pixel.
    DWORD bpp = (desc.ddpfPixelFormat.dwRGBBitCount + 7) / 8;
    auto* base = static_cast<const std::uint8_t*>(desc.lpSurface);
    for (DWORD y = 0; y < sh; ++y)
        for (DWORD x = 0; x < sw; ++x)
            argb[y * sw + x] = PixelToArgb(base + (s.top + y) * desc.lPitch + (s.left + x) * bpp, desc.ddpfPixelFormat);
    src->Unlock(nullptr);
    FillLevel(data, level, d, argb.data(), sw, sh, sw, filter);
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFile(IDirect3DDevice7* device, DWORD* flags, DWORD* width, DWORD* height,
                                  D3DX_SURFACEFORMAT* format, void*, IDirectDrawSurface7** out,
                                  DWORD* mipLevels, const char* path, D3DX_FILTERTYPE filter)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    Device* d = OpenDevice(device);
    if (!d)
        return DDERR_INVALIDOBJECT;
    if (!path)
        return DDERR_INVALIDPARAMS;
    std::vector<std::uint8_t> file;
    if (!ReadWholeFile(path, file))
        return DDERR_NOTFOUND;
    std::vector<Image> images(1);
    bool ok;
    // BMP and DDS are known by their first bytes. TGA has no such mark at its start, so it is
    // tried for everything else and its reader has to reject what doesn't fit. The size tests keep
    // short files from being read past their end.
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M')
        ok = LoadBmp(file.data(), file.size(), images[0]);
    else if (file.size() >= 4 && std::memcmp(file.data(), "DDS ", 4) == 0)
        ok = LoadDds(file.data(), file.size(), images);
    else
        ok = LoadTga(file.data(), file.size(), images[0]);
    if (!ok)
        return DDERR_UNSUPPORTEDFORMAT;
    const Image& top = images.front();
    // The file's size and alpha fill in for what the caller left open. A picture with alpha thus
    // gets A8R8G8B8 storage unless another format was asked.
    HRESULT hr = MakeTexture(d, flags, width, height, format, out, mipLevels, top.alpha, top.width, top.height);
    if (FAILED(hr))
        return hr;
    TextureData& data = *static_cast<Surface*>(*out)->texture();
    for (DWORD level = 0; level < data.levels.size(); ++level) {
        const TextureLevel& l = data.levels[level];
        RECT whole{0, 0, static_cast<LONG>(l.width), static_cast<LONG>(l.height)};
        // The file's own level of this size where it has one, else the picture scaled.
        const Image* source = &top;
        // With a 256 x 256 file that has its own levels and a 128 x 128 request, level 0 takes the
        // file's 128 x 128 image. Without a match the top picture is scaled directly, not the
        // previous level, so errors don't add up.
        for (const Image& image : images)
            if (image.width == l.width && image.height == l.height)
                source = &image;
        FillLevel(data, level, whole, source->pixels.data(), source->width, source->height, source->width, filter);
    }
    return D3D_OK;
}

// --- the window family's view of the device

namespace d3d {

namespace {

// The shared gate for reading and presenting: the open core if it belongs to this window and isn't
// lost, else null. The returned reference keeps the core alive while the caller uses it.
std::shared_ptr<Core> CoreOn(HWND window)
{
    auto core = g_openCore.lock();
    if (!core || !core->open || core->target.window != window || core->Lost())
        return nullptr;
    return core;
}

} // namespace

bool CanPresent(HWND window)
{
    return CoreOn(window) != nullptr;
}

bool ReadWindowFrame(HWND window, std::vector<std::uint32_t>& pixels, int width, int height)
{
    auto core = CoreOn(window);
    if (!core || width <= 0 || height <= 0)
        return false;
    std::vector<std::uint32_t> shown;
    core->backend->ReadShownFrame(shown);
    DWORD sw = core->target.width, sh = core->target.height;
    // A frame of another size than the target, including an empty one, counts as no frame. pixels
    // is not touched in that case.
    if (shown.size() != static_cast<std::size_t>(sw) * sh || sw == 0 || sh == 0)
        return false;
    pixels.resize(static_cast<std::size_t>(width) * height);
    // Nearest-pixel scaling to the caller's size: with a 640-wide frame and width 320, column 10
    // reads column 20. The mask clears the top byte, leaving 0x00RRGGBB.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] =
                shown[(static_cast<std::size_t>(y) * sh / height) * sw + static_cast<std::size_t>(x) * sw / width] &
                0x00FFFFFFu;
    return true;
}

bool PresentWindowPixels(HWND window, const std::uint32_t* pixels, int width, int height)
{
    auto core = CoreOn(window);
    if (!core || !pixels || width <= 0 || height <= 0)
        return false;
    // The caller's pixels are read-only and may have any top byte, so a copy gets full alpha
    // before it goes to the backend.
    std::vector<std::uint32_t> opaque(pixels, pixels + static_cast<std::size_t>(width) * height);
    for (std::uint32_t& p : opaque)
        p |= 0xFF000000u;
    core->backend->PresentPixels(core->state, opaque.data(), static_cast<DWORD>(width), static_cast<DWORD>(height));
    return true;
}

} // namespace d3d

bool RenderReadShownFrame(HWND window, std::vector<std::uint32_t>& pixels, int width, int height)
{
    return d3d::ReadWindowFrame(window, pixels, width, height);
}
