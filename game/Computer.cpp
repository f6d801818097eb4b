/*
 * Plays the opponent as an ordinary peer, joined to the application's local game through a session
 * of its own. Incoming messages set the state and store what arrived, and a step per frame acts on
 * it: placing a ship, waiting for a flight to end or choosing a target. A shot is handled in two
 * halves: the answer is sent on arrival, while turns and maps change only after the flight. Two
 * maps are kept, the computer's own fleet and what it knows of the enemy's, both in its own frame,
 * and x is mirrored in outgoing shots. The array of remaining ships counts first those still to be
 * placed, then the opponent's still afloat.
 */
#include "game/Computer.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SoundManager.h"
#include "game/Application.h"
#include "game/Demo.h"
#include "game/FleetCounters.h"
#include "game/FleetLayout.h"
#include "game/GameLink.h"
#include "game/GameMessage.h"
#include "game/HudManager.h"
#include "game/HudStatusStatic.h"
#include "game/MessagePort.h"
#include "game/NetworkSession.h"
#include "game/ObjectManager.h"
#include "game/StringTable.h"
#include "game/ShotVisual.h"

CComputer* pComputer = nullptr;

// sessionPort and pPort are built from the members before them, so the class must declare them in
// this order.
CComputer::CComputer() : pNetwork(new CNetworkSession), sessionPort(pNetwork), pPort(&sessionPort)
{
    pNetwork->listeners.Add(this, Monitor::kPriorityDefault);
    // After the application and the sessions: it sees this frame's messages.
    Device.FrameList.Add(this, Monitor::kPriorityLow);
    frameClock = GameFrameTime;
    shotInFlight = ShotInFlight;
}

// A computer on a bare port registers nowhere: its owner delivers the messages and calls Advance.
// Without a frame clock OnFrame passes a time of zero.
CComputer::CComputer(CMessagePort* port) : pPort(port) {}

CComputer::~CComputer()
{
    GiveBackInput();
    if (pNetwork) {
        // Both registrations end before the session is deleted, since the second one lives in it.
        Device.FrameList.Remove(this);
        pNetwork->listeners.Remove(this);
        delete pNetwork;
    }
}

void CComputer::Send(int code, int a, int b)
{
    if (pPort)
        pPort->Send(code, a, b);
}

void CComputer::OnNetMessage(int code, int a, int b)
{
    switch (code) {
    case MSG_CONNECTED:
        iState = gsPlacement;
        FleetCounters::Fill(remaining);
        break;
    case MSG_READY:
        bPeerReady = true;
        break;
    case MSG_FIRE:
        // The coordinates come from the peer and index fleetMap below.
        if (!InBoard(a, b)) {
            LogPrintf("! Computer: ignored a shot at %d:%d", a, b);
            break;
        }
        iState = gsShotFlight;
        iPendingCode = code;
        iIncomingA = a;
        iIncomingB = b;
        if (fleetMap[a][b].shipSize == 0) {
            Send(MSG_MISS, 0, 0);
        } else {
            // Marked before CheckSunk, which counts hit cells: otherwise the last cell of a ship
            // would be missing and it would never be reported sunk.
            fleetMap[a][b].hit = 1;
            Send(MSG_HIT, CheckSunk(a, b), 0);
        }
        break;
    case MSG_HIT:
        // The word is the size of the ship that was sunk, 0 for one that is only damaged.
        if (a < 0 || a > kMaxShipSize) {
            LogPrintf("! Computer: ignored a hit that sank a ship of size %d", a);
            break;
        }
        [[fallthrough]];
    case MSG_MISS:
        iState = gsShotFlight;
        iPendingCode = code;
        iIncomingA = a;
        iIncomingB = b;
        break;
    case MSG_U_LOOSE:
        // The defeat can arrive while the deciding shot is still in the air. Its code is kept so
        // that ApplyLanded can finish that shot first.
        iCodeBeforeDefeat = iPendingCode;
        iPendingCode = code;
        iState = gsShotFlight;
        break;
    case MSG_SHOT_VISUAL:
        ShotVisual::StartFlight(static_cast<unsigned>(a), static_cast<unsigned>(b));
        break;
    default:
        break;
    }
}

void CComputer::OnFrame() { Advance(frameClock ? frameClock() : 0.0f); }

