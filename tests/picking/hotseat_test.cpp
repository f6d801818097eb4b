// The second person of a game on one machine: taking the input, placing the
// second fleet by mouse, and firing in turn through the computer's face.
#include <gtest/gtest.h>

#include <platform/system.h>

#include <set>
#include <vector>

#include "PickScene.h"
#include "engine/Config.h"
#include "engine/InputManager.h"
#include "game/Computer.h"
#include "game/GameMessage.h"
#include "game/HotSeat.h"
#include "game/MessagePort.h"
#include "scene/CameraManager.h"

// Puts the computer straight into a state, so the firing test need not place both fleets first.
struct ComputerProbe {
    static void SetState(CComputer& c, int state) { c.iState = state; }
};

namespace {

std::int64_t g_now = 0;
std::int64_t Now() { return g_now; }

// Carries the computer's messages to the application's enemy board at once,
// as the loopback does one frame later.
struct BoardPort : CMessagePort {
    // Codes are kept in sending order, because the last placement test checks which two came last.
    std::vector<int> codes;
    void Send(int code, int a, int b) override
    {
        codes.push_back(code);
        // Ship cells reach the enemy board inside the Send call, so a test can inspect the board
        // right after a click.
        if (code == MSG_SEND_SHIP && pObjectManager)
            pObjectManager->EnemyBoard().ReceiveShipCell(a, b);
        if (code == MSG_FIRE)
            fire = {a, b};
    }
    // Minus one in both parts means that no shot was sent.
    Cell fire{-1, -1};
};

// The application's input face: counts what reaches it.
struct AppFace : CInputListener {
    int presses = 0, releases = 0, keys = 0;
    void OnMousePress(int, int, int) override { ++presses; }
    void OnMouseRelease(int, int, int) override { ++releases; }
    void OnKeyPress(int) override { ++keys; }
};

// Builds the two-person game on top of the picking scene. The application takes the input first
// and the computer is told it is connected, so a later Advance can put the computer above it. The
// port is declared before the computer, which holds a pointer to it.
struct HotSeat : PickScene {
    CInputManager input{false};
    AppFace app;
    BoardPort port;
    CComputer computer{&port};

