// CEngineFont: text from a bitmap font (.fnt: up to 256 glyphs as rectangles
// on one or more textures). Each OutText turns its characters at once into
// screen quads, batched per texture; the owner draws every batch in one go
// from its render pass (OnRender), which also empties the queue. Quads are
// shaded from the text colour at the top to half its brightness at the bottom.
#pragma once

#include "engine/DynArray.h"
#include "engine/Registrator.h"

#include <platform/types.h>

#include <cstddef>

#pragma pack(push, 1)
// One glyph of a .fnt file; present 0 means the font has none for the code.
struct SFontGlyph {
    BYTE present;
    std::int32_t texture;
    float uLeft, uRight, vTop, vBottom;
    float width, height; // font units
    BYTE unused[4];
};
#pragma pack(pop)
static_assert(sizeof(SFontGlyph) == 33);

// File layout: texture count, 256 glyphs, 32 bytes not read, then the texture
// names (under data\maps\), 32 bytes each with the NUL inside.
constexpr std::size_t kFontGlyphsOffset = 4;
constexpr std::size_t kFontNamesOffset = 8484;
constexpr std::size_t kFontNameSize = 32;
// More textures than any font needs; it bounds what a damaged count can ask for.
constexpr int kFontMaxTextures = 256;

struct STextEntry {
    char text[256];
    float x, y, size;
    DWORD color;
};
static_assert(sizeof(STextEntry) == 272);

// Pre-transformed, coloured, one texture set (format 0x1C4).
struct SFontVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};
static_assert(sizeof(SFontVertex) == 32);
constexpr DWORD kFontVertexFormat = 0x1C4;

class CEngineFont : public CRenderListener, public CDeviceCreateListener, public CDeviceDestroyListener {
public:
    // Shared by every batch: quad q is (4q, 4q+1, 4q+2) and (4q+3, 4q+2, 4q+1).
    static constexpr int kIndexedQuads = 0x8000;
    // 16-bit indices reach this many quads' vertices in one draw.
    static constexpr int kQuadsPerDraw = 0x4000;

    CEngineFont();
    explicit CEngineFont(const char* file);
    CEngineFont(const CEngineFont&) = delete;
    CEngineFont& operator=(const CEngineFont&) = delete;
    ~CEngineFont() override;

    // A missing or damaged file is logged and leaves the font empty.
    void Load(const char* file);
    // printf rules; callers pass text as an argument ("%s"), never as the
    // format. Returns the characters queued (at most 255).
    int OutText(float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Pixels the text takes at the current size.
    float GetTextWidth(const char* text) const;

    // Draws every batch, the last texture first, and empties the queue.
    void OnRender() override;
    void OnDeviceCreate() override;
    void OnDeviceDestroy() override;

    // The glyph of a code; false when the font has none.
    bool Glyph(unsigned char code, SFontGlyph& out) const;
    int TextureCount() const { return iTextures; }
    const CDynArray<SFontVertex>& Batch(int texture) const { return pBatches[texture]; }

    DWORD dwColor = 0xFFFFFFFF;
    // Text height as a fraction of the screen height.
    float fSize = 0.05f;
    bool bLoaded = false;
    CDynArray<STextEntry> Texts;

private:
    void Unload();
    void BuildQuads(const STextEntry& entry);

    WORD* pIndices = nullptr;
    // The file's bytes, always our own copy (archive bytes die with the archive).
    BYTE* pFontData = nullptr;
    int iTextures = 0;
    CDynArray<SFontVertex>* pBatches = nullptr;
    int* piTextures = nullptr;
    bool bAcquired = false;
};
