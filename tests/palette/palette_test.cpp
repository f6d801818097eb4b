// The HUD's texture statics and the ship palette without a display: slides
// and fades frame by frame, the status message's time, the slots' rules
// against the object manager's fleet, and where the slots' models stand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/font/FontFixture.h"
#include "tests/picking/PickScene.h"

#include "engine/Config.h"
#include "game/Application.h"
#include "game/HudStatusStatic.h"
#include "game/ShipPalette.h"
#include "scene/CameraManager.h"
#include "scene/SceneObject.h"

namespace {

constexpr float kDt = 0.125f;

// The configuration text: a static section, the status plate, and a
// palette of ten slots with one plate.
std::string Text(const std::string& extra = "")
{
    std::string t = extra +
                    "[status]\nrect = -0.4, -0.66, 0.4, -0.5\nstyle = top\n"
                    "[ship_palette]\nrect = -0.96, 0.74, 0.96, 1.0\nstatics = plate\nbuttons = ";
    for (int i = 0; i < 10; ++i)
        t += (i ? ", s" : "s") + std::to_string(i);
    t += "\n[plate]\nrect = -0.96, 0.74, 0.96, 1.0\nstyle = bottom\n";
    for (int i = 0; i < 10; ++i) {
        const float x0 = -0.95f + 0.19f * static_cast<float>(i);
        t += "[s" + std::to_string(i) + "]\nrect = " + std::to_string(x0) + ", 0.85, " + std::to_string(x0 + 0.17f) +
             ", 0.97\n" + (i == 0 ? "range = 10\n" : "");
    }
    return t;
}

struct SlideCase {
    const char* name;
    const char* keys;     // the static's section
    float distance;
    float dx, dy;         // how a vertex moves per unit of offset
    int alpha;            // -1: the alpha is left; 0: 255 - offset; 1: the fade
};

class Statics : public ::testing::Test {
protected:
    void SetUp() override { Device.fFrameTime = kDt; }
    void TearDown() override { Device.fFrameTime = 0.0f; }
};

TEST_F(Statics, ShowAndHideSlideFromTheEdgeOrFadeAndSettleAtTheirEnd)
{
    // Times and distances a float holds exactly, so each step lands on its value.
    const SlideCase cases[] = {
        {"left", "rect = -0.9, 0.1, -0.5, 0.3\nstyle = left\nalpha = off\n", 0.5f, -1, 0, -1},
        {"right", "rect = 0.5, 0.1, 0.8, 0.3\nstyle = right\nalpha = off\n", 0.5f, 1, 0, -1},
        {"top", "rect = -0.2, -0.75, 0.2, -0.5\nstyle = top\nalpha = off\n", 0.5f, 0, -1, -1},
        {"bottom", "rect = -0.2, 0.5, 0.2, 0.9\nstyle = bottom\nalpha = off\n", 0.5f, 0, 1, -1},
        {"fading left", "rect = -0.9, 0.1, -0.5, 0.3\nstyle = left\n", 0.5f, -1, 0, 1},
        {"emergent", "rect = -0.2, 0.5, 0.2, 0.9\n", 255.0f, 0, 0, 0},
    };
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConfig config(("[s]\n" + std::string(c.keys)).c_str(), 0, 1);
        CHudStatic s;
        s.Load(config, "s");
        ASSERT_FLOAT_EQ(s.fDistance, c.distance);
        EXPECT_EQ(s.showState, hsHidden);
        EXPECT_FALSE(s.Advance(kDt)); // hidden: nothing to draw
        EXPECT_FALSE(s.Hide(0.3f));
        ASSERT_TRUE(s.Show(0.5f));
        EXPECT_FALSE(s.Show(0.5f));
        EXPECT_FALSE(s.Hide(0.5f)); // still sliding in: ignored
        // A frame of no time moves nothing and does not settle the slide.
        EXPECT_TRUE(s.Advance(0.0f));
        EXPECT_EQ(s.showState, hsSlidingIn);
        for (int k = 3; k >= 0; --k) {
            ASSERT_TRUE(s.Advance(kDt));
            EXPECT_FLOAT_EQ(s.fOffset, c.distance * static_cast<float>(k) / 4);
            EXPECT_EQ(s.showState, k ? hsSlidingIn : hsJustShown);
            // Vertex 1 is the rectangle's top-left corner.
            EXPECT_NEAR(s.Quad[1].x, s.fX0 + c.dx * s.fOffset, 1e-4f);
            EXPECT_NEAR(s.Quad[1].y, s.fY0 + c.dy * s.fOffset, 1e-4f);
            const int a = static_cast<int>(s.Quad[1].diffuse >> 24);
            if (c.alpha == 0)
                EXPECT_EQ(a, static_cast<int>(c.distance - s.fOffset));
            else if (c.alpha == 1)
                EXPECT_EQ(a, static_cast<int>((1 - s.fOffset / c.distance) * 255));
            else
                EXPECT_EQ(a, 255);
        }
        EXPECT_TRUE(s.Advance(kDt));
        EXPECT_EQ(s.showState, hsShown);
        // Out again; the frame that ends it is still drawn.
        ASSERT_TRUE(s.Hide(0.25f));
        EXPECT_FALSE(s.Show(0.25f));
        EXPECT_TRUE(s.Advance(kDt));
        EXPECT_EQ(s.showState, hsSlidingOut);
        EXPECT_TRUE(s.Advance(kDt));
        EXPECT_EQ(s.showState, hsJustHidden);
        EXPECT_FLOAT_EQ(s.fOffset, c.distance);
        EXPECT_FALSE(s.Advance(kDt));
        EXPECT_EQ(s.showState, hsHidden);
        // The configured rectangle answers, wherever the quad was.
        EXPECT_TRUE(s.HitTest(s.fX0, s.fY1));
        EXPECT_FALSE(s.HitTest(s.fX0 - 0.01f, s.fY0));
    }
}

