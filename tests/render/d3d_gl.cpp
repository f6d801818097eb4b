// The Direct3D stand-in drawing through OpenGL: pictures read back from the
// back buffer before they are presented.
#include "platform/src/window/WindowInternal.h"

#include <platform/d3dbackend.h>
#include <platform/window.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Draws small scenes through the Direct3D 7 interfaces on the GL backend and checks single pixels
// of the result. The fixture opens a window and a context, clears colour and depth and begins a
// scene, so a test body can draw at once. Quad and Triangle hand raw vertices to the device, Pixel
// locks the back buffer to read a colour, and Near compares where blending or lighting rounds. The
// window, context, device and back buffer are shared through fixture members, and a test that
// releases them early must also null them, because TearDown releases whatever is still set.
constexpr int kW = 128, kH = 96;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// DrawPrimitive reads this memory by the D3DFVF_LVERTEX code alone, so order and size must match
// it: 12 bytes of position, three DWORDs and two floats make 32. Dropping the reserved DWORD would
// shift the colours.
struct LVertex { // position, reserved, diffuse, specular, u, v
    float x, y, z;
    DWORD reserved, diffuse, specular;
    float u, v;
};
// Matches D3DFVF_TLVERTEX, also 32 bytes. The position is already in pixels and rhw marks it as
// transformed, so matrices and lighting do not touch it.
struct TLVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};
struct NVertex { // position, normal, u, v
    float x, y, z, nx, ny, nz, u, v;
};

// The pointers start as null because GoogleTest runs TearDown even after a skip or a failed
// assertion in SetUp, when some of them were never filled.
class GlD3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        RenderSetBackend(RenderBackend::GL);
        ASSERT_EQ(D3DXInitialize(), S_OK);
        // Asked before the window exists, so a machine without a GL display skips the test with
        // nothing but the library to shut down.
        if (D3DXGetDeviceCount() == 0)
            GTEST_SKIP() << "no GL display";
        WNDCLASS wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "d3dgl";
        RegisterClass(&wc);
        window = CreateWindowEx(0, "d3dgl", "d3d", 0, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, 1);
        // A fatal assertion inside Open only leaves Open. The wrapper makes SetUp stop as well,
        // before it would use a null context.
        ASSERT_NO_FATAL_FAILURE(Open());
        // Opaque black gives untouched pixels the value 0 once Pixel has masked the alpha, which
        // is what the tests expect outside their shapes.
        context->SetClearColor(0xFF000000);
        context->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }
    // Kept apart from SetUp so that PresentAndRecreate can build a second context on the same
    // window. The device and the back buffer are references of their own and need their own
    // Release.
    void Open()
    {
        ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, window, nullptr, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                      D3DX_DEFAULT, 1, kW, kH, D3DX_DEFAULT, &context),
                  S_OK);
        device = context->GetD3DDevice();
        back = context->GetBackBuffer(0);
    }
    // Goes from the dependent objects to their base: surface, device, context, window, then the
    // library.
    void TearDown() override
    {
        if (back)
            back->Release();
        if (device)
            device->Release();
        if (context)
            context->Release();
        if (window)
            DestroyWindow(window);
        D3DXUninitialize();
    }

    // 0xRRGGBB of a back-buffer pixel, (0, 0) top left.
    std::uint32_t Pixel(int x, int y)
    {
        DDSURFACEDESC2 d{};
        EXPECT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        // lPitch counts bytes, so the row is found on a byte pointer and only then read as 32-bit
        // pixels.
        std::uint32_t v = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch)[x];
        back->Unlock(nullptr);
        return v & 0xFFFFFF;
    }

    // Corners are in pixels, and x1 and y1 lie just outside the filled area. The depth matters
    // only to tests that leave the depth test on, as every vertex gets rhw 1.
    void Quad(float x0, float y0, float x1, float y1, DWORD color, float z = 0.5f)
    {
        // Clockwise on screen, as a strip: top left, top right, bottom left, bottom right.
        TLVertex v[4] = {{x0, y0, z, 1, color, 0, 0, 0},
                         {x1, y0, z, 1, color, 0, 1, 0},
                         {x0, y1, z, 1, color, 0, 0, 1},
                         {x1, y1, z, 1, color, 0, 1, 1}};
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, 0), D3D_OK);
    }

    // A triangle in clip space (identity matrices), unlit, one colour.
    void Triangle(const float (*p)[2], float z, DWORD color)
    {
        // The vertices have no normals, so tests switch lighting off before calling this to see
        // the plain colour.
        LVertex v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = {p[i][0], p[i][1], z, 0, color, 0, 0, 0};
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3, 0), D3D_OK);
    }

    HWND window = nullptr;
    ID3DXContext* context = nullptr;
    IDirect3DDevice7* device = nullptr;
    IDirectDrawSurface7* back = nullptr;
};

