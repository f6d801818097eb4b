/*
 * Implements DirectDraw 7 and Direct3D 7 style objects on top of a replaceable backend. A Context
 * builds the device, the display surfaces and the DirectDraw object around one shared Core, which
 * holds the backend, the device state and the open and inScene flags. Device setters check their
 * arguments, store the value in the Core's state and then tell the backend, skipping values that
 * are already set. Surfaces keep their pixels in system memory, and changes to a texture level are
 * uploaded while changes to the display go out as overlays. Objects may outlive the Context, so
 * calls that need the backend first test whether the Core is still open.
 */
#include "Objects.h"
#include "../window/WindowInternal.h"

#include <platform/window.h>

#include <algorithm>
#include <cstring>

namespace d3d {

namespace {

const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// Rounds up to whole bytes, so 15 bits take (15 + 7) / 8 = 2 bytes and 24 bits take 3.
DWORD BytesPerPixel(const DDPIXELFORMAT& format) { return (format.dwRGBBitCount + 7) / 8; }

// Compares raw bytes, not values: 0.0 and -0.0 count as different, and so would differing padding.
// The cost of such a mismatch is one redundant backend call, never a lost change.
template <typename T>
bool SameBytes(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

} // namespace

// Puts the state at the Direct3D 7 defaults, writing out only those that are not zero. The wipe
// also clears the back buffer size that SetViewport checks against, so that size has to be filled
// in after this call.
void ResetDeviceState(DeviceState& s)
{
    // Zeroing leaves every light with dltType 0, which LightEnable reads as "never set".
    std::memset(&s, 0, sizeof s);
    DWORD* rs = s.renderState;
    rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
    rs[D3DRENDERSTATE_ZENABLE] = D3DZB_TRUE;
    rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRENDERSTATE_CLIPPING] = TRUE;
    rs[D3DRENDERSTATE_LIGHTING] = TRUE;
    rs[D3DRENDERSTATE_COLORVERTEX] = TRUE;
    rs[D3DRENDERSTATE_LOCALVIEWER] = TRUE;
    rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    // Only stage 0 starts active, multiplying the texture with the incoming colour. The later
    // stages are disabled but still get full arguments, so enabling one needs just its operation.
    // Each stage reads the texture coordinate set of its own number.
    for (DWORD stage = 0; stage < kD3DTextureStages; ++stage) {
        DWORD* ts = s.stageState[stage];
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_ADDRESS] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        ts[D3DTSS_MINFILTER] = D3DTFN_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTFP_NONE;
    }
    // Zeroed matrices would collapse every vertex to one point, so the transforms start as
    // identity.
    s.world = s.view = s.projection = kIdentity;
}

// Walks the vertex fields in the fixed order the format prescribes, adding up byte offsets. Each
// early return leaves before valid is set, so callers must test valid before using any other
// member. Example: XYZ, NORMAL, DIFFUSE and one texture set give normal at 12, diffuse at 24,
// tex[0] at 28 and a stride of 36.
VertexLayout ParseVertexFormat(DWORD fvf)
{
    VertexLayout l;
    DWORD offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: offset = 12; break;
    case D3DFVF_XYZRHW: offset = 16; l.transformed = true; break;
    default: return l;
    }
    // Any bit outside the known fields could add bytes this walk does not count, so the whole
    // format is turned down.
    if (fvf & ~(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE |
                D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK))
        return l;
    if (fvf & D3DFVF_NORMAL) {
        // Vertices already in screen space skip lighting, so a normal beside them is refused.
        if (l.transformed)
            return l;
        l.normal = static_cast<int>(offset);
        offset += 12;
    }
    // The reserved field has no use here but still takes up four bytes, which moves everything
    // after it.
    if (fvf & D3DFVF_RESERVED1)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = static_cast<int>(offset);
        offset += 4;
    }
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The count field can hold more than the eight sets a vertex may have; checking it first keeps
    // the loop inside tex.
    if (l.texCount > 8)
        return l;
    for (int i = 0; i < l.texCount; ++i) {
        l.tex[i] = static_cast<int>(offset);
        // Every texture coordinate set is taken as two floats, 8 bytes.
        offset += 8;
    }
    l.stride = offset;
    l.valid = true;
    return l;
}

// On failure width and height keep whatever the caller had in them.
bool WindowClientSize(HWND window, DWORD& width, DWORD& height)
{
    RECT r;
    if (!GetClientRect(window, &r))
        return false;
    width = static_cast<DWORD>(r.right - r.left);
    height = static_cast<DWORD>(r.bottom - r.top);
    return true;
}

// The open test comes first, so a closed backend is not asked about its state.
bool Core::Lost() const { return !open || ForcedLost() || backend->Lost(); }

// --- textures

TextureData::~TextureData()
{
    // A texture can live longer than the display. Once the Core is closed, its handle is no longer
    // passed to the backend.
    if (handle && core && core->open)
        core->backend->DestroyTexture(handle);
}

// Sends one level from system memory to the backend. Without a handle, an open Core or such a
// level it does nothing, so callers need no checks of their own.
void TextureData::Upload(DWORD level)
{
    if (!handle || !core || !core->open || level >= levels.size())
        return;
    const TextureLevel& l = levels[level];
    core->backend->UploadLevel(handle, level, l.width, l.height, format, l.pixels.data(), l.pitch);
}

// --- surfaces

Surface::Surface(std::shared_ptr<Core> core, Kind kind, DWORD width, DWORD height,
                 D3DX_SURFACEFORMAT format)
    : core_(std::move(core)), kind_(kind), width_(width), height_(height)
{
    // A depth buffer has no colour layout to look up; Lock, GetDC and Copy all refuse this kind.
    if (kind != Kind::ZBuffer)
        FormatLayout(format, format_);
    pitch_ = static_cast<LONG>(width * BytesPerPixel(format_));
}

