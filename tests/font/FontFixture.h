// A scratch game folder with a small hand-made font, and the render device on
// the null backend (800 x 600) or OpenGL.
#pragma once

#include "engine/Device.h"
#include "engine/EngineFont.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "scene/EpisodeView.h"
#include "tests/TestTemp.h"

#include <platform/d3dbackend.h>
#include <platform/window.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <functional>
#include <vector>

namespace fonttest {

namespace fs = std::filesystem;

// Stores v low byte first whatever the host's byte order: 0x12345678 goes in as 78 56 34 12. The
// vector is not grown, so four bytes must already exist from at on.
inline void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A bottom-up 24-bit .bmp; colour(x, y) gives 0xRRGGBB with y from the top.
inline std::vector<unsigned char> Bmp(int w, int h, const std::function<std::uint32_t(int, int)>& colour)
{
    // Rows of a .bmp are padded to a multiple of four bytes: a width of 5 gives (120 + 31) / 32 =
    // 4 words, so 16 bytes, of which 15 hold pixels.
    std::size_t row = ((static_cast<std::size_t>(w) * 24 + 31) / 32) * 4;
    std::vector<unsigned char> b(54 + row * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(w));
    Put32(b, 22, static_cast<std::uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Row 0 of the file is the lowest of the picture, so y is turned over before the
            // colour is asked for.
            std::uint32_t c = colour(x, h - 1 - y);
            unsigned char* p = &b[54 + row * y + 3 * x];
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c >> 16);
        }
    return b;
}

struct GlyphSpec {
    unsigned char code;
    int texture;
    float width, height;
};

// A .fnt with the given textures and glyphs (uv: the glyph's code / 256 wide).
inline std::vector<unsigned char> FontBytes(const std::vector<std::string>& textures,
                                            const std::vector<GlyphSpec>& glyphs)
{
    // The buffer ends right after the last name and starts as zeros, so a code without a spec
    // keeps present at 0.
    std::vector<unsigned char> b(kFontNamesOffset + textures.size() * kFontNameSize, 0);
    Put32(b, 0, static_cast<std::uint32_t>(textures.size()));
    for (const GlyphSpec& s : glyphs) {
        SFontGlyph g{};
        g.present = 1;
        g.texture = s.texture;
        g.uLeft = s.code / 256.0f;
        g.uRight = (s.code + 1) / 256.0f;
        g.vTop = 0.25f;
        g.vBottom = 0.75f;
        g.width = s.width;
        g.height = s.height;
        // The slot follows from the code, not from the order in the list, so a code given twice
        // keeps the later glyph.
        std::memcpy(b.data() + kFontGlyphsOffset + s.code * sizeof g, &g, sizeof g);
    }
    // The zeros left in the slot end the name, so it has to be shorter than kFontNameSize.
    for (std::size_t i = 0; i < textures.size(); ++i)
        std::memcpy(b.data() + kFontNamesOffset + i * kFontNameSize, textures[i].c_str(), textures[i].size());
    return b;
}

// A raw .t texture, format 2, every pixel white and opaque.
inline std::vector<unsigned char> WhiteTexture(int side)
{
    std::vector<unsigned char> b(128 + static_cast<std::size_t>(side) * side * 4, 0xFF);
    // The fill above set every byte to 0xFF, so the 128 header bytes are zeroed before the fields
    // go in. Side 4 gives 128 + 64 = 192 bytes.
    std::fill(b.begin(), b.begin() + 128, 0);
    Put32(b, 0, 2);
    Put32(b, 8, static_cast<std::uint32_t>(side));
    Put32(b, 12, static_cast<std::uint32_t>(side));
    Put32(b, 20, static_cast<std::uint32_t>(side) * 4);
    return b;
}

inline void WriteFile(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is closed when the statement ends and can be read at
    // once.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadText(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, and a search in it then finds
    // nothing.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Folder : public ::testing::Test {
protected:
    // A scratch folder as the working directory, the device on the null backend.
    void StartNull()
    {
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        dir = UniqueTempPath("font");
        fs::remove_all(dir);
        fs::create_directories(dir / "data" / "maps");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Set only once chdir has worked, so that TearDown does not try to return from a move that
        // did not happen.
        moved = true;
        // A relative name, so the log lands in the scratch folder entered above, where the tests
        // read it back.
        LogCreate("test.log");
        WindowForceHeadless(true);
        WindowSetHeadlessDesktop(1280, 1024);
        RenderNullSetDisplay(RenderNullDefaultDisplay());
        ASSERT_TRUE(StartViewDevice(RenderBackend::Null, 800));
        RenderNullClearCalls();
    }
    // The game folder as the working directory, the device on OpenGL.
    void StartGl(int width)
    {
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(KELVOR_BIN_DIR), 0);
        moved = true;
        LogCreate(UniqueTempPath("font_gl.log").c_str());
        ASSERT_TRUE(StartViewDevice(RenderBackend::GL, width));
    }
    void TearDown() override
    {
        // The device stops while its folder is still the working directory; then the process
        // leaves the folder, and only then is it deleted.
        if (started())
            StopViewDevice();
        if (moved) {
            ASSERT_EQ(chdir(cwd), 0);
        }
        // Only StartNull sets dir, so a run on OpenGL leaves the game folder alone.
        if (!dir.empty())
            fs::remove_all(dir);
    }
    // Either handle is enough, so a start that failed halfway is still taken down.
    static bool started() { return Device.hWnd != nullptr || pD3DDevice != nullptr; }

    char cwd[4096] = {};
    bool moved = false;
    fs::path dir;
};

// The game folder and OpenGL at a width, with a view that sets the game's
// render states and reads the frame back.
template <int Width>
class GlFolder : public Folder {
protected:
    static constexpr int kW = Width;
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartGl(kW)); }
    void TearDown() override
    {
        view.objects.clear();
        view.cameras.reset();
        pCameraHost = nullptr;
        Folder::TearDown();
    }
    CEpisodeView view;
};

} // namespace fonttest
