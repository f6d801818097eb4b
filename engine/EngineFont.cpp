/*
 * Turns strings into textured screen quads and draws them from a bitmap font file kept in memory.
 * Load checks the whole file once, and later glyph reads count on that check. OutText and
 * BuildQuads fill one vertex batch per texture; OnRender draws and empties them, so text must be
 * queued again for each pass. The textures are held only while bAcquired is set, which follows the
 * device's create and destroy events.
 */
#include "engine/EngineFont.h"

#include "engine/Device.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The count, the glyph table and the names must all be inside the file; a
// present glyph must name one of the textures and have a size to scale by.
bool ValidFont(const BYTE* data, std::size_t size, int& textures)
{
    // Everything up to the names must exist before the count is read: 4 bytes, 256 glyphs of 33
    // and 32 unread bytes make 8484. With two textures the next check asks for 8484 + 64 = 8548.
    if (size < kFontNamesOffset)
        return false;
    std::int32_t n;
    std::memcpy(&n, data, 4);
    if (n < 1 || n > kFontMaxTextures || size < kFontNamesOffset + static_cast<std::size_t>(n) * kFontNameSize)
        return false;
    for (int c = 0; c < 256; ++c) {
        SFontGlyph g;
        std::memcpy(&g, data + kFontGlyphsOffset + static_cast<std::size_t>(c) * sizeof g, sizeof g);
        if (!g.present)
            continue;
        // Height is a divisor in BuildQuads and GetTextWidth, so zero is refused, while a width of
        // zero passes. The texture number later indexes pBatches with no further check.
        if (g.texture < 0 || g.texture >= n || !std::isfinite(g.width) || !std::isfinite(g.height) ||
            !(g.height > 0) || !(g.width >= 0) || !std::isfinite(g.uLeft) || !std::isfinite(g.uRight) ||
            !std::isfinite(g.vTop) || !std::isfinite(g.vBottom))
            return false;
    }
    for (int i = 0; i < n; ++i) {
        const char* name = reinterpret_cast<const char*>(data + kFontNamesOffset + i * kFontNameSize);
        std::size_t length = strnlen(name, kFontNameSize);
        if (length == 0 || length == kFontNameSize)
            return false;
    }
    textures = n;
    return true;
}

} // namespace

CEngineFont::CEngineFont()
{
    pIndices = new WORD[kIndexedQuads * 6];
    // BuildQuads stores a quad as bottom left, top left, bottom right, top right. Quad 1 gives 4,
    // 5, 6 and 7, 6, 5: two triangles that both run clockwise on the screen.
    for (int q = 0; q < kIndexedQuads; ++q) {
        WORD b = static_cast<WORD>(4 * q);
        WORD* i = pIndices + 6 * q;
        i[0] = b;
        i[1] = static_cast<WORD>(b + 1);
        i[2] = static_cast<WORD>(b + 2);
        i[3] = static_cast<WORD>(b + 3);
        i[4] = static_cast<WORD>(b + 2);
        i[5] = static_cast<WORD>(b + 1);
    }
    Device.CreateList.Add(this, Monitor::kPriorityDefault);
    Device.DestroyList.Add(this, Monitor::kPriorityDefault);
}

// The delegated constructor has finished by now, so if Load throws, the destructor still runs and
// takes the font off both device lists.
CEngineFont::CEngineFont(const char* file) : CEngineFont()
{
    Load(file);
}

CEngineFont::~CEngineFont()
{
    Unload();
    Device.CreateList.Remove(this);
    Device.DestroyList.Remove(this);
    delete[] pIndices;
}

void CEngineFont::Unload()
{
    OnDeviceDestroy();
    delete[] piTextures;
    delete[] pBatches;
    std::free(pFontData);
    piTextures = nullptr;
    pBatches = nullptr;
    pFontData = nullptr;
    iTextures = 0;
    bLoaded = false;
}

void CEngineFont::Load(const char* file)
{
    Unload();
    if (!FileExists(file)) {
        LogString("CEngineFont::Load -> file not found", file);
        return;
    }
    DWORD size = 0;
    bool owned = false;
    BYTE* data = LoadFile(file, size, owned);
    int textures = 0;
    if (!ValidFont(data, size, textures)) {
        LogString("CEngineFont::Load -> damaged font file", file);
        if (owned)
            std::free(data);
        return;
    }
    if (owned) {
        pFontData = data;
    } else {
        pFontData = static_cast<BYTE*>(std::malloc(size));
        if (!pFontData)
            return;
        std::memcpy(pFontData, data, size);
    }
    bLoaded = true;
    iTextures = textures;
    pBatches = new CDynArray<SFontVertex>[textures];
    piTextures = new int[textures];
    std::fill(piTextures, piTextures + textures, -1);
    // Acquires the textures at once instead of waiting for the next create event; bAcquired makes
    // a later create event do nothing.
    OnDeviceCreate();
}

bool CEngineFont::Glyph(unsigned char code, SFontGlyph& out) const
{
    if (!pFontData)
        return false;
    // The record is packed and may sit anywhere: read it through a copy.
    std::memcpy(&out, pFontData + kFontGlyphsOffset + static_cast<std::size_t>(code) * sizeof out, sizeof out);
    return out.present != 0;
}

