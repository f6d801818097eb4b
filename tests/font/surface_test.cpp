// Off-screen surfaces on the null render backend, whose back buffer keeps
// blits and GDI drawing in software: colour keys, clipping at the screen's
// edges, lost surfaces and the display's pixel formats.
#include "FontFixture.h"

#include "engine/BitmapImage.h"
#include "engine/Surfaces.h"

using namespace fonttest;

namespace {

// A bottom-up 24-bit .bmp: the left half red, the right half magenta.
std::vector<unsigned char> HalfMagentaBmp(int w, int h)
{
    // For a width of 200, columns 0 to 99 are red and 100 to 199 magenta. The checks below count
    // on this border.
    return Bmp(w, h, [w](int x, int) { return x < w / 2 ? 0xFF0000u : 0xFF00FFu; });
}

// Each test starts with a picture file in the scratch folder and a back buffer of one known
// colour. It then checks either single pixels or the overlay calls the null backend recorded.
class SurfaceTest : public Folder {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartNull());
        WriteFile("data/pic.bmp", HalfMagentaBmp(200, 10));
        // A colour that is neither black nor one of the picture's, so an untouched pixel can be
        // told from a drawn one.
        Clear(0x00336699);
    }
    void TearDown() override
    {
        // The loss is a global switch; it is put back even when a test stops halfway, so that the
        // next test does not start with lost surfaces.
        RenderForceSurfacesLost(false);
        Folder::TearDown();
    }
    static void Clear(DWORD colour)
    {
        pD3DX->SetClearColor(colour);
        pD3DX->Clear(D3DCLEAR_TARGET);
    }
    // 0xRRGGBB of a back-buffer pixel.
    static std::uint32_t Pixel(int x, int y)
    {
        DDSURFACEDESC2 d{};
        // The size has to be filled in before Lock, which uses it to recognise the structure.
        d.dwSize = sizeof d;
        EXPECT_EQ(pBackBuffer->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        std::uint32_t v;
        // Rows are lPitch bytes apart, which may be more than the width needs. The back buffer is
        // read as four bytes a pixel, and the top one is masked off below.
        std::memcpy(&v, static_cast<const unsigned char*>(d.lpSurface) + y * d.lPitch + 4 * x, 4);
        pBackBuffer->Unlock(nullptr);
        return v & 0xFFFFFF;
    }
    static std::vector<std::string> Overlays()
    {
        std::vector<std::string> out;
        // Searching from position 0 only matches at the start, so this keeps the calls that begin
        // with the word, in the order they were made.
        for (const std::string& c : RenderNullCalls())
            if (c.rfind("Overlay", 0) == 0)
                out.push_back(c);
        return out;
    }
};

} // namespace

TEST_F(SurfaceTest, MagentaPixelsOfAFileSurfaceAreNotDrawn)
{
    IDirectDrawSurface7* slot = CreateSurfaceFromFile("data\\pic.bmp");
    ASSERT_NE(slot, nullptr);
    // The address of the slot is passed, not the surface, because a lost surface is replaced in
    // its slot by a new one.
    EXPECT_EQ(BlitToBackBuffer(10, 20, &slot, "data\\pic.bmp"), DD_OK);
    EXPECT_EQ(Pixel(10, 20), 0xFF0000u);
    // The last red pixel: column 10 + 99 and row 20 + 9.
    EXPECT_EQ(Pixel(109, 29), 0xFF0000u);
    EXPECT_EQ(Pixel(110, 20), 0x336699u); // magenta: the clear colour stays
    EXPECT_EQ(Pixel(209, 29), 0x336699u);
    EXPECT_EQ(Pixel(10, 30), 0x336699u);
    EXPECT_NE(ReadText("test.log").find("Create Empty surface 200x10"), std::string::npos);
    slot->Release();
}

