/*
 * Saves a drawing surface as a numbered JPEG under data\screens. SaveScreenshot finds a free name,
 * locks the surface and copies its pixels into a SurfacePixels buffer in one common format. That
 * buffer then serves as the target of a device context, from which a bitmap is captured and
 * written out.
 */
#include "game/Screenshot.h"

#include <platform/ddraw.h>
#include <platform/files.h>
#include <platform/gdi.h>

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "engine/BitmapImage.h"
#include "engine/Log.h"

namespace {

constexpr int kMaxScreenshots = 10000; // what four digits can number

// A locked surface's pixels as 0x00RRGGBB, top row first, for a DC to copy.
class SurfacePixels final : public GdiTarget {
public:
    // Expects a locked surface with 16, 24 or 32 bits per pixel, which the caller checks. The
    // pixels are copied, so the surface may be unlocked right afterwards.
    SurfacePixels(const DDSURFACEDESC2& desc) : width(static_cast<int>(desc.dwWidth)),
                                                height(static_cast<int>(desc.dwHeight))
    {
        pixels.resize(static_cast<std::size_t>(width) * height);
        const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
        const int bytes = static_cast<int>(f.dwRGBBitCount / 8);
        const auto* base = static_cast<const unsigned char*>(desc.lpSurface);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Rows are stepped by the pitch, which can be larger than width * bytes.
                const unsigned char* p = base + static_cast<std::ptrdiff_t>(y) * desc.lPitch + x * bytes;
                DWORD v = 0;
                for (int i = 0; i < bytes && i < 4; ++i)
                    v |= static_cast<DWORD>(p[i]) << (8 * i);
                pixels[static_cast<std::size_t>(y) * width + x] =
                    Channel(v, f.dwRBitMask) << 16 | Channel(v, f.dwGBitMask) << 8 | Channel(v, f.dwBBitMask);
            }
    }
    GdiPixels Pixels() override { return {pixels.data(), width, height, width}; }
    void Release(bool) override {}

private:
    // One channel scaled to eight bits.
    static DWORD Channel(DWORD v, DWORD mask)
    {
        // An empty mask would give the search for its lowest bit nothing to stop at.
        if (!mask)
            return 0;
        int shift = 0;
        while (!(mask & (1u << shift)))
            ++shift;
        const DWORD max = mask >> shift;
        // For a five-bit red mask 0xF800 the shift is 11 and max is 31, so a value of 16 becomes
        // 16 * 255 / 31 = 131, and 31 becomes 255.
        return ((v & mask) >> shift) * 255 / max;
    }

    int width;
    int height;
    std::vector<std::uint32_t> pixels;
};

} // namespace

// Returns the first name that cannot be opened for reading, so gaps are filled: with 0000 and 0002
// present it gives 0001. The result is empty when all numbers are taken.
std::string NextScreenshotName()
{
    for (int n = 0; n < kMaxScreenshots; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "data\\screens\\screen%04d.jpg", n);
        std::FILE* f = OpenFile(name, "rb");
        if (!f)
            return name;
        std::fclose(f);
    }
    return {};
}

bool SaveScreenshot(IDirectDrawSurface7* surface)
{
    if (!surface)
        return false;
    // The parent comes first; a directory that already exists just makes the call fail, which is
    // ignored.
    mkdir(ResolvePath("data").c_str(), 0755);
    mkdir(ResolvePath("data\\screens").c_str(), 0755);
    const std::string name = NextScreenshotName();
    if (name.empty()) {
        LogLine("! No screenshot name left");
        return false;
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_READONLY | DDLOCK_WAIT, nullptr)))
        return false;
    // Smaller depths are refused, as their pixels may be palette indices without channel masks.
    const bool readable = desc.lpSurface && (desc.ddpfPixelFormat.dwRGBBitCount == 16 ||
                                             desc.ddpfPixelFormat.dwRGBBitCount == 24 ||
                                             desc.ddpfPixelFormat.dwRGBBitCount == 32);
    if (!readable) {
        surface->Unlock(nullptr);
        return false;
    }
    // The copy must be complete before Unlock, after which lpSurface is no longer valid.
    SurfacePixels pixels(desc);
    surface->Unlock(nullptr);
    HDC dc = CreateTargetDC(&pixels);
    auto* image = new CBitmapImage(static_cast<int>(desc.dwWidth), static_cast<int>(desc.dwHeight));
    image->CaptureClient(dc, image->width, image->height);
    DeleteDC(dc);
    image->SaveJpeg(name.c_str());
    delete image;
    return true;
}
