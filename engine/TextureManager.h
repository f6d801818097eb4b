// CTextureManager: every texture of the game, one instance beside the render
// device (TextureManager). Users acquire a texture by file name (under
// data\maps\) and get an index; one name shares one entry with a reference
// count. Files are read the first time a texture is bound; when the device
// goes, every texture is released and loads again at its next bind. The
// texture on stage 0 is the device's iCurrentTexture.
#pragma once

#include "engine/DynArray.h"
#include "engine/Registrator.h"

#include <platform/d3dx.h>

#include <cstdint>
#include <vector>

// Pixels in the layout of a .t file: rows top first, blue, green, red and an
// alpha (format 2) or unused (format 3) byte.
struct SRawImage {
    int format = 3;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

class CTexture {
public:
    // Loads the file by its extension (JPEG, BMP with an "_alpha" companion,
    // raw .t, else the D3DX loader) onto the device.
    void Load(IDirect3DDevice7* device, IDirectDraw7* directDraw);
    void FromRawImage(IDirect3DDevice7* device, IDirectDraw7* directDraw, const SRawImage& image);
    void ReleaseTexture();
    // The D3DX loader, with the entry's size, format and levels asked for and obtained.
    void LoadFromFile(IDirect3DDevice7* device, const char* file);

    char name[64] = {};
    int references = 1;
    int format = 0;
    IDirectDrawSurface7* texture = nullptr;
    int width = -1;
    int height = -1;
    int mipLevels = 0;
    DWORD creationFlags = 0;
    bool renderTarget = false;
    bool alpha = false;
};

class CTextureManager : public CDeviceCreateListener, public CDeviceDestroyListener {
public:
    CTextureManager() = default;
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;
    ~CTextureManager() override;

    int Acquire(const char* name, bool mipmaps);
    void Release(int index);
    void Clear();
    // Sets stage 0 to the texture, loading it first when needed; -1 clears the stage.
    void Bind(int index);
    int CreateRenderTarget(int width, int height, int format);

    void OnDeviceCreate() override;
    void OnDeviceDestroy() override;

    int Count() const { return textures.count; }
    CTexture* Get(int index) { return index >= 0 && index < textures.count ? textures[index] : nullptr; }

private:
    // Joins the device's create and destroy lists (priority 0) on first use,
    // since the device is another global built in no known order.
    void Register();

    CDynArray<CTexture*> textures;
    bool registered_ = false;
};

extern CTextureManager TextureManager;

// A .bmp file as raw pixels; false when its header cannot be read.
bool DecodeBmpToRaw(const BYTE* data, std::size_t size, SRawImage& out);