// With clientPixels the surface works directly in the caller's memory, which it neither copies nor
// frees, so that memory must outlive the surface. Without it the surface allocates zeroed rows
// with no padding: 100 pixels of 24 bits give a pitch of 300.
Surface::Surface(std::shared_ptr<Core> core, DWORD width, DWORD height, const DDPIXELFORMAT& format,
                 void* clientPixels, LONG pitch)
    : core_(std::move(core)), kind_(Kind::Plain), width_(width), height_(height), format_(format),
      client_(clientPixels)
{
    pitch_ = clientPixels ? pitch : static_cast<LONG>(width * BytesPerPixel(format_));
    if (!clientPixels)
        own_.assign(static_cast<std::size_t>(pitch_) * height, 0);
}

// Wraps one level of a texture, sharing the texture's data with its other surfaces. Members
// initialise in declaration order, so core_ has to stay declared ahead of texture_: it reads the
// parameter that texture_ then moves from.
Surface::Surface(std::shared_ptr<TextureData> texture, DWORD level)
    : core_(texture->core), kind_(Kind::Texture), texture_(std::move(texture)), level_(level)
{
    const TextureLevel& l = texture_->levels[level];
    width_ = l.width;
    height_ = l.height;
    pitch_ = l.pitch;
    FormatLayout(texture_->format, format_);
}

// Picks the storage behind the pixels: the texture level, then the caller's memory, then the
// surface's own. For display surfaces the own buffer has no size until Lock gives it one.
std::uint8_t* Surface::Memory()
{
    if (texture_)
        return texture_->levels[level_].pixels.data();
    if (client_)
        return static_cast<std::uint8_t*>(client_);
    return own_.data();
}

const std::uint8_t* Surface::pixels() const { return const_cast<Surface*>(this)->Memory(); }

// Display surfaces simply follow the Core's state, while own off-screen memory remembers a loss in
// lost_. Textures report DD_OK even while the display is lost, because their levels stay in system
// memory.
HRESULT Surface::IsLost()
{
    if ((kind_ == Kind::Primary || kind_ == Kind::BackBuffer || kind_ == Kind::ZBuffer) && core_->Lost())
        return DDERR_SURFACELOST;
    // The program's own off-screen memory goes with the display and stays
    // lost until restored; memory a caller lent us never does.
    if (kind_ == Kind::Plain && !client_) {
        // The flag is set whenever a query finds the display lost, and only Restore clears it.
        // Without it the surface would look intact again as soon as the display came back.
        if (core_->Lost())
            lost_ = true;
        return lost_ ? DDERR_SURFACELOST : DD_OK;
    }
    return DD_OK;
}

// Surfaces that are not lost succeed at once and keep their contents, which includes textures and
// caller-owned memory. For the rest, the closed test must precede the Lost test, because Lost is
// also true for a closed Core and the two cases return different codes.
HRESULT Surface::Restore()
{
    if (IsLost() == DD_OK)
        return DD_OK;
    // A surface of a display that was closed (a mode change) never comes back.
    if (!core_->open)
        return DDERR_WRONGMODE;
    if (core_->Lost())
        return DDERR_NOEXCLUSIVEMODE;
    // Back, but what it held is gone.
    lost_ = false;
    std::fill(own_.begin(), own_.end(), 0);
    return DD_OK;
}

// Gives direct access to the pixels and describes them in desc. One lock at a time is allowed, and
// a lock and a DC exclude each other, since both would work on the same pixels.
HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE)
{
    if (!desc)
        return DDERR_INVALIDPARAMS;
    if (locked_)
        return DDERR_SURFACEBUSY;
    if (kind_ == Kind::ZBuffer)
        return DDERR_UNSUPPORTED;
    if (dc_)
        return DDERR_SURFACEBUSY;
    if (kind_ == Kind::Plain && IsLost() != DD_OK)
        return DDERR_SURFACELOST;
    // Edges are half open, so right may equal the width. Empty or reversed rectangles are refused
    // as well.
    if (rect && (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(width_) ||
                 rect->bottom > static_cast<LONG>(height_) || rect->left >= rect->right ||
                 rect->top >= rect->bottom))
        return DDERR_INVALIDRECT;
    if (kind_ == Kind::Primary || kind_ == Kind::BackBuffer) {
        if (core_->Lost())
            return DDERR_SURFACELOST;
        // Display surfaces get their memory on the first lock and keep it for later ones, as the
        // size does not change.
        own_.resize(static_cast<std::size_t>(pitch_) * height_);
        // Reading the frame back is costly, so a write-only lock skips it and the caller finds
        // whatever the buffer last held.
        if (!(flags & DDLOCK_WRITEONLY)) {
            std::vector<std::uint32_t> argb;
            core_->backend->ReadBackBuffer(argb);
            // A read-back of any other size, such as an empty one after a failure, is ignored so
            // that the loop cannot run past argb.
            if (argb.size() == static_cast<std::size_t>(width_) * height_) {
                DWORD bpp = BytesPerPixel(format_);
                for (DWORD y = 0; y < height_; ++y)
                    for (DWORD x = 0; x < width_; ++x)
                        ArgbToPixel(argb[y * width_ + x], &own_[y * pitch_ + x * bpp], format_);
            }
        }
    }
    std::uint8_t* base = Memory();
    // With a pitch of 1280 and 16-bit pixels, left 10 and top 2 start at 2 * 1280 + 10 * 2 = 2580
    // bytes. The pitch in desc remains that of the whole surface.
    if (rect)
        base += rect->top * pitch_ + rect->left * static_cast<LONG>(BytesPerPixel(format_));
    // This clears the whole structure, so lpSurface can only be filled in afterwards.
    GetSurfaceDesc(desc);
    desc->lpSurface = base;
    locked_ = true;
    // Unlock decides from these flags whether the texture needs uploading.
    lockFlags_ = flags;
    return DD_OK;
}

HRESULT Surface::Unlock(RECT*)
{
    if (!locked_)
        return DDERR_NOTLOCKED;
    locked_ = false;
    // A read-only lock promises no changes, which saves the upload. Otherwise the whole level is
    // sent, even if only a rectangle was locked.
    if (texture_ && !(lockFlags_ & DDLOCK_READONLY))
        texture_->Upload(level_);
    return DD_OK;
}

