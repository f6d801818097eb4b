// Full-screen pictures, software cursors and the status label on the null
// render backend, checked by the back buffer's pixels and the lists they join.
#include "PicturesFixture.h"

#include "engine/BitmapImage.h"
#include "engine/InputManager.h"
#include "game/Cursor.h"
#include "game/ScreenPicture.h"
#include "game/StatusText.h"

using namespace picturestest;

namespace {

// Differs from the colours drawn in these tests, so a pixel of this value was left untouched.
constexpr std::uint32_t kClear = 0x336699;
constexpr std::uint32_t kRed = 0xFF0000;

// Plays the listener below a picture as well as the one that covers it. The counts tell swallowed
// input from input that was passed on.
class Recorder : public CInputListener {
public:
    void OnActivate() override { ++activated; }
    void OnDeactivate() override { ++deactivated; }
    void OnKeyPress(int) override { ++keys; }
    int activated = 0, deactivated = 0, keys = 0;
};

class Pictures : public Folder {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartNull());
        ClearBack(kClear);
        input = std::make_unique<CInputManager>(false);
        input->Push(&below);
        // The push itself activates the listener, so the counts are zeroed to leave just what the
        // test causes.
        below.activated = below.deactivated = 0;
    }
    void TearDown() override
    {
        // The manager goes while the listener it points to still exists: below is declared after
        // input, so the fixture's own destruction would take it first.
        input.reset();
        Folder::TearDown();
    }
    // Repaints the background before running the list, so a picture that has left the list leaves
    // no pixels of an earlier draw behind.
    static void Draw2D()
    {
        ClearBack(kClear);
        Device.Render2DList.Process();
    }

    std::unique_ptr<CInputManager> input;
    Recorder below;
};

TEST_F(Pictures, ShownOnlyWhileOnTopOfTheInputStackAndClosedByAnyKeyOrPress)
{
    WriteFile("data/logo.bmp", Bmp(640, 480, [](int, int) { return kRed; }));
    CScreenPicture picture("data\\logo.bmp", nullptr);
    // Centred on the 800 x 600 screen: (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60. It therefore
    // covers columns 80 to 719 and rows 60 to 539.
    EXPECT_EQ(picture.x, 80);
    EXPECT_EQ(picture.y, 60);
    EXPECT_FALSE(picture.bShown);
    Draw2D();
    EXPECT_EQ(Pixel(400, 300), kClear);

    // Capturing pushes the picture onto the input stack. Becoming the top is what shows it and
    // puts it in the 2D list; construction alone does neither.
    picture.iCapture();
    EXPECT_TRUE(picture.bShown);
    EXPECT_TRUE(Device.Render2DList.Contains(&picture));
    EXPECT_EQ(below.deactivated, 1);
    Draw2D();
    EXPECT_EQ(Pixel(80, 60), kRed);
    EXPECT_EQ(Pixel(719, 539), kRed);
    EXPECT_EQ(Pixel(79, 60), kClear);
    EXPECT_EQ(Pixel(720, 540), kClear);

    // A listener over it hides it; popping that shows it again.
    Recorder chat;
    chat.iCapture();
    EXPECT_FALSE(picture.bShown);
    EXPECT_FALSE(Device.Render2DList.Contains(&picture));
    chat.iRelease();
    EXPECT_TRUE(picture.bShown);

    // The input it takes is swallowed; a key closes it and gives the input back.
    input->Top()->OnKeyPress(0x1E);
    EXPECT_EQ(below.keys, 0);
    EXPECT_FALSE(picture.bShown);
    EXPECT_EQ(input->Top(), &below);
    // One activation, from the picture closing. The chat's closing gave the input to the picture,
    // not to this listener.
    EXPECT_EQ(below.activated, 1);

    // The picture can be captured again after it was closed, and either button closes it.
    for (int button : {0, 1}) {
        picture.iCapture();
        input->Top()->OnMousePress(button, 5, 5);
        EXPECT_EQ(input->Top(), &below) << button;
        EXPECT_FALSE(Device.Render2DList.Contains(&picture));
    }
}

