// scene-view EPISODE OUT.png|OUT.bmp [CAMERA]: loads an episode of the data
// set in the game folder, places both fleets on their boards (a few of them
// wrecked), renders it with the real device through one of the cameras
// (fixed1..fixed5, fly1..fly4, free) and writes the picture.
#include "engine/BitmapImage.h"
#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "scene/EpisodeView.h"

#include <platform/system.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: scene-view EPISODE OUT.png|OUT.bmp [fixed1..fixed5|fly1..fly4|free]\n");
    return 2;
}

// PNG stores its numbers with the high byte first: 13 is written as 00 00 00 0D, whatever the byte
// order of the machine.
void PutBe32(std::FILE* f, std::uint32_t v)
{
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    std::fwrite(b, 1, 4, f);
}

// Bitwise CRC-32 as PNG uses it. The result comes back without the final inversion, which the
// caller must apply.
std::uint32_t Crc(const unsigned char* p, std::size_t n, std::uint32_t c = 0xFFFFFFFF)
{
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
        // mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c;
}

// A PNG of stored (uncompressed) deflate blocks: simple, exact, no library.
bool WritePng(const char* path, int w, int h, const std::vector<std::uint32_t>& argb)
{
    std::vector<unsigned char> raw;
    for (int y = 0; y < h; ++y) {
        // Each row starts with a filter byte, 0 for unfiltered. The pixels follow as red, green,
        // blue, and the alpha byte is dropped.
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = argb[static_cast<std::size_t>(y) * w + x];
            raw.push_back(static_cast<unsigned char>(p >> 16));
            raw.push_back(static_cast<unsigned char>(p >> 8));
            raw.push_back(static_cast<unsigned char>(p));
        }
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    // The two Adler-32 sums run over the raw rows, not over the deflate blocks. Reducing at every
    // step keeps them below 65521, so nothing overflows.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so the rows are cut at 65535 bytes. A 640x480 picture
    // has 480 * 1921 = 922080 raw bytes: 14 full blocks and a last one of 4590. The at == 0 test
    // gives empty data its one final block, and the break then ends the loop.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        // Length, then its complement, low byte first: 4590 (0x11EE) gives EE 11 11 EE.
        z.push_back(static_cast<unsigned char>(n));
        z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n));
        z.push_back(static_cast<unsigned char>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        at += n;
        if (!n)
            break;
    }
    std::uint32_t adler = (b << 16) | a;
    for (int i = 3; i >= 0; --i)
        z.push_back(static_cast<unsigned char>(adler >> (8 * i)));
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    std::fwrite(sig, 1, 8, f);
    // The length counts only the data, while the CRC covers the type and the data but not the
    // length.
    auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
        PutBe32(f, static_cast<std::uint32_t>(data.size()));
        std::vector<unsigned char> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        std::fwrite(body.data(), 1, body.size(), f);
        PutBe32(f, Crc(body.data(), body.size()) ^ 0xFFFFFFFF);
    };
    std::vector<unsigned char> ihdr(13, 0);
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<unsigned char>(w >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
    }
    // 8 bits per channel, colour type 2 (RGB). The remaining three bytes stay 0, which also means
    // no interlacing.
    ihdr[8] = 8;
    ihdr[9] = 2;
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return std::fclose(f) == 0;
}

bool WriteBmp(const char* path, int w, int h, const std::vector<std::uint32_t>& argb)
{
    CBitmapImage image(w, h);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height marks the rows as top-down, the order of argb; a positive one would turn
    // the picture upside down.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    SetDIBits(screen, image.bitmap, 0, static_cast<UINT>(h), argb.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    image.SaveBmp(path);
    return true;
}

int Run(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string out = argv[2];
    std::unique_ptr<CConfig> data;
    CEpisodeView view;
    if (!StartEpisodeTool("scene-view", out, argv[1], argc > 3 ? argv[3] : "fixed4", data, view))
        return 1;
    // The frame has to be drawn before ReadBack can fetch its pixels.
    view.RenderFrame();
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    if (!view.ReadBack(pixels, w, h))
        return 1;
    // Only a lower-case .bmp after at least one other character selects BMP; anything else, x.BMP
    // included, is written as PNG.
    bool bmp = out.size() > 4 && out.compare(out.size() - 4, 4, ".bmp") == 0;
    bool ok = bmp ? WriteBmp(out.c_str(), w, h, pixels) : WritePng(out.c_str(), w, h, pixels);
    std::printf("scene-view: %s, %d objects, %d triangles, %dx%d -> %s\n", view.file.c_str(),
                static_cast<int>(view.objects.size()), Device.iPrimitives, w, h, out.c_str());
    // The objects and cameras go before the device is stopped, and pCameraHost is cleared so that
    // it does not point at a camera manager that is gone. The summary above needs view.objects, so
    // it has to come first.
    view.objects.clear();
    view.cameras.reset();
    pCameraHost = nullptr;
    StopViewDevice();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Failures thrown as int from anywhere below end in exit status 1; exceptions of other types
    // are not caught here.
    try {
        return Run(argc, argv);
    } catch (int) {
        std::fprintf(stderr, "scene-view: failed, see scene-view.log\n");
        return 1;
    }
}
