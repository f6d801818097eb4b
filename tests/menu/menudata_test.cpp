// The shipped menu pictures: every file the dialogs load exists at the size
// their control tables need, and the masks are what the painter and the
// outlines expect.
#include "engine/BitmapImage.h"

#include <platform/window.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One row of the table below: a path under menudata and the width and height in pixels that the
// loaded image must report.
struct Picture {
    const char* path;
    int w, h;
};

// Paths are relative to the menudata folder, which the size test puts in front. A mask has to
// match its picture pixel for pixel, so a pair such as play.jpg and play_alpha.bmp carries the
// same 315 by 192; change both rows together.
const Picture kPictures[] = {
    {"main\\pic1.jpg", 1024, 768},       {"main\\pic2.jpg", 1024, 768},
    {"main\\play.jpg", 315, 192},        {"main\\play_alpha.bmp", 315, 192},
    {"main\\net.jpg", 315, 192},         {"main\\net_alpha.bmp", 315, 192},
    {"main\\web.jpg", 315, 192},         {"main\\web_alpha.bmp", 315, 192},
    {"main\\options.jpg", 315, 192},     {"main\\options_alpha.bmp", 315, 192},
    {"main\\return.jpg", 315, 192},      {"main\\return_alpha.bmp", 315, 192},
    {"main\\leave.jpg", 315, 192},       {"main\\leave_alpha.bmp", 315, 192},
    {"main\\about.jpg", 424, 470},       {"main\\error.jpg", 588, 320},
    {"main\\error-alpha.jpg", 588, 320}, {"main\\ok.jpg", 98, 120},
    {"options\\alpha.bmp", 600, 540},    {"options\\normal.jpg", 600, 540},
    {"options\\ok.jpg", 100, 123},       {"options\\cancel.jpg", 147, 123},
    {"options\\sndleft.jpg", 28, 90},    {"options\\sndright.jpg", 28, 90},
    {"options\\musleft.jpg", 28, 90},    {"options\\musright.jpg", 28, 90},
    {"options\\choosleft.jpg", 28, 90},  {"options\\choosright.jpg", 28, 90},
    {"options\\sndvol.jpg", 200, 90},    {"options\\musicvol.jpg", 200, 90},
    {"options\\fullscreen.jpg", 41, 82}, {"options\\low.jpg", 75, 90},
    {"options\\high.jpg", 75, 90},       {"options\\640.jpg", 95, 90},
    {"options\\800.jpg", 95, 90},        {"options\\1024.jpg", 95, 90},
    {"options\\11.jpg", 74, 90},         {"options\\22.jpg", 74, 90},
    {"options\\44.jpg", 74, 90},         {"play\\alpha.bmp", 600, 440},
    {"play\\normal.jpg", 600, 440},      {"play\\ok.jpg", 98, 120},
    {"play\\cancel.jpg", 144, 120},      {"play\\human.jpg", 101, 87},
    {"play\\computer.jpg", 101, 87},     {"play\\sail.jpg", 140, 75},
    {"play\\fantasy.jpg", 140, 75},      {"play\\nova.jpg", 140, 75},
    {"play\\space.jpg", 140, 75},        {"play\\autoset.jpg", 39, 78},
    {"network\\alpha.bmp", 600, 440},    {"network\\normal.jpg", 600, 440},
    {"network\\normal1.jpg", 600, 440},  {"network\\ok.jpg", 98, 120},
    {"network\\cancel.jpg", 144, 120},   {"network\\Local.jpg", 38, 76},
    {"network\\internet.jpg", 38, 76},   {"network\\join.jpg", 38, 76},
    {"network\\originate.jpg", 38, 76},  {"network\\playlist.jpg", 472, 590},
    {"network\\playlist-alpha.bmp", 472, 590},
};

class MenuData : public ::testing::Test {
protected:
    // The picture paths are relative, so the working directory must be the binary folder before
    // anything loads. A failed chdir is fatal here and the test body does not run.
    void SetUp() override { ASSERT_EQ(chdir(KELVOR_BIN_DIR), 0); }
};

