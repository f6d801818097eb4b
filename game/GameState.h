// GameState: the states a battle moves through, as the application's state
// machine numbers them (0 before the first change; 13 is never used).
#pragma once

enum GameState : int {
    gsNone = 0,
    gsInactive = 1,
    gsPlacement = 2,
    gsWaitOpponent = 3,
    gsMyTurn = 4,
    gsReload = 5,
    gsWaitAnswer = 6,
    gsEnemyTurn = 7,
    gsWin = 8,
    gsLose = 9,
    gsGameOver = 10,
    gsReplay = 11,
    gsWaitNet = 12,
    gsConnecting = 14,
    gsShotFlight = 15,
    gsShotDone = 16,
};
