// The console line, its command table, the reveal chords and screenshots.
#include "game/Console.h"
#include "game/Screenshot.h"

#include <platform/ddraw.h>
#include <platform/dinput.h>

#include <wlynxjpeg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "tests/TestTemp.h"

namespace {

// Callers must pass only lower-case letters, digits and blanks, since strchr has to find each
// remaining character in kLetters.
void Type(ConsoleLine& line, const char* keys)
{
    for (const char* k = keys; *k; ++k) {
        // kLetters and kCodes run in parallel, in keyboard row order: 'w' is at index 1 in both
        // and gives DIK_W.
        static const char* const kLetters = "qwertyuiopasdfghjklzxcvbnm";
        static const int kCodes[] = {DIK_Q, DIK_W, DIK_E, DIK_R, DIK_T, DIK_Y, DIK_U, DIK_I, DIK_O,
                                     DIK_P, DIK_A, DIK_S, DIK_D, DIK_F, DIK_G, DIK_H, DIK_J, DIK_K,
                                     DIK_L, DIK_Z, DIK_X, DIK_C, DIK_V, DIK_B, DIK_N, DIK_M};
        // DIK_1 to DIK_9 are consecutive, but DIK_0 follows DIK_9, so '0' needs its own branch;
        // the digit formula would give DIK_1 - 1, which is DIK_ESCAPE.
        if (*k == ' ')
            line.Edit(DIK_SPACE);
        else if (*k >= '1' && *k <= '9')
            line.Edit(DIK_1 + (*k - '1'));
        else if (*k == '0')
            line.Edit(DIK_0);
        else
            line.Edit(kCodes[std::strchr(kLetters, *k) - kLetters]);
    }
}

TEST(Console, TypesLowerCaseLettersDigitsAndBlanksOnly)
{
    ConsoleLine line;
    line.Open();
    EXPECT_TRUE(line.bConsoleOpen);
    EXPECT_STREQ(line.szConsole, "SAY: ");
    Type(line, "mode 1024");
    // int{} gives the list one element type, which the range loop needs to deduce it.
    for (int other : {int{DIK_MINUS}, int{DIK_COMMA}, int{DIK_F1}, int{DIK_LSHIFT}, int{DIK_UP}, 0xFF})
        EXPECT_EQ(line.Edit(other), ConsoleLine::Result::Kept);
    EXPECT_STREQ(line.szConsole, "SAY: mode 1024");
    EXPECT_STREQ(line.Command(), "mode 1024");
    EXPECT_EQ(line.Edit(DIK_RETURN), ConsoleLine::Result::Run);
    EXPECT_FALSE(line.bConsoleOpen);
}

TEST(Console, BackspaceKeepsThePrefixAndTabRecallsThePreviousLine)
{
    ConsoleLine line;
    line.Open();
    Type(line, "ab");
    // Two letters, three backspaces: the third finds only the prefix and must leave it standing.
    line.Edit(DIK_BACK);
    line.Edit(DIK_BACK);
    line.Edit(DIK_BACK);
    EXPECT_STREQ(line.szConsole, "SAY: ");
    Type(line, "quit");
    line.Edit(DIK_RETURN);
    // Open shows an empty line again, while the text finished with Return stays in reserve for
    // Tab.
    line.Open();
    EXPECT_STREQ(line.szConsole, "SAY: ");
    EXPECT_EQ(line.Edit(DIK_TAB), ConsoleLine::Result::Kept);
    EXPECT_STREQ(line.szConsole, "SAY: quit");
    EXPECT_EQ(line.Edit(DIK_ESCAPE), ConsoleLine::Result::Closed);
    EXPECT_FALSE(line.bConsoleOpen);
}

TEST(Console, TheLineStopsAt255Characters)
{
    ConsoleLine line;
    line.Open();
    // The limit of 255 includes the five characters of the prefix, so 250 letters fit and the
    // other 150 are dropped.
    for (int i = 0; i < 400; ++i)
        line.Edit(DIK_A);
    EXPECT_EQ(std::strlen(line.szConsole), 255u);
    line.Open();
    line.Edit(DIK_TAB);
    EXPECT_EQ(std::strlen(line.szConsole), 255u);
}

// The whole text must match: a trailing blank or the bare word "where" fails. An argument belongs
// to the matched text and comes back as value, so "mode 512" gives 512, and a width without an
// entry, such as 1600, is not found.
TEST(Console, CommandsMatchWholeAndIgnoringCase)
{
    struct {
        const char* text;
        bool found;
        ConsoleAction action;
        int value;
    } cases[] = {
        {"where enemy", true, ConsoleAction::WhereEnemy, 0},
        {"WHERE ENEMY", true, ConsoleAction::WhereEnemy, 0},
        {"where enemy ", false, {}, 0},
        {"where", false, {}, 0},
        {"dump camera", true, ConsoleAction::DumpCamera, 0},
        {"dump replay", true, ConsoleAction::DumpReplay, 0},
        {"quit", true, ConsoleAction::Quit, 0},
        {"debug camera", true, ConsoleAction::DebugCamera, 0},
        {"computer", true, ConsoleAction::Computer, 0},
        {"age galers", true, ConsoleAction::Episode, 0},
        {"age sail", true, ConsoleAction::Episode, 1},
        {"age now", true, ConsoleAction::Episode, 2},
        {"Age Future", true, ConsoleAction::Episode, 3},
        {"autoset on", true, ConsoleAction::AutoSet, 1},
        {"autoset off", true, ConsoleAction::AutoSet, 0},
        {"fullscreen on", true, ConsoleAction::FullScreen, 1},
        {"fullscreen off", true, ConsoleAction::FullScreen, 0},
        {"reflect on", true, ConsoleAction::Reflect, 1},
        {"reflect off", true, ConsoleAction::Reflect, 0},
        {"mode 512", true, ConsoleAction::Mode, 512},
        {"mode 1280", true, ConsoleAction::Mode, 1280},
        {"mode 1600", false, {}, 0},
        {"tripple on", true, ConsoleAction::Triple, 1},
        {"tripple off", true, ConsoleAction::Triple, 0},
        {"demo on", true, ConsoleAction::DemoOn, 0},
        {"demo off", true, ConsoleAction::DemoOff, 0},
        {"", false, {}, 0},
    };
    for (const auto& k : cases) {
        const ConsoleCommand* c = FindConsoleCommand(k.text);
        ASSERT_EQ(c != nullptr, k.found) << k.text;
        if (c) {
            EXPECT_EQ(c->action, k.action) << k.text;
            EXPECT_EQ(c->value, k.value) << k.text;
        }
    }
}

TEST(RevealChords, AllThreeKeysOfAChordMustBeHeld)
{
    RevealChords chords;
    chords.Press(DIK_LCONTROL);
    chords.Press(DIK_LSHIFT);
    EXPECT_FALSE(chords.ShowEnemy());
    chords.Press(DIK_F5);
    EXPECT_TRUE(chords.ShowEnemy());
    EXPECT_FALSE(chords.HideEnemy());
    // Both chords share Control and Shift, so holding F5 and F6 makes both true, and releasing
    // Shift ends both. Releasing F5 alone leaves the F6 chord standing.
    chords.Press(DIK_F6);
    EXPECT_TRUE(chords.HideEnemy());
    chords.Release(DIK_LSHIFT);
    EXPECT_FALSE(chords.ShowEnemy());
    EXPECT_FALSE(chords.HideEnemy());
    chords.Press(DIK_LSHIFT);
    chords.Release(DIK_F5);
    EXPECT_FALSE(chords.ShowEnemy());
    EXPECT_TRUE(chords.HideEnemy());
    chords.Release(DIK_Q); // other keys change nothing
    EXPECT_TRUE(chords.HideEnemy());
}

// A 32-bit surface of a known picture, as the back buffer gives it.
class PictureSurface final : public IDirectDrawSurface7 {
public:
    // The left half is pure red and the right half pure blue, so swapped colour channels or
    // mirrored columns show up in the decoded picture.
    PictureSurface(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(y) * w + x] = x < w / 2 ? 0x00FF0000 : 0x000000FF;
    }
    // The object lives on the stack of its test, so the reference counts are dummies and Release
    // deletes nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    HRESULT IsLost() override { return DD_OK; }
    HRESULT Restore() override { return DD_OK; }
    HRESULT Lock(RECT*, DDSURFACEDESC2* d, DWORD, HANDLE) override
    {
        // GetSurfaceDesc clears the whole structure, so lpSurface has to be set after it.
        GetSurfaceDesc(d);
        d->lpSurface = pixels.data();
        ++locks;
        return DD_OK;
    }
    HRESULT Unlock(RECT*) override
    {
        ++unlocks;
        return DD_OK;
    }
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* d) override
    {
        std::memset(d, 0, sizeof *d);
        d->dwWidth = static_cast<DWORD>(width);
        d->dwHeight = static_cast<DWORD>(height);
        d->lPitch = width * 4;
        d->ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
        return DD_OK;
    }
    HRESULT GetPixelFormat(DDPIXELFORMAT*) override { return DD_OK; }
    HRESULT SetColorKey(DWORD, DDCOLORKEY*) override { return DD_OK; }
    HRESULT GetColorKey(DWORD, DDCOLORKEY*) override { return DD_OK; }
    HRESULT GetAttachedSurface(DDSCAPS2*, IDirectDrawSurface7**) override { return DDERR_NOTFOUND; }
    // Device contexts and blits report failure, so the pixels can be had only through Lock.
    HRESULT GetDC(HDC*) override { return DDERR_GENERIC; }
    HRESULT ReleaseDC(HDC) override { return DDERR_GENERIC; }
    HRESULT Blt(RECT*, IDirectDrawSurface7*, RECT*, DWORD, DDBLTFX*) override { return DDERR_GENERIC; }
    HRESULT BltFast(DWORD, DWORD, IDirectDrawSurface7*, RECT*, DWORD) override { return DDERR_GENERIC; }
    int width, height, locks = 0, unlocks = 0;
    std::vector<std::uint32_t> pixels;
};