// Copies the image's bitmap into 32-bit pixels, one element each, with no row padding to skip.
// Pixel (x, y) is therefore at y * width + x.
std::vector<std::uint32_t> Pixels(CBitmapImage& image)
{
    std::vector<std::uint32_t> out(static_cast<std::size_t>(image.width) * image.height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    // A negative height asks GetDIBits for top-down rows, so element 0 is the top left corner.
    // With a positive height the rows would arrive bottom-up and the fixed indices used by the
    // outline checks would name other pixels.
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, image.bitmap, 0, static_cast<UINT>(image.height), out.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return out;
}

TEST_F(MenuData, EveryPictureHasTheSizeItsDialogNeeds)
{
    for (const Picture& p : kPictures) {
        const std::string path = std::string("menudata\\") + p.path;
        CBitmapImage image(path.c_str());
        // EXPECT rather than ASSERT, so one run reports every picture whose size is off, each with
        // its path.
        EXPECT_EQ(image.width, p.w) << path;
        EXPECT_EQ(image.height, p.h) << path;
    }
}

TEST_F(MenuData, ButtonMasksHaveSoftEdgesAndOutlinesAreClean)
{
    CBitmapImage mask("menudata\\main\\play_alpha.bmp");
    // Collects the distinct grey levels of the mask. The lowest byte of a pixel is enough, since
    // the three channels of a grey are equal.
    std::set<std::uint32_t> greys;
    for (std::uint32_t px : Pixels(mask))
        greys.insert(px & 0xFF);
    EXPECT_TRUE(greys.count(0)) << "transparent around the plate";
    EXPECT_TRUE(greys.count(177) || *greys.rbegin() >= 177) << "the plate shows alone";
    int soft = 0;
    // Counts different levels strictly between 16 and 177, not pixels: a hard-edged mask holding
    // just 0 and 255 would give 0, while a smooth ramp gives one for each level it passes through.
    for (std::uint32_t g : greys)
        soft += g > 16 && g < 177;
    EXPECT_GT(soft, 20) << "anti-aliased edges and shadow";

    // The message box's outline is a JPEG: its corners must decode to black.
    CBitmapImage outline("menudata\\main\\error-alpha.jpg");
    const auto px = Pixels(outline);
    // The four corners of a 588 by 320 image: 0 is top left, 587 top right, 588 * 319 = 187572
    // bottom left and 588 * 320 - 1 = 188159 bottom right. The 0xFFFFFF mask leaves the unused
    // fourth byte out of the comparison.
    for (int i : {0, 587, 588 * 319, 588 * 320 - 1})
        EXPECT_EQ(px[static_cast<std::size_t>(i)] & 0xFFFFFF, 0u) << i;
    // Row 160, column 294 is the middle of the picture. It must not be black, or an entirely black
    // image would pass the corner checks.
    EXPECT_NE(px[static_cast<std::size_t>(160 * 588 + 294)] & 0xFFFFFF, 0u);

    HCURSOR hand = LoadCursorFromFile("menudata\\main\\hand.cur");
    EXPECT_NE(hand, nullptr);
    if (hand)
        DestroyCursor(hand);
}

} // namespace

namespace {

// Runs nm on the library's dynamic symbol table and returns its text. The single quotes keep a
// folder name with spaces in one shell argument, and nm's own error messages are dropped, so a
// library it cannot read gives an empty string.
std::string Symbols(const char* options)
{
    std::string out;
    FILE* p = popen(("nm -D " + std::string(options) + " '" KELVOR_BIN_DIR "/libprandel.so' 2>/dev/null").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    // The buffer is not null-terminated, so the byte count from fread decides how much is
    // appended; a count of 0 ends the loop.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Its own image class must never bind to the game's (another layout), and
// the game's members are looked up by name, not linked.
TEST(MenuLibrary, ExportsItsEntryPointsAndImportsNoClassOfTheGame)
{
    const std::string defined = Symbols("--defined-only");
    // nm prints T for a global symbol in the code section, and the spaces around it tie the letter
    // to the name. An empty listing fails here too.
    EXPECT_NE(defined.find(" T ShowGameDialogQuil"), std::string::npos);
    EXPECT_NE(defined.find(" T KelvorMessageBoxQuil"), std::string::npos);
    EXPECT_EQ(defined.find("CBitmapImage"), std::string::npos);
    EXPECT_EQ(defined.find("LoadFile"), std::string::npos);
    const std::string undefined = Symbols("--undefined-only");
    // Names are searched as substrings because nm prints C++ symbols mangled, and a mangled name
    // still contains the class name as plain text. One hit means the library would need that
    // symbol from the game at load time.
    for (const char* name : {"CBitmapImage", "CMCIMusic", "_Msg", "_net_"})
        EXPECT_EQ(undefined.find(name), std::string::npos) << name;
}

} // namespace