void CComputer::Advance(float dt)
{
    if (HotSeatFrame())
        return;
    switch (iState) {
    case gsPlacement:
        PlaceStep();
        break;
    case gsWaitOpponent:
        // The application hosts and always shoots first.
        if (bPeerReady)
            iState = gsEnemyTurn;
        break;
    case gsMyTurn:
        fFireDelay -= dt;
        // The delay stays below zero after it has run out, so when ChooseTarget fires nothing the
        // next frame tries again at once.
        if (fFireDelay >= 0.0f)
            return;
        ChooseTarget();
        break;
    case gsShotFlight:
        // Without a flight query the shot lands at the next step.
        if (shotInFlight && shotInFlight())
            return;
        // This moves the state out of gsShotFlight, so a shot is applied once. A winning hit sends
        // MSG_U_LOOSE from here, ahead of MSG_SHOT_DONE.
        ApplyLanded(iPendingCode);
        Send(MSG_SHOT_DONE, 0, 0);
        break;
    default:
        break;
    }
}

// One random try per frame, the longest ships first while there is still room for them. When none
// are left the fleet is announced as complete.
void CComputer::PlaceStep()
{
    if (FleetCounters::Total(remaining) == 0) {
        Send(MSG_SEND_SHIP_FINISH, 0, 0);
        Send(MSG_READY, 0, 0);
        iState = gsWaitOpponent;
        // From here on the counters stand for the opponent's fleet, and OnShipSunk counts them
        // down.
        FleetCounters::Fill(remaining);
        return;
    }
    const int x = Rand() % kBoardSize;
    const int y = Rand() % kBoardSize;
    const bool alongX = (Rand() & 1) != 0;
    bool placed;
    int size;
    if (remaining[3] > 0)
        placed = PlaceShip4(x, y, alongX), size = 4;
    else if (remaining[2] > 0)
        placed = PlaceShip3(x, y, alongX), size = 3;
    else if (remaining[1] > 0)
        placed = PlaceShip2(x, y, alongX), size = 2;
    else
        placed = PlaceShip1(x, y), size = 1;
    if (placed) {
        // Failures count per ship, not over the whole fleet.
        iPlacementAttempts = 0;
        return;
    }
    // An unlucky arrangement can leave no room for the next ship; the limit keeps the search from
    // going on forever.
    if (++iPlacementAttempts >= kMaxPlacementAttempts) {
        LogPrintf("! Computer: found no place for a ship of size %d", size);
        bPlacementFailed = true;
        iState = gsInactive;
    }
}

// Size 4 along x at (5, 3) starts two cells before the anchor and covers x 3, 4, 5, 6. With the
// drawn cell moved to the front the order becomes 5, 3, 4, 6.
ShipLayout CComputer::Layout(int x, int y, int size, bool alongX)
{
    static constexpr int kOffsetAlongX[kMaxShipSize] = {0, -1, -1, -2};
    static constexpr int kOffsetAlongY[kMaxShipSize] = {0, 0, -1, -1};
    if (!ValidShipSize(size))
        return {};
    const bool alongY = !alongX && size > 1;
    ShipLayout l = ShipLayout::Line(x, y, size, alongY, alongY ? kOffsetAlongY[size - 1] : kOffsetAlongX[size - 1]);
    // The drawn cell is announced first, the others keep their order.
    for (int i = 0; i < l.count; ++i)
        if (l.cells[i] == Cell{x, y}) {
            for (int j = i; j > 0; --j)
                l.cells[j] = l.cells[j - 1];
            l.cells[0] = {x, y};
            break;
        }
    return l;
}

bool CComputer::CheckFleetCellFree(int x, int y) const
{
    // RingCellFree settles cells off the board before it asks, so the lookup stays inside
    // fleetMap.
    return RingCellFree(x, y, [this](int cx, int cy) { return fleetMap[cx][cy].shipSize != 0; });
}

bool CComputer::CanPlaceFleetCell(int x, int y) const
{
    return RingCellPlaceable(x, y, [this](int cx, int cy) { return fleetMap[cx][cy].shipSize != 0; });
}

bool CComputer::PlaceShip(int x, int y, int size, bool alongX)
{
    // The size must be 1 to 4: it is used as an index here, before the layout checks it.
    if (remaining[size - 1] == 0)
        return false;
    const ShipLayout layout = Layout(x, y, size, alongX);
    // The whole layout is tested before the first cell is written or sent, so a refused ship
    // leaves no trace on either side.
    if (!LayoutPlaceable(layout, [this](int cx, int cy) { return fleetMap[cx][cy].shipSize != 0; }))
        return false;
    // One-cell ships go out with size word 2: the receiver stores the word less
    // one and reads any non-zero cell as a ship.
    const int lowWord = size == 1 ? 2 : size;
    for (const Cell& c : layout) {
        fleetMap[c.x][c.y].shipSize = size;
        Send(MSG_SEND_SHIP, FleetLayout::PackShip(size, remaining[size - 1], lowWord), FleetLayout::PackCell(c.x, c.y));
    }
    // Lowered after the loop, because the count also numbers the ship in the messages and its
    // cells must share one number. The three ships of size 2 go out as 3, 2 and 1.
    --remaining[size - 1];
    return true;
}

