// What the game takes from the render device and the shot visual: the frame
// time, the quit request, and the one shot visual as the game drives it (the
// scene builds it; without one no shell is ever in flight).
#pragma once

class CShotFlight {
public:
    virtual ~CShotFlight() = default;
    virtual bool InFlight() const = 0;
    // From a shooter's world (x, z) to a target's world (x, z).
    virtual void Start(float fromX, float fromZ, float toX, float toZ) = 0;
    // From off the board towards (x, height, z).
    virtual void Start2(float x, float height, float z, int last) = 0;
    virtual void Stop() = 0;
    virtual void SetKind(int episode) = 0;
};

// The shot visual as the game drives it: the loader points it at the one
// CBullet (`pBullet`); a test may install its own before the loader runs.
extern CShotFlight* pShotFlight;

// Makes the one CBullet (pBullet) and drives it through pShotFlight, unless a
// shot flight is installed already; DeleteShotVisual undoes what this made.
void CreateShotVisual();
void DeleteShotVisual();

// Seconds of the current frame (the device's, already clamped).
float GameFrameTime();
bool ShotInFlight();
void GamePostQuit();
