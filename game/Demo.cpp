/*
 * Plays the application's own side automatically against the computer opponent, keeping a private
 * shot map to choose targets from. OnFrame counts a delay down, reveals the enemy ships the first
 * time it runs out, and afterwards tries to shoot. A shot moves the application to gsWaitAnswer,
 * which blocks further fire until the state is gsMyTurn again. The landed callbacks record the
 * result for the last target and set the next delay.
 */
#include "game/Demo.h"

#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SoundManager.h"
#include "game/Application.h"
#include "game/Computer.h"
#include "game/GameLink.h"
#include "game/GameMessage.h"
#include "game/HotSeat.h"
#include "game/HudManager.h"
#include "game/HudText.h"
#include "game/NetworkSession.h"
#include "game/ObjectManager.h"
#include "game/ProgramSettings.h"
#include "game/ShotVisual.h"
#include "game/StringTable.h"

Demo::Demo()
{
    // Saved before being overwritten, so that the destructor can put the user's setting back.
    savedAutoPlacement = bAutoPlacement;
    bAutoPlacement = true;
    StartDemoComputerGame();
    if (pHud) {
        ownName = pHud->menu_own_name->szText;
        // The names are copied as text before SetText replaces them; the destructor writes these
        // copies back.
        partyName = pHud->menu_party_name->szText;
        const char* fleet1 = LoadResString(19);
        pHud->menu_own_name->SetText(fleet1 ? fleet1 : "", CHudText::kDefaultSize, 0xFFFFFFFF, true);
        const char* fleet2 = LoadResString(18);
        pHud->menu_party_name->SetText(fleet2 ? fleet2 : "", CHudText::kDefaultSize, 0xFFFFFFFF, true);
    }
}

Demo::~Demo()
{
    // A switch-off made during the demo stays.
    if (bAutoPlacement)
        bAutoPlacement = savedAutoPlacement != 0;
    StopComputerGame();
    if (pGlobalSession)
        pGlobalSession->Disconnect();
    if (pHud) {
        pHud->menu_own_name->SetText(ownName.c_str(), CHudText::kDefaultSize, 0xFFFFFFFF, true);
        pHud->menu_party_name->SetText(partyName.c_str(), CHudText::kDefaultSize, 0xFFFFFFFF, true);
    }
}

bool Demo::CanFire(int x, int y) const
{
    // InBoard comes first because the later tests index shotMap; OnFrame relies on this when it
    // passes neighbours such as x = -1.
    return InBoard(x, y) && pApplication && pApplication->GetState() == gsMyTurn && !shotMap[x][y].fired &&
           !shotMap[x][y].excluded;
}

void Demo::MarkSunkArea(int x, int y)
{
    ::MarkSunkArea(shotMap, x, y);
}

void Demo::OnMissLanded()
{
    delay = kMissDelay;
}

void Demo::OnHitLanded(bool sunk)
{
    // lastX and lastY still name the shot being answered, since no other can be fired while
    // waiting.
    if (InBoard(lastX, lastY))
        shotMap[lastX][lastY].hit = 1;
    MarkHitCorners(shotMap, lastX, lastY);
    delay = kHitDelay;
    if (sunk) {
        MarkSunkArea(lastX, lastY);
        // Replaces the hit delay set above, so a sinking shot waits as long as a miss.
        delay = kMissDelay;
    }
}

bool Demo::fire(int x, int y)
{
    LogLine("Demo::fire begin");
    if (!CanFire(x, y)) {
        LogLine("Demo::fire end");
        return false;
    }
    shotMap[x][y].fired = 1;
    lastX = x;
    lastY = y;
    pApplication->iAimX = x;
    pApplication->iAimY = y;
    // Both stay 0 when no live own ship supplies a gun cell; the messages are sent all the same.
    int a = 0, b = 0;
    if (pObjectManager) {
        Cell gun;
        CBoardShip* ship = pObjectManager->GetRandomOwnLiveShip();
        if (ship && ship->RandomCell(gun)) {
            pObjectManager->OwnBoard().ExecuteShoot(gun.x, gun.y);
            a = ShotVisual::Pack(ship->position);
            b = ShotVisual::Pack(pObjectManager->EnemyBoard().GetRealPos(x, y));
        }
    }
    pApplication->SendGameMessage(MSG_SHOT_VISUAL, a, b);
    // The peer sees x mirrored, while shotMap and the aim keep the unmirrored value.
    pApplication->SendGameMessage(MSG_FIRE, MirrorX(x), y);
    pApplication->SetState(gsWaitAnswer);
    LogLine("Demo::fire end");
    return true;
}

void Demo::OnFrame()
{
    delay -= GameFrameTime();
    // Firing does not reset the delay, so it stays negative and every later frame passes here
    // until a landed callback sets it.
    if (delay >= 0.0f)
        return;
    if (!started) {
        if (pObjectManager) {
            CBoard& enemy = pObjectManager->EnemyBoard();
            for (int i = 0; i < enemy.ShipCount(); ++i)
                enemy.ShipAt(i)->bVisible = true;
        }
        started = 1;
        delay = kMissDelay;
        if (CSoundManager* sound = CSoundManager::Active())
            sound->PlaySlot(g_program.iEpisode >= 2 ? SND_SHIP_PLACE_SPACE : SND_SHIP_PLACE, false);
        return;
    }
    for (int y = 0; y < kBoardSize; ++y)
        for (int x = 0; x < kBoardSize; ++x) {
            const ShotCell& c = shotMap[x][y];
            if (!c.hit || c.sunk)
                continue;
            // Tries the four side neighbours of an unsunk hit: for (4, 3) these are (5, 3), (3,
            // 3), (4, 4) and (4, 2). The first accepted shot ends the frame.
            if (fire(x + 1, y) || fire(x - 1, y) || fire(x, y + 1) || fire(x, y - 1))
                return;
        }
    if (pApplication->GetState() != gsMyTurn)
        return;
    const int y = Rand() % kBoardSize;
    const int x = Rand() % kBoardSize;
    // One draw a frame: if the cell is refused, the next frame hunts and draws again.
    fire(x, y);
}