bool CComputer::PlaceShip1(int x, int y) { return PlaceShip(x, y, 1, true); }
bool CComputer::PlaceShip2(int x, int y, bool alongX) { return PlaceShip(x, y, 2, alongX); }
bool CComputer::PlaceShip3(int x, int y, bool alongX) { return PlaceShip(x, y, 3, alongX); }
bool CComputer::PlaceShip4(int x, int y, bool alongX) { return PlaceShip(x, y, 4, alongX); }

// Counts the connected hit cells from (x, y). Ships never touch, so they belong to one ship. Since
// a ship is a straight line, the cleared flag is enough to stop the recursion from turning back;
// it is restored on the way out.
int CComputer::CountHitShipCells(int x, int y)
{
    if (!InBoard(x, y))
        return 0;
    FleetCell& c = fleetMap[x][y];
    if (c.shipSize == 0 || !c.hit)
        return 0;
    c.hit = 0; // visited
    const int n = 1 + CountHitShipCells(x - 1, y) + CountHitShipCells(x + 1, y) + CountHitShipCells(x, y - 1) +
                  CountHitShipCells(x, y + 1);
    c.hit = 1;
    return n;
}

// Returns the size of the sunk ship or 0. Expects a cell that was just hit, so a ship of size 1 is
// sunk without counting. For size 3, two connected hits give 0 and the third gives 3.
int CComputer::CheckSunk(int x, int y)
{
    if (!InBoard(x, y))
        return 0;
    const int size = fleetMap[x][y].shipSize;
    if (size == 1)
        return 1;
    if (size >= 2 && size <= kMaxShipSize)
        return CountHitShipCells(x, y) == size ? size : 0;
    return 0;
}

void CComputer::MarkSunkArea(int x, int y)
{
    ::MarkSunkArea(shotMap, x, y);
}

bool CComputer::CanFire(int x, int y) const
{
    return InBoard(x, y) && iState == gsMyTurn && !shotMap[x][y].fired && !shotMap[x][y].excluded;
}

bool CComputer::Fire(int x, int y)
{
    if (!CanFire(x, y))
        return false;
    // The shot map stays in the computer's frame while the message carries the peer's: a target at
    // x = 2 is sent as 9 - 2 = 7, and the visual aims at world x 1 + 7 = 8.
    shotMap[x][y].fired = 1;
    // The answer to a shot names no cell, so ApplyLanded takes it from here.
    iLastTargetX = x;
    iLastTargetY = y;
    iLastSentX = MirrorX(x);
    iLastSentY = y;
    const WorldPoint target{kOwnBoardX + static_cast<float>(iLastSentX), 0.0f, kBoardZ + static_cast<float>(y)};
    int shooter = 0;
    if (pApplication && pApplication->pDemo) {
        // The attract demo shows both fleets: the shot leaves one of ours.
        CBoardShip* gun = pObjectManager ? pObjectManager->GetRandomEnemyLiveShip() : nullptr;
        Cell cell;
        // With no live ship, or one without cells, shooter stays 0.
        if (gun && gun->RandomCell(cell)) {
            pObjectManager->EnemyBoard().ExecuteEnemyShoot(cell.x, cell.y);
            shooter = ShotVisual::Pack(gun->position);
        }
    } else if (pObjectManager) {
        // From off the board (no shooter), so the fleet stays hidden.
        pObjectManager->PlayShootSound();
    }
    // Sent ahead of MSG_FIRE, so that the flight can begin before the shot itself is handled.
    Send(MSG_SHOT_VISUAL, shooter, ShotVisual::Pack(target));
    Send(MSG_FIRE, iLastSentX, iLastSentY);
    // CanFire refuses further shots until the answer has landed and given the turn back.
    iState = gsWaitAnswer;
    return true;
}

void CComputer::ChooseTarget()
{
    // Target: extend the first damaged ship found.
    for (int y = 0; y < kBoardSize; ++y)
        for (int x = 0; x < kBoardSize; ++x) {
            const ShotCell& c = shotMap[x][y];
            if (!c.hit || c.sunk)
                continue;
            // Fire refuses cells that are off the board, used or excluded, so the first open
            // neighbour gets the shot. With hits at (4, 4) and (5, 4), the right neighbour of the
            // first is used and (3, 4) is tried next. A hit with no open neighbour passes the
            // search on to the next one.
            if (Fire(x + 1, y) || Fire(x - 1, y) || Fire(x, y + 1) || Fire(x, y - 1))
                return;
        }
    // Hunt: one random cell a frame.
    const int y = Rand() % kBoardSize;
    const int x = Rand() % kBoardSize;
    // A cell that cannot be fired at costs just this frame, as the state stays gsMyTurn.
    Fire(x, y);
}