TEST_F(Statics, QuadsArePixelsOfTheScreenAndShowWithoutDurationAtOnce)
{
    CConfig config("[s]\nrect = -0.5, -1, 0.5, 0\nstyle = left\ntex_rect = 0, 0.1, 1, 0.9\n", 0, 1);
    CHudStatic s;
    s.Load(config, "s");
    ASSERT_TRUE(s.Show(0.0f));
    ASSERT_TRUE(s.Advance(kDt));
    EXPECT_EQ(s.showState, hsJustShown);
    s.ToScreen(801, 600);
    // Vertex order (x0, y1), (x0, y0), (x1, y1), (x1, y0), halves in whole pixels.
    const float expect[4][4] = {{200, 300, 0, 0.9f}, {200, 0, 0, 0.1f}, {600, 300, 1, 0.9f}, {600, 0, 1, 0.1f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(s.Quad[i].x, expect[i][0]) << i;
        EXPECT_FLOAT_EQ(s.Quad[i].y, expect[i][1]) << i;
        EXPECT_FLOAT_EQ(s.Quad[i].u, expect[i][2]) << i;
        EXPECT_FLOAT_EQ(s.Quad[i].v, expect[i][3]) << i;
    }
}

TEST_F(Statics, StatusMessageShowsForItsTimeThenHidesItself)
{
    CConfig config(Text().c_str(), 0, 1);
    CHudStatusStatic status(config, "status");
    status.ShowMessage("", 10.0f);
    EXPECT_EQ(status.showState, hsHidden);
    status.ShowMessage("YOU WIN !!!", 10.0f);
    EXPECT_STREQ(status.szMessage, "YOU WIN !!!");
    EXPECT_EQ(status.showState, hsSlidingIn);
    // 10 s of frames: still there; the first frame past it starts the slide out.
    int frames = 0;
    for (; frames < 200 && status.fTimeLeft >= 0.0f; ++frames) {
        status.Update();
        if (status.fTimeLeft >= 0.0f) {
            EXPECT_NE(status.showState, hsSlidingOut) << frames;
        }
    }
    EXPECT_EQ(frames, 81); // 80 frames make the 10 s
    EXPECT_EQ(status.showState, hsSlidingOut);
    for (int i = 0; i < 4; ++i)
        status.Update();
    EXPECT_EQ(status.showState, hsHidden);
    // An empty text leaves a shown message as it was.
    status.ShowMessage("YOU LOSE !!!", 10.0f);
    status.ShowMessage("", 1.0f);
    EXPECT_STREQ(status.szMessage, "YOU LOSE !!!");
    EXPECT_FLOAT_EQ(status.fTimeLeft, 10.0f);
    status.HideMessage(); // sliding in: nothing changes
    EXPECT_EQ(status.showState, hsSlidingIn);
}

// The palette over the placement scene's object manager and fleets.
struct Palette : PickScene {
    CConfig config{Text().c_str(), 0, 1};
    std::unique_ptr<CShipPalette> palette;

    void SetUp() override
    {
        PickScene::SetUp();
        pObjectManager = &om;
        palette = std::make_unique<CShipPalette>(config, "ship_palette");
    }
    void TearDown() override
    {
        palette.reset();
        pObjectManager = nullptr;
        PickScene::TearDown();
    }
    std::string Looks() const
    {
        std::string s;
        for (int i = 0; i < CShipPalette::kSlots; ++i)
            s += "LPHNA"[palette->Button(i)->eLook];
        return s;
    }
    // A point inside slot i.
    float X(int i) const { return (palette->Button(i)->fX0 + palette->Button(i)->fX1) / 2; }
    static constexpr float kY = 0.9f;
};

TEST_F(Palette, SlotsShowTheShipsOfTheCountersAndSizesMapToSlots)
{
    const int sizes[] = {4, 3, 3, 2, 2, 2, 1, 1, 1, 1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(CShipPalette::SlotSize(i), sizes[i]);
    EXPECT_EQ(CShipPalette::SlotSize(10), 0);
    EXPECT_EQ(CShipPalette::SlotSize(-1), 0);
    int first = 0, last = 0;
    ASSERT_TRUE(CShipPalette::SizeSlots(2, first, last));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 5);
    EXPECT_FALSE(CShipPalette::SizeSlots(5, first, last));

    EXPECT_EQ(Looks(), "NNNNNNNNNN"); // built: every slot available
    FleetCounters& c = om.Counters();
    const int own[4] = {2, 1, 1, 0}, enemy[4] = {0, 0, 3, 1};
    std::copy(own, own + 4, c.ownAfloat);
    std::copy(enemy, enemy + 4, c.enemyAfloat);
    palette->SetMode(true, false);
    EXPECT_EQ(Looks(), "ANANAANNAA"); // slots 1, 3, 6 and 7
    // The enemy's: three three-cell ships fill their two slots and no more.
    palette->SetMode(false, true);
    EXPECT_EQ(Looks(), "NNNAAAAAAA");
    c.enemyAfloat[0] = 9;
    palette->Refresh();
    EXPECT_EQ(Looks(), "NNNAAANNNN");
}

TEST_F(Palette, APressChoosesAShipOnceAndPlacingOrCancellingEndsTheChoice)
{
    om.Counters().ownAfloat[3] = 0; // the four-cell ship is placed
    palette->SetMode(true, false);
    EXPECT_EQ(palette->Click(0, X(0), kY), 0); // absent
    EXPECT_EQ(palette->Click(1, X(1), kY), 0); // not the left button
    EXPECT_EQ(palette->Click(0, X(1), -0.5f), 0); // beside the slots
    EXPECT_EQ(om.pSelectedShip, nullptr);

    palette->Hover(X(2), kY);
    EXPECT_EQ(Looks(), "ANLNNNNNNN");
    // The debugger hears of the choice (the slot, then the ship's size).
    setenv("KELVOR_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(palette->Click(0, X(2), kY), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "  button 2 pressed, ship id - 3\n");
    unsetenv("KELVOR_DEBUG");
    EXPECT_EQ(palette->iChosen, 2);
    EXPECT_TRUE(palette->bChoosing);
    ASSERT_NE(om.pSelectedShip, nullptr);
    EXPECT_STREQ(om.pSelectedShip->Name(), "ship32");
    // While it is being placed no other slot is taken, nor lit.
    EXPECT_EQ(palette->Click(0, X(6), kY), 0);
    palette->Hover(X(6), kY);
    EXPECT_EQ(Looks(), "ANPNNNNNNN");

    palette->CancelSelection();
    EXPECT_EQ(Looks(), "ANNNNNNNNN");
    EXPECT_EQ(palette->iChosen, -1);
    EXPECT_FALSE(palette->bChoosing);

    EXPECT_EQ(palette->Click(0, X(9), kY), 1);
    palette->MarkPlaced();
    EXPECT_EQ(Looks(), "ANNNNNNNNA");
    EXPECT_FALSE(palette->bChoosing);
    EXPECT_EQ(palette->iChosen, 9); // kept: a later cancel frees that slot again
}

TEST_F(Palette, ViewOnlyPressClosesItWhereverItLands)
{
    palette->SetMode(false, true);
    palette->ShowList();
    EXPECT_TRUE(palette->bVisible);
    palette->Hover(X(0), kY);
    EXPECT_EQ(Looks(), "NNNNNNNNNN"); // nothing lights in view-only mode
    EXPECT_EQ(palette->Click(0, X(0), kY), 0);
    EXPECT_FALSE(palette->bVisible);
    EXPECT_EQ(om.pSelectedShip, nullptr);
    // Opened again, its slots come back with it.
    for (int i = 0; i < 3; ++i)
        palette->Button(0)->Advance(0.1f);
    palette->ShowList();
    EXPECT_EQ(palette->Button(0)->showState, hsSlidingIn);
}

TEST_F(Palette, EachModelStandsOnTheRayThroughItsSlotAtItsRange)
{
    const D3DVECTOR p{3, 9, -6}, d = Normalized({0.2f, -0.7f, 1.0f}), u{0, 1, 0};
    const D3DXMATRIX view = CameraViewMatrix(p, d, u);
    const D3DXMATRIX projection = PerspectiveForFov(1.0471975f, kH / kW, 0.3f, 1000.0f);
    om.Counters().ownAfloat[2] = 1; // slot 2 absent
    palette->SetMode(true, false);
    const float before = palette->fAngle[1];
    for (int slot : {0, 1, 2}) {
        palette->PlacePreview(slot, p, d, u, view, projection, static_cast<int>(kW), static_cast<int>(kH), 0.25f);
        const CSceneObject& model = *palette->pPreviews[slot];
        // No mesh here: its centre is its position.
        const D3DVECTOR at = model.position;
        const D3DVECTOR off{at.x - p.x, at.y - p.y, at.z - p.z};
        EXPECT_NEAR(std::sqrt(Dot(off, off)), palette->fRange[slot], 1e-3f);
        float sx = 0, sy = 0;
        ASSERT_TRUE(testcam::Project(view, {at.x, at.y, at.z}, kW, kH, sx, sy));
        EXPECT_NEAR(sx, static_cast<float>(palette->iCentreX[slot]), 0.05f);
        EXPECT_NEAR(sy, static_cast<float>(palette->iCentreY[slot]), 0.05f);
    }
    EXPECT_FLOAT_EQ(palette->fRange[0], 10.0f);
    // A quarter second turns a ship a quarter turn (pi / 4); a placed one
    // stands at 45 degrees, half see-through.
    EXPECT_NEAR(std::fmod(palette->fAngle[1] - before + 6.2831855f, 6.2831855f), 0.7853982f, 1e-4f);
    EXPECT_FLOAT_EQ(palette->fAngle[2], 0.7853982f);
    EXPECT_FLOAT_EQ(palette->pPreviews[2]->material.diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(palette->pPreviews[2]->material.ambient.a, 0.3f);
    EXPECT_FLOAT_EQ(palette->pPreviews[1]->material.diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(palette->pPreviews[1]->material.emissive.a, 0.0f);
    // Its up axis is the camera's: turning about it keeps it.
    const D3DVECTOR n = palette->pPreviews[1]->normal;
    const D3DVECTOR up = Normalized(Cross(d, Cross(u, d)));
    EXPECT_NEAR(Dot(n, up), 1.0f, 1e-4f);
}

// On the null device: what one drawn frame of an open palette asks of it.
class PaletteDraw : public fonttest::Folder {};

TEST_F(PaletteDraw, OnlyTheSlotsGetTheirDepthClearedAndNothingDrawsBeforeItOpens)
{
    ASSERT_NO_FATAL_FAILURE(StartNull());
    CConfig config(Text().c_str(), 0, 1);
    CShipPalette palette(config, "ship_palette");
    const bool swing = bMenuSwing;
    bMenuSwing = false;
    auto frame = [&palette] {
        RenderNullClearCalls();
        EXPECT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        palette.Update();
        EXPECT_EQ(pD3DDevice->EndScene(), D3D_OK);
        return RenderNullCalls();
    };
    for (const std::string& call : frame())
        EXPECT_NE(call.rfind("Clear", 0), 0u) << call;
    palette.ShowList();
    std::vector<std::string> clears;
    for (const std::string& call : frame())
        if (call.rfind("Clear", 0) == 0)
            clears.push_back(call);
    ASSERT_EQ(clears.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const RECT& r = palette.rcSlot[i];
        // The slot rectangle in pixels of the 800 x 600 screen.
        EXPECT_EQ(r.left, static_cast<LONG>(800 * (palette.Button(i)->fX0 + 1) / 2));
        EXPECT_EQ(r.bottom, static_cast<LONG>(600 * (0.97f + 1) / 2));
        char line[96];
        std::snprintf(line, sizeof line, "Clear 2 0x00000000 1 %ld %ld %ld %ld", static_cast<long>(r.left),
                      static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
        EXPECT_EQ(clears[i], line);
    }
    bMenuSwing = swing;
}

// The enemy fleet: the plates take their second texture and the caption,
// the opponent's name, turns red; the own fleet's plates and green caption
// come back with it.
TEST_F(PaletteDraw, TheEnemyFleetDrawsThePlatesSecondTextureUnderARedCaption)
{
    ASSERT_NO_FATAL_FAILURE(StartNull());
    std::string text = Text();
    const std::string plate = "[plate]\n";
    text.replace(text.find(plate), plate.size(), plate + "texture = own.tga\ntexture1 = enemy.tga\n");
    CConfig config(text.c_str(), 0, 1);
    // Two 2 x 2 true-colour pictures, so the plate's textures load.
    std::vector<unsigned char> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
    tga.resize(tga.size() + 16, 0x80);
    for (const char* name : {"own.tga", "enemy.tga"})
        fonttest::WriteFile(std::filesystem::path("data") / "maps" / name, tga);
    CEngineFont caption;
    CEngineFont* const savedFont = pCaptionFont;
    pCaptionFont = &caption;
    const bool swing = bMenuSwing;
    bMenuSwing = false;
    {
        CShipPalette palette(config, "ship_palette");
        EXPECT_FLOAT_EQ(caption.fSize, 0.027f);
        ASSERT_EQ(palette.statics.count, 1);
        const CHudStatic& plateStatic = *palette.statics[0];
        ASSERT_GE(plateStatic.iTexture1, 0);
        ASSERT_NE(plateStatic.iTexture1, plateStatic.iTexture);
        for (const bool own : {false, true}) {
            palette.SetMode(own, true);
            palette.ShowList();
            EXPECT_EQ(pD3DDevice->BeginScene(), D3D_OK);
            palette.Update();
            EXPECT_EQ(pD3DDevice->EndScene(), D3D_OK);
            EXPECT_EQ(Device.iCurrentTexture, own ? plateStatic.iTexture : plateStatic.iTexture1) << own;
            EXPECT_EQ(caption.dwColor, own ? 0xFF00FF00u : 0xFFFF0000u) << own;
            EXPECT_EQ(caption.Texts.count, 0) << "the caption is drawn in the palette's pass";
        }
    }
    bMenuSwing = swing;
    pCaptionFont = savedFont;
}

} // namespace

namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// gen-hudtex draws every texture the shipped statics name, the same bytes on
// every run, and each loads with its alpha through the texture manager.
TEST_F(PaletteDraw, GeneratedTexturesLoadWithAlphaAndAreTheSameOnEveryRun)
{
    const fs::path tool = fs::path(KELVOR_BIN_DIR) / "gen-hudtex";
    const fs::path menu = fs::path(KELVOR_BIN_DIR) / "data" / "menu.ltx";
    if (!fs::exists(tool) || !fs::exists(menu))
        GTEST_SKIP() << "no gen-hudtex or data set";
    ASSERT_NO_FATAL_FAILURE(StartNull());
    for (const char* run : {"a", "b"}) {
        fs::create_directories(dir / run / "data");
        fs::copy_file(menu, dir / run / "data" / "menu.ltx");
        ASSERT_EQ(std::system((tool.string() + " " + (dir / run).string() + " > /dev/null").c_str()), 0);
    }
    const fs::path a = dir / "a" / "data" / "maps" / "hud", b = dir / "b" / "data" / "maps" / "hud";
    for (const auto& e : fs::directory_iterator(a))
        EXPECT_EQ(FileBytes(e.path()), FileBytes(b / e.path().filename())) << e.path().filename();
    fs::create_directories("data/maps");
    fs::copy(a, "data/maps/hud");

    const std::string text = FileBytes(menu);
    CConfig config(text.c_str(), 0, 1);
    std::vector<std::string> sections = {"menu_status", "menu_bottom1", "menu_bottom2"};
    char list[kConfigValueSize];
    for (const char* key : {"buttons", "statics"}) {
        ASSERT_TRUE(config.GetString("ship_palette", key, list));
        for (int i = 0; i < GetListCount(list); ++i) {
            char item[kConfigValueSize];
            sections.emplace_back(GetListItem(item, list, i, ""));
        }
    }
    EXPECT_EQ(sections.size(), 3u + 10u + 1u);
    int textures = 0;
    for (const std::string& section : sections)
        for (const char* key : {"texture", "texture1"}) {
            char name[kConfigValueSize];
            if (!config.GetString(section.c_str(), key, name))
                continue;
            const int index = TextureManager.Acquire(name, false);
            TextureManager.Bind(index);
            const CTexture* t = TextureManager.Get(index);
            ASSERT_NE(t, nullptr);
            EXPECT_NE(t->texture, nullptr) << name;
            EXPECT_TRUE(t->alpha) << name;
            EXPECT_GE(t->width, 64) << name;
            TextureManager.Bind(-1);
            TextureManager.Release(index);
            ++textures;
        }
    EXPECT_EQ(textures, 3 + 10 + 2);
}

} // namespace