// Compares the three colour bytes one by one and ignores the top byte. 0x80007F and 0x7F0080 are
// near, each channel being at most 1 apart, although the whole numbers differ widely.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 3)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST_F(GlD3D, ClearColourFillsTheBackBuffer)
{
    context->SetClearColor(0x00336699);
    ASSERT_EQ(context->Clear(D3DCLEAR_TARGET), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0x336699u);
    EXPECT_EQ(Pixel(kW - 1, kH - 1), 0x336699u);
}

TEST_F(GlD3D, PreTransformedQuadCoversItsPixels)
{
    // The quad fills columns 10 to 29 and rows 20 to 39. Checking one pixel on each side of an
    // edge catches an offset of half a pixel or a wrong fill rule.
    Quad(10, 20, 30, 40, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(10, 20), 0xFFFFFFu);
    EXPECT_EQ(Pixel(29, 39), 0xFFFFFFu);
    EXPECT_EQ(Pixel(9, 20), 0u);
    EXPECT_EQ(Pixel(30, 20), 0u);
    EXPECT_EQ(Pixel(10, 19), 0u);
    EXPECT_EQ(Pixel(10, 40), 0u);
}

TEST_F(GlD3D, CullingKeepsClockwiseFacesByDefault)
{
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    const float cw[3][2] = {{-1, -0.5f}, {-0.5f, 0.5f}, {0, -0.5f}};  // left half, clockwise
    const float ccw[3][2] = {{0, -0.5f}, {0.5f, 0.5f}, {1, -0.5f}};   // right half...
    // The points of ccw run clockwise just like those of cw. Swapping the last two reverses the
    // order and gives the counter-clockwise triangle that is drawn.
    const float ccwReally[3][2] = {{ccw[0][0], ccw[0][1]}, {ccw[2][0], ccw[2][1]}, {ccw[1][0], ccw[1][1]}};
    auto draw = [&] {
        context->Clear(D3DCLEAR_TARGET);
        Triangle(cw, 0.5f, 0xFFFF0000);
        Triangle(ccwReally, 0.5f, 0xFF00FF00);
    };
    // Columns 32 and 96 are the middles of the two triangles, and row 52 lies inside both, as they
    // span rows 24 to 72.
    const int leftX = kW / 4, rightX = 3 * kW / 4, y = kH / 2 + 4;
    struct Case {
        DWORD cull;
        std::uint32_t left, right;
    } cases[] = {
        {D3DCULL_CCW, 0xFF0000, 0},
        {D3DCULL_CW, 0, 0x00FF00},
        {D3DCULL_NONE, 0xFF0000, 0x00FF00},
    };
    // The cull mode names the winding that is thrown away: D3DCULL_CCW leaves the clockwise red
    // triangle and D3DCULL_CW leaves the green one.
    for (const Case& c : cases) {
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.cull);
        draw();
        EXPECT_EQ(Pixel(leftX, y), c.left) << c.cull;
        EXPECT_EQ(Pixel(rightX, y), c.right) << c.cull;
    }
}

TEST_F(GlD3D, DepthTestKeepsTheNearerSurface)
{
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    const float tri[3][2] = {{-1, -1}, {0, 1}, {1, -1}};
    // The nearer triangle is drawn first, so the later one at 0.8 can only be missing because of
    // the depth test, not the drawing order.
    Triangle(tri, 0.2f, 0xFFFF0000);
    Triangle(tri, 0.8f, 0xFF00FF00);
    EXPECT_EQ(Pixel(kW / 2, kH / 2), 0xFF0000u);
    // Pre-transformed vertices meet the same depth buffer.
    Quad(0, 0, kW, kH, 0xFF0000FF, 0.5f);
    // At the centre 0.5 loses against the stored 0.2. The corner was not covered by the triangles
    // and still holds the cleared depth, so there the quad shows.
    EXPECT_EQ(Pixel(kW / 2, kH / 2), 0xFF0000u);
    EXPECT_EQ(Pixel(2, 2), 0x0000FFu);
    // Without the depth test the last drawing wins, even at 0.8.
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    Triangle(tri, 0.8f, 0xFF00FF00);
    EXPECT_EQ(Pixel(kW / 2, kH / 2), 0x00FF00u);
}

