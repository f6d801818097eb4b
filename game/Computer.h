// CComputer: the opponent of a game on one machine. It plays the second fleet
// exactly like a remote peer, through game messages only: it lays its fleet on
// a private map, answers shots from it, and fires back with a hunt-and-target
// rule after a delay. Its maps use its own frame (the peer sees x mirrored).
#pragma once

#include <functional>

#include "engine/InputListener.h"
#include "engine/Registrator.h"
#include "game/BoardTypes.h"
#include "game/ShotMap.h"
#include "game/SessionPort.h"

class CNetworkSession;

class CComputer : public CNetListener, public CFrameListener, public CInputListener {
public:
    // The states it moves through, numbered as the application's.
    enum State {
        gsInactive = 1,
        gsPlacement = 2,
        gsWaitOpponent = 3,
        gsMyTurn = 4,
        gsWaitAnswer = 6,
        gsEnemyTurn = 7,
        gsShotFlight = 15,
    };

    static constexpr float kFireDelay = 2.0f;
    // Placement draws one position a frame; a legal fleet always exists, so
    // this many misses in a row mean the layout ran into a dead end.
    static constexpr int kMaxPlacementAttempts = 20000;

    struct FleetCell {
        unsigned char hit = 0;
        int shipSize = 0;
    };
    using ShotCell = ::ShotCell;

    // Plays through a session of its own, to be joined to the application's,
    // one step each frame of the render device.
    CComputer();
    // Plays through `port` (not owned), without a session: tools and tests.
    explicit CComputer(CMessagePort* port);
    ~CComputer() override;
    CComputer(const CComputer&) = delete;
    CComputer& operator=(const CComputer&) = delete;

    CNetworkSession* Session() const { return pNetwork; }

    void OnNetMessage(int code, int a, int b) override;
    // One frame of the clock given by SetFrameClock.
    void OnFrame() override;
    // One frame of dt seconds.
    void Advance(float dt);

    bool Fire(int x, int y);
    bool CanFire(int x, int y) const;
    bool CheckFleetCellFree(int x, int y) const;
    bool CanPlaceFleetCell(int x, int y) const;
    int CountHitShipCells(int x, int y);
    int CheckSunk(int x, int y);
    void MarkSunkArea(int x, int y);
    bool PlaceShip1(int x, int y);
    bool PlaceShip2(int x, int y, bool alongX);
    bool PlaceShip3(int x, int y, bool alongX);
    bool PlaceShip4(int x, int y, bool alongX);
    // The cells a ship of `size` covers from its drawn position, (x, y) first.
    static ShipLayout Layout(int x, int y, int size, bool alongX);

    // Seams to the scene: the frame time, and whether the shot visual is still
    // in flight (a result applies when it has landed; none flying: at once).
    void SetFrameClock(std::function<float()> clock) { frameClock = std::move(clock); }
    void SetShotInFlight(std::function<bool()> inFlight) { shotInFlight = std::move(inFlight); }

    int GetState() const { return iState; }
    const FleetCell& FleetAt(int x, int y) const { return fleetMap[x][y]; }
    const ShotCell& ShotAt(int x, int y) const { return shotMap[x][y]; }
    int Remaining(int size) const { return remaining[size - 1]; }
    float FireDelay() const { return fFireDelay; }
    Cell LastTarget() const { return {iLastTargetX, iLastTargetY}; }
    bool PlacementFailed() const { return bPlacementFailed; }

    // The input face of a second person at the same machine: places the
    // second fleet on the right-hand board and fires at the left-hand one;
    // the rest goes on to the application's input face.
    void OnMousePress(int button, int x, int y) override;
    void OnMouseRelease(int button, int x, int y) override;
    void OnMouseDoubleClick(int button, int x, int y) override;
    void OnMouseHold(int button) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseStop(int axis, int value) override;
    void OnKeyPress(int key) override;
    void PlaceByMouse();
    void UpdatePlacementPreview();
    bool HoldsInput() const { return bHoldsInput != 0; }
    // The menu takes the second person's input away and hands it back.
    void TakeInput();
    void GiveBackInput();

private:
    friend struct ComputerProbe; // tests set up shot maps directly

    bool PlaceShip(int x, int y, int size, bool alongX);
    void PlaceStep();
    void ChooseTarget();
    void ApplyLanded(int code);
    void OnShipSunk(int size);
    void Send(int code, int a, int b);
    // The person's part of a frame; true when it replaces the computer's own.
    bool HotSeatFrame();

    CNetworkSession* pNetwork = nullptr;
    CSessionPort sessionPort;
    CMessagePort* pPort = nullptr;
    FleetCell fleetMap[kBoardSize][kBoardSize];
    ShotMap shotMap;
    int remaining[kMaxShipSize] = {};
    int iState = gsInactive;
    bool bPeerReady = false;
    int iLastTargetX = 0;
    int iLastTargetY = 0;
    float fFireDelay = 0.0f;
    int iLastSentX = 0;
    int iLastSentY = 0;
    int iIncomingA = 0;
    int iIncomingB = 0;
    int iCodeBeforeDefeat = 0;
    int iPendingCode = 0;
    int iPlacementAttempts = 0;
    bool bPlacementFailed = false;
    unsigned char bHoldsInput = 0;
    std::function<float()> frameClock;
    std::function<bool()> shotInFlight;
};

// The local opponent of the running one-machine game, or null.
extern CComputer* pComputer;

// Starts a game on one machine: the application's session hosts over the
// loopback and a new computer joins it. On failure nothing of it is left.
bool StartComputerGame(CNetworkSession& globalSession, bool quiet);
// Ends it: the fleets float again and the computer goes.
bool StopComputerGame();