// Wipes desc before filling it, so nothing the caller put there survives, its flags and size
// included.
HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC2* desc)
{
    if (!desc)
        return DDERR_INVALIDPARAMS;
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = width_;
    desc->dwHeight = height_;
    desc->lPitch = pitch_;
    desc->ddpfPixelFormat = format_;
    switch (kind_) {
    case Kind::Primary:
        desc->ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        desc->dwBackBufferCount = core_->target.backBuffers;
        desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
        break;
    case Kind::BackBuffer: desc->ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY; break;
    case Kind::ZBuffer: desc->ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY; break;
    case Kind::Plain: desc->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY; break;
    case Kind::Texture:
        desc->ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        if (texture_->levels.size() > 1)
            desc->ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        // Counts from this level downwards: level 2 of a texture with 5 levels reports 3.
        desc->dwMipMapCount = static_cast<DWORD>(texture_->levels.size() - level_);
        desc->dwFlags |= DDSD_MIPMAPCOUNT;
        break;
    }
    if (hasKey_) {
        desc->ddckCKSrcBlt = key_;
        desc->dwFlags |= DDSD_CKSRCBLT;
    }
    return DD_OK;
}

HRESULT Surface::GetPixelFormat(DDPIXELFORMAT* format)
{
    if (!format)
        return DDERR_INVALIDPARAMS;
    *format = format_;
    return DD_OK;
}

// A null key removes the current one. Only source keys are supported, and the key is kept as raw
// pixel values in this surface's format.
HRESULT Surface::SetColorKey(DWORD flags, DDCOLORKEY* key)
{
    if (flags != DDCKEY_SRCBLT)
        return DDERR_UNSUPPORTED;
    hasKey_ = key != nullptr;
    if (key)
        key_ = *key;
    return DD_OK;
}

HRESULT Surface::GetColorKey(DWORD flags, DDCOLORKEY* key)
{
    if (flags != DDCKEY_SRCBLT || !key)
        return DDERR_INVALIDPARAMS;
    if (!hasKey_)
        return DDERR_NOTFOUND;
    *key = key_;
    return DD_OK;
}

// Steps from one mip level to the next smaller one. Each call makes a new Surface over the shared
// texture data, which the caller has to release, so asking twice gives two different objects for
// the same pixels.
HRESULT Surface::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out)
{
    if (!caps || !out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // The last level has nothing below it, and that is how a caller walking the chain finds its
    // end.
    if (!texture_ || !(caps->dwCaps & (DDSCAPS_MIPMAP | DDSCAPS_TEXTURE)) ||
        level_ + 1 >= texture_->levels.size())
        return DDERR_NOTFOUND;
    *out = new Surface(texture_, level_ + 1);
    return DD_OK;
}

// Converts the whole surface to tightly packed 32-bit pixels, whatever its format and pitch. It
// reads Memory, so display surfaces have to go through the backend's read-back instead.
void Surface::ReadArgb(std::vector<std::uint32_t>& out)
{
    out.resize(static_cast<std::size_t>(width_) * height_);
    const std::uint8_t* base = Memory();
    DWORD bpp = BytesPerPixel(format_);
    for (DWORD y = 0; y < height_; ++y)
        for (DWORD x = 0; x < width_; ++x)
            out[y * width_ + x] = PixelToArgb(base + y * pitch_ + x * bpp, format_);
}

// The reverse of ReadArgb; in must hold at least width times height pixels. Texture levels are
// uploaded straight away, so the backend sees the change without a Lock and Unlock.
void Surface::WriteArgb(const std::vector<std::uint32_t>& in)
{
    std::uint8_t* base = Memory();
    DWORD bpp = BytesPerPixel(format_);
    for (DWORD y = 0; y < height_; ++y)
        for (DWORD x = 0; x < width_; ++x)
            ArgbToPixel(in[y * width_ + x], base + y * pitch_ + x * bpp, format_);
    if (texture_)
        texture_->Upload(level_);
}

// The pixels a surface DC draws into: read at the first drawing, put back
// when the DC goes. For the back buffer only the pixels GDI changed go back,
// as an overlay drawn at that point of the frame.
class DcTarget final : public GdiTarget {
public:
    // Keeps a plain reference, so the surface must exist until the DC has been released.
    explicit DcTarget(Surface& surface) : surface_(surface) {}

    GdiPixels Pixels() override
    {
        int w = static_cast<int>(surface_.width()), h = static_cast<int>(surface_.height());
        // Only the first call reads the surface. Later calls return the same buffer, otherwise
        // earlier drawing would be overwritten.
        if (!read_) {
            read_ = true;
            std::size_t n = static_cast<std::size_t>(w) * h;
            if (surface_.OnDisplay()) {
                surface_.core().backend->ReadBackBuffer(argb_);
                // If the read-back gives fewer pixels than expected, the rest become opaque black,
                // so the loop below stays inside argb_.
                argb_.resize(n, 0xFF000000u);
            } else {
                surface_.ReadArgb(argb_);
            }
            // GDI draws into rgb_, which carries no alpha, while argb_ keeps the original for the
            // comparison in Release.
            rgb_.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                rgb_[i] = argb_[i] & 0xFFFFFF;
        }
        return GdiPixels{rgb_.data(), w, h, w};
    }

    void Release(bool drawn) override
    {
        // Without drawing, or without a call to Pixels, there is nothing to write back, and argb_
        // may still be empty.
        if (!drawn || !read_)
            return;
        bool display = surface_.OnDisplay();
        std::vector<std::uint32_t> out(argb_.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            // A pixel redrawn in the colour it already had counts as unchanged.
            bool changed = rgb_[i] != (argb_[i] & 0xFFFFFF);
            // GDI knows no alpha, so changed pixels become opaque. Unchanged ones turn fully
            // transparent for the overlay but keep their own alpha in memory: 0x80102030 left
            // alone stays as it is, while painting it white gives 0xFFFFFFFF.
            if (display)
                out[i] = changed ? rgb_[i] | 0xFF000000u : 0;
            else
                out[i] = changed ? rgb_[i] | 0xFF000000u : argb_[i];
        }
        if (display) {
            Core& core = surface_.core();
            // The DC may be released after the display was closed; the drawing is then dropped.
            if (core.open) {
                RECT all{0, 0, static_cast<LONG>(surface_.width()), static_cast<LONG>(surface_.height())};
                core.backend->Overlay(core.state, out.data(), surface_.width(), surface_.height(), all);
            }
        } else {
            surface_.WriteArgb(out);
        }
    }

private:
    Surface& surface_;
    bool read_ = false;
    std::vector<std::uint32_t> argb_, rgb_;
};

Surface::~Surface()
{
    // Releasing a DC that is still out runs the target's Release, which uses both the target and
    // this surface's pixels. It therefore has to happen before the delete and while the members
    // still exist.
    if (dc_)
        ::ReleaseDC(nullptr, dc_);
    delete dcTarget_;
}

// Hands out a GDI DC that draws into a DcTarget. No pixels are read here, only at the first
// drawing, and they reach the surface when the DC is released.
HRESULT Surface::GetDC(HDC* dc)
{
    if (!dc)
        return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    if (kind_ == Kind::ZBuffer)
        return DDERR_UNSUPPORTED;
    if (dc_ || locked_)
        return DDERR_SURFACEBUSY;
    if (IsLost() != DD_OK)
        return DDERR_SURFACELOST;
    // A target can be left over when an earlier CreateTargetDC failed and no ReleaseDC followed.
    delete dcTarget_;
    dcTarget_ = new DcTarget(*this);
    dc_ = CreateTargetDC(dcTarget_);
    *dc = dc_;
    return dc_ ? DD_OK : DDERR_GENERIC;
}

// Accepts only the DC that GetDC handed out, so a stray handle cannot end someone else's drawing.
HRESULT Surface::ReleaseDC(HDC dc)
{
    if (!dc_ || dc != dc_)
        return DDERR_INVALIDPARAMS;
    dc_ = nullptr;
    ::ReleaseDC(nullptr, dc); // runs the target's Release
    // The target can go only after the call above, which still writes its pixels back.
    delete dcTarget_;
    dcTarget_ = nullptr;
    return DD_OK;
}

namespace {

RECT Whole(const Surface& s) { return RECT{0, 0, static_cast<LONG>(s.width()), static_cast<LONG>(s.height())}; }

// Also rejects empty rectangles; Copy relies on that when it divides by the destination's width
// and height.
bool Inside(const RECT& r, const Surface& s)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= static_cast<LONG>(s.width()) && r.bottom <= static_cast<LONG>(s.height());
}

} // namespace