TEST_F(GlD3D, AlphaBlendingMixesWithWhatIsBehind)
{
    context->SetClearColor(0xFF0000FF);
    context->Clear(D3DCLEAR_TARGET);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Brings the vertex alpha into the stage's result, from which the blend factors are taken.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Alpha 0x80 is about 0.502: red becomes 255 * 0.502 = 128 and the blue behind it 255 * 0.498
    // = 127, hence 0x80007F.
    Quad(0, 0, 20, 20, 0x80FF0000);
    EXPECT_TRUE(Near(Pixel(5, 5), 0x80007F)) << std::hex << Pixel(5, 5);
    // Adding: source one, destination inverse source colour.
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    // Red adds 0x80 to 0. The source has no blue, so the inverse source colour keeps the blue
    // behind at 255.
    Quad(40, 0, 60, 20, 0xFF800000);
    EXPECT_TRUE(Near(Pixel(45, 5), 0x8000FF)) << std::hex << Pixel(45, 5);
}

TEST_F(GlD3D, LitTexturedTriangle)
{
    // A 2 x 2 texture, all one colour, through a lock.
    DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 2, h = 2, mips = 1;
    D3DX_SURFACEFORMAT format = D3DX_SF_X8R8G8B8;
    IDirectDrawSurface7* tex = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, &flags, &w, &h, &format, nullptr, &tex, &mips), D3D_OK);
    DDSURFACEDESC2 d{};
    ASSERT_EQ(tex->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch)[x] = 0xFFFF8040;
    tex->Unlock(nullptr);
    ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
    // Multiplies the texel by the lit vertex colour, so the light's strength can be read from the
    // final pixel.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);

    D3DMATERIAL7 m{};
    m.diffuse = m.ambient = {1, 1, 1, 1};
    device->SetMaterial(&m);
    // The light falls at 60 degrees onto a face turned to the camera: half strength.
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse = {1, 1, 1, 1};
    // The normal is (0, 0, -1) and the direction back to the light (0, -0.866, -0.5); their dot
    // product is 0.5. The texel 0xFF8040 is therefore halved to 0x804020.
    light.dvDirection = {0, 0.8660254f, 0.5f};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    NVertex v[3] = {{-1, -1, 0.5f, 0, 0, -1, 0, 1}, {0, 1, 0.5f, 0, 0, -1, 0.5f, 0}, {1, -1, 0.5f, 0, 0, -1, 1, 1}};
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, v, 3, 0), D3D_OK);
    EXPECT_TRUE(Near(Pixel(kW / 2, kH / 2), 0x804020)) << std::hex << Pixel(kW / 2, kH / 2);
    // Ambient light adds the material's ambient.
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFF808080);
    // Ambient one half plus diffuse one half gives full strength, so the texel appears unchanged.
    // The same triangle is drawn again at the same depth, which works because the default depth
    // comparison accepts equal values.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, v, 3, 0), D3D_OK);
    EXPECT_TRUE(Near(Pixel(kW / 2, kH / 2), 0xFF8040, 4)) << std::hex << Pixel(kW / 2, kH / 2);
    // With the texture unbound the stage reads white.
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, v, 3, 0), D3D_OK);
    EXPECT_TRUE(Near(Pixel(kW / 2, kH / 2), 0x808080)) << std::hex << Pixel(kW / 2, kH / 2);
    tex->Release();
}

TEST_F(GlD3D, VertexColourFeedsLightingOnlyWhenTheMaterialSourceSaysSo)
{
    struct CVertex { // position, normal, diffuse, u, v
        float x, y, z, nx, ny, nz;
        DWORD diffuse;
        float u, v;
    };
    CVertex v[3] = {{-1, -1, 0.5f, 0, 0, -1, 0xFFFF0000, 0, 0},
                    {0, 1, 0.5f, 0, 0, -1, 0xFFFF0000, 0, 0},
                    {1, -1, 0.5f, 0, 0, -1, 0xFFFF0000, 0, 0}};
    D3DMATERIAL7 m{};
    m.diffuse = {1, 1, 1, 1};
    device->SetMaterial(&m);
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse = {1, 1, 1, 1};
    // Shines straight at the face, so the chosen source colour arrives at full strength.
    light.dvDirection = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    struct Case {
        DWORD source;
        std::uint32_t expected;
    } cases[] = {{D3DMCS_COLOR1, 0xFF0000}, {D3DMCS_MATERIAL, 0xFFFFFF}, {D3DMCS_COLOR1, 0xFF0000}};
    // COLOR1 comes again after MATERIAL to show that switching back also takes effect.
    for (const Case& c : cases) {
        device->SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, c.source);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, fvf, v, 3, 0), D3D_OK);
        EXPECT_TRUE(Near(Pixel(kW / 2, kH / 2), c.expected)) << c.source << " " << std::hex << Pixel(kW / 2, kH / 2);
    }
}

