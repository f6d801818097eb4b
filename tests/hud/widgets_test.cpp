// The picture widgets on the null backend: layout offset, cropping, the mask
// turned into the magenta key, the labels' placement, and the button groups'
// press, release and hover rules.
#include "HudFixture.h"

#include "engine/BitmapImage.h"
#include "engine/Surfaces.h"
#include "game/HudButtonGroup.h"
#include "game/HudText.h"

using namespace hudtest;

namespace {

// Loads single widgets from short config texts, lets them lay themselves out in OnDeviceCreate,
// then draws them and reads back pixels, queued texts or button looks. The screen size must be set
// before OnDeviceCreate, which fixes a widget's place and crop, and a widget must be shown before
// Draw leaves a mark. LabelTest adds a font that the labels share through SetHudFont; GroupTest
// adds a group of two buttons and follows its press state from MouseDown through MouseUp and
// Hover.
TEST_F(HudTest, LayoutOffsetCentresTheThousandPixelLayoutOnEveryWidth)
{
    const struct {
        int width, height, screenX;
    } cases[] = {{800, 600, 0}, {1024, 768, 112}, {1280, 1024, 240}, {512, 384, -144}};
    for (const auto& c : cases) {
        ScreenSize(c.width, c.height);
        CHudPicture w;
        // Each Config call destroys the previous CConfig, so the returned pointer is good only
        // until the next call; here every widget is finished within its own pass.
        w.Load(Config("[w]\npos_x = 112\npos_y = 20\nwidth = 100\nheight = 40\npic_x = 112\npic_y = 20\n"), "w");
        w.OnDeviceCreate();
        SCOPED_TRACE(c.width);
        EXPECT_EQ(w.offx, (1024 - c.width) / 2);
        EXPECT_EQ(w.iDestX, c.screenX);
        EXPECT_EQ(w.iDestY, 20);
        // iX0 is the left edge scaled by the width: at 1024 pixels 2 * 112 - 1024 = -800, and -800
        // / 1024 is the fX0 checked below.
        EXPECT_EQ(w.iX0, 2 * c.screenX - c.width);
        EXPECT_FLOAT_EQ(w.fX0, 2.0f * c.screenX / c.width - 1.0f);
        EXPECT_FLOAT_EQ(w.fY1, 2.0f * 60 / c.height - 1.0f);
        // Edges belong to the rectangle.
        EXPECT_TRUE(w.HitTest(w.fX0, w.fY0));
        EXPECT_TRUE(w.HitTest(w.fX1, w.fY1));
        // 0.001 is less than one pixel at all four widths, for example 0.4 of a pixel at 800.
        EXPECT_FALSE(w.HitTest(w.fX1 + 0.001f, w.fY1));
        // Nothing to draw: no picture, no surface, but the rectangle holds.
        EXPECT_EQ(w.pSurface, nullptr);
    }
}

TEST_F(HudTest, APictureLargerThanTheScreenShowsItsCentreFromTheCorner)
{
    // Every pixel names its own position.
    WriteFile("data/big.bmp", Bmp(1024, 768, [](int x, int y) { return static_cast<std::uint32_t>(x << 12 | y); }));
    ScreenSize(640, 480);
    CHudPicture w;
    w.Load(Config("[w]\npicture = data\\big.bmp\npic_x = 300\npic_y = 50\n"), "w");
    w.OnDeviceCreate();
    ASSERT_NE(w.pImage, nullptr);
    EXPECT_EQ(w.pImage->width, 640);
    EXPECT_EQ(w.pImage->height, 480);
    // pic_x and pic_y no longer count once the picture is larger than the screen: it goes to the
    // corner instead of 188, 50.
    EXPECT_EQ(w.iDestX, 0);
    EXPECT_EQ(w.iDestY, 0);
    EXPECT_NE(w.pSurface, nullptr);
    // Back to the real size of the back buffer. The crop and the place were settled in
    // OnDeviceCreate, so the picture still covers just 640 x 480 pixels.
    ScreenSize(800, 600);
    w.state = hsShown;
    w.Draw();
    // (192, 144) is the centre block's corner.
    EXPECT_EQ(Pixel(0, 0), static_cast<std::uint32_t>(192 << 12 | 144));
    // The crop starts at (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144, so the last pixel comes
    // from 192 + 639 = 831 and 144 + 479 = 623. The colour holds x above the low 12 bits and y in
    // them, so no two positions share one.
    EXPECT_EQ(Pixel(639, 479), static_cast<std::uint32_t>(831 << 12 | 623));
    EXPECT_EQ(Pixel(640, 0), kClear);
}

TEST_F(HudTest, BlackOfTheMaskBecomesMagentaAndIsNotDrawn)
{
    WriteFile("data/pic.bmp", Bmp(40, 20, [](int, int) { return 0xFF0000u; }));
    WriteFile("data/pic_a.bmp", Bmp(40, 20, [](int x, int) { return x < 10 ? 0u : 0xFFFFFFu; }));
    CHudPicture w;
    w.Load(Config("[w]\npicture = data\\pic.bmp\nalpha = data\\pic_a.bmp\npic_x = 112\npic_y = 30\n"), "w");
    w.OnDeviceCreate();
    ASSERT_NE(w.pImage, nullptr);
    // The composed picture holds the key where the mask is black.
    CBitmapImage* composed = w.pImage;
    CBitmapImage probe(1, 1);
    // Copies the single pixel (5, 5) into the probe, which can then be read through a memory DC.
    // Column 5 is under the black part of the mask, which covers columns 0 to 9.
    composed->DrawRectTo(&probe, 0, 0, 1, 1, 5, 5, SRCCOPY);
    HDC dc = probe.CreateMemoryDC(nullptr);
    EXPECT_EQ(GetPixel(dc, 0, 0), kSurfaceKeyMagenta);
    DeleteDC(dc);
    // Hidden widgets draw nothing; shown, only the unmasked part shows.
    w.Draw();
    EXPECT_EQ(Pixel(20, 40), kClear);
    // Show reports whether it changed anything: true for the hidden widget, false when it is
    // already shown.
    EXPECT_TRUE(w.Show(0.3f));
    EXPECT_FALSE(w.Show(0.3f));
    w.Draw();
    EXPECT_EQ(Pixel(5, 40), kClear);
    EXPECT_EQ(Pixel(20, 40), 0xFF0000u);
    // The picture starts at screen (0, 30) and is 40 x 20, so this is its last pixel; x 40 is the
    // first one beside it.
    EXPECT_EQ(Pixel(39, 49), 0xFF0000u);
    EXPECT_EQ(Pixel(40, 40), kClear);
}

TEST_F(HudTest, PicturesPartlyOffTheLeftOrTopEdgeAreCutNotLost)
{
    WriteFile("data/pic.bmp", Bmp(40, 20, [](int x, int) { return x < 30 ? 0x00FF00u : 0xFF0000u; }));
    // On 800 pixels the layout x 100 is screen x -12.
    CHudPicture w;
    w.Load(Config("[w]\npicture = data\\pic.bmp\npic_x = 100\npic_y = -5\n"), "w");
    w.OnDeviceCreate();
    // The place stays negative and is not clamped to 0, which would move the picture instead of
    // cutting it.
    EXPECT_EQ(w.iDestX, -12);
    w.Show(0.3f);
    w.Draw();
    EXPECT_EQ(Pixel(0, 0), 0x00FF00u);
    // Screen x 17 is picture column 29, the last green one, and column 30 starts the red at 18.
    // Column 39 ends at 27, and row 19 ends at y 14, so 28 and 15 are already clear.
    EXPECT_EQ(Pixel(17, 14), 0x00FF00u);
    EXPECT_EQ(Pixel(18, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(28, 0), kClear);
    EXPECT_EQ(Pixel(0, 15), kClear);
}

TEST_F(HudTest, AnUnreadablePictureLeavesNoSurfaceButKeepsTheRectangle)
{
    WriteFile("data/broken.jpg", std::vector<unsigned char>{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
    for (const char* file : {"data\\broken.jpg", "data\\missing.jpg"}) {
        CHudPicture w;
        w.Load(Config(std::string("[w]\npicture = ") + file + "\npos_x = 112\nwidth = 100\nheight = 10\n"), "w");
        w.OnDeviceCreate();
        w.Show(0.3f);
        // Draw has to cope with a widget that is shown but has no surface.
        w.Draw();
        EXPECT_EQ(w.pSurface, nullptr) << file;
        EXPECT_TRUE(w.HitTest(Nx(50), Ny(5))) << file;
    }
}

// A small font whose glyphs are 10 units wide at any size.
class LabelTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        std::vector<GlyphSpec> glyphs;
        for (int c = 32; c < 128; ++c)
            glyphs.push_back({static_cast<unsigned char>(c), 0, 10.0f, 10.0f});
        WriteFile("data/fonts/test.fnt", FontBytes({"white.t"}, glyphs));
        WriteFile("data/maps/white.t", WhiteTexture(8));
        font = std::make_unique<CEngineFont>("data\\fonts\\test.fnt");
        SetHudFont(font.get());
    }
    void TearDown() override
    {
        // SetHudFont was given a bare pointer, so it is cleared before the font is destroyed;
        // otherwise the labels would be left with a dangling one.
        SetHudFont(nullptr);
        font.reset();
        HudTest::TearDown();
    }
    std::unique_ptr<CEngineFont> font;
};

TEST_F(LabelTest, CentredLabelSitsInItsRectangleWithItsOwnSizeColourAndShadow)
{
    CHudText label(Config("[t]\npos_x = 212\npos_y = 100\nwidth = 200\nheight = 40\ntext_center = on\n"
                          "text_h = 30\ntext_color = 255, 0, 0, 255\ntext = Hello\n"),
                   "t");
    EXPECT_STREQ(label.szText, "HELLO"); // upper_case is on by default
    label.OnDeviceCreate();
    EXPECT_FLOAT_EQ(label.fSize, 30.0f / 600.0f);
    EXPECT_EQ(label.dwColor, 0xFFFF0000u);
    // On a centred label SetText replaces just the text: the size, colour and shadow passed here
    // are ignored in favour of the section's own. The upper-casing of the config text is not
    // applied either.
    label.SetText("Mixed Case", 0.09f, 0xFF00FF00, false);
    EXPECT_STREQ(label.szText, "Mixed Case");
    EXPECT_EQ(label.dwColor, 0xFFFF0000u);
    EXPECT_TRUE(label.bShadow);

    label.Show(0.3f);
    label.Draw();
    ASSERT_EQ(font->Texts.count, 2);
    const float width = font->GetTextWidth("Mixed Case");
    // Rectangle: screen x 100..300, y 100..140.
    const float x = (Nx(100) + Nx(300) - 2.0f * width / 800.0f) / 2.0f;
    // With a text width of 100, x is (-0.75 - 0.25 - 0.25) / 2 = -0.625, pixel 150. The screen
    // spans 2 units, so fSize 0.05 is 15 pixels, half of text_h; taking it from the middle at 120
    // puts the top at 105.
    const float y = Ny(140) - (Ny(140) - Ny(100)) / 2.0f - label.fSize;
    // The shadow is queued first so that the text lands on top of it. An offset of 3 / 800 in
    // normalised units is 1.5 pixels.
    EXPECT_FLOAT_EQ(font->Texts[0].x, x + 3.0f / 800.0f);
    EXPECT_FLOAT_EQ(font->Texts[0].y, y + 3.0f / 600.0f);
    EXPECT_EQ(font->Texts[0].color, CHudText::kShadowColor);
    EXPECT_FLOAT_EQ(font->Texts[1].x, x);
    EXPECT_FLOAT_EQ(font->Texts[1].y, y);
    EXPECT_EQ(font->Texts[1].color, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(font->Texts[1].size, 30.0f / 600.0f);
}

TEST_F(LabelTest, LabelThatIsNotCentredIsWhiteShadowedAndOfTheDefaultSizeAfterEveryCreation)
{
    CHudText label(Config("[t]\ntext_x = 200\ntext_y = 150\ntext_h = 30\ntext_color = 0, 255, 0, 255\n"
                          "text_shad = off\nupper_case = off\ntext = Status\n"),
                   "t");
    EXPECT_STREQ(label.szText, "Status");
    label.OnDeviceCreate();
    EXPECT_FLOAT_EQ(label.fSize, CHudText::kDefaultSize);
    EXPECT_EQ(label.dwColor, 0xFFFFFFFFu);
    EXPECT_TRUE(label.bShadow);
    // A colour set from outside lasts only until the next device creation, which puts a label that
    // is not centred back to white.
    label.dwColor = 0xFF00FF00;
    label.OnDeviceCreate();
    EXPECT_EQ(label.dwColor, 0xFFFFFFFFu);

    label.Show(0.3f);
    label.Draw();
    ASSERT_EQ(font->Texts.count, 2);
    // The shadow offset is twice that of a centred label: 6 / 800 is 3 pixels.
    EXPECT_FLOAT_EQ(font->Texts[0].x, Nx(200) + 6.0f / 800.0f);
    EXPECT_FLOAT_EQ(font->Texts[0].y, Ny(150) + 6.0f / 600.0f);
    EXPECT_FLOAT_EQ(font->Texts[1].x, Nx(200));
    EXPECT_FLOAT_EQ(font->Texts[1].y, Ny(150));

    // Hidden or empty labels write nothing.
    font->Texts.count = 0;
    // Shown but empty here, filled but hidden further down, so each condition is tried alone; the
    // count at the end covers both draws.
    label.SetText("", 0.04f, 0xFFFFFFFF, true);
    label.Draw();
    label.SetText("x", 0.04f, 0xFFFFFFFF, true);
    label.Hide(0.3f);
    label.Draw();
    EXPECT_EQ(font->Texts.count, 0);
}

// Two buttons with an empty slot between them, 50 x 50 at screen x 0 and 100.
const char kGroup[] = "[g]\nbuttons = a, , b\n"
                      "[a]\npos_x = 112\npos_y = 0\nwidth = 50\nheight = 50\npic_x = 112\n"
                      "pic_normal = data\\n.bmp\npic_select = data\\s.bmp\n"
                      "[b]\npos_x = 212\npos_y = 0\nwidth = 50\nheight = 50\npic_x = 212\n"
                      "pic_normal = data\\n.bmp\npic_select = data\\s.bmp\npic_press = data\\p.bmp\n";

class GroupTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        WriteFile("data/n.bmp", Bmp(50, 50, [](int, int) { return 0x0000FFu; }));
        WriteFile("data/s.bmp", Bmp(50, 50, [](int, int) { return 0x00FF00u; }));
        WriteFile("data/p.bmp", Bmp(50, 50, [](int, int) { return 0xFF0000u; }));
        // The pictures must be on disk before the create list runs, since that is when the buttons
        // load them.
        group = std::make_unique<CHudButtonGroup>(Config(kGroup), "g");
        Device.CreateList.Process();
    }
    void TearDown() override
    {
        // The group goes first, while the config and the device set up by the base fixture still
        // exist.
        group.reset();
        HudTest::TearDown();
    }
    // Slot 1 holds no button, so i has to be 0 or 2.
    int Look(int i) { return group->Button(i)->look; }
    std::unique_ptr<CHudButtonGroup> group;
};

// The middles of the two buttons, and a point that misses both; all of them assume an 800 x 600
// screen.
const float kA = Nx(25), kB = Nx(125), kMid = Ny(25), kNone = Nx(400);

TEST_F(GroupTest, ReleaseCountsOnlyOnThePressedButton)
{
    ASSERT_EQ(group->buttons.count, 3);
    EXPECT_EQ(group->buttons[1], nullptr);
    EXPECT_EQ(Look(0), bsNormal);

    // The result is the slot number, and the empty slot counts: the second button answers 2, not
    // 1.
    EXPECT_EQ(group->MouseDown(0, kB, kMid), 2);
    EXPECT_EQ(Look(2), bsPressed);
    EXPECT_EQ(group->MouseUp(0, kB, kMid), 2);
    EXPECT_EQ(Look(2), bsLit);

    // Pressed on one, released on the other: nothing, and the first keeps
    // its pressed look until the pointer moves.
    EXPECT_EQ(group->MouseDown(0, kA, kMid), 0);
    // The failed release still ends the press, which is why another release further down finds
    // nothing to count.
    EXPECT_EQ(group->MouseUp(0, kB, kMid), -1);
    EXPECT_EQ(Look(0), bsPressed);
    group->Hover(kB, kMid);
    EXPECT_EQ(Look(0), bsNormal);
    EXPECT_EQ(Look(2), bsLit);
    // A release without a press, a miss, and the right button count nothing.
    EXPECT_EQ(group->MouseUp(0, kB, kMid), -1);
    EXPECT_EQ(group->MouseDown(0, kNone, kMid), -1);
    // iPressed keeps the last button pressed even after the release and the miss; bPressHeld is
    // what tells whether a press is still going on.
    EXPECT_EQ(group->iPressed, 0);
    EXPECT_EQ(group->MouseDown(1, kA, kMid), -1);
    EXPECT_EQ(group->MouseDown(0, kA, kMid), 0);
    EXPECT_EQ(group->MouseUp(1, kA, kMid), -1);
    // Releasing the other mouse button leaves the press of the left one in force.
    EXPECT_TRUE(group->bPressHeld);
}

TEST_F(GroupTest, HoverShowsThePressLookWhileHeldAndTheSelectLookAfter)
{
    group->Show(0.3f);
    auto drawn = [&](int x) {
        // Clearing first keeps an earlier look from showing through when nothing is drawn.
        ClearBack(kClear);
        group->Draw();
        return Pixel(x, 25);
    };
    EXPECT_EQ(drawn(25), 0x0000FFu);
    group->MouseDown(0, kB, kMid);
    group->Hover(kB, kMid);
    EXPECT_EQ(Look(2), bsPressed);
    EXPECT_EQ(drawn(125), 0xFF0000u);
    group->MouseUp(0, kB, kMid);
    EXPECT_EQ(drawn(125), 0x00FF00u);
    // Button a has no press picture: pressed, it shows its select picture.
    group->MouseDown(0, kA, kMid);
    EXPECT_EQ(drawn(25), 0x00FF00u);
    EXPECT_EQ(group->Button(0)->ImageFor(bsAbsent), CHudButton::kNormal);
    EXPECT_EQ(group->Button(0)->ImageFor(bsPressed), CHudButton::kSelect);
    EXPECT_EQ(group->Button(2)->ImageFor(bsPressed), CHudButton::kPress);
}

TEST_F(GroupTest, AHiddenGroupDrawsNothingYetAnswersPresses)
{
    group->Draw();
    EXPECT_EQ(Pixel(25, 25), kClear);
    EXPECT_EQ(group->Button(0)->state, hsHidden);
    // MouseDown goes by the rectangle and does not ask whether the button is shown.
    EXPECT_EQ(group->MouseDown(0, kA, kMid), 0);
}

TEST_F(HudTest, AButtonWithoutItsTwoPicturesDrawsNothing)
{
    CHudButtonGroup group(Config("[g]\nbuttons = a\n[a]\nwidth = 50\nheight = 50\n"), "g");
    Device.CreateList.Process();
    group.Show(0.3f);
    group.Draw();
    // kLooks stands for no picture at all, so it must not be used as an index into the images.
    EXPECT_EQ(group.Button(0)->ImageFor(bsNormal), CHudButton::kLooks);
    EXPECT_EQ(Pixel(120, 10), kClear);
}

} // namespace
