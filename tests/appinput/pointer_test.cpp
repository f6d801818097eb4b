// The pointer as the application's input face handles it: confined to the
// window while a button is down, the demo link, the rotation knob dragged in
// a circle, and the cursor chosen by the situation (software cursors in full
// screen, the program's resource cursors in a window).
#include "tests/app/AppFixture.h"
#include "tests/session/TestSupport.h"

#include "game/ApplicationInput.h"
#include "game/Cursor.h"
#include "game/Demo.h"

#include <platform/dinput.h>
#include <platform/system.h>

namespace {

class Pointer : public apptest::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The resource cursors are looked for beside the running program.
        const auto res = std::filesystem::path(testsupport::TestBinFolder()) / "res";
        std::filesystem::create_directories(res);
        for (const char* name : {"cursor104.bmp", "cursor125.bmp", "cursor126.bmp", "cursor129.bmp"})
            std::filesystem::copy_file(std::filesystem::path(KELVOR_BIN_DIR) / "res" / name, res / name,
                                       std::filesystem::copy_options::overwrite_existing);
        Start(true, false);
        bComputerQuiet = false;
    }
    void TearDown() override
    {
        Device.bFullScreen = false;
        bComputerQuiet = true;
        ClipCursor(nullptr);
        AppTest::TearDown();
    }
    void Later(int ms) { clock.Later(ms); }
    apptest::ManualClock clock;
    static RECT Clip()
    {
        RECT r{};
        GetClipCursor(&r);
        return r;
    }
    static bool Same(const RECT& a, const RECT& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    // The pointer itself (what the board pick reads), in client pixels.
    static void PointTo(int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(Device.hWnd, &p);
        SetCursorPos(p.x, p.y);
    }
    POINT KnobCentre() const
    {
        const CornerVertex* hit = app->corners.quads[CCornerControls::kCount + ccKnob];
        return {static_cast<int>((hit[0].x + hit[4].x) / 2), static_cast<int>((hit[0].y + hit[4].y) / 2)};
    }
};

TEST_F(Pointer, AButtonDownConfinesThePointerToTheWindowUntilReleaseOrEsc)
{
    RECT window{}, desktop{};
    GetWindowRect(Device.hWnd, &window);
    GetClientRect(GetDesktopWindow(), &desktop);
    EXPECT_TRUE(Same(Clip(), desktop));
    app->OnMousePress(0, 300, 300);
    EXPECT_TRUE(Same(Clip(), window));
    // Held inside: the platform keeps it there.
    SetCursorPos(window.right + 50, window.bottom + 50);
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, window.right - 1);
    EXPECT_EQ(p.y, window.bottom - 1);
    app->OnMouseRelease(0, 300, 300);
    EXPECT_TRUE(Same(Clip(), desktop));

    Later(1000);
    app->OnMousePress(1, 300, 300);
    EXPECT_TRUE(Same(Clip(), window));
    app->OnKeyPress(DIK_ESCAPE);
    EXPECT_TRUE(Same(Clip(), desktop));
    EXPECT_TRUE(app->bMenuPending);
}

TEST_F(Pointer, TheDemoLinkLightsUpAndAPressOnItShowsTheNextEpisode)
{
    app->OnKeyPress(DIK_GRAVE);
    std::strcpy(app->console.szConsole + ConsoleLine::kPrefixLength, "demo on");
    app->OnKeyPress(DIK_RETURN);
    ASSERT_NE(app->pDemo, nullptr);
    // 200 pixels wide from x 220, 95 down on a 640 x 480 screen.
    fDemoLinkX = 220.0f / 320.0f - 1.0f;
    fDemoLinkY = 95.0f / 240.0f - 1.0f;
    fDemoLinkWidth = 200.0f / 320.0f;
    app->OnMouseMove(300, 105);
    EXPECT_EQ(dwDemoLinkColor, 0xffff0000u);
    app->OnMouseMove(300, 116); // the link is 20 pixels high
    EXPECT_EQ(dwDemoLinkColor, 0xfffafa00u);

    g_program.iEpisode = 1;
    Demo* first = app->pDemo;
    app->OnMousePress(1, 300, 105); // not with the right button
    EXPECT_EQ(app->pDemo, first);
    Later(1000);
    app->OnMousePress(0, 421, 105); // just outside on the right
    EXPECT_EQ(app->pDemo, first);
    Later(1000);
    app->OnMousePress(0, 300, 105);
    EXPECT_NE(app->pDemo, nullptr);
    EXPECT_EQ(g_program.iEpisode, 3);
}