// The common path of Blt and BltFast. It first reads the source rectangle into a buffer of its
// own, then writes that to the display or to memory. Because reading is finished before writing
// begins, a surface can be copied onto an overlapping part of itself.
HRESULT Surface::Copy(const RECT& d, Surface& src, const RECT& s, bool keyed)
{
    // The frame is not held in surface memory, so a display surface can be a destination but not a
    // source.
    if (kind_ == Kind::ZBuffer || src.kind_ == Kind::ZBuffer || src.OnDisplay())
        return DDERR_UNSUPPORTED;
    if (IsLost() != DD_OK || src.IsLost() != DD_OK)
        return DDERR_SURFACELOST;
    // A lock or DC on either side means someone else is working on the pixels.
    if (locked_ || dc_ || src.locked_ || src.dc_)
        return DDERR_SURFACEBUSY;
    if (!Inside(d, *this) || !Inside(s, src))
        return DDERR_INVALIDRECT;
    DWORD sw = static_cast<DWORD>(s.right - s.left), sh = static_cast<DWORD>(s.bottom - s.top);
    DWORD bpp = BytesPerPixel(src.format_);
    // Keys compare the colour (and alpha) bits; an unused byte plays no part.
    const DDPIXELFORMAT& f = src.format_;
    // With 8-bit colours and an unused top byte the mask is 0x00FFFFFF, so 0xFF123456 and
    // 0x00123456 both match a key of 0x123456.
    DWORD mask = f.dwRBitMask | f.dwGBitMask | f.dwBBitMask | ((f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0);
    bool useKey = keyed && src.hasKey_;
    // The source rectangle; skipped pixels get alpha 0, the others are opaque
    // on the display and keep their own alpha in memory.
    std::vector<std::uint32_t> image(static_cast<std::size_t>(sw) * sh);
    // Kept apart from image because an alpha of 0 can also be a genuine source value, which must
    // still be copied into memory.
    std::vector<std::uint8_t> keep(image.size());
    const std::uint8_t* base = src.Memory();
    for (DWORD y = 0; y < sh; ++y)
        for (DWORD x = 0; x < sw; ++x) {
            const std::uint8_t* p = base + (s.top + y) * src.pitch_ + (s.left + x) * bpp;
            DWORD raw = 0;
            // Pixels of 2 or 3 bytes fill only the low bytes of raw; starting from 0 keeps the
            // upper ones defined.
            std::memcpy(&raw, p, bpp);
            raw &= mask;
            std::size_t i = static_cast<std::size_t>(y) * sw + x;
            // The key is an inclusive range, and a single colour has equal low and high values.
            // Its bounds are masked like the pixel so that unused bits cannot prevent a match.
            keep[i] = !(useKey && raw >= (src.key_.dwColorSpaceLowValue & mask) &&
                        raw <= (src.key_.dwColorSpaceHighValue & mask));
            image[i] = PixelToArgb(p, src.format_);
        }
    // The backend receives the source pixels unscaled together with the destination rectangle, so
    // no resizing is done here.
    if (OnDisplay()) {
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = keep[i] ? image[i] | 0xFF000000u : 0;
        core_->backend->Overlay(core_->state, image.data(), sw, sh, d);
        return DD_OK;
    }
    // Into memory: nearest pixels when the sizes differ.
    std::uint8_t* out = Memory();
    DWORD dbpp = BytesPerPixel(format_);
    LONG dw = d.right - d.left, dh = d.bottom - d.top;
    for (LONG y = 0; y < dh; ++y) {
        // Multiplying before dividing keeps the step exact and the result below sh. Stretching 2
        // rows to 4 reads rows 0, 0, 1, 1, and shrinking 4 to 2 reads rows 0 and 2.
        std::size_t sy = static_cast<std::size_t>(y) * sh / static_cast<std::size_t>(dh);
        for (LONG x = 0; x < dw; ++x) {
            std::size_t i = sy * sw + static_cast<std::size_t>(x) * sw / static_cast<std::size_t>(dw);
            // Keyed pixels are not written, so the destination shows through.
            if (keep[i])
                ArgbToPixel(image[i], out + (d.top + y) * pitch_ + (d.left + x) * dbpp, format_);
        }
    }
    if (texture_)
        texture_->Upload(level_);
    return DD_OK;
}

// A null rectangle stands for the whole surface. Source and destination sizes may differ, and Copy
// then stretches; the only flag with an effect is DDBLT_KEYSRC.
HRESULT Surface::Blt(RECT* dst, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags, DDBLTFX*)
{
    auto* from = static_cast<Surface*>(src);
    if (!from)
        return DDERR_INVALIDPARAMS; // colour fills are not offered
    RECT d = dst ? *dst : Whole(*this);
    RECT s = srcRect ? *srcRect : Whole(*from);
    return Copy(d, *from, s, (flags & DDBLT_KEYSRC) != 0);
}

// Copies at the source's own size. A rectangle that hangs over the destination's edge is not
// clipped: Copy refuses it.
HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* src, RECT* srcRect, DWORD trans)
{
    auto* from = static_cast<Surface*>(src);
    if (!from)
        return DDERR_INVALIDPARAMS;
    RECT s = srcRect ? *srcRect : Whole(*from);
    // Bounding x and y, and checking the source rectangle before its size is used, keeps the sums
    // below within LONG.
    if (x > 16384 || y > 16384 || !Inside(s, *from))
        return DDERR_INVALIDRECT;
    RECT d{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + (s.right - s.left),
           static_cast<LONG>(y) + (s.bottom - s.top)};
    return Copy(d, *from, s, (trans & DDBLTFAST_SRCCOLORKEY) != 0);
}

