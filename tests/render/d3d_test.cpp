// The Direct3D/D3DX stand-in on its null backend: state cache, context
// creation and its failures, lost surfaces, buffers, textures and file readers.
#include <platform/d3dbackend.h>
#include <platform/window.h>

#include "tests/TestTemp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Checks the Direct3D 7 and D3DX calls on a backend that draws nothing but logs each call it
// receives as a line of text. The fixture makes a headless window and starts the library; a test
// calls Create for a context, clears the log, acts, and then compares return codes, read-back data
// or the number of log lines found by Count. Picture files are built byte by byte by the helpers
// in the middle, written to a temporary path and loaded through the D3DX file reader. Forced
// failures are switches outside the fixture, so they have to be reset or used up.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// Matches only the beginning of each log line, so a short prefix gathers a whole family: "Draw"
// counts a line such as "Draw 6 0x1c4 4 0", while "UploadLevel 0 2x2" picks one level and size.
int Count(const std::string& prefix)
{
    auto calls = RenderNullCalls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.compare(0, prefix.size(), prefix) == 0;
    }));
}

// SetUp creates no context, because several tests first change the display or expect creation to
// fail. Such tests call Create themselves.
class NullD3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowForceHeadless(true);
        WNDCLASS wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "d3dtest";
        RegisterClass(&wc);
        window = CreateWindowEx(0, "d3dtest", "t", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        RenderSetBackend(RenderBackend::Null);
        // The display description is replaced by some tests, so each test starts again from the
        // default one.
        RenderNullSetDisplay(RenderNullDefaultDisplay());
        ASSERT_EQ(D3DXInitialize(), S_OK);
        // Drops what start-up may have logged, so that counts begin at zero.
        RenderNullClearCalls();
    }
    void TearDown() override
    {
        // The context and device must go before the library and the window they were made on.
        Release();
        D3DXUninitialize();
        DestroyWindow(window);
        // The switch is not part of the fixture and would otherwise carry over into the next test.
        RenderForceSurfacesLost(false);
    }

    // Success does not guarantee a context, as the forced null case shows, so the pointer is
    // tested before the device is fetched. Release must come between two successful calls, or the
    // first context and device are lost.
    HRESULT Create(DWORD flags = 0, DWORD bits = D3DX_DEFAULT, DWORD w = 640, DWORD h = 480)
    {
        HRESULT hr = D3DXCreateContextEx(D3DX_DEFAULT, flags, window, nullptr, bits, D3DX_DEFAULT, D3DX_DEFAULT,
                                         D3DX_DEFAULT, 1, w, h, D3DX_DEFAULT, &context);
        if (context)
            device = context->GetD3DDevice();
        return hr;
    }
    // Nulls both pointers, so it may be called again, as happens when a test releases early and
    // TearDown follows.
    void Release()
    {
        if (device)
            device->Release();
        if (context)
            context->Release();
        device = nullptr;
        context = nullptr;
    }

    HWND window = nullptr;
    ID3DXContext* context = nullptr;
    IDirect3DDevice7* device = nullptr;
};

TEST_F(NullD3D, DeviceSurveyOffersOneTransformAndLightingDevice)
{
    EXPECT_EQ(D3DXGetDeviceCount(), 1u);
    D3DX_DEVICEDESC desc;
    ASSERT_EQ(D3DXGetDeviceDescription(0, &desc), S_OK);
    EXPECT_EQ(desc.deviceIndex, 0u);
    EXPECT_EQ(desc.hwLevel, static_cast<DWORD>(D3DX_HWLEVEL_TL));
    EXPECT_TRUE(desc.onPrimary);
    // With one device the valid indices end at 0, so asking for index 1 must fail.
    EXPECT_NE(D3DXGetDeviceDescription(1, &desc), S_OK);
    EXPECT_EQ(D3DXGetMaxNumVideoModes(0, 0), 10u);
    D3DX_VIDMODEDESC mode;
    ASSERT_EQ(D3DXGetCurrentVideoMode(0, &mode), S_OK);
    EXPECT_EQ(mode.width, 1280u);
}

TEST_F(NullD3D, ContextCreationFailsWhereTheDisplayCannotFollow)
{
    // Each altered display differs from the default in one respect: its only mode has 16 bits, it
    // refuses windows, or it has no device.
    RenderNullDisplay only16 = RenderNullDefaultDisplay();
    only16.modes = {{640, 480, 16, 60}};
    RenderNullDisplay noWindow = RenderNullDefaultDisplay();
    noWindow.windowed = false;
    RenderNullDisplay noDevice = RenderNullDefaultDisplay();
    noDevice.devices.clear();
    // Full screen fails with a mode error when no mode fits, for instance width 700, or 32 bits
    // where only 16 exist. In a window the same kind of request, 16 bits, is a pixel format error
    // instead.
    struct Case {
        RenderNullDisplay display;
        DWORD flags, bits, width;
        HRESULT expected;
    } cases[] = {
        {RenderNullDefaultDisplay(), 0, D3DX_DEFAULT, 640, S_OK},
        {RenderNullDefaultDisplay(), D3DX_CONTEXT_FULLSCREEN, 32, 640, S_OK},
        {RenderNullDefaultDisplay(), D3DX_CONTEXT_FULLSCREEN, 32, 700, DDERR_INVALIDMODE},
        {only16, D3DX_CONTEXT_FULLSCREEN, 32, 640, DDERR_INVALIDMODE},
        {only16, D3DX_CONTEXT_FULLSCREEN, 16, 640, S_OK},
        {RenderNullDefaultDisplay(), 0, 16, 640, DDERR_INVALIDPIXELFORMAT},
        {noWindow, 0, D3DX_DEFAULT, 640, DDERR_INVALIDPIXELFORMAT},
        {noDevice, 0, D3DX_DEFAULT, 640, DDERR_NODIRECTDRAWHW},
    };
    // The display has to be set before the context is made. A context must exist exactly when the
    // call succeeds, and Release clears the way for the next case.
    for (const Case& c : cases) {
        RenderNullSetDisplay(c.display);
        EXPECT_EQ(Create(c.flags, c.bits, c.width), c.expected) << c.flags << " " << c.bits << " " << c.width;
        EXPECT_EQ(context != nullptr, SUCCEEDED(c.expected));
        Release();
    }
}

