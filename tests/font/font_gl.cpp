// The engine font, blits and GDI drawing on the real device (OpenGL), with the
// generated font of the game folder; checked by the pixels read back.
#include "FontFixture.h"

#include "engine/Config.h"
#include "engine/Surfaces.h"

#include <cstdlib>

using namespace fonttest;

namespace {

// The base fixture opens a 640-wide device; the height is fixed here, and Frame checks both
// against the picture read back.
class FontGl : public GlFolder<640> {
protected:

    // Pixels come back row by row from the top, so (x, y) is at y * kW + x. Call it after
    // EndScene, when the queued text has been rendered.
    std::vector<std::uint32_t> Frame()
    {
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(view.ReadBack(pixels, w, h));
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        return pixels;
    }
    // The plain mean of the three colour channels, 0 to 255; the top byte is ignored.
    static int Luma(std::uint32_t p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3; }

    // Keeps a picture to look at when KELVOR_FONT_SHOT names a .bmp file.
    static void Shot(const std::vector<std::uint32_t>& pixels)
    {
        const char* path = std::getenv("KELVOR_FONT_SHOT");
        if (!path)
            return;
        // Four bytes per pixel keep rows aligned to 32 bits, so no padding is needed after the 54
        // header bytes.
        std::vector<unsigned char> b(54 + pixels.size() * 4, 0);
        b[0] = 'B';
        b[1] = 'M';
        Put32(b, 2, static_cast<std::uint32_t>(b.size()));
        Put32(b, 10, 54);
        Put32(b, 14, 40);
        Put32(b, 18, kW);
        // A negative height marks the rows as top-down, which lets the frame be copied without
        // flipping it.
        Put32(b, 22, static_cast<std::uint32_t>(-kH));
        b[26] = 1;
        b[28] = 32;
        std::memcpy(b.data() + 54, pixels.data(), pixels.size() * 4);
        WriteFile(path, b);
    }

    static constexpr int kH = 480;
};

} // namespace

TEST_F(FontGl, TextOfTheGeneratedFontIsDrawnWithItsGradient)
{
    CEngineFont font("data\\fonts\\arial.fnt");
    ASSERT_TRUE(font.bLoaded);
    view.SetRenderStates();
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    pD3DX->SetClearColor(0);
    // A black background makes any light outside the text box count as stray drawing.
    pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    font.fSize = 0.1f; // 48 pixels
    font.dwColor = 0xFFFFFFFF;
    font.OutText(-0.5f, -0.5f, "%s", "HHHH");
    float width = font.GetTextWidth("HHHH");
    // OutText just queues quads; they reach the device here, so this call has to sit between
    // BeginScene and EndScene.
    font.OnRender();
    ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);
    auto pixels = Frame();
    // The text box: x from 160, y from 120, 48 high.
    int left = kW / 4, top = kH / 4, right = left + static_cast<int>(width), bottom = top + 48;
    int lit = 0, outside = 0, topSum = 0, bottomSum = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int l = Luma(pixels[static_cast<std::size_t>(y) * kW + x]);
            bool in = x >= left && x < right && y >= top && y < bottom;
            if (!in)
                outside += l > 8;
            else if (l > 60)
                ++lit;
            // Glyph rows just inside the letters' top and bottom.
            if (in && y >= top + 12 && y < top + 16 && l > 60)
                topSum += l;
            // This band mirrors the upper one: both are 4 rows high and lie 12 rows in from their
            // edge. H has the same stems in both, so a difference in brightness comes from the
            // gradient.
            if (in && y >= bottom - 16 && y < bottom - 12 && l > 60)
                bottomSum += l;
        }
    EXPECT_EQ(outside, 0);
    // The lower bound, an eighth of the box, fails if letters are missing; the upper one, three
    // quarters, fails if glyphs are drawn as filled boxes.
    EXPECT_GT(lit, (right - left) * 48 / 8); // the stems of four H
    EXPECT_LT(lit, (right - left) * 48 * 3 / 4);
    // Without this, an empty lower band would let the next check pass on any lit pixel in the
    // upper one.
    ASSERT_GT(bottomSum, 0);
    // Colour falls from full at the top to half at the bottom. The band centres, rows 14 and 34 of
    // 48, get about 0.85 and 0.65, a ratio near 1.32 against the 1.25 required.
    EXPECT_GT(topSum, bottomSum * 5 / 4); // brighter at the top than at the bottom
}