// --- vertex buffers

VertexBuffer::VertexBuffer(const D3DVERTEXBUFFERDESC& desc, const VertexLayout& layout)
    : desc_(desc), layout_(layout), data_(static_cast<std::size_t>(desc.dwNumVertices) * layout.stride, 0)
{
}

// Returns a pointer to the stored vertices themselves, with size in bytes. Drawing from the buffer
// is refused until Unlock.
HRESULT VertexBuffer::Lock(DWORD, void** data, DWORD* size)
{
    if (!data)
        return DDERR_INVALIDPARAMS;
    if (locked_)
        return D3DERR_VERTEXBUFFERLOCKED;
    locked_ = true;
    *data = data_.data();
    if (size)
        *size = static_cast<DWORD>(data_.size());
    return D3D_OK;
}

// Nothing is uploaded here, because each draw hands the backend a pointer into this memory.
HRESULT VertexBuffer::Unlock()
{
    if (!locked_)
        return D3DERR_VERTEXBUFFERUNLOCKFAILED;
    locked_ = false;
    return D3D_OK;
}

HRESULT VertexBuffer::GetVertexBufferDesc(D3DVERTEXBUFFERDESC* desc)
{
    if (!desc)
        return DDERR_INVALIDPARAMS;
    *desc = desc_;
    return D3D_OK;
}

HRESULT Direct3D::CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** out, DWORD)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // 16M vertices is far beyond any mesh; it keeps the size arithmetic safe.
    if (!desc || desc->dwSize < sizeof(D3DVERTEXBUFFERDESC) || desc->dwNumVertices == 0 ||
        desc->dwNumVertices > (1u << 24))
        return DDERR_INVALIDPARAMS;
    // Checking the format now means every buffer created here has a usable layout and a stride
    // above zero.
    VertexLayout layout = ParseVertexFormat(desc->dwFVF);
    if (!layout.valid)
        return D3DERR_INVALIDVERTEXTYPE;
    D3DVERTEXBUFFERDESC kept = *desc;
    // The vertices live in ordinary memory, so the description says so whatever the caller asked
    // for.
    kept.dwCaps |= D3DVBCAPS_SYSTEMMEMORY;
    *out = new VertexBuffer(kept, layout);
    return D3D_OK;
}

// --- device

Device::Device(std::shared_ptr<Core> core) : core_(std::move(core)) {}

// The device holds one reference for each bound texture and gives them back here.
Device::~Device()
{
    for (Surface*& t : textures_)
        if (t) {
            t->Release();
            t = nullptr;
        }
}

// Scenes do not nest. The flag sits in the shared Core, and Draw refuses to work while it is
// unset.
HRESULT Device::BeginScene()
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    if (core_->inScene)
        return D3DERR_SCENE_IN_SCENE;
    core_->inScene = true;
    core_->backend->BeginScene();
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    if (!core_->inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    core_->inScene = false;
    core_->backend->EndScene();
    return D3D_OK;
}

// Clears the whole target when no rectangles are given, otherwise each rectangle in turn.
HRESULT Device::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    // A count without rectangles, or rectangles without a count, is taken as a caller's mistake
    // and not as a full clear.
    if ((count != 0) != (rects != nullptr))
        return DDERR_INVALIDPARAMS;
    // Without a depth buffer the depth flag is dropped quietly, so one set of flags works for
    // every target. If nothing else was asked for, the call succeeds without doing anything.
    if (core_->target.depthBits == 0)
        flags &= ~D3DCLEAR_ZBUFFER;
    flags &= D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (!flags)
        return D3D_OK;
    if (!rects) {
        core_->backend->Clear(core_->state, flags, color, z, nullptr);
        return D3D_OK;
    }
    // Empty or reversed rectangles are skipped and the others are still cleared.
    for (DWORD i = 0; i < count; ++i)
        if (rects[i].left < rects[i].right && rects[i].top < rects[i].bottom)
            core_->backend->Clear(core_->state, flags, color, z, &rects[i]);
    return D3D_OK;
}