TEST_F(Pictures, DeletedWhileCoveredLeavesNoTraceInTheStackOrTheLists)
{
    WriteFile("data/help.bmp", Bmp(100, 100, [](int, int) { return kRed; }));
    auto* picture = new CScreenPicture("data\\help.bmp", nullptr);
    picture->iCapture();
    Recorder chat;
    chat.iCapture();
    // The picture now lies in the middle of the stack, between the bottom listener and the chat.
    // Deleting it must take out that one entry and leave the chat on top.
    const int depth = input->Depth();
    delete picture;
    EXPECT_EQ(input->Depth(), depth - 1);
    EXPECT_FALSE(Device.Render2DList.Contains(picture));
    // The device lists hold plain pointers, so a picture left in one would be called after its
    // deletion at the next device change.
    EXPECT_FALSE(Device.CreateList.Contains(picture));
    // Closing the chat gives the input to the listener below the picture.
    chat.iRelease();
    EXPECT_EQ(input->Top(), &below);

    // Deleted while shown: popped and unlisted.
    picture = new CScreenPicture("data\\help.bmp", nullptr);
    picture->iCapture();
    delete picture;
    EXPECT_EQ(input->Top(), &below);
    EXPECT_FALSE(Device.Render2DList.Contains(picture));
}

TEST_F(Pictures, TheMaskCutsThePictureToItsNonBlackPixels)
{
    WriteFile("data/pic.bmp", Bmp(64, 32, [](int, int) { return kRed; }));
    // White for the first 16 columns and black for the rest: column 15 is the last one drawn and
    // column 16 the first one cut.
    WriteFile("data/mask.bmp", Bmp(64, 32, [](int x, int) { return x < 16 ? 0xFFFFFFu : 0u; }));
    WriteFile("data/black.bmp", Bmp(64, 32, [](int, int) { return 0u; }));
    CScreenPicture picture("data\\pic.bmp", "data\\mask.bmp");
    picture.iCapture();
    Draw2D();
    EXPECT_EQ(Pixel(picture.x, picture.y), kRed);
    EXPECT_EQ(Pixel(picture.x + 15, picture.y + 31), kRed);
    EXPECT_EQ(Pixel(picture.x + 16, picture.y), kClear);
    EXPECT_EQ(Pixel(picture.x + 63, picture.y + 31), kClear);

    // An all-black mask shows nothing at all; an empty mask name all of it.
    CScreenPicture hidden("data\\pic.bmp", "data\\black.bmp");
    // This picture lies exactly over the first, which is still on the stack but off the list once
    // covered. The pixel checked falls in the first one's visible strip, so red here would mean
    // that it was still being drawn.
    hidden.iCapture();
    Draw2D();
    EXPECT_EQ(Pixel(hidden.x + 8, hidden.y + 8), kClear);
    CScreenPicture whole("data\\pic.bmp", "");
    whole.iCapture();
    Draw2D();
    // Column 40 is beyond the 16 that the mask let through before, so red here shows that nothing
    // was cut.
    EXPECT_EQ(Pixel(whole.x + 40, whole.y + 8), kRed);
}

