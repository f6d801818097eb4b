// The application's render pass on the null device: the menu swing's timing,
// what is drawn while the menu is pending, which corner controls show, a lost
// back buffer, and the arena borders' tint by the loader.
#include "../app/AppFixture.h"

#include "engine/EngineFont.h"
#include "game/CornerControls.h"
#include "game/StringTable.h"
#include "scene/StaticObject.h"

#include <platform/d3dbackend.h>

#include <algorithm>
#include <cmath>

using apptest::AppTest;
using apptest::WriteFile;

namespace {

class RenderPassTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The meshes of the build's data set beside its pictures.
        const auto data = std::filesystem::absolute(std::filesystem::path(KELVOR_BIN_DIR) / "data");
        if (!std::filesystem::exists(data / "maps" / "control.jpg"))
            GTEST_SKIP() << "no data set";
        std::filesystem::create_directory_symlink(data / "meshes", "data/meshes");
        std::filesystem::create_directory_symlink(data / "fonts", "data/fonts");
        SetMenuLibraryPath((folder + "/no-menu-library.so").c_str());
        bMenuSwing = true;
        bMenuSwingOut = false;
        fMenuSwingAngle = 2.0f;
        bMenuOpenRequest = false;
        bComputerQuiet = true;
        placementActive = false;
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const std::string& line : LogLines())
                std::printf("log: %s\n", line.c_str());
        SetMenuLibraryPath(nullptr);
        AppTest::TearDown();
    }

    // Frames until the render face is registered (the first second).
    void PassFirstSecond()
    {
        app->fTitleTime = 1e9f;
        for (int i = 0; i < 40 && !Device.RenderList.Contains(app); ++i)
            Frame();
        ASSERT_TRUE(Device.RenderList.Contains(app));
    }

    // One frame as the device runs it: the frame lists, then the render pass.
    void RenderedFrame()
    {
        Frame();
        Device.RenderFrame();
    }

    // Corner controls drawn in the last frame: pre-transformed triangle lists of six.
    int CornerDraws()
    {
        const auto calls = RenderNullCalls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), "Draw 4 0x1c4 6 0"));
    }
    // Text drawn in the last frame: the font's indexed pre-transformed quads.
    int TextDraws()
    {
        int n = 0;
        for (const std::string& c : RenderNullCalls())
            n += c.rfind("Draw 4 0x1c4 ", 0) == 0 && c != "Draw 4 0x1c4 6 0";
        return n;
    }
    int CornersInOneFrame()
    {
        RenderNullClearCalls();
        Device.RenderFrame();
        return CornerDraws();
    }
};

} // namespace

TEST_F(RenderPassTest, FirstFramesSwingBackToTheGameViewThenTheMenuSwingOpensIt)
{
    Start(true, false);
    PassFirstSecond();
    // The start shows the swing back from 2.0 rad: 0.15 rad a frame at 20 frames a second.
    int frames = 0;
    while (bMenuSwing && frames < 20) {
        RenderedFrame();
        ++frames;
    }
    EXPECT_FALSE(bMenuSwing);
    EXPECT_LE(frames, 8);
    EXPECT_NEAR(Device.mProjection._22, 1.7320508f, 1e-5f);

    // Esc: the view widens until 2.0 rad, then the next frame opens the menu
    // (missing here, so the view swings straight back).
    app->OnKeyPress(1);
    ASSERT_TRUE(app->bMenuPending);
    frames = 0;
    while (!bMenuOpenRequest && frames < 20) {
        RenderedFrame();
        ++frames;
    }
    EXPECT_TRUE(bMenuOpenRequest);
    EXPECT_EQ(frames, 8); // seven widening frames and the one that reaches 2.0
    EXPECT_GE(fMenuSwingAngle, 2.0f);
    const float wide = 1.0f / std::tan(fMenuSwingAngle * 0.5f);
    EXPECT_NEAR(Device.mProjection._22, wide, 0.2f);
    Frame();
    EXPECT_FALSE(bMenuOpenRequest);
    EXPECT_FALSE(app->bMenuPending);
    EXPECT_TRUE(bMenuSwing);
    EXPECT_FALSE(bMenuSwingOut);
}