// Like the other setters, it stores the new value first and then notifies the backend, which is
// handed the whole state and must find the value there.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    if (!matrix)
        return DDERR_INVALIDPARAMS;
    D3DMATRIX* target = nullptr;
    switch (type) {
    case D3DTRANSFORMSTATE_WORLD: target = &core_->state.world; break;
    case D3DTRANSFORMSTATE_VIEW: target = &core_->state.view; break;
    case D3DTRANSFORMSTATE_PROJECTION: target = &core_->state.projection; break;
    default: return DDERR_INVALIDPARAMS;
    }
    if (SameBytes(*target, *matrix))
        return D3D_OK;
    *target = *matrix;
    core_->backend->Transform(core_->state, type);
    return D3D_OK;
}

// The getters answer from the stored state without asking the backend, so they still work after
// the display is closed.
HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix)
{
    if (!matrix)
        return DDERR_INVALIDPARAMS;
    switch (type) {
    case D3DTRANSFORMSTATE_WORLD: *matrix = core_->state.world; break;
    case D3DTRANSFORMSTATE_VIEW: *matrix = core_->state.view; break;
    case D3DTRANSFORMSTATE_PROJECTION: *matrix = core_->state.projection; break;
    default: return DDERR_INVALIDPARAMS;
    }
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT7* viewport)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    // The viewport must have an area and lie inside the back buffer. With a width of 640, dwX 600
    // and dwWidth 40 just fit.
    if (!viewport || viewport->dwWidth == 0 || viewport->dwHeight == 0 ||
        viewport->dwX + viewport->dwWidth > core_->state.backBufferWidth ||
        viewport->dwY + viewport->dwHeight > core_->state.backBufferHeight)
        return DDERR_INVALIDPARAMS;
    if (SameBytes(core_->state.viewport, *viewport))
        return D3D_OK;
    core_->state.viewport = *viewport;
    core_->backend->Viewport(core_->state);
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT7* viewport)
{
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    *viewport = core_->state.viewport;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    // The state number indexes the array directly, so this check also guards the memory behind it.
    if (state >= kD3DRenderStateCount)
        return DDERR_INVALIDPARAMS;
    DWORD& slot = core_->state.renderState[state];
    if (slot == value)
        return D3D_OK;
    slot = value;
    core_->backend->RenderState(core_->state, state);
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || state >= kD3DRenderStateCount)
        return DDERR_INVALIDPARAMS;
    *value = core_->state.renderState[state];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    if (stage >= kD3DTextureStages || type >= kD3DTextureStageStateCount)
        return DDERR_INVALIDPARAMS;
    DWORD* ts = core_->state.stageState[stage];
    if (type == D3DTSS_ADDRESS) {
        // The combined address state sets both directions.
        ts[D3DTSS_ADDRESS] = value;
        // The backend hears only about the U and V states, and only about those that change: if U
        // already has the value, a single call goes out for V.
        if (ts[D3DTSS_ADDRESSU] != value) {
            ts[D3DTSS_ADDRESSU] = value;
            core_->backend->StageState(core_->state, stage, D3DTSS_ADDRESSU);
        }
        if (ts[D3DTSS_ADDRESSV] != value) {
            ts[D3DTSS_ADDRESSV] = value;
            core_->backend->StageState(core_->state, stage, D3DTSS_ADDRESSV);
        }
        return D3D_OK;
    }
    if (ts[type] == value)
        return D3D_OK;
    ts[type] = value;
    core_->backend->StageState(core_->state, stage, type);
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= kD3DTextureStages || type >= kD3DTextureStageStateCount)
        return DDERR_INVALIDPARAMS;
    *value = core_->state.stageState[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirectDrawSurface7* texture)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    if (stage >= kD3DTextureStages)
        return DDERR_INVALIDPARAMS;
    auto* surface = static_cast<Surface*>(texture);
    // A texture handle means something only to the backend that made it, so textures of another
    // Core are refused, as are surfaces that are not textures.
    if (surface && (surface->kind() != Surface::Kind::Texture || surface->texture()->core != core_))
        return DDERR_INVALIDOBJECT;
    void* handle = surface ? surface->texture()->handle : nullptr;
    if (handle == core_->state.texture[stage])
        return D3D_OK;
    // The new texture gains its reference before the old one loses its own, so a shared object
    // cannot reach zero in between.
    if (surface)
        surface->AddRef();
    if (textures_[stage])
        textures_[stage]->Release();
    textures_[stage] = surface;
    core_->state.texture[stage] = handle;
    // The format is stored beside the handle so the backend can tell what is bound without access
    // to the surface; 0 goes with an empty stage.
    core_->state.textureFormat[stage] = surface ? static_cast<DWORD>(surface->texture()->format) : 0u;
    core_->backend->Texture(core_->state, stage);
    return D3D_OK;
}

// The caller receives a reference of its own and must release it. An empty stage gives null and
// still succeeds.
HRESULT Device::GetTexture(DWORD stage, IDirectDrawSurface7** texture)
{
    if (!texture || stage >= kD3DTextureStages)
        return DDERR_INVALIDPARAMS;
    *texture = textures_[stage];
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT7* light)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    // Since type 0 is refused here, a light that has been set can never look unset to LightEnable.
    if (!light || index >= kD3DMaxLights || light->dltType < D3DLIGHT_POINT ||
        light->dltType > D3DLIGHT_DIRECTIONAL)
        return DDERR_INVALIDPARAMS;
    if (SameBytes(core_->state.lights[index], *light))
        return D3D_OK;
    core_->state.lights[index] = *light;
    core_->backend->Light(core_->state, index);
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT7* light)
{
    if (!light || index >= kD3DMaxLights)
        return DDERR_INVALIDPARAMS;
    *light = core_->state.lights[index];
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    if (index >= kD3DMaxLights)
        return DDERR_INVALIDPARAMS;
    D3DLIGHT7& light = core_->state.lights[index];
    if (light.dltType == 0) {
        // A light enabled before it was set is the default white directional light.
        light = {};
        light.dltType = D3DLIGHT_DIRECTIONAL;
        light.dcvDiffuse = {1, 1, 1, 0};
        light.dvDirection = {0, 0, 1};
    }
    // Any non-zero BOOL counts as on, so enabling with 1 and then with 2 is no change.
    bool on = enable != FALSE;
    if (core_->state.lightEnabled[index] == on)
        return D3D_OK;
    core_->state.lightEnabled[index] = on;
    // Setting and switching a light share one notification; the backend reads both the values and
    // the enabled flag from the state.
    core_->backend->Light(core_->state, index);
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL7* material)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    if (!material)
        return DDERR_INVALIDPARAMS;
    if (SameBytes(core_->state.material, *material))
        return D3D_OK;
    core_->state.material = *material;
    core_->backend->Material(core_->state);
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL7* material)
{
    if (!material)
        return DDERR_INVALIDPARAMS;
    *material = core_->state.material;
    return D3D_OK;
}

