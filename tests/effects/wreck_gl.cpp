// A burning wreck and the smoke of a sunk ship drawn through OpenGL with the
// game folder's effects and pictures; the frame is kept as a picture.
#include "tests/BackBuffer.h"
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <platform/d3dbackend.h>
#include <platform/system.h>
#include <platform/window.h>

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "game/Board.h"
#include "scene/CameraManager.h"
#include "scene/EffectTemplates.h"
#include "tests/TestTemp.h"

namespace {

namespace fs = std::filesystem;

// Emitters made at the same clock reading get the same random values, so a clock that stands still
// makes the pictures repeatable.
std::int64_t FixedClock() { return 42000000000LL; }

// Red 0x18, green 0x30, blue 0x48. The pixel checks below measure brightness against these
// channels.
constexpr std::uint32_t kSea = 0x183048;

// Gives each test a temporary folder laid out like the game's, a real GL device and a fixed clock.
// The tests fill templates and board, then call SetCamera before the first Frame, since the
// effects are projected with the matrices it stores.
class WreckGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path bin = KELVOR_BIN_DIR;
        if (!fs::exists(bin / "data" / "maps" / "fx_fire.jpg") || !fs::exists(bin / "data" / "effects.ltx"))
            GTEST_SKIP() << "no generated effect pictures";
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        dir = UniqueTempPath("effects_wreck");
        fs::remove_all(dir);
        fs::create_directories(dir / "data" / "maps");
        // Links spare copying the pictures, and removing the folder later deletes the links, not
        // their targets.
        for (const auto& e : fs::directory_iterator(bin / "data" / "maps"))
            fs::create_symlink(e.path(), dir / "data" / "maps" / e.path().filename());
        fs::copy_file(bin / "data" / "effects.ltx", dir / "data" / "effects.ltx");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        LogCreate("test.log");
        oldClock = SetTimeSource(FixedClock);
        // The backend is chosen before the library starts, as the device count below depends on
        // it.
        RenderSetBackend(RenderBackend::GL);
        ASSERT_EQ(D3DXInitialize(), S_OK);
        if (D3DXGetDeviceCount() == 0)
            GTEST_SKIP() << "no GL display";
        iVideoWidth = 640;
        iVideoBPP = 32;
        iD3DXDevice = -1;
        dwDeviceFlags = 0;
        Device.Create();
        ASSERT_NE(pD3DDevice, nullptr);
        // Set only once the device exists, so TearDown does not take down what was never built.
        started = true;
    }
    // Goes from user to owner: the board points to the templates, the templates hold textures, and
    // the textures belong to the device. The window and the library go last.
    void TearDown() override
    {
        if (oldClock)
            SetTimeSource(oldClock);
        if (!started)
            return;
        board.reset();
        templates.Release();
        TextureManager.Clear();
        Device.Destroy();
        if (Device.hWnd)
            DestroyWindow(Device.hWnd);
        Device.hWnd = nullptr;
        D3DXUninitialize();
        // The temporary folder has to stop being the working folder before it is deleted.
        ASSERT_EQ(chdir(cwd), 0);
        fs::remove_all(dir);
    }

    void SetCamera()
    {
        D3DXMATRIX view = CameraViewMatrix({5.5f, 3.0f, -1.5f}, {0.0f, -0.45f, 1.0f}, {0.0f, 1.0f, 0.0f});
        // 0.5236 is 30 degrees, half of a 60 degree view from top to bottom, so h is about 1.732.
        // Multiplying by 480 / 640 for x keeps squares square on the wider picture.
        const float nearZ = 0.3f, farZ = 300.0f, h = 1.0f / std::tan(0.5236f);
        D3DXMATRIX proj{};
        proj._11 = h * 480.0f / 640.0f, proj._22 = h, proj._33 = farZ / (farZ - nearZ), proj._34 = 1.0f;
        proj._43 = -nearZ * farZ / (farZ - nearZ);
        pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
        pD3DDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
        // The device gets the matrices for its own drawing, while the effects compute screen
        // positions themselves from these copies.
        Device.mView = view;
        Device.mProjection = proj;
        D3DXMatrixMultiply(&Device.mViewProjection, &view, &proj);
    }

    // Draws one complete picture and returns its pixels; width and height are filled in by the
    // read.
    std::vector<std::uint32_t> Frame()
    {
        pD3DX->SetClearColor(0xFF000000 | kSea);
        pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        EXPECT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // This operation passes on its first argument alone. The vertex colour, which carries the
        // fade of the particles, has no part in it unless the effects set an operation of their
        // own.
        pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1); // as an unlit object leaves it
        board->RenderCellEffects();
        EXPECT_EQ(pD3DDevice->EndScene(), D3D_OK);
        return ReadBackBuffer(width, height);
    }

    char cwd[4096] = {};
    fs::path dir;
    bool started = false;
    TimeSource oldClock = nullptr;
    // Declared before board, so that board, which is given a pointer to it, is destroyed first
    // even when TearDown returns early.
    SEffectTemplates templates;
    std::unique_ptr<CBoard> board;
    int width = 0, height = 0;
};