TEST_F(RenderPassTest, CornerControlsByGameKindPlacementAndMenu)
{
    Start(true, false);
    PassFirstSecond();
    // Hidden until a game, a demo or a menu call clears the quiet flag.
    EXPECT_EQ(CornersInOneFrame(), 0);
    bComputerQuiet = false;
    menuParams.connectionKind = dpLOCAL;
    EXPECT_EQ(CornersInOneFrame(), 2); // knob and palette
    placementActive = true;
    EXPECT_EQ(CornersInOneFrame(), 0);
    placementActive = false;
    menuParams.connectionKind = 6;
    EXPECT_EQ(CornersInOneFrame(), 4);
    app->bCornerHidden = true;
    EXPECT_EQ(CornersInOneFrame(), 0);
    app->bCornerHidden = false;
    // A pending menu draws the scene but no controls.
    app->bMenuPending = true;
    EXPECT_EQ(CornersInOneFrame(), 0);
    app->bMenuPending = false;
    // Depth writes are off for the controls and back on afterwards.
    DWORD zwrite = 0;
    pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zwrite);
    EXPECT_EQ(zwrite, 1u);
}

TEST_F(RenderPassTest, DemoShowsTheControlsAndAnEpisodeChangeTakesTheFaceAway)
{
    Start(true, true);
    PassFirstSecond();
    app->fTitleTime = -1.0f;
    Frame();
    ASSERT_NE(app->pDemo, nullptr);
    EXPECT_FALSE(bComputerQuiet);
    EXPECT_GT(CornersInOneFrame(), 0);
    ASSERT_TRUE(app->SelectEpisode(1));
    EXPECT_FALSE(Device.RenderList.Contains(app));
}

TEST_F(RenderPassTest, LostBackBufferDrawsNothing)
{
    Start(true, false);
    PassFirstSecond();
    bComputerQuiet = false;
    RenderNullClearCalls();
    RenderForceSurfacesLost(true);
    app->OnRender();
    RenderForceSurfacesLost(false);
    const auto calls = RenderNullCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Draw", 0) == 0; }),
              0);
    EXPECT_EQ(CountLogged("  CApplication::OnRender() surface lost"), 1);
}

TEST_F(RenderPassTest, LoaderTintsTheBordersByTheirBoard)
{
    WriteFile("data/data.ltx", "[sets]\nsea1 = episode0\n[episode0]\nobjects = data\\scene.ltx\n");
    std::string scene = "[objects]\nown = own\nenemy = enemy\nother = other\nrock = rock\n";
    auto section = [](const char* name, const char* visual, float x) {
        return "[" + std::string(name) + "]\nclass = static\nvisual = " + visual + "\nposition = " +
               std::to_string(x) + ", 0, 6\n";
    };
    scene += section("own", "border.ogf", 6) + section("enemy", "border.ogf", 17) +
             section("other", "border.ogf", 11) + section("rock", "asteroid1.ogf", 6);
    WriteFile("data/scene.ltx", scene);
    WriteFile("level.bin", "1"); // not the first run, which would choose episode 2
    g_program.iEpisode = 0;
    Start(true, false);
    // The objects in the list's order (one draw priority).
    CObjectManager& om = *app->pObjectManager;
    ASSERT_EQ(om.ObjectCount(), 4);
    auto diffuse = [&om](int i) { return om.ObjectAt(i)->material.diffuse; };
    const D3DCOLORVALUE own = diffuse(0), enemy = diffuse(1);
    EXPECT_EQ(own.g, 1.0f);
    EXPECT_EQ(own.r, 0.0f);
    EXPECT_EQ(enemy.r, 1.0f);
    EXPECT_EQ(enemy.g, 0.0f);
    const D3DCOLORVALUE other = diffuse(2), rock = diffuse(3);
    EXPECT_FALSE(other.r == 0.0f && other.g == 1.0f);
    EXPECT_FALSE(other.r == 1.0f && other.g == 0.0f && other.b == 0.0f);
    EXPECT_FALSE(rock.r == 0.0f && rock.g == 1.0f && rock.b == 0.0f);
}

TEST_F(RenderPassTest, TitleAndDemoLinkAreCentredAndHiddenWhileTheMenuIsPending)
{
    Start(true, true);
    ASSERT_NE(app->pFont, nullptr);
    EXPECT_STREQ(psDemoLink, LoadResString(45));
    EXPECT_GT(fDemoLinkWidth, 0.0f);
    EXPECT_FLOAT_EQ(fDemoLinkX, -fDemoLinkWidth / 2);
    EXPECT_FLOAT_EQ(fDemoLinkY, 2.0f * 95.0f / 480.0f - 1.0f);
    PassFirstSecond();
    RenderNullClearCalls();
    Device.RenderFrame();
    EXPECT_GT(TextDraws(), 0);
    EXPECT_EQ(app->pFont->Texts.count, 0); // the queue is drawn every frame
    app->bMenuPending = true;
    RenderNullClearCalls();
    Device.RenderFrame();
    EXPECT_EQ(TextDraws(), 0);
}