// Reads exactly four floats from plane, the coefficients of the plane equation.
HRESULT Device::SetClipPlane(DWORD index, const float* plane)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    if (!plane || index >= kD3DMaxClipPlanes)
        return DDERR_INVALIDPARAMS;
    float* slot = core_->state.clipPlanes[index];
    if (std::memcmp(slot, plane, 4 * sizeof(float)) == 0)
        return D3D_OK;
    std::memcpy(slot, plane, 4 * sizeof(float));
    core_->backend->ClipPlane(core_->state, index);
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane)
{
    if (!plane || index >= kD3DMaxClipPlanes)
        return DDERR_INVALIDPARAMS;
    std::memcpy(plane, core_->state.clipPlanes[index], 4 * sizeof(float));
    return D3D_OK;
}

// All four public draw calls end here, so the checks are made once. The vertices are passed on by
// pointer without a copy; null indices mean they are used in order.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, DWORD fvf, const VertexLayout& layout, const void* vertices,
                     DWORD vertexCount, const WORD* indices, DWORD indexCount)
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    if (!core_->inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDPRIMITIVETYPE;
    // The first use of the layout: DrawPrimitive and DrawIndexedPrimitive pass the parser's result
    // along unchecked.
    if (!layout.valid)
        return D3DERR_INVALIDVERTEXTYPE;
    if (!vertices || vertexCount == 0)
        return DDERR_INVALIDPARAMS;
    if (indices) {
        // An index past the vertices would make the backend read outside them.
        for (DWORD i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount)
                return DDERR_INVALIDPARAMS;
        // An empty index list is valid and draws nothing.
        if (indexCount == 0)
            return D3D_OK;
    }
    core_->backend->Draw(core_->state, type, fvf, layout, vertices, vertexCount, indices, indexCount);
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount,
                              DWORD)
{
    return Draw(type, fvf, ParseVertexFormat(fvf), vertices, vertexCount, nullptr, 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices,
                                     DWORD vertexCount, const WORD* indices, DWORD indexCount, DWORD)
{
    // Draw would take a null list for an unindexed call and draw something else, so it is stopped
    // here.
    if (!indices)
        return DDERR_INVALIDPARAMS;
    return Draw(type, fvf, ParseVertexFormat(fvf), vertices, vertexCount, indices, indexCount);
}

HRESULT Device::DrawPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD startVertex,
                                DWORD vertexCount, DWORD flags)
{
    return DrawIndexedPrimitiveVB(type, buffer, startVertex, vertexCount, nullptr, 0, flags);
}

// Null indices are allowed here, because DrawPrimitiveVB uses them to ask for an unindexed draw.
HRESULT Device::DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer,
                                       DWORD startVertex, DWORD vertexCount, const WORD* indices,
                                       DWORD indexCount, DWORD)
{
    auto* vb = static_cast<VertexBuffer*>(buffer);
    if (!vb)
        return DDERR_INVALIDPARAMS;
    if (vb->locked())
        return D3DERR_VERTEXBUFFERLOCKED;
    DWORD total = vb->desc().dwNumVertices;
    // Subtracting avoids the overflow that startVertex + vertexCount could cause. With 100
    // vertices and a start of 90, at most 10 can be drawn.
    if (startVertex >= total || vertexCount > total - startVertex)
        return DDERR_INVALIDPARAMS;
    // Moving the pointer makes indices relative to startVertex: index 0 is the vertex at
    // startVertex, and Draw checks them against vertexCount.
    const std::uint8_t* first = vb->data() + static_cast<std::size_t>(startVertex) * vb->layout().stride;
    return Draw(type, vb->desc().dwFVF, vb->layout(), first, vertexCount, indices,
                indices ? indexCount : 0);
}

// --- DirectDraw

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, void*)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // The limit of 16384 keeps later sizes in range: at 4 bytes a pixel the largest surface takes
    // 1 GiB, which still fits 32 bits.
    if (!desc || !(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT) || desc->dwWidth == 0 ||
        desc->dwHeight == 0 || desc->dwWidth > 16384 || desc->dwHeight > 16384)
        return DDERR_INVALIDPARAMS;
    // Only plain off-screen surfaces are made here; the display surfaces belong to the Context.
    if ((desc->dwFlags & DDSD_CAPS) &&
        (desc->ddsCaps.dwCaps & (DDSCAPS_PRIMARYSURFACE | DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER |
                                 DDSCAPS_BACKBUFFER | DDSCAPS_FLIP)))
        return DDERR_UNSUPPORTED;
    DDPIXELFORMAT format{};
    if (desc->dwFlags & DDSD_PIXELFORMAT) {
        format = desc->ddpfPixelFormat;
        DWORD bits = format.dwRGBBitCount;
        if (!(format.dwFlags & DDPF_RGB) || (bits != 16 && bits != 24 && bits != 32))
            return DDERR_INVALIDPIXELFORMAT;
    } else {
        // Without a format of its own the surface takes the display's.
        FormatLayout(core_->displayFormat, format);
    }
    void* client = nullptr;
    LONG pitch = 0;
    if (desc->dwFlags & DDSD_LPSURFACE) {
        LONG rowBytes = static_cast<LONG>(desc->dwWidth * ((format.dwRGBBitCount + 7) / 8));
        // Caller memory needs a pitch that covers a full row: 101 pixels of 16 bits need at least
        // 202 bytes. Negative pitches fail this test too.
        if (!desc->lpSurface || !(desc->dwFlags & DDSD_PITCH) || desc->lPitch < rowBytes)
            return DDERR_INVALIDPARAMS;
        client = desc->lpSurface;
        pitch = desc->lPitch;
    }
    auto* surface = new Surface(core_, desc->dwWidth, desc->dwHeight, format, client, pitch);
    // The key is read from desc only when its flag is set; otherwise the surface starts without
    // one.
    if (desc->dwFlags & DDSD_CKSRCBLT)
        surface->SetColorKey(DDCKEY_SRCBLT, &desc->ddckCKSrcBlt);
    *out = surface;
    return DD_OK;
}

