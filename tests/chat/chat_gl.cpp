// The chat panel and its text on the real device (OpenGL), drawn as the
// game's 3D pass leaves the render states.
#include "tests/font/FontFixture.h"

#include "engine/Config.h"

#include "game/ChatWindow.h"
#include "game/GameMessage.h"

#include <platform/dinput.h>

using namespace fonttest;

namespace {

class ChatGl : public GlFolder<640> {
protected:
    static int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
    static int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
    static int Blue(std::uint32_t p) { return p & 0xFF; }

    static constexpr int kH = 480;
    static constexpr std::uint32_t kBack = 0x6080A0;
};

TEST_F(ChatGl, ThePanelDarkensTheSceneAndCarriesTheLines)
{
    CChatWindow chat;
    ASSERT_GT(chat.iLineHeight, 10);
    for (const char* text : {"hood>ahoy", "nelson>all ships", "hood>WWWWWWWWWW"}) {
        GameMessage m(MSG_CHAT, text);
        chat.OnNetMessage(m.code, m.a, m.b);
    }
    ASSERT_TRUE(chat.bVisible);
    for (int key : {DIK_F, DIK_I, DIK_R, DIK_E, DIK_F, DIK_I, DIK_R, DIK_E})
        chat.OnKeyPress(key);

    view.SetRenderStates();
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    pD3DX->SetClearColor(kBack);
    pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    Device.RenderList.Process();
    ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);

    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(view.ReadBack(pixels, w, h));
    ASSERT_EQ(w, kW);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * kW + x]; };

    // The panel: from W/4 to 3W/4, top 105, seven lines tall; see-through dark.
    const int bottom = CChatWindow::kTop + 7 * chat.iLineHeight;
    const std::uint32_t inside = at(kW * 3 / 4 - 4, bottom - 3);
    EXPECT_LT(Blue(inside), Blue(kBack));
    EXPECT_GT(Blue(inside), Blue(kBack) / 2);
    EXPECT_EQ(at(kW / 4 - 3, 150), kBack);
    EXPECT_EQ(at(kW * 3 / 4 + 3, 150), kBack);
    EXPECT_EQ(at(320, CChatWindow::kTop - 3), kBack);
    EXPECT_EQ(at(320, bottom + 3), kBack);

    // White text on the first three line rows, nothing on the fourth and fifth.
    auto count = [&](int row, auto test) {
        int n = 0;
        const int y0 = CChatWindow::kTop + row * chat.iLineHeight;
        for (int y = y0; y < y0 + chat.iLineHeight; ++y)
            for (int x = chat.iLeft; x < kW * 3 / 4; ++x)
                n += test(at(x, y));
        return n;
    };
    auto white = [](std::uint32_t p) { return Red(p) > 200 && Green(p) > 200 && Blue(p) > 200; };
    auto yellow = [](std::uint32_t p) { return Red(p) > 200 && Green(p) > 200 && Blue(p) < 80; };
    for (int row = 0; row < 3; ++row)
        EXPECT_GT(count(row, white), 20) << row;
    EXPECT_EQ(count(3, white), 0);
    EXPECT_EQ(count(4, white), 0);
    // The input line in yellow, half a line below the fifth.
    int yellowPixels = 0;
    const int inputTop = CChatWindow::kTop + static_cast<int>(chat.iLineHeight * 5.5f);
    for (int y = inputTop; y < inputTop + chat.iLineHeight; ++y)
        for (int x = chat.iLeft; x < kW * 3 / 4; ++x)
            yellowPixels += yellow(at(x, y));
    EXPECT_GT(yellowPixels, 20);

    // Closed, it draws nothing.
    chat.Close();
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    Device.RenderList.Process();
    ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);
    ASSERT_TRUE(view.ReadBack(pixels, w, h));
    EXPECT_EQ(at(kW * 3 / 4 - 4, bottom - 3), kBack);
}

} // namespace
