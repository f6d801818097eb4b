// The corner controls' layout, hit tests, knob and palette, the cursor
// choice and the arena borders' tint.
#include "game/CornerControls.h"
#include "game/GameState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Records each camera turn, with the code and the amount of one call at the same index in both
// vectors. The callback from Turner captures this, so the object must outlive every use of it.
struct Calls {
    std::vector<int> codes;
    std::vector<float> amounts;
    CCornerControls::CameraTurn Turner()
    {
        return [this](int code, float amount) {
            codes.push_back(code);
            amounts.push_back(amount);
        };
    }
};

class CornersTest : public ::testing::Test {
protected:
    void SetUp() override { corners.Layout(120.0f, 800.0f, 600.0f); }
    CCornerControls corners;
    CornerConditions on; // a network game, nothing hidden
};

} // namespace

TEST_F(CornersTest, LayoutFollowsTheScreenAndEdgesMiss)
{
    // The side of one square control. The menu is the second square down, so it spans y from 120 +
    // e = 219.6 to 120 + 2e = 319.2.
    const float e = 600.0f * 85.0f / 512.0f; // 99.609375
    const CornerVertex* menu = corners.quads[ccMenu];
    EXPECT_FLOAT_EQ(menu[0].x, 0.874f * 800.0f);
    EXPECT_FLOAT_EQ(menu[4].x, 0.999f * 800.0f);
    EXPECT_FLOAT_EQ(menu[0].y, 120.0f + e);
    EXPECT_FLOAT_EQ(menu[4].y, 120.0f + 2 * e);
    EXPECT_FLOAT_EQ(menu[0].u, 0.001f);
    EXPECT_FLOAT_EQ(corners.quads[ccChat][4].v, 0.999f);
    // Indices 0 to 3 are the quads that are drawn and 4 + n is the hit-test copy of control n. The
    // loop covers both sets, which must start with the same depth and full white.
    for (const auto& quad : corners.quads)
        for (const CornerVertex& v : quad) {
            EXPECT_FLOAT_EQ(v.z, 0.005f);
            EXPECT_FLOAT_EQ(v.rhw, 1.0f);
            EXPECT_EQ(v.diffuse, 0xffffffffu);
        }
    // Strictly inside only.
    EXPECT_TRUE(corners.Hit(ccMenu, 750, 250, on));
    // The bottom edge is at about 319.2 and this computes 120 + 199 + 1 = 320, the first whole
    // pixel below it.
    EXPECT_FALSE(corners.Hit(ccMenu, 750, 120 + static_cast<int>(2 * e) + 1, on));
    EXPECT_FALSE(corners.Hit(ccChat, 0, 250, on));
    EXPECT_TRUE(corners.Hit(ccChat, 1, 250, on));
    EXPECT_TRUE(corners.Hit(ccPalette, 750, 170, on));
    // y = 120 is the top offset given to Layout, so the point lies on the edge of the upper row
    // and not inside it.
    EXPECT_FALSE(corners.Hit(ccPalette, 750, 120, on));
}

TEST_F(CornersTest, ConditionsDecideWhatReactsAndWhatShows)
{
    struct Case {
        CornerConditions c;
        bool menu, palette, chat;   // react
        bool drawn[4];              // menu, knob, palette, chat
    };
    // Either of the first two flags alone switches everything off. The third removes the knob and
    // palette, the fourth the menu picture and the chat. With both of these set nothing is drawn,
    // yet the menu still reacts, so reacting and drawing have to be decided separately.
    const Case cases[] = {
        {{}, true, true, true, {true, true, true, true}},
        {{true, false, false, false}, false, false, false, {false, false, false, false}},
        {{false, true, false, false}, false, false, false, {false, false, false, false}},
        {{false, false, true, false}, true, false, true, {true, false, false, true}},
        // On one machine the menu button is not shown but still reacts.
        {{false, false, false, true}, true, true, false, {false, true, true, false}},
        {{false, false, true, true}, true, false, false, {false, false, false, false}},
    };
    for (const Case& k : cases) {
        // New controls for each row keep the hover state of one case from reaching the next.
        CCornerControls c;
        c.Layout(120.0f, 800.0f, 600.0f);
        // The three points lie well inside their squares, so only the conditions can make a hit
        // fail.
        EXPECT_EQ(c.Hit(ccMenu, 750, 250, k.c), k.menu);
        EXPECT_EQ(c.Hit(ccPalette, 750, 170, k.c), k.palette);
        EXPECT_EQ(c.Hit(ccChat, 50, 250, k.c), k.chat);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(CCornerControls::Drawn(i, k.c), k.drawn[i]) << i;
    }
}

TEST_F(CornersTest, LeavingAControlResetsItsColours)
{
    // The pointer has to be on the control first, because the reset belongs to the change from
    // hovering to not hovering.
    ASSERT_TRUE(corners.Hit(ccMenu, 750, 250, on));
    corners.quads[ccMenu][0].diffuse = 0xff808080;
    // One colour is changed in the drawn quad and another in the hit-test copy, so a reset that
    // covered only one set or only the diffuse colour would be noticed.
    corners.quads[4 + ccMenu][2].specular = 0xff808080;
    EXPECT_FALSE(corners.Hit(ccMenu, 10, 10, on));
    EXPECT_FALSE(corners.hover[ccMenu]);
    EXPECT_EQ(corners.quads[ccMenu][0].diffuse, 0xffffffffu);
    EXPECT_EQ(corners.quads[4 + ccMenu][2].specular, 0xffffffffu);
}

