// The shot visual on the real device (OpenGL) with the generated data: a
// ball in flight and a light beam's landing flash change the picture where
// they are, and nothing is left once the shot has stopped.
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/TextureManager.h"
#include "scene/Bullet.h"
#include "scene/CameraManager.h"
#include "scene/EpisodeView.h"
#include "scene/ObjectClasses.h"

#include "../TestTemp.h"

#include <platform/d3dbackend.h>
#include <platform/system.h>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

std::int64_t g_ns = 1'000'000'000;
std::int64_t Clock() { return g_ns; }

struct Picture {
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    int Lit(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
                if (px[static_cast<std::size_t>(y) * w + x] & 0xE0E0E0)
                    ++n;
        return n;
    }
    int Lit() const { return Lit(0, 0, w, h); }
    // Mean of red minus blue over the lit pixels: warm > 0, cold < 0.
    double Warmth() const
    {
        double sum = 0;
        int n = 0;
        for (std::uint32_t p : px)
            if (p & 0xE0E0E0) {
                sum += static_cast<double>((p >> 16) & 0xFF) - static_cast<double>(p & 0xFF);
                ++n;
            }
        return n ? sum / n : 0;
    }
};

class ShotGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(KELVOR_BIN_DIR), 0);
        moved = true;
        LogCreate((UniqueTempPath("shots_gl") + ".log").c_str());
        ASSERT_TRUE(StartViewDevice(RenderBackend::GL, 640));
        old = SetTimeSource(Clock);
        view.SetRenderStates();
        SRand(3);
        bSceneFunShoot = true;
    }
    void TearDown() override
    {
        bullet.reset();
        StopViewDevice();
        SetTimeSource(old);
        iSceneEpisode = 0;
        if (moved) {
            ASSERT_EQ(chdir(cwd), 0);
        }
    }

    // The camera at eye looking along +z, so world x and y map to the screen.
    void LookFrom(D3DVECTOR eye)
    {
        const D3DVECTOR dir{0, 0, 1}, up{0, 1, 0};
        D3DXMATRIX v = CameraViewMatrix(eye, dir, up);
        ASSERT_EQ(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &v), D3D_OK);
        Device.vCameraPos = D3DXVECTOR3(eye.x, eye.y, eye.z);
        Device.vCameraDir = D3DXVECTOR3(0, 0, 1);
        Device.vCameraUp = D3DXVECTOR3(0, 1, 0);
    }

    Picture Frame(bool withSplash = false)
    {
        Picture p;
        EXPECT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        // As the scene pass leaves them: blending on, the colour the texture's.
        pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &IdentityMatrix);
        bullet->Render();
        if (withSplash)
            bullet->pSplash->Render();
        EXPECT_EQ(pD3DDevice->EndScene(), D3D_OK);
        EXPECT_TRUE(view.ReadBack(p.px, p.w, p.h));
        return p;
    }

    // Frames of flight for the given time, or until the shot lands.
    void Fly(float seconds, float dt = 0.02f)
    {
        Device.fFrameTime = dt;
        ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        for (float t = 0; t < seconds && bullet->bInFlight; t += dt) {
            bullet->Render();
            g_ns += static_cast<std::int64_t>(dt * 1e9);
        }
        ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);
    }

    char cwd[4096];
    bool moved = false;
    TimeSource old = nullptr;
    CEpisodeView view;
    std::unique_ptr<CBullet> bullet;
};

TEST_F(ShotGl, ABallInFlightShowsWithItsFieryTrailAndIsGoneOnceStopped)
{
    iSceneEpisode = 0;
    bullet = std::make_unique<CBullet>();
    bullet->SetKind(0);
    // Across the screen from left to right, the apex in the middle.
    bullet->Start(3, 6, 14.5f, 6.5f);
    const D3DVECTOR eye{8.75f, 8.0f, -2.0f};
    LookFrom(eye);
    Fly(1.0f);
    Picture flying = Frame();
    ASSERT_EQ(flying.w, 640);
    EXPECT_GT(flying.Lit(), 2000);
    EXPECT_GT(flying.Warmth(), 20.0); // fire, not smoke
    // Where the ball is, by the projection of a 60 degree view.
    const D3DVECTOR at = bullet->position;
    const float depth = at.z - eye.z;
    int sx = static_cast<int>(320 * (1 + 0.75f * 1.7320508f * (at.x - eye.x) / depth));
    int sy = static_cast<int>(240 * (1 - 1.7320508f * (at.y - eye.y) / depth));
    EXPECT_GT(flying.Lit(sx - 12, sy - 12, sx + 12, sy + 12), 150) << sx << "," << sy;
    // Ahead of it the sky is still dark.
    EXPECT_EQ(flying.Lit(sx + 40, 0, flying.w, flying.h), 0);
    bullet->Stop();
    Device.fFrameTime = 0.02f;
    Picture stopped = Frame();
    EXPECT_EQ(stopped.Lit(), 0);
}

TEST_F(ShotGl, ALightBeamLandsInABlueFlash)
{
    iSceneEpisode = 3;
    bullet = std::make_unique<CBullet>();
    bullet->SetKind(3);
    bullet->Start(2, 3, 12.5f, 6.5f);
    Fly(20.0f);
    ASSERT_FALSE(bullet->bInFlight);
    ASSERT_TRUE(bullet->pBeam->active);
    LookFrom({12.5f, 1.5f, 0.5f});
    Device.fFrameTime = 0.02f;
    Picture flash = Frame();
    EXPECT_GT(flash.Lit(), 2000);
    EXPECT_LT(flash.Warmth(), -10.0);
    // The column stands upright: more light above the middle than beside it.
    int column = flash.Lit(flash.w * 2 / 5, 0, flash.w * 3 / 5, flash.h);
    EXPECT_GT(column, flash.Lit() / 3);
}

TEST_F(ShotGl, ASplashRisesOverTheMissedCell)
{
    iSceneEpisode = 0;
    bullet = std::make_unique<CBullet>();
    bullet->SetKind(0);
    LookFrom({5.5f, 2.5f, -4.0f});
    bullet->pSplash->Start(5, 5);
    Device.fFrameTime = 0.02f;
    Picture p;
    for (int i = 0; i < 20; ++i)
        p = Frame(true);
    EXPECT_GT(p.Lit(), 2000);
    // Over the cell's centre, the middle of the picture.
    EXPECT_GT(p.Lit(p.w / 3, 0, 2 * p.w / 3, p.h), p.Lit() / 2);
}

} // namespace
