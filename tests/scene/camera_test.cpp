/*
 * Checks the camera manager and its four cameras by comparing positions and angles with values
 * worked out by hand. The fixture builds the manager from a config text and puts a stub behind the
 * global pCameraHost. Tests set the stub's cue, keys and zoom and the shared Device.fFrameTime,
 * then drive either the manager or one camera directly. Through the manager, each frame moves a
 * smoothed view towards the active camera; a camera's own Update only recomputes that camera. The
 * stub is in place before the manager is built and is removed after it is destroyed.
 */
#include "SceneFixture.h"

#include "engine/Config.h"
#include "engine/Random.h"
#include "scene/CameraManager.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// Answers the cameras' questions from plain fields. Zoom and speed are handed out by reference, so
// a camera can write back to them, as the free camera does when it uses up the zoom.
struct Host : ICameraHost {
    CameraCue cue = CameraCue::None;
    bool demo = false;
    int view = 0;
    int zoom = 0;
    float speed = 0;
    std::vector<int> keys;
    CameraCue Cue() override { return cue; }
    bool DemoRunning() override { return demo; }
    int PlacementView() override { return view; }
    int& ZoomDrag() override { return zoom; }
    float& ZoomSpeed() override { return speed; }
    bool KeyDown(int k) override { return std::find(keys.begin(), keys.end(), k) != keys.end(); }
};

// The gaps are deliberate: views 2 and 3 have no direction, and view 5 has no keys at all although
// count includes it. They exercise the rule that a missing value comes from the view before.
const char* kConfig = "[camera_fixed]\ncount = 5\n"
                      "position_1 = 6, 10, -3\ndirection_1 = 0, -0.743, 0.669\nnormal_1 = 0, 1, 0\n"
                      "position_2 = 11.5, 14, -6\n"
                      "position_3 = 17, 10, -3\n"
                      "position_4 = 11.5, 12, -4\ndirection_4 = 0, -0.768, 0.64\n"
                      "[camera_fly]\np1 = fly_a\np2 = fly_b\n"
                      "[fly_a]\ncenter = 6, 0, 6\nbeta = 0.5\n[fly_b]\ncenter = 17, 0, 6\n"
                      "[camera_free]\ncenter = 11.5, 0, 6\ndist = 17\n";

class CameraTest : public SceneFixture {
protected:
    bool WithDevice() override { return false; }
    void SetUp() override
    {
        SceneFixture::SetUp();
        pCameraHost = &host;
        config = std::make_unique<CConfig>(kConfig, 0, 1);
        cameras = std::make_unique<CCameraManager>(config.get());
    }
    void TearDown() override
    {
        // The manager goes first, while the host and the config it was given by raw pointer still
        // exist.
        cameras.reset();
        pCameraHost = nullptr;
        SceneFixture::TearDown();
    }
    // The simulated time per call is Device.fFrameTime, which stays 0 until a test sets it.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            cameras->OnFrame();
    }
    Host host;
    std::unique_ptr<CConfig> config;
    std::unique_ptr<CCameraManager> cameras;
};

} // namespace

TEST_F(CameraTest, ActivationRules)
{
    ASSERT_EQ(cameras->cameras.count, 4);
    // The list order differs from the style numbers: the first entry has style 3. Activate and
    // Find take the style, where 0 is fixed, 1 fly, 2 free and 3 keyboard.
    EXPECT_EQ(cameras->cameras[0]->style, 3); // keyboard, fixed, fly, free
    EXPECT_EQ(cameras->Active(), nullptr);
    Frames(1); // nothing active: the view stays
    EXPECT_FLOAT_EQ(cameras->mView._41, 0);
    cameras->Activate(1);
    auto* fly = dynamic_cast<CCameraFly*>(cameras->Active());
    ASSERT_NE(fly, nullptr);
    ASSERT_EQ(fly->points.count, 2);
    // Activating the fly camera while it is already active steps to its next point. With two
    // points, current goes from 0 to 1 and back to 0.
    cameras->Activate(1);
    EXPECT_EQ(fly->current, 1);
    cameras->Activate(1);
    EXPECT_EQ(fly->current, 0); // wraps
    cameras->Activate(2);
    auto* free = cameras->Active();
    cameras->Activate(2);
    EXPECT_EQ(cameras->Active(), free);
    // No camera has style 4, so this leaves none active instead of keeping the free camera.
    cameras->Activate(4);
    EXPECT_EQ(cameras->Active(), nullptr);
}

