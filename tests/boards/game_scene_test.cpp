// The object manager inside the running application: it steers the
// application's cameras and follows the program's settings.
#include "tests/app/AppFixture.h"

#include "scene/Camera.h"
#include "scene/CameraManager.h"
#include "engine/EngineFont.h"

using apptest::AppTest;

namespace {

int ActiveStyle(CCameraManager& cameras)
{
    CCamera* camera = cameras.Active();
    return camera ? camera->style : -1;
}

} // namespace

TEST_F(AppTest, ObjectManagerSteersTheApplicationsCameras)
{
    Start();
    CCameraManager& cameras = *app->pCameraManager;
    CObjectManager& om = *app->pObjectManager;
    // The title screen shows the free camera, placement the fixed one.
    EXPECT_EQ(ActiveStyle(cameras), 2);
    app->SetState(gsPlacement);
    EXPECT_EQ(ActiveStyle(cameras), 0);

    // A sinking shakes them.
    CBoard& own = om.OwnBoard();
    CBoardShip* one = om.FindShip("ship11");
    ASSERT_NE(one, nullptr);
    ASSERT_TRUE(own.PlaceShip(0, 0, one, false));
    own.MarkHit(0, 0);
    ASSERT_TRUE(own.DestroyShip(1, 0, 0));
    EXPECT_NE(dynamic_cast<CCameraShake*>(cameras.pModifier), nullptr);
    EXPECT_FLOAT_EQ(cameras.fModifierTime, 1.0f);

    // The boards' sounds follow the program's Fun Shoot as the menu sets it.
    g_program.bFunShoot = false;
    EXPECT_FALSE(om.bFunShoot);
    g_program.bFunShoot = true;
    EXPECT_TRUE(om.bFunShoot);
}

TEST_F(AppTest, ReplayPulsesAnRInTheApplicationsFont)
{
    Start();
    CObjectManager& om = *app->pObjectManager;
    CEngineFont& font = *app->pFont;
    font.Texts.count = 0;
    auto render = [&om] {
        ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        om.Render();
        ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);
    };
    om.OnGameStateChanged(gsReplay);
    Device.fFrameTime = 0.1f;
    render();
    render();
    // Phase 0.5, then 1.0: a shadow in black, the letter in green, alpha |sin|.
    ASSERT_EQ(font.Texts.count, 4);
    const DWORD alpha[] = {122u << 24, 214u << 24};
    for (int i = 0; i < 2; ++i) {
        const STextEntry& shadow = font.Texts[2 * i];
        const STextEntry& letter = font.Texts[2 * i + 1];
        EXPECT_STREQ(shadow.text, "R");
        EXPECT_EQ(shadow.color, alpha[i]);
        EXPECT_FLOAT_EQ(shadow.x, 0.762f);
        EXPECT_FLOAT_EQ(shadow.y, -0.738f);
        EXPECT_FLOAT_EQ(shadow.size, 0.12f);
        EXPECT_STREQ(letter.text, "R");
        EXPECT_EQ(letter.color, alpha[i] | 0x50FF00u);
        EXPECT_FLOAT_EQ(letter.x, 0.75f);
        EXPECT_FLOAT_EQ(letter.y, -0.75f);
    }
    // Nothing is queued while the menu holds the frame, nor out of the replay.
    app->bMenuPending = true;
    render();
    app->bMenuPending = false;
    om.OnGameStateChanged(gsMyTurn);
    render();
    EXPECT_EQ(font.Texts.count, 4);
    font.Texts.count = 0;
}