struct Screenshots : ::testing::Test {
    void SetUp() override
    {
        // Screenshot names are relative, so each test works inside a folder of its own, where the
        // numbering starts from nothing.
        folder = UniqueTempPath("screens");
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        LogCreate("kelvor.log");
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    static void Touch(const char* name) { std::ofstream(name) << "x"; }
    std::string folder;
    std::filesystem::path previous;
};

TEST_F(Screenshots, TheFirstFreeNumberIsUsedAndGapsAreFilledFirst)
{
    // No data folder exists yet, and a name is still returned: numbers in a missing folder count
    // as free.
    EXPECT_EQ(NextScreenshotName(), "data\\screens\\screen0000.jpg");
    std::filesystem::create_directories("data/screens");
    // Numbers 0 to 4 are taken, so 5 is next; once 2 is deleted, the gap wins over 5. The fixed
    // "000" keeps the names at four digits only while n is below 10.
    for (int n = 0; n < 5; ++n)
        Touch(("data/screens/screen000" + std::to_string(n) + ".jpg").c_str());
    EXPECT_EQ(NextScreenshotName(), "data\\screens\\screen0005.jpg");
    std::filesystem::remove("data/screens/screen0002.jpg");
    EXPECT_EQ(NextScreenshotName(), "data\\screens\\screen0002.jpg");
}

TEST_F(Screenshots, TheBackBufferIsWrittenAsAJpegThatDecodes)
{
    PictureSurface surface(64, 48);
    // SetUp makes no data folder, so SaveScreenshot has to create data/screens itself.
    ASSERT_TRUE(SaveScreenshot(&surface));
    EXPECT_EQ(surface.locks, 1);
    EXPECT_EQ(surface.unlocks, 1);
    ASSERT_TRUE(std::filesystem::exists("data/screens/screen0000.jpg"));
    void* bmp = GetMemoryBitmap("data/screens/screen0000.jpg");
    ASSERT_NE(bmp, nullptr);
    // A 24-bit .bmp: the headers, then rows bottom first as blue, green, red.
    const auto* bytes = static_cast<const unsigned char*>(bmp);
    std::int32_t offset, w, h;
    // memcpy avoids unaligned reads of the header fields: offset 10 holds the start of the pixel
    // data, 18 the width and 22 the height.
    std::memcpy(&offset, bytes + 10, 4);
    std::memcpy(&w, bytes + 18, 4);
    std::memcpy(&h, bytes + 22, 4);
    EXPECT_EQ(w, 64);
    // A negative height in a .bmp means rows stored top first. Either order serves here, since all
    // rows are alike.
    EXPECT_EQ(std::abs(h), 48);
    // Samples columns 8 and 56 of one row, each 24 pixels from the colour border at 32, at three
    // bytes per pixel. The limits are loose because JPEG is lossy.
    const unsigned char* left = bytes + offset + 3 * 8;
    const unsigned char* right = bytes + offset + 3 * 56;
    EXPECT_GT(left[2], 200);
    EXPECT_LT(left[0], 60);
    EXPECT_GT(right[0], 200);
    EXPECT_LT(right[2], 60);
    // The bitmap came from the JPEG library, so the library's own free function has to release it.
    Jpeg_dll_free(bmp);
    ASSERT_TRUE(SaveScreenshot(&surface));
    EXPECT_TRUE(std::filesystem::exists("data/screens/screen0001.jpg"));
}

} // namespace