TEST_F(NullD3D, OneContextAtATimeAndNoneBeforeStartUp)
{
    ASSERT_EQ(Create(), S_OK);
    ID3DXContext* second = nullptr;
    EXPECT_TRUE(FAILED(D3DXCreateContextEx(D3DX_DEFAULT, 0, window, nullptr, D3DX_DEFAULT, D3DX_DEFAULT,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 1, 640, 480, D3DX_DEFAULT, &second)));
    EXPECT_EQ(second, nullptr);
    // The first context has to go before shutdown, so that the last Create fails for the missing
    // start-up and not because a context is already open.
    Release();
    D3DXUninitialize();
    EXPECT_EQ(Create(), DDERR_NOTINITIALIZED);
}

TEST_F(NullD3D, ForcedNullContextReportsSuccessWithoutAContext)
{
    // Works for one creation only: the first Create returns S_OK with a null pointer and the
    // second one makes a real context. Callers therefore have to test the pointer as well as the
    // result.
    RenderForceNullContext();
    EXPECT_EQ(Create(), S_OK);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(Create(), S_OK);
    EXPECT_NE(context, nullptr);
}

TEST_F(NullD3D, UnchangedStatesNeverReachTheBackend)
{
    ASSERT_EQ(Create(), S_OK);
    RenderNullClearCalls();
    // Lighting starts as on, so the first call is a change and the second repeats it. The cull
    // mode equals its default. Of the three calls only one may reach the log.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW), D3D_OK); // the default
    EXPECT_EQ(Count("RenderState"), 1);
    // Starts at 7 so that a call which writes nothing cannot pass for a stored 0.
    DWORD value = 7;
    device->GetRenderState(D3DRENDERSTATE_LIGHTING, &value);
    EXPECT_EQ(value, 0u);

    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE); // the default
    // Stage 0 starts with MODULATE, so of the three calls only this one changes anything.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    EXPECT_EQ(Count("StageState"), 1);

    device->SetTexture(0, nullptr); // nothing bound yet
    EXPECT_EQ(Count("Texture"), 0);

    D3DMATERIAL7 m{};
    m.diffuse = {1, 1, 1, 1};
    device->SetMaterial(&m);
    device->SetMaterial(&m);
    EXPECT_EQ(Count("Material"), 1);

    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dvDirection = {0, 0, 1};
    device->SetLight(0, &light);
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->LightEnable(0, TRUE);
    // The prefix covers both setting and enabling the light: one line for the first SetLight and
    // one for the first LightEnable, with both repeats dropped.
    EXPECT_EQ(Count("Light"), 2);

    float plane[4] = {0, 1, 0, 0};
    device->SetClipPlane(0, plane);
    device->SetClipPlane(0, plane);
    EXPECT_EQ(Count("ClipPlane"), 1);
}

TEST_F(NullD3D, TransformsAreKeptAndReadBack)
{
    ASSERT_EQ(Create(), S_OK);
    D3DXMATRIX view;
    D3DXMatrixTranslation(&view, 1, 2, 3);
    RenderNullClearCalls();
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view), D3D_OK);
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view), D3D_OK);
    // The 2 is the value of D3DTRANSFORMSTATE_VIEW. The second, identical matrix adds no line.
    EXPECT_EQ(Count("Transform 2"), 1);
    D3DMATRIX back;
    ASSERT_EQ(device->GetTransform(D3DTRANSFORMSTATE_VIEW, &back), D3D_OK);
    EXPECT_EQ(std::memcmp(&back, &view, sizeof back), 0);
    // The world matrix was never set and must read as identity. _41 is the x translation, 1 in the
    // view matrix, so a mix-up of the two slots would show here.
    ASSERT_EQ(device->GetTransform(D3DTRANSFORMSTATE_WORLD, &back), D3D_OK);
    EXPECT_EQ(back._11, 1.0f);
    EXPECT_EQ(back._41, 0.0f);
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(9), &view), DDERR_INVALIDPARAMS);
}

TEST_F(NullD3D, LostSurfacesAndForcedPresentResults)
{
    ASSERT_EQ(Create(), S_OK);
    IDirectDrawSurface7* back = context->GetBackBuffer(0);
    IDirectDraw7* dd = context->GetDD();
    EXPECT_EQ(back->IsLost(), DD_OK);
    RenderForceSurfacesLost(true);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    // While the loss is forced, Restore is refused too. A caller has to wait until the cooperative
    // level is good again before restoring.
    EXPECT_EQ(back->Restore(), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(context->UpdateFrame(0), DDERR_SURFACELOST);
    EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    RenderForceSurfacesLost(false);
    EXPECT_EQ(back->Restore(), DD_OK);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
    // A minimised window loses its surfaces until it is restored.
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(context->UpdateFrame(0), DDERR_SURFACELOST);
    ShowWindow(window, SW_RESTORE);
    // Here the surface comes back with the window, without a call to Restore.
    EXPECT_EQ(back->IsLost(), DD_OK);
    // The forced result serves one present; the following UpdateFrame succeeds again.
    RenderForcePresentResult(DDERR_SURFACEBUSY);
    EXPECT_EQ(context->UpdateFrame(0), DDERR_SURFACEBUSY);
    EXPECT_EQ(context->UpdateFrame(0), DD_OK);
    back->Release();
    dd->Release();
}

TEST_F(NullD3D, ObjectsHandedOutOutliveTheContextSafely)
{
    ASSERT_EQ(Create(), S_OK);
    IDirectDrawSurface7* back = context->GetBackBuffer(0);
    IDirectDrawSurface7* z = context->GetZBuffer();
    ASSERT_NE(z, nullptr);
    RenderNullClearCalls();
    context->Release();
    context = nullptr;
    // Releasing the context closes the backend at once, although the device and two surfaces are
    // still held.
    EXPECT_EQ(Count("Close"), 1);
    // What is still held fails cleanly and never reaches the closed backend.
    RenderNullClearCalls();
    EXPECT_EQ(device->BeginScene(), DDERR_INVALIDOBJECT);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), DDERR_INVALIDOBJECT);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_TRUE(RenderNullCalls().empty());
    // A count of 0 shows that the test held the last reference, so the closed context kept none.
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(z->Release(), 0u);
    EXPECT_EQ(device->Release(), 0u);
    // Already released above; null keeps TearDown from doing it again.
    device = nullptr;
}

