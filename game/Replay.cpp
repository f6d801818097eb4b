/*
 * Stores shots and answers as plain entries and acts them out again on the boards, one at a time.
 * Start rewinds to the first entry, OnFrame waits for the pause and for any shell in flight, and
 * PlayNext performs one entry. A Fire entry leaves its target in the members, and the Miss or Hit
 * that follows marks that cell, so the entries must keep the order in which they were recorded.
 */
#include "game/Replay.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "game/FleetCounters.h"
#include "game/GameLink.h"
#include "game/GameMessage.h"
#include "game/ObjectManager.h"

CReplay* pReplay = nullptr;

namespace {

const char* EntryName(int code)
{
    switch (code) {
    case LP_Join: return "LP_Join";
    case LP_Disconnect: return "LP_Disconnect";
    case MSG_CHAT: return "Chat";
    case MSG_CONNECTING: return "Connecting";
    case MSG_CONNECTED: return "Connected";
    case MSG_DISCONNECT: return "Disconnect";
    case MSG_READY: return "Ready";
    case MSG_FIRE: return "Fire";
    case MSG_MISS: return "Miss";
    case MSG_HIT: return "Hit";
    case MSG_U_LOOSE: return "U_Loose";
    default: return "";
    }
}

// Fires a gun of `ship` (when there is one) at `target` on `targetBoard`;
// true when a shell flies.
bool FireShell(CBoardShip* ship, CBoard& gunBoard, bool enemyGun, const CBoard& targetBoard, int tx, int ty)
{
    Cell gun;
    // With no ship or no cell to fire from, nothing flies and the caller does not wait.
    if (!ship || !ship->RandomCell(gun))
        return false;
    if (enemyGun)
        gunBoard.ExecuteEnemyShoot(gun.x, gun.y);
    else
        gunBoard.ExecuteShoot(gun.x, gun.y);
    const WorldPoint target = targetBoard.GetRealPos(tx, ty);
    if (!pShotFlight)
        return false;
    // The half cell added to the target aims the shell at the middle of the cell.
    pShotFlight->Start(ship->position.x, ship->position.z, target.x + 0.5f, target.z + 0.5f);
    return true;
}

} // namespace

CReplay::CReplay()
{
    Reset();
    Device.FrameList.Add(this, Monitor::kPriorityDefault);
}

CReplay::~CReplay()
{
    Device.FrameList.Remove(this);
}

void CReplay::Record(int side, int code, int a, int b)
{
    const int n = entries.count;
    entries.SetCount(n + 1);
    entries[n] = {side, code, a, b};
}

void CReplay::RecordOwn(int code, int a, int b) { Record(0, code, a, b); }
void CReplay::RecordEnemy(int code, int a, int b) { Record(1, code, a, b); }

void CReplay::Reset()
{
    // Only the count is cleared; index and timer are set by Start.
    entries.count = 0;
    playing = 0;
    waiting = 0;
    if (pObjectManager)
        pObjectManager->EnemyBoard().HideShips();
}

void CReplay::Start()
{
    timer = kEntryPause;
    waiting = 0;
    playing = 1;
    // PlayNext advances before it reads, so -1 makes entry 0 the first, one kEntryPause after the
    // start.
    index = -1;
    if (pObjectManager) {
        CBoard& enemy = pObjectManager->EnemyBoard();
        for (int i = 0; i < enemy.ShipCount(); ++i)
            enemy.ShipAt(i)->bVisible = true;
    }
}

void CReplay::OnFrame()
{
    // Read afresh each frame, so the flag PlayNext sets after a shot lasts only until the flight
    // reports its end.
    waiting = ShotInFlight();
    if (!playing)
        return;
    timer -= GameFrameTime();
    // The timer also runs during the flight. After a Fire entry, a shell that flies 3 seconds
    // delays the answer until it lands, while one that flies 0.2 seconds still leaves the 0.5
    // second pause.
    if (timer >= 0.0f || waiting)
        return;
    // Set before PlayNext, because a Fire entry replaces it with the shorter kAfterFire.
    timer = kEntryPause;
    if (!PlayNext())
        playing = 0;
}

bool CReplay::PlayNext()
{
    ++index;
    if (index >= entries.count)
        return false;
    // Without a scene the entry is passed over, and the replay still runs to its end.
    if (!pObjectManager)
        return true;
    const ReplayEntry e = entries[index];
    CBoard& own = pObjectManager->OwnBoard();
    CBoard& enemy = pObjectManager->EnemyBoard();
    FleetCounters& counters = pObjectManager->Counters();
    const bool enemySide = e.side != 0;
    switch (e.code) {
    case MSG_FIRE:
        if (enemySide) {
            enemyTargetX = e.a;
            enemyTargetY = e.b;
            if (FireShell(pObjectManager->GetRandomEnemyLiveShip(), enemy, true, own, e.a, e.b))
                waiting = 1;
        } else {
            // The recorded x was mirrored for the receiver.
            ownTargetX = MirrorX(e.a);
            ownTargetY = e.b;
            if (FireShell(pObjectManager->GetRandomOwnLiveShip(), own, false, enemy, ownTargetX, ownTargetY))
                waiting = 1;
        }
        timer = kAfterFire;
        break;
    case MSG_MISS:
        // The answer comes from the side that was shot at, so an enemy Miss marks the enemy board
        // at the own side's last target.
        if (enemySide)
            enemy.MarkMiss(ownTargetX, ownTargetY);
        else
            own.MarkMiss(enemyTargetX, enemyTargetY);
        break;
    case MSG_HIT:
        if (enemySide) {
            enemy.MarkHit(ownTargetX, ownTargetY);
            // Zero means a hit that sank nothing. Otherwise the value is passed on as the ship's
            // size, and the counter drops only if DestroyShip succeeds.
            if (e.a != 0 && enemy.DestroyShip(e.a, ownTargetX, ownTargetY))
                FleetCounters::Sink(counters.enemyAfloat, e.a);
        } else {
            own.MarkHit(enemyTargetX, enemyTargetY);
            if (e.a != 0 && own.DestroyShip(e.a, enemyTargetX, enemyTargetY))
                FleetCounters::Sink(counters.ownAfloat, e.a);
        }
        break;
    // Other codes change nothing on the boards but still take up a full pause.
    default:
        break;
    }
    return true;
}

void CReplay::Dump() const
{
    LogLine("CReplay------------------------------------->");
    for (const ReplayEntry& e : entries)
        LogPrintf("%s send '%s' (%d,%d)", e.side ? "enemy" : "own", EntryName(e.code), e.a, e.b);
}
