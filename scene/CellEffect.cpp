/*
 * Runs the board's cell effects as sprite emitters with a countdown. A constructor starts its
 * emitter above the cell, the countdown takes off the device's frame time and ends the launching
 * early enough for the last particles to die out, and GetTimeLeft tells the owner how much
 * remains. Time runs in Update, except for the smoke, which counts in Render. Drawing happens
 * between BeginEffectStates and EndEffectStates.
 */
#include "scene/CellEffect.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Sound.h"
#include "engine/SoundManager.h"

namespace {

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

// Heights of the emitters above the water and the effects' times (s).
constexpr float kBurstHeight = 0.25f, kBurstTime = 0.4f;
constexpr float kExplodeHeight = 0.5f, kExplodeTime = 1.5f;
constexpr float kSmokeHeight = 0.1f, kSmokeTime = 15.0f;
// 3e5 seconds are about 83 hours, so in practice a wreck's fire ends by being deleted, not by its
// time.
constexpr float kFireHeight = 0.75f, kFireTime = 3e5f;
constexpr float kShotHeight = 0.5f;
// Below this the muzzle flash jitters in place.
constexpr float kFireJitterTime = 0.15f;

std::unique_ptr<CSpriteEmitter> StartEmitter(float x, float y, float z, CSpriteTemplate* tpl)
{
    const float at[3] = {x, y, z};
    auto e = std::make_unique<CSpriteEmitter>(at, tpl);
    e->iMode = CSpriteEmitter::kEmitting;
    return e;
}

// Time left -= frame time; the emitter stops launching once that is below
// its particles' life.
void CountDown(CSpriteEmitter& e, float& timeLeft)
{
    // With a particle life of 1 s, an explosion of 1.5 s launches for about half a second and
    // spends the rest fading. A life longer than the whole effect stops the launching at the first
    // countdown.
    timeLeft -= Device.fFrameTime;
    if (timeLeft < e.Template().life_time)
        e.iMode = CSpriteEmitter::kStopped;
}

} // namespace

void BeginEffectStates()
{
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE));
    // The sprites' grey is their fade: the texture must be tinted by it,
    // whatever the object drawn last left on the stage.
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
}

void EndEffectStates()
{
    // These are fixed values, not the ones found at the beginning: lighting and depth writes are
    // on afterwards even if they were off before, and the colour stage stays on modulate.
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE));
}

CEmitterEffect::CEmitterEffect(float x, float height, float z, CSpriteTemplate* tpl, float timeLeft)
    : pEmitter(StartEmitter(x, height, z, tpl)), fTimeLeft(timeLeft)
{
}

// The leading :: is needed, since the member of the same name hides the free function.
void CEmitterEffect::CountDown() { ::CountDown(*pEmitter, fTimeLeft); }

void CEmitterEffect::Update(float) { CountDown(); }

void CEmitterEffect::Render()
{
    BeginEffectStates();
    pEmitter->Render();
    EndEffectStates();
}

CBurstEffect::CBurstEffect(float x, float z, CSpriteTemplate* tpl)
    : CEmitterEffect(x, kBurstHeight, z, tpl, kBurstTime)
{
}

CExplodeEffect::CExplodeEffect(float x, float z, CSpriteTemplate* tpl)
    : CEmitterEffect(x, kExplodeHeight, z, tpl, kExplodeTime)
{
}

CSmokeEffect::CSmokeEffect(float x, float z, CSpriteTemplate* tpl)
    : CEmitterEffect(x, kSmokeHeight, z, tpl, kSmokeTime)
{
}

void CSmokeEffect::Render()
{
    // A frame that does not draw the smoke does not age it, and drawing it twice would age it
    // twice.
    CountDown();
    CEmitterEffect::Render();
}

CWreckFireEffect::CWreckFireEffect(float x, float z, CSpriteTemplate* tpl)
    : CEmitterEffect(x, kFireHeight, z, tpl, kFireTime)
{
    CSoundManager* sounds = CSoundManager::Active();
    if (!sounds)
        return;
    // The clone belongs to this effect, which deletes it in its destructor. Without a sound
    // manager or a clone the fire burns silently.
    pFireSound = sounds->CloneSlot(SND_SHIP_FIRE);
    if (!pFireSound)
        return;
    // The sound sits where the fire burns.
    pFireSound->params.vPosition = {x, kFireHeight, z};
    // Deferred: the buffer takes the new position only when the listener's deferred settings are
    // committed.
    if (pFireSound->p3DBuffer)
        pFireSound->p3DBuffer->SetPosition(x, kFireHeight, z, DS3D_DEFERRED);
    pFireSound->Play(pFireSound->bLoopMode, pFireSound->iLoopCount);
}

CWreckFireEffect::~CWreckFireEffect() { delete pFireSound; }

CShotEffect::CShotEffect(float x, float z, CSpriteTemplate* smoke, CSpriteTemplate* fire)
    : pSmoke(StartEmitter(x, kShotHeight, z, smoke)), pFire(StartEmitter(x, kShotHeight, z, fire))
{
}

void CShotEffect::Update(float)
{
    ::CountDown(*pSmoke, fSmokeTimeLeft);
    ::CountDown(*pFire, fFireTimeLeft);
    // The flash starts with 0.3 s, so its particles move freely for about 0.15 s. From then on
    // each update reverses their speed, and steps forth and back cancel out while the smoke, which
    // sets the effect's time left, runs on.
    if (fFireTimeLeft < kFireJitterTime)
        for (int i = 0; i < pFire->ParticleCount(); ++i)
            pFire->ParticleAt(i).fSpeed = -pFire->ParticleAt(i).fSpeed;
}

void CShotEffect::Render()
{
    BeginEffectStates();
    // Flash first, so that the smoke blends over it.
    pFire->Render();
    pSmoke->Render();
    EndEffectStates();
}