TEST_F(NullD3D, ClearAndPresentThroughTheContext)
{
    ASSERT_EQ(Create(), S_OK);
    context->SetClearColor(0x00336699);
    RenderNullClearCalls();
    ASSERT_EQ(context->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), D3D_OK);
    ASSERT_EQ(context->UpdateFrame(0), D3D_OK);
    auto calls = RenderNullCalls();
    ASSERT_EQ(calls.size(), 2u);
    // The 3 is D3DCLEAR_TARGET (1) together with D3DCLEAR_ZBUFFER (2), followed by the colour set
    // before.
    EXPECT_EQ(calls[0], "Clear 3 0x00336699 1");
    EXPECT_EQ(calls[1], "Present");
    IDirectDrawSurface7* back = context->GetBackBuffer(0);
    DDSURFACEDESC2 desc{};
    ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(desc.dwWidth, 640u);
    EXPECT_EQ(static_cast<std::uint32_t*>(desc.lpSurface)[0] & 0xFFFFFF, 0x336699u);
    // A surface allows one lock at a time. The refused second lock does not count, so a single
    // Unlock frees it and another one is an error.
    EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(back->Unlock(nullptr), DD_OK);
    EXPECT_EQ(back->Unlock(nullptr), DDERR_NOTLOCKED);
    back->Release();
}

TEST_F(NullD3D, DrawsAreCheckedBeforeTheyReachTheBackend)
{
    ASSERT_EQ(Create(), S_OK);
    IDirect3D7* d3d = context->GetD3D();
    D3DVERTEXBUFFERDESC vbd{sizeof vbd, D3DVBCAPS_SYSTEMMEMORY, D3DFVF_VERTEX, 3};
    IDirect3DVertexBuffer7* vb = nullptr;
    ASSERT_EQ(d3d->CreateVertexBuffer(&vbd, &vb, 0), D3D_OK);
    // The vertex format 0x1 names no position, so no vertex size can be worked out from it.
    D3DVERTEXBUFFERDESC bad{sizeof bad, 0, 0x1, 3};
    IDirect3DVertexBuffer7* none = nullptr;
    EXPECT_EQ(d3d->CreateVertexBuffer(&bad, &none, 0), D3DERR_INVALIDVERTEXTYPE);
    void* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(vb->Lock(DDLOCK_WAIT, &data, &size), D3D_OK);
    // A D3DFVF_VERTEX takes 32 bytes: three floats of position, three of normal and two texture
    // coordinates.
    EXPECT_EQ(size, 3u * 32);
    EXPECT_EQ(vb->Lock(DDLOCK_WAIT, &data, &size), D3DERR_VERTEXBUFFERLOCKED);

    WORD indices[3] = {0, 1, 2};
    // Index 3 is one past the last of the three vertices, 0 to 2.
    WORD outside[3] = {0, 1, 3};
    // Eight floats are 32 bytes, the size of one D3DFVF_TLVERTEX.
    float tl[4][8] = {};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, tl, 4, 0), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    // The buffer is still locked from above, so drawing from it is refused even inside a scene.
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, 0, 3, indices, 3, 0), D3DERR_VERTEXBUFFERLOCKED);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_VERTEXBUFFERUNLOCKFAILED);
    RenderNullClearCalls();
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, 0, 3, indices, 3, 0), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, 0, 3, outside, 3, 0), DDERR_INVALIDPARAMS);
    // Starting at vertex 1 and taking 3 would reach vertex 3, beyond the buffer.
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLELIST, vb, 1, 3, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawPrimitiveVB(static_cast<D3DPRIMITIVETYPE>(9), vb, 0, 3, 0), D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, tl, 4, 0), D3D_OK);
    // Since the log was cleared, two draws succeeded, the indexed list and the fan. The three
    // refused ones must leave no line.
    EXPECT_EQ(Count("Draw"), 2);
    EXPECT_EQ(RenderNullCalls().back(), "Draw 6 0x1c4 4 0");
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    vb->Release();
    d3d->Release();
}

