// The shipped layout (the build's data\menu.ltx and gen-hud's pictures): every
// widget builds, its pictures load at the size of its rectangle, and all of
// it fits the smallest screen the layout is made for (512 x 384).
#include "HudFixture.h"

#include "engine/BitmapImage.h"
#include "engine/Surfaces.h"
#include "game/HudCameraGroup.h"
#include "game/HudManager.h"
#include "game/HudText.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace hudtest;

namespace {

// Puts the build's own layout file and pictures into the scratch folder, builds a whole
// CHudManager from them and checks the rectangles and images that result; a second test runs the
// picture generator twice and compares its output. The screen size has to be set before the
// widgets are created, because their rectangles are worked out from it at that point. Without the
// data set SetUp skips, and GoogleTest then does not run the test body.
class ShippedLayout : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        const fs::path data = fs::path(KELVOR_BIN_DIR) / "data";
        if (!fs::exists(data / "menu.ltx"))
            GTEST_SKIP() << "no data set";
        // Neither this copy nor the link below creates parent folders, and both throw on failure,
        // so data and data/maps must already exist when the base SetUp returns.
        fs::copy_file(data / "menu.ltx", "data/menu.ltx");
        fs::create_directory_symlink(data / "maps" / "hud", "data/maps/hud");
    }
};

TEST_F(ShippedLayout, EveryWidgetLoadsAndFitsTheSmallestScreen)
{
    // At this width the layout offset is (1024 - 512) / 2 = 256, so only layout x from 256 to 768
    // lies on the screen.
    ScreenSize(512, 384);
    CHudManager hud;
    Device.CreateList.Process();
    const CHudText* labels[] = {hud.menu_top, hud.menu_own_ships, hud.menu_enemy_ships, hud.menu_own_name,
                                hud.menu_party_name};
    for (const CHudText* label : labels) {
        SCOPED_TRACE(label->szPicture);
        EXPECT_TRUE(label->bCenter);
        EXPECT_GT(label->text_h, 0);
        ASSERT_NE(label->pImage, nullptr);
        // The text is centred in the label's rectangle while the picture is placed by pic_x, so
        // equal sizes and an equal x keep the text in the middle of its plate.
        EXPECT_EQ(label->pImage->width, label->width);
        EXPECT_EQ(label->pImage->height, label->height);
        EXPECT_EQ(label->pic_x, label->pos_x);
    }
    const CHudButtonGroup* groups[] = {hud.menu_cameras, hud.menu_main, hud.show_own_ships, hud.show_enemy_ships};
    // Runs parallel to groups. The order matters: g < 2 below picks out the two groups whose
    // buttons are drawn.
    const int counts[] = {2, 2, 1, 1};
    for (int g = 0; g < 4; ++g) {
        ASSERT_EQ(groups[g]->buttons.count, counts[g]);
        for (int i = 0; i < counts[g]; ++i) {
            const CHudButton* b = groups[g]->Button(i);
            ASSERT_NE(b, nullptr);
            EXPECT_NE(b->pSurfaces[CHudButton::kNormal], nullptr);
            EXPECT_NE(b->pSurfaces[CHudButton::kSelect], nullptr);
            // Drawn buttons show pictures the size of what a click hits.
            if (g < 2) {
                EXPECT_NE(b->pImages[CHudButton::kPress], nullptr);
                EXPECT_EQ(b->pImages[CHudButton::kNormal]->width, b->width);
                EXPECT_EQ(b->pImages[CHudButton::kNormal]->height, b->height);
            }
        }
    }
    // Everything on the 512 x 384 screen, above the episode title (y 65), nothing
    // over another.
    std::vector<const CHudPicture*> all(std::begin(labels), std::end(labels));
    // The fleet areas stay out of this list because they lie over their counters on purpose and
    // would fail the overlap check.
    for (const CHudButtonGroup* g : {groups[0], groups[1]})
        for (int i = 0; i < g->buttons.count; ++i)
            all.push_back(g->Button(i));
    for (const CHudPicture* a : all) {
        EXPECT_GE(a->fX0, -1.0f);
        EXPECT_LE(a->fX1, 1.0f);
        EXPECT_GE(a->fY0, -1.0f);
        // The two fleet counters may reach down to y 70, every other widget only to 65.
        EXPECT_LE(a->pos_y + a->height, a == hud.menu_own_ships || a == hud.menu_enemy_ships ? 70 : 65);
        for (const CHudPicture* b : all) {
            if (a != b) {
                // Two rectangles overlap when each starts before the other ends on both axes. The
                // comparisons are strict, so widgets that merely share an edge pass.
                EXPECT_FALSE(a->fX0 < b->fX1 && b->fX0 < a->fX1 && a->fY0 < b->fY1 && b->fY0 < a->fY1)
                    << a->pos_x << "," << a->pos_y << " and " << b->pos_x << "," << b->pos_y;
            }
        }
    }
    // The fleet areas cover their counters.
    EXPECT_TRUE(hud.show_own_ships->Button(0)->HitTest((hud.menu_own_ships->fX0 + hud.menu_own_ships->fX1) / 2,
                                                       (hud.menu_own_ships->fY0 + hud.menu_own_ships->fY1) / 2));
    EXPECT_TRUE(hud.show_enemy_ships->Button(0)->HitTest(
        (hud.menu_enemy_ships->fX0 + hud.menu_enemy_ships->fX1) / 2,
        (hud.menu_enemy_ships->fY0 + hud.menu_enemy_ships->fY1) / 2));
}

} // namespace

namespace {

std::string Bytes(const fs::path& file)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // so a picture absent from the second run shows up as a difference.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The generator makes the same files every time, keyed on magenta outside
// the round buttons and never inside them.
TEST_F(HudTest, GeneratedPicturesAreTheSameOnEveryRunAndKeyedOutsideOnly)
{
    const fs::path tool = fs::path(KELVOR_BIN_DIR) / "gen-hud";
    if (!fs::exists(tool))
        GTEST_SKIP() << "no gen-hud";
    for (const char* run : {"a", "b"})
        ASSERT_EQ(std::system((tool.string() + " " + (dir / run).string() + " > /dev/null").c_str()), 0);
    const fs::path a = dir / "a" / "data" / "maps" / "hud", b = dir / "b" / "data" / "maps" / "hud";
    int files = 0;
    for (const auto& e : fs::directory_iterator(a)) {
        ++files;
        EXPECT_EQ(Bytes(e.path()), Bytes(b / e.path().filename())) << e.path().filename();
    }
    // Keeps the loop above from passing on an empty or nearly empty folder.
    EXPECT_GE(files, 18);
    for (const char* name : {"menu_n.bmp", "help_s.bmp", "cam_free_p.bmp", "cam_fixed_n.bmp"}) {
        CBitmapImage image((a / name).c_str());
        HDC dc = image.CreateMemoryDC(nullptr);
        EXPECT_EQ(GetPixel(dc, 0, 0), kSurfaceKeyMagenta) << name;
        // GetPixel gives CLR_INVALID outside a bitmap, so a match here also shows that the picture
        // is at least 36 pixels wide and high.
        EXPECT_EQ(GetPixel(dc, 35, 35), kSurfaceKeyMagenta) << name;
        for (int y = 4; y < 32; ++y)
            EXPECT_NE(GetPixel(dc, 18, y), kSurfaceKeyMagenta) << name << " " << y;
        DeleteDC(dc);
    }
}

} // namespace
