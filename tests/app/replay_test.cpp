/*
 * Records moves by hand, plays them back frame by frame and checks the boards, the fleet counters
 * and the record itself. Playback advances with the frames the tests step, so the timing checks
 * count frames. The last two tests feed network messages to the application instead and check what
 * it records or forgets.
 */
#include "AppFixture.h"

#include "game/GameMessage.h"

using apptest::AppTest;

class ReplayTest : public AppTest {
protected:
    // Steps frames until playback stops; the cap of 10000 keeps a stuck replay from hanging the
    // run.
    void PlayOut()
    {
        app->fTitleTime = 1e9f; // no attract demo meanwhile
        for (int i = 0; i < 10000 && pReplay->IsPlaying(); ++i)
            Frame();
    }
};

TEST_F(ReplayTest, EmptyRecordEndsAfterTheFirstPause)
{
    Start(true, false);
    pReplay->Start();
    autoPlace = false;
    // At 50 ms a frame the opening pause is about 2.5 s: still playing after 50 frames, over after
    // 52.
    Frames(50);
    EXPECT_TRUE(pReplay->IsPlaying());
    Frames(2);
    EXPECT_FALSE(pReplay->IsPlaying());
}

TEST_F(ReplayTest, ActsOutShotsInEachSidesFrame)
{
    Start(true);
    autoPlace = false;
    CObjectManager& om = *app->pObjectManager;
    CBoardShip* three = om.FindShip("ship31_e");
    ASSERT_TRUE(om.EnemyBoard().PlaceShip(2, 5, three, false));
    const Cell c = three->CellAt(0);
    // Own shots are recorded with x mirrored, so this one marks the enemy board at (7, 1); the
    // enemy's shot at (4, 8) marks the own board unmirrored.
    pReplay->RecordOwn(MSG_FIRE, MirrorX(7), 1);
    pReplay->RecordEnemy(MSG_MISS, 0, 0);
    pReplay->RecordEnemy(MSG_FIRE, 4, 8);
    pReplay->RecordOwn(MSG_HIT, 0, 0);
    pReplay->RecordOwn(MSG_FIRE, MirrorX(c.x), c.y);
    // The earlier Hit answer carries 0. This one carries 3, and the ship goes down after a single
    // shot.
    pReplay->RecordEnemy(MSG_HIT, 3, 0);
    pReplay->RecordOwn(MSG_CHAT, 1, 2); // played as nothing
    pReplay->Start();
    PlayOut();
    EXPECT_EQ(om.EnemyBoard().CellAt(7, 1).miss, 1);
    EXPECT_EQ(om.OwnBoard().CellAt(4, 8).hit, 1);
    EXPECT_EQ(om.EnemyBoard().CellAt(c.x, c.y).hit, 1);
    EXPECT_EQ(om.Counters().enemyAfloat[2], 1);
    EXPECT_FALSE(three->bAfloat);
    // Playing does not consume the record: all seven entries remain, the chat line included.
    EXPECT_EQ(pReplay->EntryCount(), 7);
}

TEST_F(ReplayTest, NextEntryWaitsForTheShellAndTheFirePause)
{
    Start(true);
    autoPlace = false;
    CObjectManager& om = *app->pObjectManager;
    ASSERT_TRUE(om.OwnBoard().PlaceShip(0, 0, om.FindShip("ship11"), false));
    const int onlyOne[kMaxShipSize] = {1, 0, 0, 0};
    std::copy(onlyOne, onlyOne + kMaxShipSize, om.Counters().ownAfloat);
    shot.flightFrames = 30;
    pReplay->RecordOwn(MSG_FIRE, 9, 0);
    pReplay->RecordEnemy(MSG_MISS, 0, 0);
    pReplay->Start();
    // The shot has started by frame 51 and flies for 30, so it ends near frame 81: no answer at
    // frame 79, the miss by frame 82. Column 9 mirrors to 0, hence cell (0, 0).
    Frames(51);
    EXPECT_EQ(shot.starts, 1);
    // 0.5 s would be 10 frames; the shell flies for 30.
    Frames(28);
    EXPECT_EQ(om.EnemyBoard().CellAt(0, 0).miss, 0);
    Frames(3);
    EXPECT_EQ(om.EnemyBoard().CellAt(0, 0).miss, 1);
}

TEST_F(ReplayTest, DumpWritesTheEntries)
{
    Start(true, false);
    pReplay->Dump();
    pReplay->RecordOwn(MSG_FIRE, 3, 4);
    pReplay->RecordEnemy(MSG_HIT, 2, 0);
    pReplay->Dump();
    // The heading is written for the empty record too.
    EXPECT_EQ(CountLogged("CReplay------------------------------------->"), 2);
    EXPECT_EQ(CountLogged("own send 'Fire' (3,4)"), 1);
    EXPECT_EQ(CountLogged("enemy send 'Hit' (2,0)"), 1);
}

// Automatic placement finishes inside the new game's state change: the record
// of the last game must still be forgotten.
TEST_F(ReplayTest, NewGameWithAutomaticPlacementForgetsTheRecord)
{
    Start(true);
    autoPlace = false;
    pReplay->RecordOwn(MSG_FIRE, 3, 4);
    pReplay->RecordEnemy(MSG_MISS, 0, 0);
    bAutoPlacement = true;
    app->OnNetMessage(MSG_CONNECTED, 0, 0);
    EXPECT_EQ(app->GetState(), gsWaitOpponent);
    EXPECT_EQ(pReplay->EntryCount(), 0);
}

// A Fire held while this side's shot ends is recorded when it arrives only.
TEST_F(ReplayTest, HeldFireIsRecordedOnce)
{
    Start(true);
    autoPlace = false;
    menuParams.connectionKind = 6;
    app->SetState(gsWaitAnswer);
    app->OnNetMessage(MSG_MISS, 0, 0);
    Frame();
    ASSERT_EQ(app->GetState(), gsShotDone);
    app->OnNetMessage(MSG_FIRE, 3, 3);
    app->OnNetMessage(MSG_SHOT_DONE, 0, 0);
    Frame();
    // Asserted because a count of one would prove nothing if the Fire had not been held.
    ASSERT_EQ(app->iPendingCode, MSG_FIRE);
    int fires = 0;
    for (int i = 0; i < pReplay->EntryCount(); ++i)
        fires += pReplay->EntryAt(i).code == MSG_FIRE;
    EXPECT_EQ(fires, 1);
}