TEST_F(Pictures, MissingOrDamagedPicturesDrawNothingAndStillTakeTheInput)
{
    WriteFile("data/broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'});
    std::vector<unsigned char> shortBmp = Bmp(40, 40, [](int, int) { return kRed; });
    // Leaves the headers, and with them the size, but nearly none of the 40 x 40 pixels.
    shortBmp.resize(70);
    WriteFile("data/short.bmp", shortBmp);
    WriteFile("data/mask.bmp", Bmp(8, 8, [](int, int) { return 0xFFFFFFu; }));
    for (const char* file : {"data\\missing.jpg", "data\\broken.jpg", "data\\short.bmp"}) {
        const bool bmp = std::strstr(file, ".bmp") != nullptr;
        CScreenPicture picture(file, "data\\mask.bmp");
        // A short .bmp keeps its size with what pixels it has; a JPEG that
        // cannot be read is blank.
        EXPECT_EQ(picture.pSurface != nullptr, bmp) << file;
        picture.iCapture();
        Draw2D();
        // What the shortened .bmp shows is not checked, since it may draw the pixels it has.
        if (!bmp) {
            EXPECT_EQ(Pixel(400, 300), kClear) << file;
        }
        // A device change while the picture is on top must work with no surface to free or
        // restore, and must not cost it its place on the input stack.
        picture.OnDeviceDestroy();
        picture.OnDeviceCreate();
        input->Top()->OnKeyPress(1);
        EXPECT_EQ(input->Top(), &below) << file;
    }
}

TEST_F(Pictures, PictureLargerThanTheScreenIsCentredAndCut)
{
    WriteFile("data/big.bmp", Bmp(1000, 700, [](int x, int) { return x < 100 ? 0x00FF00u : kRed; }));
    CScreenPicture picture("data\\big.bmp", nullptr);
    // (800 - 1000) / 2 = -100 and (600 - 700) / 2 = -50. The green columns 0 to 99 fall off the
    // left edge, so green at (0, 0) would mean a picture drawn from its own corner.
    EXPECT_EQ(picture.x, -100);
    EXPECT_EQ(picture.y, -50);
    picture.iCapture();
    Draw2D();
    EXPECT_EQ(Pixel(0, 0), kRed); // the picture's column 100
    EXPECT_EQ(Pixel(799, 599), kRed);
}

TEST_F(Pictures, GeneratedCursorsHaveTheirHotSpotTopLeftAndAMagentaKey)
{
    for (const char* name : {"data/cursor.bmp", "data/cursor_b.bmp", "data/cursor_d.bmp", "data/cursor_r.bmp",
                             "data/cursor_r2.bmp", "data/cursor_r1.bmp"}) {
        CopyFromGame(name);
        CBitmapImage image(name);
        ASSERT_EQ(image.width, 32) << name;
        CCursor cursor(name);
        ASSERT_NE(cursor.pSurface, nullptr) << name;
        cursor.SetPosition(300, 200);
        // The cursor draws itself in full screen only. The flag is global, so it is set just
        // around the drawing.
        Device.bFullScreen = true;
        ClearBack(kClear);
        cursor.Render();
        Device.bFullScreen = false;
        // The tip is the arrow's black rim; right of it and below the
        // arrow's head the key lets the background through.
        EXPECT_EQ(Pixel(300, 200), 0x000000u) << name;
        EXPECT_EQ(Pixel(301, 203), 0xFFFFFFu) << name;
        // Offset 31 is the last column of the 32-pixel image, so this pixel is inside the cursor
        // and shows the background through the key. The two checks after it are just outside the
        // image.
        EXPECT_EQ(Pixel(300 + 31, 200), kClear) << name;
        EXPECT_EQ(Pixel(299, 200), kClear) << name;
        EXPECT_EQ(Pixel(300, 199), kClear) << name;
    }
}

TEST_F(Pictures, CursorDrawsOnlyWhenVisibleInFullScreenAndFollowsTheDevice)
{
    CopyFromGame("data/cursor.bmp");
    CCursor cursor("data\\cursor.bmp");
    // The constructor joins the list through which device changes arrive; without that the surface
    // would not come back after a device loss.
    EXPECT_TRUE(Device.CreateList.Contains(&cursor));
    EXPECT_TRUE(cursor.bVisible);
    cursor.SetPosition(10, 10);
    ClearBack(kClear);
    cursor.Render(); // a window: the system cursor
    EXPECT_EQ(Pixel(10, 10), kClear);
    Device.bFullScreen = true;
    cursor.bVisible = false;
    cursor.Render();
    EXPECT_EQ(Pixel(10, 10), kClear);
    cursor.OnDeviceDestroy();
    EXPECT_EQ(cursor.pSurface, nullptr);
    cursor.OnDeviceCreate();
    cursor.bVisible = true;
    cursor.Render();
    Device.bFullScreen = false;
    // Drawn at the position set before the device was destroyed: the position survives, the
    // surface is loaded again.
    EXPECT_EQ(Pixel(10, 10), 0x000000u);

    // A missing file: no surface, nothing drawn, no failure.
    CCursor missing("data\\nothing.bmp");
    EXPECT_EQ(missing.pSurface, nullptr);
    Device.bFullScreen = true;
    missing.Render();
    Device.bFullScreen = false;
}

class StatusLabel : public Folder {
protected:
    // The files must be in the scratch folder before a label is made, because its constructor
    // loads the font.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartNull());
        CopyGameFont();
        CopyFromGame("data/maps/status2.jpg");
    }
    // The backend's call log grows until it is cleared, so clear it before the frame in question
    // or an earlier frame's drawing will count.
    static bool Drew()
    {
        for (const std::string& c : RenderNullCalls())
            if (c.rfind("Draw ", 0) == 0)
                return true;
        return false;
    }
    // Render both draws the label and takes Device.fFrameTime off its remaining time, so one call
    // here is one step of the countdown.
    static void Frame(CStatusText& label)
    {
        ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        label.Render();
        ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);
    }
};