void CEngineFont::OnDeviceCreate()
{
    if (!pFontData || bAcquired)
        return;
    for (int i = iTextures - 1; i >= 0; --i)
        piTextures[i] = TextureManager.Acquire(
            reinterpret_cast<const char*>(pFontData + kFontNamesOffset + i * kFontNameSize), false);
    bAcquired = true;
}

void CEngineFont::OnDeviceDestroy()
{
    // Once per acquisition: the destructor after a device loss releases nothing more.
    if (!bAcquired)
        return;
    for (int i = iTextures - 1; i >= 0; --i)
        TextureManager.Release(piTextures[i]);
    bAcquired = false;
}

int CEngineFont::OutText(float x, float y, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0)
        buffer[0] = 0;
    STextEntry entry{};
    std::memcpy(entry.text, buffer, std::min(std::strlen(buffer), sizeof entry.text - 1));
    entry.x = x;
    entry.y = y;
    entry.size = fSize;
    entry.color = dwColor;
    Texts.Append(entry);
    if (pFontData && entry.text[0])
        BuildQuads(entry);
    return static_cast<int>(std::strlen(entry.text));
}

void CEngineFont::BuildQuads(const STextEntry& e)
{
    // x and y run from -1 at the left and top to 1 at the right and bottom. At 800 by 600, x = 0
    // gives (0 + 1) * 400 = 400 and size 0.05 gives 30 pixels of height.
    int halfW = Device.iWidth / 2, halfH = Device.iHeight / 2;
    float pen = (e.x + 1) * static_cast<float>(halfW);
    float top = (e.y + 1) * static_cast<float>(halfH);
    float pixels = static_cast<float>(Device.iHeight) * e.size;
    float bottom = top + pixels;
    DWORD topColor = e.color;
    // Halves red, green and blue in one shift; the mask drops the bit each channel hands to the
    // one below, and alpha is kept. 0xFFFFFFFF becomes 0xFF7F7F7F.
    DWORD bottomColor = (e.color & 0xFF000000u) | ((e.color >> 1) & 0x007F7F7Fu);
    float k = 0, last = -1;
    for (const char* p = e.text; *p; ++p) {
        SFontGlyph g;
        if (!Glyph(static_cast<unsigned char>(*p), g)) {
            // A code without a glyph leaves a gap of 0.65 times the width of the last glyph
            // placed, or of the text height when none came before: 19.5 pixels for a height of 30.
            pen += 0.65f * (last >= 0 ? last : pixels);
            continue;
        }
        // The first glyph found sets the scale for the whole string; later glyphs take their width
        // from it and share the same top and bottom.
        if (k == 0) {
            k = pixels / g.height;
            bottom = top + g.height * k;
        }
        float w = g.width * k;
        const SFontVertex quad[4] = {
            {pen, bottom, 0.0001f, 0.9999f, bottomColor, bottomColor, g.uLeft, g.vBottom},
            {pen, top, 0.0001f, 0.9999f, topColor, topColor, g.uLeft, g.vTop},
            {pen + w, bottom, 0.0001f, 0.9999f, bottomColor, bottomColor, g.uRight, g.vBottom},
            {pen + w, top, 0.0001f, 0.9999f, topColor, topColor, g.uRight, g.vTop},
        };
        CDynArray<SFontVertex>& batch = pBatches[g.texture];
        for (const SFontVertex& v : quad)
            batch.Append(v);
        pen += w;
        last = w;
    }
}

float CEngineFont::GetTextWidth(const char* text) const
{
    if (!text)
        return 0;
    float w = fSize * static_cast<float>(Device.iHeight), scale = 0, sum = 0;
    // Goes from the last character to the first, so the scale comes from the last glyph present,
    // and a missing code takes 0.65 of the glyph after it. With w = 30, a glyph 8 wide and 16 high
    // gives scale 1.875 and width 15; a missing code before it adds 9.75.
    for (std::size_t i = std::strlen(text); i-- > 0;) {
        SFontGlyph g;
        if (!Glyph(static_cast<unsigned char>(text[i]), g)) {
            sum += 0.65f * w;
            continue;
        }
        if (scale == 0)
            scale = w / g.height;
        w = scale * g.width;
        sum += w;
    }
    return sum;
}

void CEngineFont::OnRender()
{
    for (int t = iTextures - 1; t >= 0; --t) {
        // Between the device's going and its return the textures are not ours.
        if (!bAcquired) {
            pBatches[t].count = 0;
            continue;
        }
        TextureManager.Bind(piTextures[t]);
        CDynArray<SFontVertex>& batch = pBatches[t];
        // In steps that the 16-bit shared indices can address.
        for (int first = 0; pD3DDevice && first < batch.count; first += 4 * kQuadsPerDraw) {
            // The indices count from batch.data + first, so each step reuses the table from its
            // start. A full step is 65536 vertices and 98304 indices.
            int vertices = std::min(batch.count - first, 4 * kQuadsPerDraw);
            HRESULT hr = pD3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kFontVertexFormat, batch.data + first,
                                                          static_cast<DWORD>(vertices), pIndices,
                                                          static_cast<DWORD>(vertices * 6 / 4), 0);
            if (FAILED(hr))
                EngineError(hr);
        }
        batch.count = 0;
    }
    Texts.count = 0;
}