TEST_F(NullD3D, TexturesGetTheSizeFormatAndLevelsTheyReport)
{
    ASSERT_EQ(Create(), S_OK);
    // The first five columns are the request, the last two what must come back. 64 x 32 halves
    // through 32, 16, 8, 4 and 2 to 1, so a wish for 9 levels yields 7. 1024 x 1024 could have 11
    // but is held to the 9 asked for. A wish of 0 gives the full chain, 5 levels for 16 x 16.
    // NOMIPMAP overrides the count, A1R5G5B5 is replaced by A4R4G4B4, and an unknown format
    // becomes X8R8G8B8.
    struct Case {
        DWORD flags, width, height;
        D3DX_SURFACEFORMAT format;
        DWORD mips;
        DWORD levels;
        D3DX_SURFACEFORMAT got;
    } cases[] = {
        {0, 64, 32, D3DX_SF_R5G6B5, 9, 7, D3DX_SF_R5G6B5},
        {D3DX_TEXTURE_NOMIPMAP, 64, 32, D3DX_SF_A4R4G4B4, 9, 1, D3DX_SF_A4R4G4B4},
        {0, 1024, 1024, D3DX_SF_A8R8G8B8, 9, 9, D3DX_SF_A8R8G8B8},
        {0, 16, 16, D3DX_SF_A1R5G5B5, 0, 5, D3DX_SF_A4R4G4B4},
        {0, 16, 16, D3DX_SF_UNKNOWN, 1, 1, D3DX_SF_X8R8G8B8},
    };
    for (const Case& c : cases) {
        // Copies, because the call overwrites its arguments with what it made.
        DWORD flags = c.flags, w = c.width, h = c.height, mips = c.mips;
        D3DX_SURFACEFORMAT format = c.format;
        IDirectDrawSurface7* tex = nullptr;
        ASSERT_EQ(D3DXCreateTexture(device, &flags, &w, &h, &format, nullptr, &tex, &mips), D3D_OK);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(mips, c.levels);
        EXPECT_EQ(format, c.got);
        DDSURFACEDESC2 desc;
        tex->GetSurfaceDesc(&desc);
        // The surface's own description has to agree with the returned arguments.
        EXPECT_EQ(desc.dwMipMapCount, c.levels);
        EXPECT_EQ(D3DXMakeSurfaceFormat(&desc.ddpfPixelFormat), c.got);
        tex->Release();
    }
}

TEST_F(NullD3D, TextureLoadedFromAMemorySurfaceIsConverted)
{
    ASSERT_EQ(Create(), S_OK);
    // A raw 2 x 2 picture, X8R8G8B8, wrapped in place in an off-screen surface.
    std::uint32_t pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    DDSURFACEDESC2 sd{};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    sd.dwWidth = sd.dwHeight = 2;
    // Two pixels of 4 bytes each, without padding.
    sd.lPitch = 8;
    // The surface uses this array directly instead of memory of its own, so the array must live
    // until src is released.
    sd.lpSurface = pixels;
    ASSERT_EQ(D3DXMakeDDPixelFormat(D3DX_SF_X8R8G8B8, &sd.ddpfPixelFormat), DD_OK);
    IDirectDraw7* dd = context->GetDD();
    IDirectDrawSurface7* src = nullptr;
    ASSERT_EQ(dd->CreateSurface(&sd, &src, nullptr), DD_OK);

    DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 2, h = 2, mips = 1;
    D3DX_SURFACEFORMAT format = D3DX_SF_R5G6B5;
    IDirectDrawSurface7* tex = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, &flags, &w, &h, &format, nullptr, &tex, &mips), D3D_OK);
    RenderNullClearCalls();
    // The loader converts from 32 to 16 bits and uploads. Red 0xFF keeps its top five bits, 0x1F,
    // moved up by 11: 0xF800. Green keeps six, 0x3F moved up by 5: 0x07E0.
    ASSERT_EQ(D3DXLoadTextureFromSurface(device, tex, 0, src, nullptr, nullptr, D3DX_FT_LINEAR), D3D_OK);
    EXPECT_EQ(Count("UploadLevel 0 2x2"), 1);
    DDSURFACEDESC2 td{};
    ASSERT_EQ(tex->Lock(nullptr, &td, DDLOCK_READONLY, nullptr), DD_OK);
    auto* texels = static_cast<std::uint16_t*>(td.lpSurface);
    EXPECT_EQ(texels[0], 0xF800);
    EXPECT_EQ(texels[1], 0x07E0);
    // The second row starts lPitch bytes on, which need not equal two texels.
    auto* row1 = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(td.lpSurface) + td.lPitch);
    EXPECT_EQ(row1[0], 0x001F);
    EXPECT_EQ(row1[1], 0xFFFF);
    tex->Unlock(nullptr);
    EXPECT_EQ(Count("UploadLevel"), 1); // a read-only lock uploads nothing

    // A device bind of the same texture twice reaches the backend once.
    RenderNullClearCalls();
    device->SetTexture(0, tex);
    device->SetTexture(0, tex);
    device->SetTexture(0, nullptr);
    device->SetTexture(0, nullptr);
    // One line for binding the texture and one for unbinding it; both repeats are dropped.
    EXPECT_EQ(Count("Texture"), 2);
    // The source is a plain off-screen surface, not a texture, so it cannot be bound.
    EXPECT_EQ(device->SetTexture(0, src), DDERR_INVALIDOBJECT);
    tex->Release();
    src->Release();
    dd->Release();
}

std::string TempPath(const char* name)
{
    // The name is appended at the end, so the file keeps its extension.
    return UniqueTempPath("d3d") + name;
}

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The unnamed stream closes at the end of the statement, so the file is complete before anyone
    // loads it. Binary mode keeps bytes of value 10 from being expanded on Windows. An empty
    // vector leaves an empty file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Low byte first, as BMP, TGA and DDS store their numbers. The vector must already reach past at +
// 1, since nothing is appended.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Low half first: 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A 2 x 2, 24-bit bottom-up bitmap: bottom row blue, white; top row red, green.
std::vector<std::uint8_t> Bmp24()
{
    // The headers take 14 + 40 = 54 bytes. A row has 2 * 3 = 6 bytes of colour and is padded to a
    // multiple of four, so each takes 8.
    std::vector<std::uint8_t> b(54 + 2 * 8, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, 2);
    // A positive height means that the bottom row is stored first.
    Put32(b, 22, 2);
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    // Bytes run blue, green, red, so {255, 0, 0} is blue. The second row goes to 54 + 8 = 62,
    // which leaves the padding zero.
    const std::uint8_t rows[2][6] = {{255, 0, 0, 255, 255, 255}, {0, 0, 255, 0, 255, 0}};
    std::memcpy(&b[54], rows[0], 6);
    std::memcpy(&b[62], rows[1], 6);
    return b;
}