TEST_F(StatusLabel, PlateIsCentredAndTheTextMeasuredAtItsDrawingSize)
{
    CStatusText label(0.2f, 0.1f);
    ASSERT_TRUE(label.pFont->bLoaded);
    EXPECT_STREQ(label.szText, "WIN?!");
    EXPECT_EQ(label.fTimeLeft, 0.0f);
    // The constructor takes half sizes as fractions of the screen: 800 * (0.5 - 0.2) = 240 to 560
    // across, 600 * (0.5 - 0.1) = 240 to 360 down. The plate uses the upper half of its texture,
    // with a small inset on each side.
    const float corners[4][4] = {{240, 240, 0.002f, 0.002f},
                                 {560, 240, 0.998f, 0.002f},
                                 {240, 360, 0.002f, 0.498f},
                                 {560, 360, 0.998f, 0.498f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(label.Plate[i].x, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(label.Plate[i].y, corners[i][1]) << i;
        EXPECT_FLOAT_EQ(label.Plate[i].u, corners[i][2]) << i;
        EXPECT_FLOAT_EQ(label.Plate[i].v, corners[i][3]) << i;
        EXPECT_EQ(label.Plate[i].rhw, 1.0f);
    }

    label.pFont->fSize = 0.2f; // left so by someone else: the text is measured at 0.05
    label.SetText("Player WIN !", 3.0f);
    label.pFont->fSize = CStatusText::kTextSize;
    const float width = label.pFont->GetTextWidth("Player WIN !");
    EXPECT_GT(width, 0.0f);
    // The position is in units where half the screen is 1, so half of a text of width pixels is
    // width / 800. Vertically it is half the text size: 0.05 / 2 = 0.025.
    EXPECT_FLOAT_EQ(label.fX, -width / 800.0f);
    EXPECT_FLOAT_EQ(label.fY, -0.025f);

    // At most 127 characters are kept.
    label.SetText(std::string(300, 'x').c_str(), 1.0f);
    EXPECT_EQ(std::strlen(label.szText), 127u);
}

TEST_F(StatusLabel, ShownForItsSecondsOfFramesAndRestartedByALaterText)
{
    CStatusText label(0.2f, 0.1f);
    Device.fFrameTime = 0.05f;
    label.SetText("A LOSE !", 3.0f);
    int frames = 0;
    // 3.0 / 0.05 gives 60 frames. Repeated subtraction of an inexact float may add or drop one,
    // hence the tolerance; the bound of 1000 ends the loop if the time never runs down.
    for (; label.fTimeLeft > 0.0f && frames < 1000; ++frames) {
        RenderNullClearCalls();
        Frame(label);
        EXPECT_TRUE(Drew());
    }
    EXPECT_NEAR(frames, 60, 1);
    RenderNullClearCalls();
    Frame(label);
    EXPECT_FALSE(Drew()); // over: nothing drawn

    label.SetText("A WIN !", 3.0f);
    Frame(label);
    label.SetText("A WIN !", 3.0f);
    // The same text again sets the time back to 3.0 from the 2.95 left after a frame; the seconds
    // are not added up.
    EXPECT_FLOAT_EQ(label.fTimeLeft, 3.0f);

    // An empty text runs out too instead of leaving the plate for ever.
    label.SetText("", 0.1f);
    Frame(label);
    Frame(label);
    EXPECT_LE(label.fTimeLeft, 0.0f);
}

TEST_F(StatusLabel, MissingFontLeavesAnEmptyLabelThatStillCountsDown)
{
    // Removed before the label is built, because the font is loaded in the constructor. The
    // plate's picture stays.
    fs::remove_all("data/fonts");
    CStatusText label(0.2f, 0.1f);
    EXPECT_FALSE(label.pFont->bLoaded);
    label.SetText("WIN", 0.05f);
    Device.fFrameTime = 0.05f;
    Frame(label);
    EXPECT_LE(label.fTimeLeft, 0.0f);
}

} // namespace
