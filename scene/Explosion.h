// CVN_PSB_Explosion: the particle burst of the space episodes: textured
// particles fly out of a cell, swirl about the vertical axis, fade in and out
// and trail a smaller copy of themselves one frame behind. A burst is made
// from a CExplosionTemplate (a section of the effects configuration, owned by
// the object manager) and draws with one indexed call.
#pragma once

#include "engine/DynArray.h"
#include "scene/CellEffect.h"

#include <platform/d3d.h>

class CConfig;

struct CExplosionTemplate {
    int pcount_from = 100;
    int pcount_difference = 20;
    float psize_from = 0.25f;
    float psize_difference = 0.05f;
    float paccel_from = 1.6f;
    float paccel_difference = 0.8f;
    float pspeed_from = 1.0f;
    float pspeed_difference = 0.055f;
    float accelstop = 0.8f;
    float accelstart = 0.9f;
    float praccel_from = 0.9f;
    float praccel_difference = 0.3f;
    float prspeed_from = 3.0f;
    float prspeed_difference = 0.5f;
    float raccelstop = 0.6f;
    float raccelstart = 0.9f;
    float s_attack = 1.2f;
    float s_decay = 2.7f;
    float sx = 2.0f;
    float sy = 0.1f;
    float sz = 2.0f;
    float maxalpha = 0.8f;
    float gen_radius = 0.05f;
    float max_radius = 2.0f;
    float ax = 0, ay = 0, az = 0;
    int iTexture = -1;
};

struct ExplosionParticle {
    enum : unsigned {
        kFadingIn = 0x001,
        kFadingOut = 0x002,
        kAccelerating = 0x004,
        kSwirlAccelerating = 0x008,
        kAlive = 0x100,
    };
    unsigned flags = 0;
    float size = 0;
    float alpha = 0;
    float acceleration = 0;
    float speed = 0;
    float swirlAcceleration = 0;
    float swirlSpeed = 0;
    float direction[3] = {};
    float position[3] = {};
    float previous[3] = {};
};
static_assert(sizeof(ExplosionParticle) == 64, "one 64-byte record per particle");

class CVN_PSB_Explosion : public CCellEffect {
public:
    // Two quads of four vertices per particle keep indices in 16 bits.
    static constexpr int kMaxParticles = 8191;

    // Every key has a default; a texture that gets no index is fatal.
    static void LoadTemplate(CConfig& config, const char* section, CExplosionTemplate& tpl);
    static void ReleaseTemplate(CExplosionTemplate& tpl);

    // A burst centred on (x, 0.5, z); without a template the built-in defaults.
    CVN_PSB_Explosion(float x, float z, const CExplosionTemplate* tpl);

    void Update(float elapsed) override;
    void Render() override;
    float GetTimeLeft() override { return bLive ? 3.6e7f : 0.0f; }
    void BuildGeometry();

    float axis[3] = {0, 1, 0};
    int iTexture = -1;
    float centre[3] = {};
    float max_radius, s_attack, s_decay, maxalpha, accelstop, accelstart, raccelstop, raccelstart;
    bool bLive = true;
    CDynArray<ExplosionParticle> particles;
    CDynArray<WORD> indices;
    int iUsedIndices = 0;
    CDynArray<D3DTLVERTEX> vertices;
};
