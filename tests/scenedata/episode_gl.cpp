// Pictures from the real device (OpenGL) of the generated data: a whole
// episode and one fleet model alone, checked by their pixels.
#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "scene/EpisodeView.h"

#include <platform/d3dbackend.h>
#include <platform/window.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Stats {
    double covered = 0; // share of pixels that are not black
    std::size_t colours = 0; // distinct colours at 5 bits a channel
};

// An empty picture would divide zero by zero; the result is not a number and fails the comparisons
// in the tests.
Stats Measure(const std::vector<std::uint32_t>& pixels)
{
    std::set<std::uint32_t> seen;
    std::size_t lit = 0;
    for (std::uint32_t p : pixels) {
        // True as soon as one channel reaches 16, so nearly black noise does not count as covered.
        if (p & 0xF0F0F0)
            ++lit;
        // Drops the low three bits of each channel and everything above red. 0xFF8040 becomes
        // 0x1F1008, and shades that differ only in those bits count once.
        seen.insert((p >> 3) & 0x1F1F1F);
    }
    return {static_cast<double>(lit) / static_cast<double>(pixels.size()), seen.size()};
}

class EpisodeGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(KELVOR_BIN_DIR), 0);
        moved = true;
        LogCreate((std::string(::testing::TempDir()) + "episode_gl.log").c_str());
        ASSERT_TRUE(StartViewDevice(RenderBackend::GL, 640));
        // Opened after the directory change, as the path is relative to the data.
        data = std::make_unique<CConfig>("data\\data.ltx", 0, 0);
    }
    void TearDown() override
    {
        // The view is a member and outlives this function, so its objects and cameras are released
        // by hand while the device still exists.
        view.objects.clear();
        view.cameras.reset();
        pCameraHost = nullptr;
        StopViewDevice();
        if (moved) {
            ASSERT_EQ(chdir(cwd), 0);
        }
    }
    char cwd[4096];
    bool moved = false;
    std::unique_ptr<CConfig> data;
    CEpisodeView view;
};

} // namespace

TEST_F(EpisodeGl, AnEpisodeFillsThePictureWithMuchColour)
{
    std::string error;
    ASSERT_TRUE(view.Load(data.get(), "sail", error)) << error;
    view.SetRenderStates();
    view.UseCamera(data.get(), "fly4");
    view.RenderFrame();
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(view.ReadBack(pixels, w, h));
    EXPECT_EQ(w, 640);
    Stats s = Measure(pixels);
    // Nearly the whole picture has to be lit, so a missing sky or sea shows up as black area.
    EXPECT_GT(s.covered, 0.97); // sky and sea everywhere
    EXPECT_GT(s.colours, 300u);
}

TEST_F(EpisodeGl, AShipAloneIsLitAndTextured)
{
    CConfig ship("[ship]\nvisual = sail4.vcn\nposition = 0, 0, 0\ndirection = 1, 0, 0\n", 0, 1);
    view.SetRenderStates();
    auto object = std::make_unique<CSceneObject>();
    object->Load(&ship, "ship");
    object->visible = true;
    ASSERT_NE(object->firstVisual, nullptr);
    // Arguments are the eye, the viewing direction and up. Five times the direction added to the
    // eye gives (0, 0.25, 0), a point just above the origin where the ship stands.
    D3DXMATRIX camera = CameraViewMatrix({1.5f, 2.0f, -4.5f}, {-0.3f, -0.35f, 0.9f}, {0, 1, 0});
    // No camera is chosen in this test, so the view matrix goes straight to the device before the
    // frame.
    pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &camera);
    // Ownership passes to the view, and TearDown releases the object from there.
    view.objects.push_back(std::move(object));
    view.RenderFrame();
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(view.ReadBack(pixels, w, h));
    Stats s = Measure(pixels);
    // The ship stands before the black background: a good part, not all.
    EXPECT_GT(s.covered, 0.04);
    EXPECT_LT(s.covered, 0.7);
    // Textured and shaded: many colours, light and dark sides.
    EXPECT_GT(s.colours, 150u);
    // Both start beyond the opposite end: a brightness is the sum of three channels, at most 765,
    // so the first lit pixel replaces both.
    std::uint32_t brightest = 0, darkest = 0xFFFFFF;
    for (std::uint32_t p : pixels) {
        // Background pixels are left out, otherwise black would always be the darkest value.
        if (!(p & 0xF0F0F0))
            continue;
        std::uint32_t l = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        brightest = std::max(brightest, l);
        darkest = std::min(darkest, l);
    }
    // The 200 is added on the right because subtracting unsigned values could wrap. With no lit
    // pixel at all, 0 is compared with a huge number and the test fails.
    EXPECT_GT(brightest, darkest + 200);
}