TEST(KnobTurnTest, DirectionAndAngle)
{
    // A quarter turn clockwise on the screen (y downwards) and back.
    KnobTurn t = KnobTurnBetween(0, 0, 10, 0, 0, 10);
    // The arguments are the centre, the old point and the new point. From (10, 0) to (0, 10) is
    // clockwise when y grows downwards, and that gives a negative angle. Swapping the two points
    // flips both the code and the sign.
    EXPECT_EQ(t.code, 0xCD);
    EXPECT_NEAR(t.angle, -1.5707963f, 1e-5f);
    t = KnobTurnBetween(0, 0, 0, 10, 10, 0);
    EXPECT_EQ(t.code, 0xCB);
    EXPECT_NEAR(t.angle, 1.5707963f, 1e-5f);
    // Straight through the centre: no turn.
    EXPECT_EQ(KnobTurnBetween(0, 0, 10, 0, -10, 0).code, 0);
    // Nearly the same direction: never a NaN.
    t = KnobTurnBetween(40.5f, 179.8f, 79.0f, 139.0f, 79.0f, 139.00001f);
    // For nearly parallel directions a rounded cosine can exceed 1, and acos of such a value is
    // NaN.
    EXPECT_FALSE(std::isnan(t.angle));
    // (3, 4) and (6, 8) have lengths 5 and 10 but the same direction: the cosine is 50 / 50 = 1
    // and the cross product 3 * 8 - 4 * 6 = 0, so the code is 0.
    t = KnobTurnBetween(0, 0, 3, 4, 6, 8);
    EXPECT_FALSE(std::isnan(t.angle));
    EXPECT_EQ(t.code, 0);
}

TEST_F(CornersTest, KnobDragTurnsTheCameraUntilReleaseEvenOutside)
{
    Calls calls;
    bool drag = false;
    // Knob: x 0..100, y 120..219.6, centre (50, 169.8).
    EXPECT_TRUE(corners.HitKnob(90, 170, true, drag, on, calls.Turner()));
    // HitKnob sets the caller's flag through the reference, and later calls rely on the caller
    // passing the same flag back.
    EXPECT_TRUE(drag);
    EXPECT_TRUE(calls.codes.empty()); // the first held call only remembers the point
    const CornerVertex hitBefore = corners.quads[4 + ccKnob][0];
    const CornerVertex drawnBefore = corners.quads[ccKnob][0];
    EXPECT_TRUE(corners.HitKnob(50, 210, true, drag, on, calls.Turner()));
    // This has to stop the test on failure, since the next lines read element 0.
    ASSERT_EQ(calls.codes.size(), 1u);
    EXPECT_EQ(calls.codes[0], 0xCD);
    // The pointer moved a quarter turn and the camera receives a third of it, about 0.524 rad. The
    // tolerance covers the centre lying at y 169.8 and not exactly at 170.
    EXPECT_NEAR(calls.amounts[0], std::acos(0.0f) / 3.0f, 0.02f);
    // Only the drawn quad is rotated. The hit-test copy stays upright, so the area that reacts
    // does not turn with the picture.
    EXPECT_NE(corners.quads[ccKnob][0].x, drawnBefore.x);
    EXPECT_EQ(corners.quads[4 + ccKnob][0].x, hitBefore.x);
    // Far outside the knob the drag goes on.
    EXPECT_TRUE(corners.HitKnob(300, 400, true, drag, on, calls.Turner()));
    EXPECT_EQ(calls.codes.size(), 2u);
    // Released (the input face clears the drag): outside is a miss again.
    drag = false;
    EXPECT_FALSE(corners.HitKnob(300, 400, false, drag, on, calls.Turner()));
    EXPECT_EQ(calls.codes.size(), 2u);
    // A hidden knob neither reacts nor turns.
    CornerConditions hidden;
    hidden.hidden = true;
    // The same point started a drag at the beginning of the test. Here the condition is checked
    // first, so the flag stays false although the button is held.
    EXPECT_FALSE(corners.HitKnob(90, 170, true, drag, hidden, calls.Turner()));
    EXPECT_FALSE(drag);
}

TEST_F(CornersTest, PaletteShowsTheEnemyFirstThenHidesThenTheOwnFleet)
{
    // Each call advances a cycle of three and returns the new mode, so the first call gives 1 and
    // mode 0 comes only after 2.
    EXPECT_EQ(corners.NextPaletteMode(), 1);
    EXPECT_EQ(corners.NextPaletteMode(), 2);
    EXPECT_EQ(corners.NextPaletteMode(), 0);
    EXPECT_EQ(corners.NextPaletteMode(), 1);
}

TEST(CursorChoiceTest, FirstMatchingRow)
{
    struct Case {
        CursorSituation s;
        CursorKind kind;
    };
    // The order of the rules matters: placement gives the arrow even over the knob, and the knob
    // wins over the boards. After that, board 2 is the target in the player's turn and board 1 in
    // the enemy's. The last flag turns an aim into a refusal, and board 0 gives the arrow.
    const Case cases[] = {
        {{gsPlacement, true, 2, false}, ckArrow},
        {{gsMyTurn, true, 2, false}, ckKnob},
        {{gsMyTurn, false, 2, false}, ckAim},
        {{gsMyTurn, false, 2, true}, ckRefusal},
        {{gsMyTurn, false, 1, false}, ckRefusal},
        {{gsEnemyTurn, false, 1, false}, ckAim},
        {{gsEnemyTurn, false, 2, false}, ckRefusal},
        {{gsReload, false, 2, false}, ckRefusal},
        {{gsMyTurn, false, 0, false}, ckArrow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseCursor(c.s), c.kind) << c.s.state << " " << c.s.board;
}
