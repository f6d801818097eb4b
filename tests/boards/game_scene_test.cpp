// The object manager inside the running application: it steers the
// application's cameras and follows the program's settings.
#include "tests/app/AppFixture.h"

#include "scene/Camera.h"
#include "scene/CameraManager.h"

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
