/*
 * Keeps the textures in a table of entries and fills them from JPEG, BMP, raw .t or other picture
 * files. Acquire hands out an index without reading the file; the first Bind with a device loads
 * it, either as raw pixels through FromRawImage or through the D3DX file loader. A null texture
 * pointer marks an entry as not loaded, so losing the device only needs the surfaces released.
 * Render targets have no file, so they are created again as soon as a device exists.
 */
#include "engine/TextureManager.h"

#include "engine/Device.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/TempFolder.h"

#include <platform/files.h>
#include <platform/gdi.h>
#include <wlynxjpeg.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int kMaxSide = 8192;
constexpr std::size_t kRawHeader = 128;

// Copies the bytes because p may be unaligned: the BMP fields at offsets 18 and 22 are not on
// 4-byte boundaries.
DWORD Read32(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

bool ReadRawTexture(const BYTE* data, std::size_t size, SRawImage& out)
{
    if (size < kRawHeader)
        return false;
    int format = static_cast<int>(Read32(data));
    int w = static_cast<int>(Read32(data + 8)), h = static_cast<int>(Read32(data + 12));
    DWORD pitch = Read32(data + 20);
    // Dividing by pitch avoids an overflowing product, and the earlier tests leave pitch nonzero
    // by then. A 256 x 256 picture needs pitch 1024 and at least 262144 bytes after the header;
    // extra bytes are accepted.
    if ((format != 2 && format != 3) || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
        pitch != static_cast<DWORD>(w) * 4 || (size - kRawHeader) / pitch < static_cast<std::size_t>(h))
        return false;
    out.format = format;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<std::size_t>(w) * h);
    std::memcpy(out.pixels.data(), data + kRawHeader, out.pixels.size() * 4);
    return true;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

} // namespace

