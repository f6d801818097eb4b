// CCellEffect: a visual living in one cell of a board: the explosion of a
// hit, the fire of a wreck, the smoke after a sinking, a firing gun's smoke
// and flash, the burst of a miss. The board creates them by code, owns them
// and deletes them when their time is over; each wraps sprite emitters built
// on templates the object manager holds.
#pragma once

#include "scene/SpriteEmitter.h"

#include <memory>

class CSound;

class CCellEffect {
public:
    virtual ~CCellEffect() = default;
    // The board passes the effect's age; effects count down with the
    // device's frame time instead.
    virtual void Update(float elapsed) {}
    virtual void Render() {}
    virtual float GetTimeLeft() { return 1.0f; }
};

// An effect of one emitter that stops launching once its time left falls
// below the template's particle life, so the last particles end with it.
class CEmitterEffect : public CCellEffect {
public:
    void Update(float elapsed) override;
    void Render() override;
    float GetTimeLeft() override { return fTimeLeft; }

    std::unique_ptr<CSpriteEmitter> pEmitter;
    float fTimeLeft = 0;

protected:
    // The emitter at (x, height, z), emitting.
    CEmitterEffect(float x, float height, float z, CSpriteTemplate* tpl, float timeLeft);
    void CountDown();
};

class CBurstEffect : public CEmitterEffect {
public:
    CBurstEffect(float x, float z, CSpriteTemplate* tpl);
};

class CExplodeEffect : public CEmitterEffect {
public:
    CExplodeEffect(float x, float z, CSpriteTemplate* tpl);
};

// Counts down in its drawing rather than in its update.
class CSmokeEffect : public CEmitterEffect {
public:
    CSmokeEffect(float x, float z, CSpriteTemplate* tpl);
    void Update(float elapsed) override {}
    void Render() override;
};

// Burns until the board clears it, with its own looping fire sound.
class CWreckFireEffect : public CEmitterEffect {
public:
    CWreckFireEffect(float x, float z, CSpriteTemplate* tpl);
    ~CWreckFireEffect() override;

    CSound* pFireSound = nullptr;
};

class CShotEffect : public CCellEffect {
public:
    CShotEffect(float x, float z, CSpriteTemplate* smoke, CSpriteTemplate* fire);
    void Update(float elapsed) override;
    void Render() override;
    float GetTimeLeft() override { return fSmokeTimeLeft; }

    std::unique_ptr<CSpriteEmitter> pSmoke;
    std::unique_ptr<CSpriteEmitter> pFire;
    float fSmokeTimeLeft = 2.0f;
    float fFireTimeLeft = 0.3f;
};

// Effects draw with lighting and depth writes off, the texture tinted by the
// vertex colour.
void BeginEffectStates();
void EndEffectStates();