TEST_F(FontGl, TextReadsOverAnEpisode)
{
    CConfig data("data\\data.ltx", 0, 0);
    std::string error;
    ASSERT_TRUE(view.Load(&data, "sail", error)) << error;
    view.SetRenderStates();
    view.UseCamera(&data, "fly4");
    view.RenderFrame();
    CEngineFont font("data\\fonts\\arial.fnt");
    // There is no Clear in this scene, so the text lands on the episode's picture.
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    // The size is set before measuring because the width depends on it. The screen is 2 units
    // wide, so half a text of w pixels is w / 640: 160 pixels start at -0.25, which is pixel 240,
    // and end at 400. The black copy is queued first, about one pixel right and down, to lie under
    // the coloured one as a shadow.
    auto centred = [&](float size, float y, DWORD colour, const char* text) {
        font.fSize = size;
        float x = -font.GetTextWidth(text) / kW;
        font.dwColor = 0xFF000000;
        font.OutText(x + 0.004f, y + 0.004f, "%s", text);
        font.dwColor = colour;
        font.OutText(x, y, "%s", text);
    };
    centred(0.04f, -0.73f, 0xFFFFEDC1, "Battle of the Sound");
    centred(0.027f, -0.6f, 0xFFFFFFFF, "Click here to see next episode and weapon");
    centred(0.05f, -0.025f, 0xFFFFFFFF, "WIN?!");
    font.fSize = 0.03f;
    font.dwColor = 0xFFFFEE00;
    font.OutText(-1.0f, 0.7f, "%s", "SAY: ready when you are, captain");
    font.OnRender();
    ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);
    auto pixels = Frame();
    Shot(pixels);
    // "WIN?!" at 24 pixels on the centre line: white letters over sea and sky.
    int bright = 0;
    // The text starts at y = (1 - 0.025) * 240 = 234, the first row scanned. The window is 60 x 18
    // pixels around the centre column, and more than 60 of its 1080 pixels must be nearly white.
    for (int y = kH / 2 - 6; y < kH / 2 + 12; ++y)
        for (int x = kW / 2 - 30; x < kW / 2 + 30; ++x)
            bright += Luma(pixels[static_cast<std::size_t>(y) * kW + x]) > 200;
    EXPECT_GT(bright, 60);
}

TEST_F(FontGl, BlitsAndGdiDrawingKeepTheirPlaceAmongTheDraws)
{
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    pD3DX->SetClearColor(0);
    pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    // Corners are given in screen pixels, in strip order: top left, top right, bottom left, bottom
    // right. The ASSERT leaves just the lambda, so a failed draw does not stop the test.
    auto quad = [](float x0, float y0, float x1, float y1, DWORD colour) {
        SFontVertex v[4] = {{x0, y0, 0.5f, 1, colour, 0, 0, 0},
                            {x1, y0, 0.5f, 1, colour, 0, 1, 0},
                            {x0, y1, 0.5f, 1, colour, 0, 0, 1},
                            {x1, y1, 0.5f, 1, colour, 0, 1, 1}};
        ASSERT_EQ(pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFontVertexFormat, v, 4, 0), D3D_OK);
    };
    // The quads share one depth, so with the depth test off the later draw wins and the picture
    // shows the order of the calls.
    pD3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    quad(0, 0, 100, 100, 0xFFFF0000); // red first
    HDC dc;
    // The device context is taken in the middle of the scene: the fill has to land after the red
    // quad already issued and before the blue one that follows ReleaseDC.
    ASSERT_EQ(pBackBuffer->GetDC(&dc), DD_OK);
    RECT r{50, 0, 150, 100};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &r, green); // then green over its right half
    DeleteObject(green);
    pBackBuffer->ReleaseDC(dc);
    quad(100, 0, 200, 100, 0xFF0000FF); // then blue over the green's right half

    // A keyed picture: red left half, magenta right half, then a white quad over its middle.
    IDirectDrawSurface7* s = CreateEmptySurface(40, 10);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    RECT left{0, 0, 20, 10}, right{20, 0, 40, 10};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &left, red);
    FillRect(dc, &right, magenta);
    DeleteObject(red);
    DeleteObject(magenta);
    s->ReleaseDC(dc);
    // The red half lands on x 300 to 319 and the magenta half on 320 to 339, rows 200 to 209.
    EXPECT_EQ(BlitToBackBuffer(300, 200, &s, nullptr), DD_OK);
    // Covers the lower right quarter of the red half, so (315, 202) must stay red while (315, 207)
    // turns white.
    quad(310, 205, 320, 210, 0xFFFFFFFF);
    ASSERT_EQ(pD3DDevice->EndScene(), D3D_OK);
    s->Release();

    auto pixels = Frame();
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * kW + x]; };
    EXPECT_EQ(at(25, 50), 0xFF0000u);
    // Green over red proves the fill came after the first quad; blue at x = 125 proves the second
    // quad came after the fill.
    EXPECT_EQ(at(75, 50), 0x00FF00u);
    EXPECT_EQ(at(125, 50), 0x0000FFu);
    EXPECT_EQ(at(175, 50), 0x0000FFu);
    EXPECT_EQ(at(305, 202), 0xFF0000u);
    EXPECT_EQ(at(315, 202), 0xFF0000u);
    EXPECT_EQ(at(315, 207), 0xFFFFFFu);
    EXPECT_EQ(at(330, 205), 0u); // magenta is not drawn
    // One pixel left of the picture, so a blit placed too far left would show here.
    EXPECT_EQ(at(299, 205), 0u);
}