TEST_F(CameraTest, FixedViewsFollowTheGameStateAndTheViewIsSmoothed)
{
    auto* fixed = dynamic_cast<CCameraFixed*>(cameras->Find(0));
    ASSERT_EQ(fixed->views.count, 5);
    // Missing keys keep the previous view's values.
    EXPECT_FLOAT_EQ(fixed->views[1].direction.y, -0.743f);
    EXPECT_FLOAT_EQ(fixed->views[4].position.x, 11.5f);
    // The rows run in order on one camera. None and Replay expect the same view as the row before
    // them.
    struct {
        CameraCue cue;
        int view;
    } table[] = {{CameraCue::Title, 1},  {CameraCue::Overview, 1},  {CameraCue::Battle, 3},
                 {CameraCue::None, 3},   {CameraCue::Placement, 4}, {CameraCue::Replay, 4}};
    host.view = 4;
    for (auto t : table) {
        host.cue = t.cue;
        cameras->OnGameStateChanged();
        EXPECT_EQ(fixed->current, t.view) << static_cast<int>(t.cue);
    }
    fixed->current = 17; // past the views: nothing is read
    fixed->Update();
    fixed->current = 1;
    cameras->Activate(0);
    Frames(1);
    // The gap to the camera shrinks to 0.8 per frame: below 1 % after 21 frames.
    float start = 14.0f;
    // With the frame already run this makes 21. 0.8 to the 21st power is about 0.0092, so about
    // 0.13 of the initial gap of 14 is left.
    Frames(20);
    float gap = 14.0f - cameras->vPosition.y;
    EXPECT_NEAR(gap, start * std::pow(0.8f, 21.0f), 1e-3f);
    EXPECT_LT(gap / start, 0.01f);
    // The view is the left-handed look-at of the smoothed vectors.
    D3DXMATRIX v = CameraViewMatrix({0, 0, -5}, {0, 0, 1}, {0, 1, 0});
    // Looking along +z keeps the right axis on +x, so _11 is 1. The eye at z = -5 puts the world
    // origin 5 in front of it, which is _43.
    EXPECT_FLOAT_EQ(v._11, 1);
    EXPECT_FLOAT_EQ(v._43, 5);
}

TEST_F(CameraTest, OrbitsClampTheirAngles)
{
    auto* fly = dynamic_cast<CCameraFly*>(cameras->Find(1));
    cameras->Activate(1);
    Device.fFrameTime = 0.05f;
    for (int i = 0; i < 200; ++i)
        fly->OnKeyHold(DIK_UP);
    // The keys change only the angles; Update turns them into the position that is measured below.
    fly->Update();
    CameraFlyPoint& p = *fly->points[0];
    // Height above the centre divided by the distance is the sine of the elevation. The expected
    // limit, 1.4835299 rad, is 85 degrees, just short of looking straight down.
    float elevation = std::asin((p.position.y - p.center.y) / p.dist);
    EXPECT_NEAR(elevation, 1.4835299f, 1e-4f);
    // Held long past the limit, the way down starts at once.
    fly->OnKeyHold(DIK_DOWN);
    fly->Update();
    EXPECT_LT(std::asin((p.position.y - p.center.y) / p.dist), 1.4835f);
    for (int i = 0; i < 400; ++i)
        fly->OnKeyHold(DIK_DOWN);
    fly->Update();
    // The lower limit is an elevation of 0, level with the centre.
    EXPECT_NEAR(p.position.y, p.center.y, 1e-4f);
    EXPECT_FALSE(fly->OnKeyHold(57));
    EXPECT_TRUE(fly->OnKeyDown(DIK_TAB));
    EXPECT_EQ(fly->current, 1);
}