TEST_F(SurfaceTest, BlitsAreCutAtTheScreenEdges)
{
    IDirectDrawSurface7* slot = CreateSurfaceFromFile("data\\pic.bmp");
    ASSERT_NE(slot, nullptr);
    struct Case {
        int x, y;
        const char* overlay; // what reaches the back buffer, or nothing
    };
    // Right and bottom edges are exclusive, so a picture that starts at 800 or ends at 0 covers no
    // pixel and makes no call.
    const Case cases[] = {
        {700, 0, "Overlay 700 0 800 10"},   // 200 wide at 700 on 800: 100 left
        {0, 595, "Overlay 0 595 200 600"},
        {-50, -4, "Overlay 0 0 150 6"},     // off the left and top edges too
        {800, 0, nullptr},
        {-200, 0, nullptr},
        {0, 600, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // The record is emptied for each case, so the list holds this blit alone.
        RenderNullClearCalls();
        // A picture wholly off the screen is still a success, not an error.
        EXPECT_EQ(BlitToBackBuffer(c.x, c.y, &slot, "data\\pic.bmp"), DD_OK);
        if (c.overlay)
            EXPECT_EQ(Overlays(), std::vector<std::string>{c.overlay});
        else
            EXPECT_TRUE(Overlays().empty());
    }
    Clear(0);
    BlitToBackBuffer(-50, 0, &slot, "data\\pic.bmp");
    // Screen column 49 shows picture column 49 + 50 = 99. Column 50 would show the first magenta
    // one, which the key leaves out.
    EXPECT_EQ(Pixel(49, 0), 0xFF0000u); // the picture's column 99, its last red one
    EXPECT_EQ(Pixel(50, 0), 0u);
    slot->Release();
}

TEST_F(SurfaceTest, ALostSurfaceIsRebuiltFromItsFileOrImage)
{
    IDirectDrawSurface7* fromFile = CreateSurfaceFromFile("data\\pic.bmp");
    CBitmapImage image("data\\pic.bmp");
    IDirectDrawSurface7* fromImage = CreateSurfaceFromImage(&image, kSurfaceKeyMagenta);
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromImage, nullptr);
    // Kept only to compare the pointer later; it holds no reference of its own.
    IDirectDrawSurface7* firstFile = fromFile;
    RenderForceSurfacesLost(true);
    // The display is gone: nothing is drawn and the surface stays in its slot.
    EXPECT_EQ(BlitToBackBuffer(0, 0, &fromFile, "data\\pic.bmp"), DDERR_SURFACELOST);
    EXPECT_EQ(BlitImageToBackBuffer(0, 40, &fromImage, &image, kSurfaceKeyMagenta), DDERR_SURFACELOST);
    EXPECT_EQ(fromFile, firstFile);
    RenderForceSurfacesLost(false);
    // Cleared to black, so the pixels at x 150 below also show that the rebuilt surfaces have
    // their colour key again.
    Clear(0);
    // Back: the surfaces' memory is gone, so they are made again and drawn.
    EXPECT_EQ(BlitToBackBuffer(0, 0, &fromFile, "data\\pic.bmp"), DD_OK);
    EXPECT_EQ(BlitImageToBackBuffer(0, 40, &fromImage, &image, kSurfaceKeyMagenta), DD_OK);
    EXPECT_EQ(Pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(Pixel(150, 5), 0u);
    EXPECT_EQ(Pixel(5, 45), 0xFF0000u);
    EXPECT_EQ(Pixel(150, 45), 0u);
    // The blits may have put new surfaces into the slots, so what is released is what the slots
    // hold now.
    fromFile->Release();
    fromImage->Release();
}

TEST_F(SurfaceTest, ASurfaceOfTheDeviceBeforeAModeChangeIsBuiltAgain)
{
    // The image has to live as long as the slot is drawn, since the surface is rebuilt from it.
    CBitmapImage image("data\\pic.bmp");
    IDirectDrawSurface7* slot = CreateSurfaceFromImage(&image, kSurfaceKeyMagenta);
    ASSERT_NE(slot, nullptr);
    Device.Destroy();
    Device.Create();
    ASSERT_NE(pBackBuffer, nullptr);
    // Restore cannot bring back a surface that belongs to the device from before; only making a
    // new one helps, which the blit below does.
    EXPECT_EQ(slot->Restore(), DDERR_WRONGMODE);
    Clear(0);
    EXPECT_EQ(BlitImageToBackBuffer(0, 0, &slot, &image, kSurfaceKeyMagenta), DD_OK);
    EXPECT_EQ(slot->IsLost(), DD_OK); // made on the new device
    EXPECT_EQ(Pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(Pixel(150, 5), 0u);
    slot->Release();
}

TEST_F(SurfaceTest, AMissingPictureGivesNoSurface)
{
    EXPECT_EQ(CreateSurfaceFromFile("data\\none.bmp"), nullptr);
    // The file exists here, so the failure comes from the null surface.
    EXPECT_EQ(ReloadSurfaceFromFile(nullptr, "data\\pic.bmp"), E_FAIL);
    IDirectDrawSurface7* empty = nullptr;
    EXPECT_EQ(BlitToBackBuffer(0, 0, &empty, "data\\none.bmp"), DD_OK); // an empty slot does nothing
}

TEST_F(SurfaceTest, ColoursMatchTheSurfacePixelFormat)
{
    // Makes a surface of one pixel in the given format; the caller releases it. EXPECT is used
    // because the lambda returns a value.
    auto make = [](D3DX_SURFACEFORMAT format) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = 1; // one pixel: the first "word" is only two bytes at 16 bits
        desc.dwHeight = 1;
        D3DXMakeDDPixelFormat(format, &desc.ddpfPixelFormat);
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(pDD->CreateSurface(&desc, &s, nullptr), DD_OK);
        return s;
    };
    IDirectDrawSurface7* s16 = make(D3DX_SF_R5G6B5);
    IDirectDrawSurface7* s32 = make(D3DX_SF_X8R8G8B8);
    // Five bits of red, six of green, five of blue: magenta is 0xF800 + 0x001F = 0xF81F, and full
    // green is 0x07E0.
    EXPECT_EQ(MatchSurfaceColor(s16, RGB(255, 0, 255)), 0xF81Fu);
    EXPECT_EQ(MatchSurfaceColor(s16, RGB(0, 255, 0)), 0x07E0u);
    // The top byte has no meaning in this format, so it is masked off.
    EXPECT_EQ(MatchSurfaceColor(s32, RGB(255, 0, 255)) & 0xFFFFFF, 0xFF00FFu);
    // The pixel lent for the match is given back.
    HDC dc;
    ASSERT_EQ(s16->GetDC(&dc), DD_OK);
    SetPixel(dc, 0, 0, RGB(0, 0, 255));
    s16->ReleaseDC(dc);
    MatchSurfaceColor(s16, RGB(255, 0, 255));
    // CLR_INVALID asks for no colour and just returns the first pixel. It is still the blue set
    // above, 0x001F, so the magenta match before it left no trace.
    EXPECT_EQ(MatchSurfaceColor(s16, CLR_INVALID), 0x001Fu);
    s16->Release();
    s32->Release();
}

TEST_F(SurfaceTest, SurfaceCallsCheckTheirState)
{
    IDirectDrawSurface7* s = CreateEmptySurface(8, 8);
    ASSERT_NE(s, nullptr);
    HDC dc, second;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    // A surface lends one DC at a time, and until it is returned the surface can be neither locked
    // nor used as the source of a blit.
    EXPECT_EQ(s->GetDC(&second), DDERR_SURFACEBUSY);
    DDSURFACEDESC2 d{};
    EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(pBackBuffer->BltFast(0, 0, s, nullptr, 0), DDERR_SURFACEBUSY);
    // Releasing with a wrong handle is refused and leaves the DC lent, so the proper release after
    // it still succeeds.
    EXPECT_EQ(s->ReleaseDC(nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(s->ReleaseDC(dc), DD_OK);
    // Reaches to x 12 on a surface 8 wide.
    RECT outside{4, 4, 12, 8};
    EXPECT_EQ(pBackBuffer->BltFast(0, 0, s, &outside, 0), DDERR_INVALIDRECT);
    // BltFast refuses what does not fit instead of cutting it: 795 + 8 is 803, past 800. At 792,
    // 592 the surface ends exactly at 800, 600 and is accepted.
    EXPECT_EQ(pBackBuffer->BltFast(795, 0, s, nullptr, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(pBackBuffer->BltFast(792, 592, s, nullptr, 0), DD_OK);
    // Twice the surface's size in both directions, so Blt has to stretch, and here with the source
    // colour key as well.
    RECT stretched{0, 0, 16, 16};
    EXPECT_EQ(pBackBuffer->Blt(&stretched, s, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
    s->Release();
}

TEST_F(SurfaceTest, GdiOnTheBackBufferShowsWhereTheDcIsReleased)
{
    Clear(0);
    HDC dc;
    ASSERT_EQ(pBackBuffer->GetDC(&dc), DD_OK);
    RECT r{10, 10, 20, 20};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &r, green);
    RenderNullClearCalls();
    ASSERT_EQ(pBackBuffer->ReleaseDC(dc), DD_OK);
    // The overlay spans the whole back buffer although only 10 x 10 pixels were filled.
    EXPECT_EQ(Overlays(), std::vector<std::string>{"Overlay 0 0 800 600"});
    EXPECT_EQ(Pixel(10, 10), 0x00FF00u);
    // The rectangle's right and bottom edges are exclusive, so 20, 20 is the first pixel outside.
    EXPECT_EQ(Pixel(20, 20), 0u);
    // A DC nothing was drawn through adds nothing to the frame.
    ASSERT_EQ(pBackBuffer->GetDC(&dc), DD_OK);
    // Emptied while the DC is still held, so that only the release could add a call.
    RenderNullClearCalls();
    pBackBuffer->ReleaseDC(dc);
    EXPECT_TRUE(Overlays().empty());
    DeleteObject(green);
}