bool DecodeBmpToRaw(const BYTE* data, std::size_t size, SRawImage& out)
{
    if (!data || size < 54 || data[0] != 'B' || data[1] != 'M')
        return false;
    DWORD headerSize = Read32(data + 14);
    int w = static_cast<int>(Read32(data + 18)), h = static_cast<int>(Read32(data + 22));
    int bits = data[28] | (data[29] << 8);
    // A negative height marks a BMP stored top row first; only its size matters here, since hdr
    // keeps the sign for SetDIBits.
    int rows = h < 0 ? -h : h;
    if (headerSize < 40 || headerSize > size - 14 || w <= 0 || rows <= 0 || w > kMaxSide || rows > kMaxSide)
        return false;
    out.format = 3;
    out.width = w;
    out.height = rows;
    out.pixels.assign(static_cast<std::size_t>(w) * rows, 0);
    int colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        LogPrintf("Incorrect bit format: %d bits", bits);
        return true; // black: no rows of a depth that is not known
    }
    std::size_t offset = Read32(data + 10);
    // With no stored offset the pixels are taken to follow the palette: 14 + 40 + 4 * 256 = 1078
    // for 8 bits with a 40-byte header.
    if (!offset)
        offset = 14 + headerSize + 4 * static_cast<std::size_t>(colors);
    // The description with a whole palette, zero where the file ends early.
    std::vector<BYTE> info(40 + 4 * static_cast<std::size_t>(std::max(colors, 3)), 0);
    std::memcpy(info.data(), data + 14, 40);
    // Takes no more palette than the file holds; size - 14 - headerSize cannot wrap, as headerSize
    // was checked against it.
    std::size_t palette = std::min<std::size_t>(4 * static_cast<std::size_t>(colors), size - 14 - headerSize);
    std::memcpy(info.data() + 40, data + 14 + headerSize, palette);
    auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    // A longer header is cut to its first 40 bytes, so its size must say 40 for the colour table
    // at info + 40 to be found.
    hdr->biSize = 40;
    hdr->biPlanes = 1;
    // With a 40-byte header the three bit masks stand right after it, at 54 to 65 in the file.
    // They use the room that max(colors, 3) left for them.
    if (hdr->biCompression == BI_BITFIELDS && bits == 32 && headerSize == 40 && size >= 66)
        std::memcpy(info.data() + 40, data + 54, 12);
    // BMP rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // 16 bytes.
    std::size_t rowBytes = ((static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
    UINT lines = offset < size ? static_cast<UINT>(std::min<std::size_t>((size - offset) / rowBytes, rows)) : 0;
    // Through a screen-compatible bitmap, read back as 32 bits, top row first.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, rows);
    if (lines)
        SetDIBits(screen, bitmap, 0, lines, data + offset, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    BITMAPINFO back{};
    back.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    back.bmiHeader.biWidth = w;
    back.bmiHeader.biHeight = -rows;
    back.bmiHeader.biPlanes = 1;
    back.bmiHeader.biBitCount = 32;
    back.bmiHeader.biCompression = BI_RGB;
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(rows), out.pixels.data(), &back, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return true;
}

// Clearing the pointer lets this be called again without a second Release, and tells Bind to load
// the entry anew.
void CTexture::ReleaseTexture()
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// Wraps the pixels in a system-memory surface, creates a texture of a 16-bit format and lets D3DX
// convert the pixels into its levels. The entry then holds the size and format D3DX actually gave.
void CTexture::FromRawImage(IDirect3DDevice7* device, IDirectDraw7* dd, const SRawImage& image)
{
    ReleaseTexture();
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(image.width);
    desc.dwHeight = static_cast<DWORD>(image.height);
    desc.lPitch = image.width * 4;
    // The surface uses the caller's pixels in place, so image must live until surface is released;
    // the cast is needed because lpSurface is not const.
    desc.lpSurface = const_cast<std::uint32_t*>(image.pixels.data());
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    Check(D3DXMakeDDPixelFormat(static_cast<D3DX_SURFACEFORMAT>(image.format), &desc.ddpfPixelFormat));
    IDirectDrawSurface7* surface = nullptr;
    Check(dd->CreateSurface(&desc, &surface, nullptr));
    // Requests passed by address: D3DXCreateTexture may change size, format and levels to what the
    // device can do, so the results are read back below.
    DWORD w = static_cast<DWORD>(image.width), h = static_cast<DWORD>(image.height), levels = 9;
    D3DX_SURFACEFORMAT fmt = image.format == 3 ? D3DX_SF_R5G6B5 : D3DX_SF_A4R4G4B4;
    HRESULT hr = D3DXCreateTexture(device, &creationFlags, &w, &h, &fmt, nullptr, &texture, &levels);
    if (FAILED(hr)) {
        surface->Release();
        EngineError(hr);
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    format = fmt;
    // With no count reported, counts halvings of the smaller side down to 1: 256 x 64 goes 64, 32,
    // 16, 8, 4, 2, 1, so 7 levels.
    if (!levels) {
        DWORD side = std::min(w, h);
        while (side) {
            ++levels;
            side >>= 1;
        }
    }
    mipLevels = static_cast<int>(levels);
    DWORD load = (creationFlags & D3DX_TEXTURE_NOMIPMAP) ? 1 : levels;
    for (DWORD level = 0; level < load; ++level) {
        hr = D3DXLoadTextureFromSurface(device, texture, level, surface, nullptr, nullptr, D3DX_FT_LINEAR);
        if (FAILED(hr)) {
            surface->Release();
            EngineError(hr);
        }
    }
    alpha = D3DXFormatHasAlpha(fmt);
    renderTarget = false;
    surface->Release();
}

void CTexture::Load(IDirect3DDevice7* device, IDirectDraw7* dd)
{
    std::string path = Lower(std::string("data\\maps\\") + name);
    LogString("Loading texture: ", name);
    std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot, 8);
    SRawImage image;
    if (ext == ".jpg" || ext == ".jpeg") {
        // The picture goes through a private folder, not through files
        // beside the data: a real .bmp or .tga of the same name next to the
        // JPEG must stay as it is.
        char* comment = ReadJpegComments(path.c_str());
        bool hasAlpha = comment && std::strcmp(comment, "Has alpha channel") == 0;
        Jpeg_dll_free(comment);
        CTempFolder temp;
        std::string picture = temp.File(hasAlpha ? "texture.tga" : "texture.bmp");
        if (!temp.Valid() || !ConvertFromJPEG(path.c_str(), picture.c_str()))
            FatalError("Can't decode texture: ", path.c_str());
        LoadFromFile(device, picture.c_str());
        return;
    }
    if (ext == ".t") {
        FileBytes file(path.c_str());
        if (!ReadRawTexture(file.data, file.size, image))
            FatalError("Damaged texture file: ", path.c_str());
        FromRawImage(device, dd, image);
        return;
    }
    if (ext == ".bmp") {
        std::string companion = path.substr(0, dot) + "_alpha" + path.substr(dot);
        if (FileExists(companion.c_str())) {
            SRawImage mask;
            {
                FileBytes picture(path.c_str());
                if (!DecodeBmpToRaw(picture.data, picture.size, image))
                    FatalError("Damaged texture file: ", path.c_str());
            }
            FileBytes alphaFile(companion.c_str());
            if (!DecodeBmpToRaw(alphaFile.data, alphaFile.size, mask))
                FatalError("Damaged texture file: ", companion.c_str());
            // A companion of another size is ignored.
            if (mask.width == image.width && mask.height == image.height) {
                // The mask's green byte becomes alpha: mask 0x00808080 gives 0x8000, shifted by 16
                // to 0x80000000, while the picture's colour bytes stay.
                for (std::size_t i = 0; i < image.pixels.size(); ++i)
                    image.pixels[i] = (image.pixels[i] & 0x00FFFFFF) | ((mask.pixels[i] & 0xFF00) << 16);
                // Makes FromRawImage pick the A4R4G4B4 format; left at 3, the alpha would be
                // dropped for R5G6B5.
                image.format = 2;
            }
            FromRawImage(device, dd, image);
            return;
        }
    }
    LoadFromFile(device, path.c_str());
}

void CTexture::LoadFromFile(IDirect3DDevice7* device, const char* file)
{
    // On the first load width and height are -1, passed as all-ones DWORDs; a reload asks for what
    // the last load obtained.
    DWORD w = static_cast<DWORD>(width), h = static_cast<DWORD>(height), levels = static_cast<DWORD>(mipLevels);
    D3DX_SURFACEFORMAT fmt = static_cast<D3DX_SURFACEFORMAT>(format);
    Check(D3DXCreateTextureFromFile(device, &creationFlags, &w, &h, &fmt, nullptr, &texture, &levels, file,
                                    D3DX_FT_LINEAR));
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    format = fmt;
    mipLevels = static_cast<int>(levels);
    alpha = D3DXFormatHasAlpha(fmt);
}

CTextureManager TextureManager;

CTextureManager::~CTextureManager()
{
    // The program clears the manager before the device goes; what is left at
    // exit is only freed, its surfaces died with the device.
    for (CTexture* t : textures)
        delete t;
}

void CTextureManager::Register()
{
    if (registered_)
        return;
    registered_ = true;
    Device.CreateList.Add(this, 0);
    Device.DestroyList.Add(this, 0);
}

// Finds the entry by name without regard to case, or makes one with a count of 1. The mipmaps
// argument matters only for a new entry; an existing one keeps its flags.
int CTextureManager::Acquire(const char* name, bool mipmaps)
{
    Register();
    for (int i = 0; i < textures.count; ++i) {
        CTexture* t = textures[i];
        // Render targets have an empty name, so they must be left out of the match.
        if (t && !t->renderTarget && strncasecmp(t->name, name, sizeof t->name - 1) == 0) {
            ++t->references;
            return i;
        }
    }
    auto* t = new CTexture;
    // Names longer than the field share the entry of their first 63 characters.
    std::strncpy(t->name, name, sizeof t->name - 1);
    t->creationFlags = mipmaps ? 0 : D3DX_TEXTURE_NOMIPMAP;
    for (int i = 0; i < textures.count; ++i)
        if (!textures[i]) {
            textures[i] = t;
            return i;
        }
    return textures.Append(t);
}

// Only lowers the count: at zero the entry and its surface stay, so a later Acquire of the name
// still finds the same index, until Clear.
void CTextureManager::Release(int index)
{
    if (CTexture* t = Get(index))
        --t->references;
}

// Deletes each entry whatever its count, so indices held elsewhere become invalid.
void CTextureManager::Clear()
{
    for (CTexture* t : textures) {
        if (t) {
            t->ReleaseTexture();
            delete t;
        }
    }
    textures.count = 0;
    // Indices now name nothing: the next bind must not be skipped as "already bound".
    Device.iCurrentTexture = -1;
}

void CTextureManager::Bind(int index)
{
    if (index == Device.iCurrentTexture)
        return;
    CTexture* t = Get(index);
    // A bad index is recorded as -1, the same as no texture.
    Device.iCurrentTexture = t ? index : -1;
    if (!pD3DDevice)
        return;
    if (t && !t->texture && !t->renderTarget)
        t->Load(pD3DDevice, pDD);
    HRESULT hr = pD3DDevice->SetTexture(0, t ? t->texture : nullptr);
    if (FAILED(hr))
        EngineError(hr);
}

// Without a device the entry just records the request, and OnDeviceCreate makes the texture later.
// With one, the size, format and levels obtained replace those asked for.
int CTextureManager::CreateRenderTarget(int width, int height, int format)
{
    Register();
    auto* t = new CTexture;
    t->renderTarget = true;
    t->creationFlags = D3DX_TEXTURE_NOMIPMAP;
    t->width = width;
    t->height = height;
    t->format = format;
    if (pD3DDevice) {
        DWORD w = static_cast<DWORD>(width), h = static_cast<DWORD>(height), levels = 1;
        D3DX_SURFACEFORMAT fmt = static_cast<D3DX_SURFACEFORMAT>(format);
        Check(D3DXCreateTexture(pD3DDevice, &t->creationFlags, &w, &h, &fmt, nullptr, &t->texture, &levels));
        t->width = static_cast<int>(w);
        t->height = static_cast<int>(h);
        t->format = fmt;
        t->mipLevels = static_cast<int>(levels);
    }
    for (int i = 0; i < textures.count; ++i)
        if (!textures[i]) {
            textures[i] = t;
            return i;
        }
    return textures.Append(t);
}

void CTextureManager::OnDeviceCreate()
{
    if (!pD3DDevice)
        return;
    for (CTexture* t : textures) {
        // File textures wait for their next Bind; a target comes back without its former picture,
        // so its user must draw it again.
        if (!t || !t->renderTarget)
            continue;
        t->ReleaseTexture();
        DWORD w = static_cast<DWORD>(t->width), h = static_cast<DWORD>(t->height), levels = 1;
        D3DX_SURFACEFORMAT fmt = static_cast<D3DX_SURFACEFORMAT>(t->format);
        Check(D3DXCreateTexture(pD3DDevice, &t->creationFlags, &w, &h, &fmt, nullptr, &t->texture, &levels));
    }
}

// Entries and indices survive; resetting iCurrentTexture keeps the next Bind from returning early
// with nothing set.
void CTextureManager::OnDeviceDestroy()
{
    for (CTexture* t : textures)
        if (t)
            t->ReleaseTexture();
    Device.iCurrentTexture = -1;
}