    void SetUp() override
    {
        PickScene::SetUp();
        SetTimeSource(&Now);
        // Starts well above zero: hotSeatLastPress rests at 0, and a clock near that could make a
        // first right press look like a quick second one.
        g_now = 5'000'000'000;
        pObjectManager = &om;
        pAppInputFace = &app;
        bProgramHuman = true;
        hotSeat = true;
        app.iCapture();
        computer.OnNetMessage(MSG_CONNECTED, 0, 0);
    }
    void TearDown() override
    {
        app.iRelease();
        pObjectManager = nullptr;
        pAppInputFace = nullptr;
        // These globals outlive the fixture; a leftover rotation or flag would change how the next
        // test starts.
        bProgramHuman = hotSeat = secondPlayerPlacing = paletteTookPress = placementActive = false;
        hotSeatRotation = 0;
        hotSeatLastPress = 0;
        SetTimeSource(nullptr);
        PickScene::TearDown();
    }
    void Later(int ms) { g_now += static_cast<std::int64_t>(ms) * 1'000'000; }
    void Click(int button)
    {
        // Top is asked again for the release, because the press may have handed the input to
        // another listener. The 500 ms afterwards keep two clicks from counting as a quick pair.
        input.Top()->OnMousePress(button, 0, 0);
        input.Top()->OnMouseRelease(button, 0, 0);
        Later(500);
    }
};

TEST_F(HotSeat, TheSecondPersonTakesTheInputAndPlacesFirst)
{
    computer.Advance(0.05f);
    EXPECT_EQ(input.Top(), &computer);
    EXPECT_TRUE(secondPlayerPlacing);
    EXPECT_TRUE(placementActive);
    EXPECT_EQ(om.EnemyBoard().ShipCount(), 0);
    // A release before any ship was placed has no ship to show.
    const int before = app.releases;
    input.Top()->OnMouseRelease(0, 0, 0);
    // The computer passes the release on to the application instead of using up the event.
    EXPECT_EQ(app.releases, before + 1);
}

TEST_F(HotSeat, ARotatedTwoCellShipLandsWhereThePreviewShowedIt)
{
    computer.Advance(0.05f);
    // The argument is the ship's size minus one, so 1 selects a two-cell ship.
    ASSERT_TRUE(om.SelectShip(1));
    CBoardShip* preview = om.pSelectedShip;
    AimAtCell(om.EnemyBoard(), 3, 4);
    Click(1);
    EXPECT_EQ(hotSeatRotation, 1);
    WorldPoint p;
    Cell c;
    om.PickCell(c, &p);
    computer.Advance(0.05f);
    // The ship covers cells 3 and 4, so its middle lies half a cell further along x than the
    // picked cell: 3.5 becomes 4.
    EXPECT_FLOAT_EQ(preview->position.x - p.x, 0.5f);
    EXPECT_FLOAT_EQ(preview->fAlphaTarget, 0.95f);
    const WorldPoint shown = preview->direction;
    Click(0);
    EXPECT_EQ(om.pSelectedShip, nullptr);
    EXPECT_EQ(hotSeatRotation, 0);
    EXPECT_NE(om.EnemyBoard().CellAt(3, 4).shipSize, 0);
    EXPECT_NE(om.EnemyBoard().CellAt(4, 4).shipSize, 0);
    EXPECT_EQ(om.EnemyBoard().CellAt(5, 4).shipSize, 0);
    // The computer keeps its fleet mirrored along x, as 9 minus x: board cells 3 and 4 become 6
    // and 5, with y unchanged.
    EXPECT_EQ(computer.FleetAt(6, 4).shipSize, 2);
    EXPECT_EQ(computer.FleetAt(5, 4).shipSize, 2);
    CBoardShip* placed = om.EnemyBoard().GetLastReceivedShip();
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->bVisible);
    EXPECT_FLOAT_EQ(placed->direction.x, shown.x);
    EXPECT_FLOAT_EQ(placed->direction.z, shown.z);
    // Next to it nothing more fits.
    ASSERT_TRUE(om.SelectShip(0));
    // Cell 5,5 touches the placed ship's end at 4,4 by a corner. That is enough to refuse it, so
    // the ship stays selected and all four single-cell ships remain.
    AimAtCell(om.EnemyBoard(), 5, 5);
    Click(0);
    EXPECT_NE(om.pSelectedShip, nullptr);
    EXPECT_EQ(computer.Remaining(1), 4);
}

TEST_F(HotSeat, AQuickSecondRightClickDropsTheChosenShip)
{
    computer.Advance(0.05f);
    ASSERT_TRUE(om.SelectShip(3));
    input.Top()->OnMousePress(1, 0, 0);
    // 100 ms counts as a quick second press, unlike the 500 ms of Click. The first press turned
    // the ship and the second only drops it, so the rotation stays 1.
    Later(100);
    input.Top()->OnMousePress(1, 0, 0);
    EXPECT_EQ(om.pSelectedShip, nullptr);
    EXPECT_EQ(hotSeatRotation, 1);
    // Without a chosen ship Esc goes on to the application.
    input.Top()->OnKeyPress(DIK_ESCAPE);
    EXPECT_EQ(app.keys, 1);
}

// The application's side of the cameras while ships are placed.
struct PlacementHost final : ICameraHost {
    CameraCue Cue() override { return CameraCue::Placement; }
    bool DemoRunning() override { return false; }
    // Hands the manager's chosen view to the cameras, which is how a change of iFixedCameraView
    // reaches them.
    int PlacementView() override { return pObjectManager ? pObjectManager->iFixedCameraView : 0; }
    int& ZoomDrag() override { return zoom; }
    float& ZoomSpeed() override { return speed; }
    bool KeyDown(int) override { return false; }
    int zoom = 0;
    float speed = 0;
};

