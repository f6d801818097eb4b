// The status label and a software cursor on the real device (OpenGL), with
// the generated plate, font and cursor of the game folder.
#include "PicturesFixture.h"

#include "engine/Config.h"

#include "game/Cursor.h"
#include "game/StatusText.h"

using namespace picturestest;

namespace {

class PicturesGl : public GlFolder<640> {
protected:
    static int Luma(std::uint32_t p)
    {
        return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
    }

    static constexpr int kH = 480;
    static constexpr std::uint32_t kBack = 0x204060;
};

TEST_F(PicturesGl, StatusLabelAndCursorReachTheScreen)
{
    CStatusText label(0.2f, 0.1f);
    ASSERT_TRUE(label.pFont->bLoaded);
    label.SetText("PLAYER WIN !", 3.0f);
    CCursor cursor("data\\cursor.bmp");
    ASSERT_NE(cursor.pSurface, nullptr);
    cursor.SetPosition(50, 40);

    view.SetRenderStates();
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    pD3DX->SetClearColor(kBack);
    pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Device.fFrameTime = 0.02f;
    label.Render();
    Device.bFullScreen = true;
    cursor.Render();
    Device.bFullScreen = false;
    ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);

    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(view.ReadBack(pixels, w, h));
    ASSERT_EQ(w, kW);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * kW + x]; };

    // The plate: 0.4 W by 0.2 H around the centre, bluish, nothing outside.
    EXPECT_NE(at(200, 280), kBack);
    EXPECT_GT(at(200, 280) & 0xFF, (at(200, 280) >> 16) & 0xFF);
    EXPECT_EQ(at(180, 240), kBack);
    EXPECT_EQ(at(320, 300), kBack);
    // The text: bright pixels on the plate's middle band, left and right of the centre.
    int left = 0, right = 0;
    for (int y = 230; y < 262; ++y)
        for (int x = 200; x < 440; ++x)
            if (Luma(at(x, y)) > 180)
                ++(x < 320 ? left : right);
    EXPECT_GT(left, 30);
    EXPECT_GT(right, 30);

    // The cursor: its tip at the position, white inside, the key let through.
    EXPECT_EQ(at(50, 40), 0u);
    EXPECT_EQ(at(49, 40), kBack);
    EXPECT_EQ(at(51, 43), 0xFFFFFFu);
    EXPECT_EQ(at(53, 52), 0xFFFFFFu);
    EXPECT_EQ(at(75, 41), kBack);
    EXPECT_EQ(label.fTimeLeft, 3.0f - 0.02f);
}

} // namespace