TEST_F(WreckGl, TheWreckBurnsAndTheSunkShipSmokes)
{
    CConfig config("data\\effects.ltx", 0, 0);
    templates.Load(config);
    board = std::make_unique<CBoard>(1.0f, 1.0f);
    board->SetEffectTemplates(&templates);
    CBoardShip ship("ship11", 1);
    // A burning wreck on the left of the view, smoke on the right.
    board->SpawnCellEffect(3, 3, CellEffect::kFire, false);
    board->SpawnCellEffect(6, 3, CellEffect::kSmoke, false);
    SetCamera();
    Device.fFrameTime = 0.04f;
    std::vector<std::uint32_t> pixels;
    // The steps add up to 4 s, enough for particles of many ages to overlap. Only the last picture
    // is kept.
    for (int i = 0; i < 100; ++i) {
        board->UpdateCellEffects();
        pixels = Frame();
    }
    ASSERT_FALSE(pixels.empty());
    // Saved in the original working folder, because the temporary one is deleted afterwards.
    WriteBmp(fs::path(cwd) / "effects_wreck.bmp", width, height, pixels);

    // Where each effect stands on the screen.
    auto screen = [&](float x, float y, float z, int& sx, int& sy) {
        const D3DXMATRIX& m = Device.mViewProjection;
        // Points are row vectors, so w comes from the fourth column. Dividing by it gives -1 to 1,
        // which is then spread over the picture, with y turned over.
        const float w = x * m._14 + y * m._24 + z * m._34 + m._44;
        sx = static_cast<int>(((x * m._11 + y * m._21 + z * m._31 + m._41) / w + 1) * width / 2);
        sy = static_cast<int>((1 - (x * m._12 + y * m._22 + z * m._32 + m._42) / w) * height / 2);
    };
    int fireX, fireY, smokeX, smokeY;
    // The board starts at 1 and a cell is 1 wide, so the middle of cell 3 is 1 + 3 + 0.5 = 4.5,
    // and that of cell 6 is 7.5.
    screen(4.5f, 1.0f, 4.5f, fireX, fireY);
    screen(7.5f, 1.0f, 4.5f, smokeX, smokeY);
    int fire = 0, smoke = 0;
    for (int dy = -60; dy <= 60; ++dy)
        for (int dx = -60; dx <= 60; ++dx) {
            auto at = [&](int x, int y) -> std::uint32_t {
                // Places outside the picture count as sea, which passes neither the flame nor the
                // smoke test.
                if (x < 0 || y < 0 || x >= width || y >= height)
                    return kSea;
                return pixels[static_cast<std::size_t>(y) * width + x];
            };
            const std::uint32_t f = at(fireX + dx, fireY + dy);
            const int r = (f >> 16) & 0xFF, g = (f >> 8) & 0xFF, b = f & 0xFF;
            // Flame: bright, red over green over blue.
            fire += r > 150 && r > g + 30 && g > b;
            const std::uint32_t s = at(smokeX + dx, smokeY + dy);
            const int sr = (s >> 16) & 0xFF, sg = (s >> 8) & 0xFF, sb = s & 0xFF;
            // Smoke: a grey veil lighter than the sea, hardly tinted.
            smoke += sr > 0x18 + 40 && std::abs(sr - sg) < 40 && std::abs(sg - sb) < 50;
        }
    EXPECT_GT(fire, 300);
    EXPECT_GT(smoke, 300);
    // The fire does not bleed into the smoke's place as flame colours.
    int fireAtSmoke = 0;
    for (int dy = -20; dy <= 20; ++dy)
        for (int dx = -20; dx <= 20; ++dx) {
            const std::uint32_t s = pixels[static_cast<std::size_t>(smokeY + dy) * width + smokeX + dx];
            // Strong red with little green marks a flame. Up to 49 of the 1681 pixels may match.
            fireAtSmoke += ((s >> 16) & 0xFF) > 200 && ((s >> 8) & 0xFF) < 120;
        }
    EXPECT_LT(fireAtSmoke, 50);
}

// A sunk spaceship's burst: a ring of glowing particles around the cell.
TEST_F(WreckGl, ASpaceBurstGlowsAroundItsCell)
{
    CConfig config("data\\effects.ltx", 0, 0);
    templates.Load(config);
    board = std::make_unique<CBoard>(1.0f, 1.0f);
    board->SetEffectTemplates(&templates);
    board->SetEpisode(2);
    board->SpawnCellEffect(4, 3, CellEffect::kSpaceExplosion, false);
    SetCamera();
    Device.fFrameTime = 0.04f;
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < 12; ++i) {
        // Steps this one effect directly, not through the board. Twelve steps make 0.48 s, early
        // enough to catch the burst while it glows.
        board->CellAt(4, 3).effect->Update(0);
        pixels = Frame();
    }
    ASSERT_FALSE(pixels.empty());
    WriteBmp(fs::path(cwd) / "effects_space_burst.bmp", width, height, pixels);
    // The particles fly apart, so the whole picture is searched. Red above 84 and blue above 132
    // are both well over the sea's 24 and 72.
    int glow = 0;
    for (std::uint32_t p : pixels)
        glow += ((p >> 16) & 0xFF) > 0x18 + 60 && (p & 0xFF) > 0x48 + 60;
    EXPECT_GT(glow, 500);
}

} // namespace
