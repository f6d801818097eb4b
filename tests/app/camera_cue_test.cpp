/*
 * Runs CameraCueOf over a table that pairs application states with the camera cue each must give,
 * so a changed mapping shows up as a named state.
 */
#include "game/CameraLink.h"
#include "game/GameState.h"
#include "scene/Camera.h"

#include <gtest/gtest.h>

// The states the cameras react to, and every other one leaving the view.
TEST(CameraCue, ApplicationStatesMapOntoCameraCues)
{
    struct {
        int state;
        CameraCue cue;
    } table[] = {
        {gsNone, CameraCue::None},          {gsInactive, CameraCue::Title},   {gsPlacement, CameraCue::Placement},
        {gsWaitOpponent, CameraCue::Overview}, {gsMyTurn, CameraCue::Battle}, {gsReload, CameraCue::None},
        {gsWaitAnswer, CameraCue::Battle},  {gsEnemyTurn, CameraCue::Battle}, {gsWin, CameraCue::Overview},
        {gsLose, CameraCue::Overview},      {gsGameOver, CameraCue::None},    {gsReplay, CameraCue::Replay},
        {gsWaitNet, CameraCue::None},       {gsConnecting, CameraCue::None},  {gsShotFlight, CameraCue::None},
        {gsShotDone, CameraCue::None},
    };
    // The state number goes into the failure text because the loop carries on after a mismatch and
    // several rows can fail in one run.
    for (auto t : table)
        EXPECT_EQ(CameraCueOf(t.state), t.cue) << t.state;
}