TEST_F(HotSeat, TheTenthShipHidesTheSecondFleetAndHandsTheInputBack)
{
    PlacementHost host;
    pCameraHost = &host;
    const char text[] = "[camera_fly]\n";
    // The length leaves out the terminating zero, which sizeof includes.
    CConfig config(text, static_cast<int>(sizeof text - 1), 0, 1);
    CCameraManager cameras(&config);
    // Starting from the free camera makes the later cast to CCameraFixed prove that a switch took
    // place.
    cameras.Activate(CObjectManager::kCameraFree);
    om.pCameras = &cameras;
    computer.Advance(0.05f);
    // Rows 0, 2 and 4 keep a free row between ships. The sizes below are again size minus one: one
    // ship of four cells, two of three, three of two and four of one.
    const Cell spots[] = {{1, 0}, {6, 0}, {1, 2}, {4, 2}, {7, 2}, {0, 4}, {3, 4}, {5, 4}, {7, 4}, {9, 4}};
    const int sizes[] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(om.SelectShip(sizes[i]));
        AimAtCell(om.EnemyBoard(), spots[i].x, spots[i].y);
        // Placing a ship resets the rotation to 0, so each one needs its own turn.
        input.Top()->OnMousePress(1, 0, 0); // along x
        Later(500);
        input.Top()->OnMousePress(0, 0, 0);
        // A cleared selection shows that the cell was accepted; stopping here names the ship that
        // failed.
        ASSERT_EQ(om.pSelectedShip, nullptr) << i;
        input.Top()->OnMouseRelease(0, 0, 0);
        computer.Advance(0.05f);
    }
    EXPECT_EQ(input.Top(), &app);
    EXPECT_FALSE(secondPlayerPlacing);
    EXPECT_EQ(computer.GetState(), CComputer::gsWaitOpponent);
    EXPECT_EQ(om.EnemyBoard().ShipCount(), kFleetShips);
    for (int i = 0; i < om.EnemyBoard().ShipCount(); ++i)
        EXPECT_FALSE(om.EnemyBoard().ShipAt(i)->bVisible);
    EXPECT_EQ(om.iFixedCameraView, 4);
    // The fixed camera shows the first person's board.
    auto* fixed = dynamic_cast<CCameraFixed*>(cameras.Active());
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->current, 4);
    // Checked first because the next line reads two places from the end.
    ASSERT_GE(port.codes.size(), 2u);
    EXPECT_EQ(port.codes[port.codes.size() - 2], MSG_SEND_SHIP_FINISH);
    EXPECT_EQ(port.codes.back(), MSG_READY);
    // The cameras and the host are locals, while om and the global pointer live on, so both links
    // are cut before they are destroyed.
    om.pCameras = nullptr;
    pCameraHost = nullptr;
}

TEST_F(HotSeat, TheSecondPersonFiresAtFreeOwnCellsInItsTurnOnly)
{
    ComputerProbe::SetState(computer, CComputer::gsMyTurn);
    computer.Advance(0.05f);
    ASSERT_EQ(input.Top(), &computer);
    // The second person shoots at the first person's board, so a cell already marked there must
    // not be fired at again.
    om.OwnBoard().MarkMiss(2, 3);
    AimAtCell(om.OwnBoard(), 2, 3);
    Click(0);
    // The extra parentheses keep the macro from splitting the braces at the comma.
    EXPECT_EQ(port.fire, (Cell{-1, -1}));
    AimAtCell(om.OwnBoard(), 6, 1);
    Click(0);
    EXPECT_EQ(port.fire, (Cell{6, 1}));
    EXPECT_EQ(computer.GetState(), CComputer::gsWaitAnswer);
    // Both presses also reached the application, even the one that fired nothing.
    EXPECT_EQ(app.presses, 2);
    // The first person's turn: the input goes back, and the computer may not fire.
    ComputerProbe::SetState(computer, CComputer::gsEnemyTurn);
    computer.Advance(0.05f);
    EXPECT_EQ(input.Top(), &app);
    port.fire = {-1, -1};
    // Called directly, past the input stack, to show that the state alone forbids the shot.
    computer.OnMousePress(0, 0, 0);
    EXPECT_EQ(port.fire, (Cell{-1, -1}));
}

TEST_F(HotSeat, TheComputerLeavesTheStackWhenItGoes)
{
    {
        // The port comes first so that it outlives the computer. The fixture's own computer never
        // advanced here, so only this one sits above the application.
        BoardPort p2;
        CComputer gone(&p2);
        gone.OnNetMessage(MSG_CONNECTED, 0, 0);
        gone.Advance(0.05f);
        EXPECT_EQ(input.Top(), &gone);
    }
    // Unless the destructor took it off the stack, Top would still point to the destroyed
    // computer.
    EXPECT_EQ(input.Top(), &app);
}

} // namespace
