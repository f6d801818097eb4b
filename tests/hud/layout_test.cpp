// The shipped layout (the build's data\menu.ltx and gen-hud's pictures): every
// widget builds, its pictures load at the size of its rectangle, and all of
// it fits the smallest screen the layout is made for (512 x 384).
#include "HudFixture.h"

#include "engine/BitmapImage.h"
#include "game/HudCameraGroup.h"
#include "game/HudManager.h"
#include "game/HudText.h"

using namespace hudtest;

namespace {

class ShippedLayout : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        const fs::path data = fs::path(KELVOR_BIN_DIR) / "data";
        if (!fs::exists(data / "menu.ltx"))
            GTEST_SKIP() << "no data set";
        fs::copy_file(data / "menu.ltx", "data/menu.ltx");
        fs::create_directory_symlink(data / "maps" / "hud", "data/maps/hud");
    }
};

TEST_F(ShippedLayout, EveryWidgetLoadsAndFitsTheSmallestScreen)
{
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
        EXPECT_EQ(label->pImage->width, label->width);
        EXPECT_EQ(label->pImage->height, label->height);
        EXPECT_EQ(label->pic_x, label->pos_x);
    }
    const CHudButtonGroup* groups[] = {hud.menu_cameras, hud.menu_main, hud.show_own_ships, hud.show_enemy_ships};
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
    for (const CHudButtonGroup* g : {groups[0], groups[1]})
        for (int i = 0; i < g->buttons.count; ++i)
            all.push_back(g->Button(i));
    for (const CHudPicture* a : all) {
        EXPECT_GE(a->fX0, -1.0f);
        EXPECT_LE(a->fX1, 1.0f);
        EXPECT_GE(a->fY0, -1.0f);
        EXPECT_LE(a->pos_y + a->height, a == hud.menu_own_ships || a == hud.menu_enemy_ships ? 70 : 65);
        for (const CHudPicture* b : all) {
            if (a != b) {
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