// A 2 x 1 true-colour 32-bit TGA, top-left origin, with alpha.
std::vector<std::uint8_t> Tga32()
{
    std::vector<std::uint8_t> b(18 + 8, 0);
    // Type 2 is uncompressed true colour; type 10, used for the damaged file, is its run-length
    // form.
    b[2] = 2;
    Put16(b, 12, 2);
    Put16(b, 14, 1);
    b[16] = 32;
    // 0x20 puts the origin at the top left and the low 8 gives the number of alpha bits.
    b[17] = 0x28;
    // Blue, green, red, alpha: the first pixel is red with alpha 128 and reads back as 0x80FF0000.
    const std::uint8_t px[8] = {0, 0, 255, 128, 255, 0, 0, 255};
    std::memcpy(&b[18], px, 8);
    return b;
}

// Works for 32-bit textures only, as it reads four bytes per texel. The lock is read-only, so
// looking at a texel causes no upload.
std::uint32_t Texel(IDirectDrawSurface7* tex, int x, int y)
{
    DDSURFACEDESC2 d{};
    tex->Lock(nullptr, &d, DDLOCK_READONLY, nullptr);
    std::uint32_t v = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch)[x];
    tex->Unlock(nullptr);
    return v;
}

// The pixel format part of a DDS header, in file order. Fields left out of an initializer are
// zero, which suits the compressed formats, as they need no bit count or masks.
struct DdsFormat {
    DWORD flags, fourCC, bits, r, g, b, a;
};
constexpr DWORD kFourCC = 0x4, kRgb = 0x40, kAlphaPixels = 0x1;
// Packs four characters with the first in the lowest byte, so Put32 writes them to the file in
// reading order. The array has five elements because of the terminating zero.
constexpr DWORD Tag(const char (&s)[5])
{
    return static_cast<DWORD>(s[0]) | (s[1] << 8) | (s[2] << 16) | (static_cast<DWORD>(s[3]) << 24);
}
const DdsFormat kDxt1{kFourCC, Tag("DXT1")}, kDxt3{kFourCC, Tag("DXT3")}, kDxt5{kFourCC, Tag("DXT5")};
const DdsFormat kArgb32{kRgb | kAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};

