// The game's title frame on the real device (OpenGL) with the data set: the
// HUD's camera button and status plate reach the screen as their generated
// pictures, with the status text written over the plate.
#include "tests/BackBuffer.h"
#include "tests/GameFolder.h"

#include "engine/BitmapImage.h"
#include "engine/Device.h"
#include "game/Application.h"
#include "game/HudButtonGroup.h"
#include "game/HudCameraGroup.h"
#include "game/HudManager.h"
#include "game/HudText.h"
#include "game/NetworkSession.h"

#include <platform/gdi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// 0xRRGGBB of a picture's pixel.
std::uint32_t PicturePixel(const char* file, int x, int y)
{
    CBitmapImage image(file);
    HDC dc = image.CreateMemoryDC(nullptr);
    const COLORREF c = GetPixel(dc, x, y);
    DeleteDC(dc);
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

int Difference(std::uint32_t a, std::uint32_t b)
{
    int d = 0;
    for (int s = 0; s < 24; s += 8)
        d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
    return d;
}

TEST(HudGl, TitleFrameShowsTheCameraButtonAndTheStatusLine)
{
    if (!gamefolder::HasGameFolder() || !fs::exists(fs::path(KELVOR_BIN_DIR) / "data" / "menu.ltx"))
        GTEST_SKIP() << "no game folder";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const fs::path dir = gamefolder::EnterGameFolder("hudgl", false);
    ASSERT_FALSE(dir.empty());
    if (!gamefolder::StartGlProgram()) {
        ASSERT_EQ(chdir(cwd), 0);
        GTEST_SKIP() << "no GL display";
    }

    std::vector<std::uint32_t> frame;
    int w = 0, h = 0;
    int destX = 0, destY = 0, plateX = 0, plateY = 0, badgeX = 0, badgeY = 0;
    std::string status;
    try {
        Device.AnalyseHardware();
        Device.Create();
        pGlobalSession = new CNetworkSession;
        pApplication = new CApplication(true);
        // The render face joins after the first second.
        for (int i = 0; i < 30; ++i) {
            Device.fFrameTime = 0.05f;
            Device.FrameList.Process();
        }
        ASSERT_TRUE(Device.RenderList.Contains(pApplication));
        ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        pD3DX->SetClearColor(0);
        pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        Device.RenderList.Process();
        ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);
        frame = ReadBackBuffer(w, h);
        const CHudButton* button = pHud->menu_cameras->Button(0);
        destX = button->iDestX;
        destY = button->iDestY;
        plateX = pHud->menu_top->iDestX;
        plateY = pHud->menu_top->iDestY;
        status = pHud->menu_top->szText;
        badgeX = pHud->menu_own_ships->iDestX;
        badgeY = pHud->menu_own_ships->iDestY;
    } catch (int) {
        ADD_FAILURE() << "the game failed";
    }
    gamefolder::StopGlProgram();
    if (const char* keep = std::getenv("HUD_GL_KEEP"))
        WriteBmp(keep, w, h, frame);

    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    auto at = [&](int x, int y) { return frame[static_cast<std::size_t>(y) * w + x]; };
    // The free-camera button: its rim, face and icon as generated; the corner
    // beside the round rim shows the scene instead of the key colour.
    for (const auto& p : {std::pair{18, 2}, {18, 18}, {8, 18}, {28, 26}})
        EXPECT_LE(Difference(at(destX + p.first, destY + p.second),
                             PicturePixel("data\\maps\\hud\\cam_free_n.bmp", p.first, p.second)),
                  2)
            << p.first << "," << p.second;
    EXPECT_NE(at(destX, destY), 0xFF00FFu);
    // The status plate's frame, and its text: bright pixels on the plate
    // where the picture is dark.
    EXPECT_LE(Difference(at(plateX + 200, plateY + 1), PicturePixel("data\\maps\\hud\\status.bmp", 200, 1)), 2);
    EXPECT_EQ(status, "SEA  BATTLE");
    int text = 0;
    for (int y = plateY + 6; y < plateY + 26; ++y)
        for (int x = plateX + 100; x < plateX + 300; ++x)
            text += ((at(x, y) >> 16) & 0xFF) > 150 && ((at(x, y) >> 8) & 0xFF) > 130;
    EXPECT_GT(text, 40);

    // The title screen shows no fleet counters.
    EXPECT_GT(Difference(at(badgeX + 14, badgeY + 14), PicturePixel("data\\maps\\hud\\count_own.bmp", 14, 14)), 16);

    ASSERT_EQ(chdir(cwd), 0);
    fs::remove_all(dir);
}

} // namespace
