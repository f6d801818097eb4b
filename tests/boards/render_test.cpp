// The boards and the scene pass on the null render backend.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../scene/SceneFixture.h"
#include "game/ObjectManager.h"

namespace {

// Global because a ship's Render has no way to reach the fixture; a test clears them before each
// drawing it wants to judge.
std::vector<std::string> g_drawn;
std::vector<int> g_cellsBefore;

// A ship that notes when it is drawn, and how many cells were drawn before it.
struct NotedShip : CBoardShip {
    using CBoardShip::CBoardShip;
    void Render() override
    {
        g_drawn.push_back(Name());
        // Counts the cell strips drawn since the calls were last cleared, which tells whether this
        // ship came before or after the cells.
        g_cellsBefore.push_back(NullCallCount("Draw 5 0x152 4"));
    }
};

// The start position lets a test ask for a call after an earlier one, and so check order; -1 means
// it wasn't found.
int Index(const std::string& call, int from = 0)
{
    auto calls = RenderNullCalls();
    for (int i = from; i < static_cast<int>(calls.size()); ++i)
        if (calls[i] == call)
            return i;
    return -1;
}

class BoardRender : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        for (const char* name : kCellPictureFiles)
            WriteTexture(name);
        om = std::make_unique<CObjectManager>();
        for (const char* name : {"ship11", "ship11_e"})
            om->AdoptShip(new NotedShip(name, 1));
        om->OnGameStateChanged(CObjectManager::kPlacement);
        ASSERT_TRUE(om->OwnBoard().PlaceShip(2, 2, om->FindShip("ship11"), false));
        // Placement lists the enemy fleet already, so the list is emptied before the ship is
        // placed by hand.
        om->EnemyBoard().ClearShips();
        ASSERT_TRUE(om->EnemyBoard().PlaceShip(5, 5, om->FindShip("ship11_e"), false));
        om->FindShip("ship11")->bVisible = true;
        om->FindShip("ship11_e")->bVisible = true;
        g_drawn.clear();
        ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        // Comes last, so that the setup's own calls don't show up in the counts.
        RenderNullClearCalls();
    }
    void TearDown() override
    {
        pD3DDevice->EndScene();
        // The manager goes while the base fixture still has its device.
        om.reset();
        SceneFixture::TearDown();
    }

    std::unique_ptr<CObjectManager> om;
};

TEST_F(BoardRender, CellsAreOneStripEachWithThePictureOfTheirState)
{
    CBoard& own = om->OwnBoard();
    own.MarkHit(2, 2);
    own.MarkMiss(7, 7);
    own.HintCell(3, 3);
    const int before = Device.iPrimitives;
    own.RenderCells();
    EXPECT_EQ(Count("Draw 5 0x152 4"), 100);
    // A strip of four vertices makes two triangles, so 100 cells add 200. The counter keeps
    // running, hence the difference.
    EXPECT_EQ(Device.iPrimitives - before, 200);
    // Zone, then for the hint, hit and miss cells a change and back.
    EXPECT_EQ(Count("CreateTexture"), 4);
    // Cells are drawn in runs of one picture: one set for the zone, then two for each of the three
    // odd cells, 1 + 3 * 2 = 7.
    EXPECT_EQ(Count("Texture 0 set"), 7);
    // The placement marks of the last placing lasted for this one drawing.
    EXPECT_EQ(own.CellAt(2, 2).toPlace, 0);
    // Depth writes are back on.
    DWORD z = 0;
    pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &z);
    EXPECT_EQ(z, static_cast<DWORD>(TRUE));
}

TEST_F(BoardRender, ReflectionMirrorsTheShipsAboveTheWaterOnly)
{
    om->OwnBoard().RenderReflection(false);
    EXPECT_TRUE(RenderNullCalls().empty());
    EXPECT_TRUE(g_drawn.empty());

    const D3DXMATRIX view = Device.mView;
    om->OwnBoard().RenderReflection(true);
    EXPECT_EQ(g_drawn, std::vector<std::string>{"ship11"});
    const int clip = Index("ClipPlane 0");
    ASSERT_GE(clip, 0);
    // Mirroring reverses the winding of the triangles, so culling is switched to clockwise for the
    // ships and then back. If the switch back were lost, everything drawn later would show its
    // inner faces.
    const int cw = Index("RenderState 22 2");
    const int ccw = Index("RenderState 22 3", cw);
    EXPECT_GT(cw, 0);
    EXPECT_GT(ccw, cw);
    EXPECT_GE(Index("RenderState 152 0", ccw), 0);
    // The view is changed for the mirror pass and must be restored exactly, since the rest of the
    // frame uses it.
    EXPECT_EQ(std::memcmp(&view, &Device.mView, sizeof view), 0);
}

TEST_F(BoardRender, FarBoardFirstAndNoMirrorInSpace)
{
    // The reflections keep one order, while the boards swap with the camera: at 11.5 the enemy
    // board is still the farther one and comes first, at 12 the own board does. Episodes 2 and 3
    // have no water, so each ship is drawn once.
    struct Case {
        float cameraX;
        int episode;
        std::vector<std::string> drawn;
    } cases[] = {
        {11.5f, 0, {"ship11_e", "ship11", "ship11_e", "ship11"}}, // reflections, then the boards
        {0.0f, 0, {"ship11_e", "ship11", "ship11_e", "ship11"}},
        {20.0f, 0, {"ship11_e", "ship11", "ship11", "ship11_e"}},
        {11.5f, 2, {"ship11_e", "ship11"}},
        {12.0f, 3, {"ship11", "ship11_e"}},
    };
    for (const Case& c : cases) {
        om->SetEpisode(c.episode);
        Device.vCameraPos.x = c.cameraX;
        g_drawn.clear();
        om->Render();
        EXPECT_EQ(g_drawn, c.drawn) << "camera x " << c.cameraX << " episode " << c.episode;
    }
    om->bReflections = false;
    om->SetEpisode(0);
    Device.vCameraPos.x = 0.0f;
    g_drawn.clear();
    om->Render();
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"ship11_e", "ship11"}));
}

TEST_F(BoardRender, SpaceShipsBeforeTheCellsSeaAfter)
{
    CBoard& own = om->OwnBoard();
    for (int episode : {1, 2}) {
        own.SetEpisode(episode);
        // The strip count runs on until cleared, so without this the second episode would start at
        // 100.
        RenderNullClearCalls();
        g_cellsBefore.clear();
        own.Render();
        // In episode 1 all 100 cells precede the ship; in episode 2 none do.
        EXPECT_EQ(g_cellsBefore, std::vector<int>{episode == 1 ? 100 : 0}) << "episode " << episode;
    }
}

} // namespace