TEST_F(CameraTest, FreeCameraTurnsZoomsAndStaysOverTheBoards)
{
    auto* free = dynamic_cast<CCameraFree*>(cameras->Find(2));
    free->center = {40, 0, -9};
    free->Rotate(DIK_LEFT, 0.1f);
    // Turning also pulls the centre back into its allowed area: x from 40 to 22 and z from -9 to
    // 1.
    EXPECT_FLOAT_EQ(free->center.x, 22);
    EXPECT_FLOAT_EQ(free->center.z, 1);
    Device.fFrameTime = 0.1f;
    host.zoom = 20;
    float dist = free->dist;
    EXPECT_TRUE(free->OnKeyHold(57)); // any key applies pending zoom steps
    EXPECT_FLOAT_EQ(free->dist, dist - 2);
    // The steps were taken through the host's reference and set to 0, so the same key finds
    // nothing to do on the next call and returns false.
    EXPECT_EQ(host.zoom, 0);
    EXPECT_FALSE(free->OnKeyHold(57));
    free->RotateClamped(DIK_DOWN, 5);
    // A step of 5 rad goes far past the lower limit, which is 30 degrees here and not 0 as for the
    // fly camera.
    EXPECT_FLOAT_EQ(free->beta, 0.5235988f);
    // Inactive and replay states turn it slowly around.
    host.cue = CameraCue::Title;
    float alpha = free->alpha;
    free->Update();
    // The rate is pi / 24 rad, or 7.5 degrees, a second, so a full turn takes 48 seconds.
    EXPECT_NEAR(free->alpha - alpha, 0.1f * kPi / 24, 1e-6f);
    host.cue = CameraCue::Replay;
    cameras->OnGameStateChanged();
    // The change to Replay sets the distance to 18, whatever the config and the zoom had made it.
    EXPECT_FLOAT_EQ(free->dist, 18);
}

TEST_F(CameraTest, ShakeAndKeyboardCamera)
{
    // A fixed seed makes the random offsets the same on each run.
    SRand(3);
    CCameraShake shake;
    D3DVECTOR p{0, 0, 0}, d{0, 0, 1}, n{0, 1, 0};
    Device.fFrameTime = 0.004f;
    int redraws = 0;
    D3DVECTOR last = shake.offset;
    for (int i = 0; i < 500; ++i) {
        shake.Apply(p, d, n);
        EXPECT_LE(std::fabs(shake.offset.x), 0.375f);
        EXPECT_LE(std::fabs(shake.offset.y), 0.375f);
        EXPECT_LE(std::fabs(shake.offset.z), 0.375f);
        EXPECT_LE(shake.timer, 0.015f);
        if (shake.offset.x != last.x)
            ++redraws;
        last = shake.offset;
    }
    // The longest wait of 0.015 s spans four frames of 0.004 s, so 500 frames bring about 125
    // changes even at the slowest.
    EXPECT_GT(redraws, 100); // a new offset every 0 to 0.015 s
    // The manager drops the shake after its time.
    cameras->Activate(2);
    cameras->SetModifier(new CCameraShake, 1.0f);
    Device.fFrameTime = 0.05f;
    // 21 frames of 0.05 s make 1.05 s. Twenty would end right at the limit of 1.0 s, where
    // rounding could decide.
    Frames(21);
    EXPECT_EQ(cameras->pModifier, nullptr);

    auto* keys = dynamic_cast<CCameraDefault*>(cameras->Find(3));
    host.keys = {VK_DOWN, 'S'};
    // The frame time is still 0.05 s, so the keys are held for 10 seconds, long enough to reach
    // the floor at height 1.
    for (int i = 0; i < 200; ++i)
        keys->Update();
    EXPECT_GE(keys->vPosition.y, 1.0f);
    EXPECT_LT(keys->vPosition.z, -1.0f); // backed away along its own axis
}
