// CBoardPresenter: what a board shows and plays when its rules act: sounds,
// cell effects, bullet holes, the camera. The object manager presents both
// boards; a board without a presenter keeps only its rules (tools, tests).
// Each reaction is optional: a presenter shows what it has the means for.
#pragma once

class CBoard;
class CBoardShip;

class CBoardPresenter {
public:
    virtual ~CBoardPresenter() = default;
    virtual void OnShipPlaced(CBoard& board, CBoardShip& ship) {}
    // A cell effect of the code table starts in a cell (running or queued).
    virtual void OnCellEffect(CBoard& board, int x, int y, int code, bool queued) {}
    virtual void OnHit(CBoard& board, int x, int y) {}
    virtual void OnMiss(CBoard& board, int x, int y) {}
    // A gun fires from a cell: own board (enemy false) or enemy board.
    virtual void OnShoot(CBoard& board, int x, int y, bool enemy) {}
    virtual void OnShipDestroyed(CBoard& board, int size, int x, int y) {}
    virtual void OnFleetLayoutSent(CBoard& board) {}
};