// A DDS file of width x height with mips levels (0: no count) and the data of them all.
std::vector<std::uint8_t> Dds(DWORD width, DWORD height, const DdsFormat& f, DWORD mips,
                              const std::vector<std::uint8_t>& payload)
{
    // Four bytes of magic and a 124-byte header; the pixel data follow directly.
    std::vector<std::uint8_t> b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    Put32(b, 4, 124);
    // 0x1007 declares the caps, height, width and pixel format fields as valid. 0x20000 is added
    // only when the level count is meant to be read.
    Put32(b, 8, 0x1007 | (mips ? 0x20000 : 0));
    Put32(b, 12, height);
    Put32(b, 16, width);
    Put32(b, 28, mips);
    // The size of the inner pixel format block, which starts here at byte 76.
    Put32(b, 76, 32);
    Put32(b, 80, f.flags);
    Put32(b, 84, f.fourCC);
    Put32(b, 88, f.bits);
    Put32(b, 92, f.r);
    Put32(b, 96, f.g);
    Put32(b, 100, f.b);
    Put32(b, 104, f.a);
    Put32(b, 108, 0x1000);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A colour block: two 5:6:5 colours, then the 2-bit index of each texel, first row first.
std::vector<std::uint8_t> ColourBlock(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices)
{
    // The order of c0 and c1 carries meaning: in DXT1, c0 greater than c1 selects four opaque
    // colours, otherwise three and a transparent one.
    std::vector<std::uint8_t> b(8);
    Put16(b, 0, c0);
    Put16(b, 2, c1);
    Put32(b, 4, indices);
    return b;
}

// Joins byte lists end to end, so payloads can be written as sums of blocks. The left side is a
// copy and the caller's list stays as it was.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// As numbers kRed is greater than kBlue, so swapping them in a block switches DXT1 between its two
// modes.
constexpr std::uint16_t kRed = 0xF800, kBlue = 0x001F, kWhite = 0xFFFF;
// Texels 0..3 of the first row take indices 0, 1, 2 and 3.
constexpr std::uint32_t kFirstRow0123 = 0 | (1 << 2) | (2 << 4) | (3 << 6);

// The in/out arguments of a texture read from a file: what is asked, then what was made.
struct FileTexture {
    // The defaults ask for the file's own size and format and for up to 9 levels. Loading
    // overwrites them, so every load needs a fresh object.
    DWORD flags = 0, width = D3DX_DEFAULT, height = D3DX_DEFAULT, mips = 9;
    D3DX_SURFACEFORMAT format = D3DX_SF_UNKNOWN;
    IDirectDrawSurface7* tex = nullptr;
    // On success the caller owns tex and must release it; nothing here does so.
    HRESULT Load(IDirect3DDevice7* device, const std::string& path)
    {
        return D3DXCreateTextureFromFile(device, &flags, &width, &height, &format, nullptr, &tex, &mips,
                                         path.c_str(), D3DX_FT_LINEAR);
    }
};

TEST_F(NullD3D, TexturesFromBmpAndTgaFiles)
{
    ASSERT_EQ(Create(), S_OK);
    std::string bmp = TempPath("d3d_test.bmp"), tga = TempPath("d3d_test.tga");
    Write(bmp, Bmp24());
    Write(tga, Tga32());

    DWORD flags = 0, w = D3DX_DEFAULT, h = D3DX_DEFAULT, mips = 9;
    D3DX_SURFACEFORMAT format = D3DX_SF_UNKNOWN;
    IDirectDrawSurface7* tex = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(device, &flags, &w, &h, &format, nullptr, &tex, &mips, bmp.c_str(),
                                        D3DX_FT_LINEAR),
              D3D_OK);
    EXPECT_EQ(w, 2u);
    // A 2 x 2 picture has two levels, 2 x 2 and 1 x 1, however many are asked for.
    EXPECT_EQ(mips, 2u);
    EXPECT_EQ(format, D3DX_SF_X8R8G8B8);
    EXPECT_FALSE(D3DXFormatHasAlpha(format));
    // The mask removes the unused top byte of X8R8G8B8. Red must be at the top, although the file
    // stores that row last.
    EXPECT_EQ(Texel(tex, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Texel(tex, 1, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Texel(tex, 0, 1) & 0xFFFFFF, 0x0000FFu);
    tex->Release();

    // These still hold the bitmap's results and would be taken as wishes. The level count may
    // stay, because NOMIPMAP decides it.
    flags = D3DX_TEXTURE_NOMIPMAP, w = h = D3DX_DEFAULT, format = D3DX_SF_UNKNOWN;
    ASSERT_EQ(D3DXCreateTextureFromFile(device, &flags, &w, &h, &format, nullptr, &tex, &mips, tga.c_str(),
                                        D3DX_FT_LINEAR),
              D3D_OK);
    EXPECT_EQ(format, D3DX_SF_A8R8G8B8);
    EXPECT_TRUE(D3DXFormatHasAlpha(format));
    EXPECT_EQ(Texel(tex, 0, 0), 0x80FF0000u);
    EXPECT_EQ(Texel(tex, 1, 0), 0xFF0000FFu);
    tex->Release();
    std::remove(bmp.c_str());
    std::remove(tga.c_str());
}

TEST_F(NullD3D, DamagedPicturesAreRefused)
{
    ASSERT_EQ(Create(), S_OK);
    std::vector<std::vector<std::uint8_t>> bad;
    const auto bmp = Bmp24(), tga = Tga32();
    // The whole file has 70 bytes: the cuts fall in the file header, the info header and the
    // pixels.
    for (std::size_t cut : {10u, 30u, 60u})
        bad.push_back(std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + cut));
    auto huge = Bmp24();
    Put32(huge, 18, 0x7FFFFFFF); // a width no file can hold
    bad.push_back(huge);
    auto palette = Bmp24();
    // Eight bits per pixel turns the picture into a palette one, which makes the colour count at
    // byte 46 matter.
    Put16(palette, 28, 8);
    Put32(palette, 46, 100000); // more colours than the file holds
    bad.push_back(palette);
    auto offset = Bmp24();
    Put32(offset, 10, 0xFFFFFFF0); // pixels beyond the end
    bad.push_back(offset);
    // Leaves the 18-byte header and 2 of the 8 pixel bytes.
    bad.push_back(std::vector<std::uint8_t>(tga.begin(), tga.begin() + 20));
    auto rle = Tga32();
    rle[2] = 10;
    // The high bit marks a run and the other seven give its length less one: 128 pixels for a
    // picture of two.
    rle[18] = 0xFF; // a run longer than the picture
    bad.push_back(rle);
    // An empty file.
    bad.push_back({});

    const std::vector<std::uint8_t> argb(16, 0x7F), block = ColourBlock(kRed, kBlue, 0);
    const auto dds = Dds(2, 2, kArgb32, 0, argb);
    // Works on a copy, so each bad file differs from the good one in a single field.
    auto edit = [&](std::size_t at, DWORD v) {
        auto b = dds;
        Put32(b, at, v);
        return b;
    };
    bad.push_back(std::vector<std::uint8_t>(dds.begin(), dds.begin() + 100)); // header cut
    bad.push_back(std::vector<std::uint8_t>(dds.begin(), dds.end() - 1));    // pixels one byte short
    bad.push_back(edit(4, 100));                                              // header size
    bad.push_back(edit(76, 24));                                              // pixel format size
    bad.push_back(edit(16, 0));                                               // no width
    bad.push_back(edit(16, 0x7FFFFFFF));                                      // a width no file holds
    bad.push_back(edit(112, 0x200));                                          // a cube map
    // The 32 bytes would be enough for three levels, so the count itself must be what is refused:
    // 2 x 2 ends after two.
    bad.push_back(Dds(2, 2, kArgb32, 3, argb + argb));                        // levels beyond the chain
    // The first level uses all 16 bytes and leaves nothing for the 1 x 1 level.
    bad.push_back(Dds(2, 2, kArgb32, 2, argb));                               // second level missing
    bad.push_back(Dds(2, 2, {kRgb, 0, 16, 0xFF0000, 0xFF00, 0xFF, 0}, 0, argb)); // masks wider than the pixel
    bad.push_back(Dds(2, 2, {kRgb, 0, 8, 0xE0, 0x1C, 0x03, 0}, 0, argb));       // 8-bit pixels
    bad.push_back(Dds(2, 2, {kRgb, 0, 32, 0, 0, 0, 0}, 0, argb));               // no colour masks
    bad.push_back(Dds(4, 4, {kFourCC, Tag("DXT2")}, 0, block + block));        // unknown compression
    // Sizes round up to whole blocks of 4 x 4, so 5 x 5 takes 2 * 2 blocks, 32 bytes, and only 24
    // are there.
    bad.push_back(Dds(5, 5, kDxt1, 0, block + block + block));                 // 5 x 5 needs four blocks
    // A DXT5 block has 16 bytes, 8 of alpha and 8 of colour; this holds half.
    bad.push_back(Dds(4, 4, kDxt5, 0, block));                                 // a DXT5 block cut
    bad.push_back({'D', 'D', 'S', ' '});

    std::string path = TempPath("d3d_bad.bin");
    // Every file must give the same error and leave the pointer null, so a caller has nothing to
    // release. The printed index leads back to the order of the push_back calls.
    for (std::size_t i = 0; i < bad.size(); ++i) {
        Write(path, bad[i]);
        FileTexture t;
        EXPECT_EQ(t.Load(device, path), DDERR_UNSUPPORTEDFORMAT) << i;
        EXPECT_EQ(t.tex, nullptr) << i;
    }
    std::remove(path.c_str());
    IDirectDrawSurface7* tex = nullptr;
    DWORD flags = 0;
    // A missing file has its own code, distinct from a damaged one. The size, format and level
    // arguments may be null.
    EXPECT_EQ(D3DXCreateTextureFromFile(device, &flags, nullptr, nullptr, nullptr, nullptr, &tex, nullptr,
                                        "no\\such\\file.bmp", D3DX_FT_LINEAR),
              DDERR_NOTFOUND);
}

TEST_F(NullD3D, TexturesFromDdsFilesAreDecoded)
{
    ASSERT_EQ(Create(), S_OK);
    // DXT5 alpha: two ends, then 3-bit indices 0, 1, 2, 7 for the first row.
    auto alpha5 = [](std::uint8_t a0, std::uint8_t a1) {
        std::vector<std::uint8_t> b{a0, a1, 0, 0, 0, 0, 0, 0};
        // Sixteen 3-bit indices fill 48 bits, lowest first. These four give 0xE88, stored as 88 0E
        // in the first two of the six index bytes; the other texels keep index 0.
        std::uint64_t bits = 0 | (1 << 3) | (2 << 6) | (7 << 9);
        for (int i = 0; i < 6; ++i)
            b[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        return b;
    };
    // With red first, index 2 is two thirds red and one third blue, 0xAA0055. With blue first,
    // DXT1 takes the average 0x7F007F for index 2 and full transparency for index 3.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        D3DX_SURFACEFORMAT format;
        // Expected texels as 32-bit ARGB. DXT3 stores 4-bit alphas, low half first: 0x0F, 0x8F
        // give F, 0, F, 8, and 8 widens to 0x88. For DXT5 with ends 255 and 0, index 2 is 6 * 255
        // / 7 = 218 (0xDA) and index 7 is 255 / 7 = 36 (0x24). With the ends swapped, index 2 is
        // 255 / 5 = 51 (0x33) and index 7 is fixed at 255.
        std::uint32_t firstRow[4];
    } cases[] = {
        {"DXT1 four colours", Dds(4, 4, kDxt1, 0, ColourBlock(kRed, kBlue, kFirstRow0123)), D3DX_SF_X8R8G8B8,
         {0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA}},
        {"DXT1 with its transparent colour", Dds(4, 4, kDxt1, 0, ColourBlock(kBlue, kRed, kFirstRow0123)),
         D3DX_SF_A8R8G8B8, {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000}},
        // The colour block of a block with its own alpha has four colours even when c0 <= c1.
        {"DXT3 explicit alpha", Dds(4, 4, kDxt3, 0, std::vector<std::uint8_t>{0x0F, 0x8F, 0, 0, 0, 0, 0, 0} +
                                                        ColourBlock(kBlue, kRed, kFirstRow0123)),
         D3DX_SF_A8R8G8B8, {0xFF0000FF, 0x00FF0000, 0xFF5500AA, 0x88AA0055}},
        {"DXT5 eight alphas", Dds(4, 4, kDxt5, 0, alpha5(255, 0) + ColourBlock(kWhite, kWhite, 0)),
         D3DX_SF_A8R8G8B8, {0xFFFFFFFF, 0x00FFFFFF, 0xDAFFFFFF, 0x24FFFFFF}},
        {"DXT5 six alphas and the two ends", Dds(4, 4, kDxt5, 0, alpha5(0, 255) + ColourBlock(kWhite, kWhite, 0)),
         D3DX_SF_A8R8G8B8, {0x00FFFFFF, 0xFFFFFFFF, 0x33FFFFFF, 0xFFFFFFFF}},
        {"32-bit, channels in other places",
         Dds(4, 1, {kRgb | kAlphaPixels, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u}, 0,
             {0x11, 0x22, 0x33, 0x44, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80, 0, 0, 0xFF, 0}),
         D3DX_SF_A8R8G8B8, {0x44112233, 0xFFFF0000, 0x8000FF00, 0x000000FF}},
        {"24-bit", Dds(4, 1, {kRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         D3DX_SF_X8R8G8B8, {0x030201, 0x060504, 0x090807, 0x0C0B0A}},
        {"16-bit 1:5:5:5", Dds(4, 1, {kRgb | kAlphaPixels, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}, 0,
                               {0x00, 0xFC, 0xE0, 0x83, 0x1F, 0x00, 0xFF, 0xFF}),
         D3DX_SF_A8R8G8B8, {0xFFFF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF}},
    };
    std::string path = TempPath("d3d_test.dds");
    for (const Case& c : cases) {
        Write(path, c.file);
        FileTexture t;
        t.flags = D3DX_TEXTURE_NOMIPMAP;
        ASSERT_EQ(t.Load(device, path), D3D_OK) << c.name;
        EXPECT_EQ(t.width, 4u) << c.name;
        EXPECT_EQ(t.format, c.format) << c.name;
        // Without an alpha channel the top byte means nothing and is left out of the comparison.
        std::uint32_t mask = t.format == D3DX_SF_A8R8G8B8 ? 0xFFFFFFFFu : 0xFFFFFFu;
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Texel(t.tex, x, 0) & mask, c.firstRow[x]) << c.name << " texel " << x;
        t.tex->Release();
    }
    std::remove(path.c_str());
}

TEST_F(NullD3D, DdsMipLevelsComeFromTheFile)
{
    ASSERT_EQ(Create(), S_OK);
    // 2 x 2 red, then a 1 x 1 level in green, which no average of red gives.
    std::vector<std::uint8_t> pixels;
    // Each pixel is blue, green, red, alpha, so these 16 bytes are opaque red.
    for (int i = 0; i < 4; ++i)
        pixels = pixels + std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF};
    pixels = pixels + std::vector<std::uint8_t>{0, 0xFF, 0, 0xFF};
    std::string path = TempPath("d3d_mips.dds");
    Write(path, Dds(2, 2, kArgb32, 2, pixels));
    FileTexture chain;
    ASSERT_EQ(chain.Load(device, path), D3D_OK);
    EXPECT_EQ(chain.mips, 2u);
    EXPECT_EQ(Texel(chain.tex, 1, 1), 0xFFFF0000u);
    DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
    IDirectDrawSurface7* level1 = nullptr;
    // The smaller level is a surface attached to the first, handed out with a reference of its own
    // that must be released separately.
    ASSERT_EQ(chain.tex->GetAttachedSurface(&caps, &level1), DD_OK);
    EXPECT_EQ(Texel(level1, 0, 0), 0xFF00FF00u);
    level1->Release();
    chain.tex->Release();

    // A texture asked at 1 x 1 takes the file's level of that size.
    FileTexture small;
    // Green proves that the stored level was used; scaling down the red 2 x 2 level would give
    // red.
    small.flags = D3DX_TEXTURE_NOMIPMAP, small.width = small.height = 1;
    ASSERT_EQ(small.Load(device, path), D3D_OK);
    EXPECT_EQ(Texel(small.tex, 0, 0), 0xFF00FF00u);
    small.tex->Release();
    std::remove(path.c_str());
}

TEST(D3DXNames, EveryCodeOfTheLayerHasItsName)
{
    struct Case {
        HRESULT hr;
        const char* name;
    } cases[] = {
        {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
        {DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY"},
        {DDERR_WRONGMODE, "DDERR_WRONGMODE"},
        {DDERR_INVALIDMODE, "DDERR_INVALIDMODE"},
        {DDERR_INVALIDPARAMS, "DDERR_INVALIDPARAMS"},
        {DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE"},
        {DDERR_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING"},
        {D3DERR_SCENE_NOT_IN_SCENE, "D3DERR_SCENE_NOT_IN_SCENE"},
        {D3DERR_VERTEXBUFFERLOCKED, "D3DERR_VERTEXBUFFERLOCKED"},
        {D3DERR_VERTEXBUFFERUNLOCKFAILED, "D3DERR_VERTEXBUFFERUNLOCKFAILED"},
        {D3DERR_SCENE_IN_SCENE, "D3DERR_SCENE_IN_SCENE"},
        {D3DERR_INVALIDPRIMITIVETYPE, "D3DERR_INVALIDPRIMITIVETYPE"},
        {D3DERR_INVALIDVERTEXTYPE, "D3DERR_INVALIDVERTEXTYPE"},
        {DDERR_GENERIC, "DDERR_GENERIC"},
        {DDERR_OUTOFMEMORY, "DDERR_OUTOFMEMORY"},
        {DDERR_UNSUPPORTED, "DDERR_UNSUPPORTED"},
        {DDERR_NOTINITIALIZED, "DDERR_NOTINITIALIZED"},
        {DDERR_INVALIDOBJECT, "DDERR_INVALIDOBJECT"},
        {DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT"},
        {DDERR_INVALIDRECT, "DDERR_INVALIDRECT"},
        {DDERR_NOTFOUND, "DDERR_NOTFOUND"},
        {DDERR_TOOBIGSIZE, "DDERR_TOOBIGSIZE"},
        {DDERR_UNSUPPORTEDFORMAT, "DDERR_UNSUPPORTEDFORMAT"},
        {DDERR_NODIRECTDRAWHW, "DDERR_NODIRECTDRAWHW"},
        {DDERR_NOTLOCKED, "DDERR_NOTLOCKED"},
        {S_OK, "S_OK"},
    };
    char buffer[1024];
    for (const Case& c : cases) {
        EXPECT_EQ(D3DXGetErrorString(c.hr, sizeof buffer, buffer), S_OK);
        EXPECT_STREQ(buffer, c.name);
    }
    // An unknown code is still written into the buffer as text, and only S_FALSE tells it from a
    // known one.
    EXPECT_EQ(D3DXGetErrorString(MakeHResult(0x80001234), sizeof buffer, buffer), S_FALSE);
    EXPECT_STREQ(buffer, "Unrecognized error value (0x80001234)");
    // Room for five characters and the terminating zero, so a longer name is cut and stays a valid
    // string.
    char small[6];
    D3DXGetErrorString(DDERR_SURFACELOST, sizeof small, small);
    EXPECT_STREQ(small, "DDERR");
}

TEST(D3DFormats, VertexSizesAndPixelFormats)
{
    // Sizes add up from the parts: 0x152 is position 12, normal 12, diffuse 4 and texture
    // coordinates 8, together 36; 0x1C4 is position with rhw 16, two colours 8 and coordinates 8,
    // together 32. 0x1 has no position and gives 0.
    EXPECT_EQ(D3DFVFVertexSize(0x152), 36u);
    EXPECT_EQ(D3DFVFVertexSize(0x112), 32u);
    EXPECT_EQ(D3DFVFVertexSize(0x1E2), 32u);
    EXPECT_EQ(D3DFVFVertexSize(0x1C4), 32u);
    EXPECT_EQ(D3DFVFVertexSize(0x1), 0u);
    DDPIXELFORMAT pf;
    ASSERT_EQ(D3DXMakeDDPixelFormat(D3DX_SF_A4R4G4B4, &pf), DD_OK);
    EXPECT_EQ(pf.dwRGBBitCount, 16u);
    EXPECT_EQ(pf.dwRGBAlphaBitMask, 0xF000u);
    ASSERT_EQ(D3DXMakeDDPixelFormat(D3DX_SF_X8R8G8B8, &pf), DD_OK);
    EXPECT_EQ(pf.dwFlags & DDPF_ALPHAPIXELS, 0u);
    // Converting the pixel format back must return the format it was made from.
    EXPECT_EQ(D3DXMakeSurfaceFormat(&pf), D3DX_SF_X8R8G8B8);
    // Goes through the numbers 0 to 23, so a format wrongly reported with alpha is caught as well
    // as one reported without.
    for (DWORD f = 0; f < 24; ++f)
        EXPECT_EQ(D3DXFormatHasAlpha(f), f == 2 || f == 10 || f == 12 || f == 19 || f == 20 || f == 22) << f;
}

} // namespace