TEST_F(GlD3D, UserClipPlaneIsInWorldSpace)
{
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    // The camera sits half a unit up: world y = 0 is drawn below the middle.
    D3DXMATRIX view;
    D3DXMatrixTranslation(&view, 0, -0.5f, 0);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    // Keeps points with y of 0 or more, since the first three numbers are the normal and the last
    // is the offset.
    float plane[4] = {0, 1, 0, 0};
    device->SetClipPlane(0, plane);
    device->SetRenderState(D3DRENDERSTATE_CLIPPLANEENABLE, D3DCLIPPLANE0);
    LVertex v[4] = {{-1, 1.5f, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                    {1, 1.5f, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                    {-1, -0.5f, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                    {1, -0.5f, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0}};
    // The view moves world y = 0 to clip y = -0.5, which is row 72. Row 60 is clip y -0.25 and
    // world y 0.25, so it stays; a plane taken in camera space would cut it. Row 84 is world y
    // -0.25 and is clipped.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, v, 4, 0), D3D_OK);
    EXPECT_EQ(Pixel(kW / 2, kH / 8), 0xFFFFFFu);         // above the water
    EXPECT_EQ(Pixel(kW / 2, kH * 5 / 8), 0xFFFFFFu);     // below the middle, still above y = 0
    EXPECT_EQ(Pixel(kW / 2, kH * 7 / 8), 0u);            // under the water: clipped
    // Pre-transformed drawing ignores the plane.
    Quad(0, kH - 4, 4, kH, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(1, kH - 2), 0xFFFFFFu);
}

TEST_F(GlD3D, PresentAndRecreate)
{
    // Ends the scene that SetUp began, before the frame is presented.
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(context->UpdateFrame(0), D3D_OK);
    back->Release();
    device->Release();
    context->Release();
    // Nulled before Open, so that TearDown does not release them twice if Open fails.
    back = nullptr;
    device = nullptr;
    context = nullptr;
    ASSERT_NO_FATAL_FAILURE(Open());
    context->SetClearColor(0x00102030);
    context->Clear(D3DCLEAR_TARGET);
    EXPECT_EQ(Pixel(3, 3), 0x102030u);
}

TEST_F(GlD3D, FullScreenTakesOnlyTheModesTheDisplayHas)
{
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The windowed context goes first because the full-screen one is made on the same window. The
    // members stay null, leaving only the window and the library to TearDown.
    back->Release();
    device->Release();
    context->Release();
    back = nullptr;
    device = nullptr;
    context = nullptr;
    ID3DXContext* full = nullptr;
    EXPECT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, D3DX_CONTEXT_FULLSCREEN, window, nullptr, 32, D3DX_DEFAULT,
                                  D3DX_DEFAULT, D3DX_DEFAULT, 1, 123, 77, D3DX_DEFAULT, &full),
              DDERR_INVALIDMODE);
    EXPECT_EQ(full, nullptr);
    D3DX_VIDMODEDESC desktop;
    // The desktop's own size is a mode the display certainly has, whatever machine runs the test.
    ASSERT_EQ(D3DXGetCurrentVideoMode(0, &desktop), S_OK);
    ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, D3DX_CONTEXT_FULLSCREEN, window, nullptr, 32, D3DX_DEFAULT,
                                  D3DX_DEFAULT, D3DX_DEFAULT, 1, desktop.width, desktop.height, D3DX_DEFAULT, &full),
              S_OK);
    IDirectDraw7* dd = full->GetDD();
    DDSURFACEDESC2 mode;
    dd->GetDisplayMode(&mode);
    EXPECT_EQ(mode.dwWidth, desktop.width);
    EXPECT_EQ(dd->FlipToGDISurface(), DD_OK);
    // What GDI draws is composed into the window: the display keeps its mode.
    EXPECT_TRUE(SDL_GetWindowFlags(WindowToSdl(window)) & SDL_WINDOW_FULLSCREEN);
    dd->Release();
    full->Release();
}

} // namespace