HRESULT DirectDraw::TestCooperativeLevel()
{
    // Lost is also true for a closed Core, so this test must come first to tell a closed display
    // from one that may return.
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    return core_->Lost() ? DDERR_NOEXCLUSIVEMODE : DD_OK;
}

HRESULT DirectDraw::RestoreAllSurfaces()
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    return core_->Lost() ? DDERR_NOEXCLUSIVEMODE : DD_OK;
}

HRESULT DirectDraw::FlipToGDISurface()
{
    if (!core_->open)
        return DDERR_INVALIDOBJECT;
    core_->backend->FlipToGdi();
    return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(DDSURFACEDESC2* desc)
{
    if (!desc)
        return DDERR_INVALIDPARAMS;
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    D3DX_VIDMODEDESC mode = core_->backend->Desktop();
    // In full screen the program's own mode replaces the desktop's size and depth, while the
    // refresh rate still comes from the desktop.
    if (core_->target.fullScreen)
        mode = {core_->target.width, core_->target.height, core_->target.colorBits, mode.refreshRate};
    desc->dwWidth = mode.width;
    desc->dwHeight = mode.height;
    desc->dwRefreshRate = mode.refreshRate;
    // Every depth other than 16 is described as 32-bit X8R8G8B8.
    FormatLayout(mode.bpp == 16 ? D3DX_SF_R5G6B5 : D3DX_SF_X8R8G8B8, desc->ddpfPixelFormat);
    return DD_OK;
}

// --- context

Context::Context(std::shared_ptr<Core> core) : core_(std::move(core))
{
    // Reads through core_, since the parameter was moved from and is now empty.
    const ContextTarget& t = core_->target;
    dd_ = new DirectDraw(core_);
    d3d_ = new Direct3D();
    device_ = new Device(core_);
    primary_ = new Surface(core_, Surface::Kind::Primary, t.width, t.height, core_->displayFormat);
    back_ = new Surface(core_, Surface::Kind::BackBuffer, t.width, t.height, core_->displayFormat);
    // Without depth bits the pointer stays null, which the getter and the destructor both allow
    // for.
    zbuffer_ = t.depthBits ? new Surface(core_, Surface::Kind::ZBuffer, t.width, t.height, D3DX_SF_UNKNOWN)
                           : nullptr;
}

// Drops only the Context's own references. Objects the program still holds live on, share the Core
// and find it closed.
Context::~Context()
{
    // Releasing before closing lets textures that go away with the device still destroy their
    // handles through the backend.
    for (IDXObject* o : {static_cast<IDXObject*>(device_), static_cast<IDXObject*>(primary_),
                         static_cast<IDXObject*>(back_), static_cast<IDXObject*>(zbuffer_),
                         static_cast<IDXObject*>(d3d_), static_cast<IDXObject*>(dd_)})
        if (o)
            o->Release();
    if (core_->open) {
        // Cleared before Close, so that anything checking the Core from then on already sees it as
        // closed.
        core_->open = false;
        core_->backend->Close();
    }
}

// Adds the reference that the caller of a getter has to release, and passes null through for a
// missing depth buffer.
template <typename T>
static T* Handed(T* object)
{
    if (object)
        object->AddRef();
    return object;
}

IDirectDraw7* Context::GetDD() { return Handed(dd_); }
IDirect3D7* Context::GetD3D() { return Handed(d3d_); }
IDirect3DDevice7* Context::GetD3DDevice() { return Handed(device_); }
IDirectDrawSurface7* Context::GetPrimary() { return Handed(primary_); }
IDirectDrawSurface7* Context::GetZBuffer() { return Handed(zbuffer_); }
// There is one back buffer object; any index other than 0 yields null.
IDirectDrawSurface7* Context::GetBackBuffer(DWORD which) { return which == 0 ? Handed(back_) : nullptr; }

HRESULT Context::SetClearColor(D3DCOLOR color)
{
    core_->clearColor = color;
    return D3D_OK;
}

D3DCOLOR Context::GetClearColor() { return core_->clearColor; }

// Depth runs from 0 to 1. A value outside is refused and the previous one stays in force.
HRESULT Context::SetClearDepth(float z)
{
    if (z < 0 || z > 1)
        return DDERR_INVALIDPARAMS;
    core_->clearDepth = z;
    return D3D_OK;
}

// Clears the whole target with the stored colour and depth. The Lost test comes first, so a closed
// display gives DDERR_SURFACELOST here and not the device's own error.
HRESULT Context::Clear(DWORD flags)
{
    if (core_->Lost())
        return DDERR_SURFACELOST;
    return device_->Clear(0, nullptr, flags, core_->clearColor, core_->clearDepth, 0);
}

HRESULT Context::UpdateFrame(DWORD)
{
    HRESULT forced;
    // A forced result takes the place of the whole call: it is returned before the Lost test and
    // nothing is presented.
    if (TakeForcedPresent(forced))
        return forced;
    if (core_->Lost())
        return DDERR_SURFACELOST;
    HRESULT hr = core_->backend->Present();
    // A new frame shows: what was drawn into the window's DC is gone.
    if (SUCCEEDED(hr))
        WindowFramePresented(core_->target.window);
    return hr;
}

} // namespace d3d