TEST_F(Pointer, TheKnobTurnsWhileDraggedInACircleEvenOutsideItsRectangle)
{
    const POINT c = KnobCentre();
    const float startX = app->corners.quads[ccKnob][0].x;
    app->OnMouseMove(c.x + 10, c.y);
    app->OnMousePress(0, c.x + 10, c.y);
    app->OnMouseMove(c.x, c.y + 10);
    const float turned = app->corners.quads[ccKnob][0].x;
    EXPECT_NE(turned, startX);
    // Far outside the knob, the drag goes on.
    app->OnMouseMove(c.x - 300, c.y + 5);
    EXPECT_NE(app->corners.quads[ccKnob][0].x, turned);
    app->OnMouseRelease(0, c.x - 300, c.y + 5);
    const float released = app->corners.quads[ccKnob][0].x;
    app->OnMouseMove(c.x - 300, c.y - 100);
    EXPECT_EQ(app->corners.quads[ccKnob][0].x, released);
}

TEST_F(Pointer, TheCursorFollowsTheSituation)
{
    const POINT knob = KnobCentre();
    // In a window: the program's resource cursors.
    ASSERT_NE(app->hResourceCursors[ckKnob], nullptr);
    ASSERT_NE(app->hResourceCursors[ckArrow], nullptr);
    app->SetState(gsMyTurn);
    PointTo(knob.x + 200, 1); // over the sky: no board cell
    app->OnMouseMove(knob.x, knob.y);
    EXPECT_EQ(GetCursor(), app->hResourceCursors[ckKnob]);
    app->OnMouseMove(knob.x + 200, knob.y);
    EXPECT_EQ(GetCursor(), app->hResourceCursors[ckArrow]);

    // Full screen: the software cursors, visibility and place carried over.
    Device.bFullScreen = true;
    app->pCursor->bVisible = false;
    app->OnMouseMove(knob.x, knob.y);
    EXPECT_EQ(app->pCursor, app->pCursors[CApplication::kKnobCursor]);
    EXPECT_FALSE(app->pCursor->bVisible);
    // Where the move put the old one, not where the pointer was read.
    EXPECT_EQ(app->pCursor->iX, knob.x);
    EXPECT_EQ(app->pCursor->iY, knob.y);
    app->pCursor->bVisible = true;
    app->SetState(gsPlacement);
    app->OnMouseMove(knob.x, knob.y); // placement: always the arrow
    EXPECT_EQ(app->pCursor, app->pCursors[CApplication::kArrowCursor]);
    EXPECT_TRUE(app->pCursor->bVisible);

    // A right press: the rotate cursor at the press, the pointer hidden; the release undoes both.
    app->SetState(gsMyTurn);
    Later(1000);
    app->OnMousePress(1, 400, 300);
    EXPECT_EQ(app->pCornerCursor, app->pCursors[CApplication::kRotateCursor]);
    EXPECT_TRUE(app->pCornerCursor->bVisible);
    EXPECT_EQ(app->pCornerCursor->iX, 400);
    EXPECT_FALSE(app->pCursor->bVisible);
    // A press off the boards in full screen takes the refusal cursor.
    EXPECT_EQ(app->pCursor, app->pCursors[CApplication::kRefusalCursor]);
    app->OnMouseRelease(1, 400, 300);
    EXPECT_FALSE(app->pCornerCursor->bVisible);
    EXPECT_TRUE(app->pCursor->bVisible);
}

} // namespace
