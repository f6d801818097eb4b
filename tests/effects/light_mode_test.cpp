/*
 * Runs the application's board with and without the light switch and compares what the effects
 * draw with how they age. Both runs spawn a fire and a burst, render twice and then step past the
 * burst's end.
 */
#include "tests/app/AppFixture.h"

#include "scene/CellEffect.h"

#include <algorithm>

namespace {

using namespace apptest;

struct LightMode : AppTest, ::testing::WithParamInterface<bool> {};

int SpriteDraws()
{
    auto calls = RenderNullCalls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), std::string("Draw 5 0x1c4 4 0")));
}

// "-light" draws no effect, but the board still ages and removes them.
TEST_P(LightMode, DecidesWhetherEffectsDrawNotWhetherTheyRun)
{
    const bool light = GetParam();
    WriteFile("data/effects.ltx", "[fire]\nstart_delay = 0\nlife_time = 0.5\n[burst]\nlife_time = 0.1\n"
                                  "start_delay = 0\n");
    Start(light);
    CBoard& board = app->pObjectManager->OwnBoard();
    board.SpawnCellEffect(2, 2, CellEffect::kFire, false);
    board.SpawnCellEffect(5, 5, CellEffect::kBurst, false);
    Device.fFrameTime = 0.05f;
    D3DXMatrixIdentity(&Device.mViewProjection); // the cell in front of the eye
    ASSERT_EQ(pD3DDevice->BeginScene(), D3D_OK);
    // The first pass launches the particles and only the second can draw them, so the log is
    // cleared in between.
    board.RenderCellEffects();
    RenderNullClearCalls();
    board.RenderCellEffects();
    pD3DDevice->EndScene();
    EXPECT_EQ(SpriteDraws() > 0, !light);
    // Nine steps of 0.05 s make 0.45 s, just past the burst's 0.4 s.
    for (int i = 0; i < 9; ++i)
        board.UpdateCellEffects();
    EXPECT_EQ(board.CellAt(5, 5).effect, nullptr) << "0.4 s are over";
    EXPECT_NE(board.CellAt(2, 2).effect, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Effects, LightMode, ::testing::Values(true, false));

} // namespace