void CComputer::ApplyLanded(int code)
{
    switch (code) {
    case MSG_FIRE:
        // The opponent's miss hands the turn over, while a hit lets him shoot again.
        if (InBoard(iIncomingA, iIncomingB) && fleetMap[iIncomingA][iIncomingB].shipSize == 0) {
            iState = gsMyTurn;
            fFireDelay = kFireDelay;
        } else {
            iState = gsEnemyTurn;
        }
        break;
    case MSG_MISS:
        iState = gsEnemyTurn;
        break;
    case MSG_HIT: {
        const int x = iLastTargetX, y = iLastTargetY;
        shotMap[x][y].hit = 1;
        MarkHitCorners(shotMap, x, y);
        iState = gsMyTurn;
        fFireDelay = kFireDelay;
        // Comes after the state is set, since sinking the last ship must end in gsInactive and not
        // in another turn.
        if (iIncomingA != 0)
            OnShipSunk(iIncomingA);
        break;
    }
    case MSG_U_LOOSE:
        // The last shot is applied first, because it sets a turn of its own that the next line has
        // to override.
        ApplyLanded(iCodeBeforeDefeat);
        iState = gsInactive;
        break;
    default:
        break;
    }
}

void CComputer::OnShipSunk(int size)
{
    if (!FleetCounters::Sink(remaining, size))
        LogPrintf("! Computer: the opponent has no more ships of size %d", size);
    // While ships remain, the surroundings of the sunk one are marked so that no shots are spent
    // there. At zero the computer has won and tells the peer so.
    if (FleetCounters::Total(remaining) > 0) {
        MarkSunkArea(iLastTargetX, iLastTargetY);
        return;
    }
    Send(MSG_U_LOOSE, 0, 0);
    iState = gsInactive;
    GiveBackInput();
}

namespace {
// The host's endpoint is listed as soon as it hosts; a few asks cover a list
// taken in the middle of a change, and a missing host cannot hang the game.
constexpr int kSessionListTries = 3;
constexpr int kComputerNameString = 20;

bool JoinLocalGame(CNetworkSession& session)
{
    for (int attempt = 0; attempt < kSessionListTries; ++attempt) {
        LocalSessionNode* list = nullptr;
        session.GetSessionList(&list);
        if (list) {
            // The first listed session is taken. Only an empty list is asked for again; a refused
            // join is final. The list is freed after Join has used its id.
            const bool joined = session.Join(LoadResString(kComputerNameString), list->id, nullptr);
            delete list;
            return joined;
        }
    }
    return false;
}
} // namespace

// Hosting comes before the computer is created, because its session can join only a game that is
// already listed. A running computer game and any old connection are ended first.
bool StartComputerGame(CNetworkSession& globalSession, bool quiet)
{
    StopComputerGame();
    globalSession.Disconnect();
    if (pHud)
        pHud->menu_status->HideMessage();
    if (CSoundManager* sounds = CSoundManager::Active()) {
        sounds->StopAll();
        sounds->StopAllSlots();
    }
    LogLine("ENGINE: Starting Computer Game...");
    // A failure at any step takes down both ends, whether or not the computer exists yet.
    auto fail = [&globalSession] {
        StopComputerGame();
        globalSession.Disconnect();
        return false;
    };
    if (!globalSession.SelectProtocol(dpLOCAL) || !globalSession.ApplyProtocol() ||
        !globalSession.Create(globalSession.szLocalName))
        return fail();
    pComputer = new CComputer;
    CNetworkSession& own = *pComputer->Session();
    if (!own.SelectProtocol(dpLOCAL) || !own.ApplyProtocol() || !JoinLocalGame(own))
        return fail();
    if (!quiet && pObjectManager)
        pObjectManager->ResetFreeCamera();
    return true;
}

// May be called with no game running: deleting a null pointer does nothing, and the result is true
// either way.
bool StopComputerGame()
{
    if (pObjectManager) {
        pObjectManager->EnemyBoard().ResetShipsAfloat();
        pObjectManager->OwnBoard().ResetShipsAfloat();
    }
    delete pComputer;
    pComputer = nullptr;
    return true;
}
