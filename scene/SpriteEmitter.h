// CSpriteEmitter: a point of the scene that keeps a fixed set of sprite
// particles alive: each is launched from the emitter, drifts, grows, fades in
// and out and is launched again while the emitter emits. What the particles
// look like is a CSpriteTemplate, one section of the effects configuration,
// owned by the object manager and borrowed by every emitter built on it.
#pragma once

#include "engine/DynArray.h"
#include "scene/AnimatedSprite.h"

class CConfig;

struct CSpriteTemplate {
    int iTexture = -1;
    int sprite_count = 20;
    float dir[3] = {0, 1, 0};
    float start_delay = 0.25f;
    float min_size = 0.3f;
    float max_size = 3.5f;
    float life_time = 3.0f;
    float delta_stay = 0.1f;
    float speed = 2.75f;
    float decay = 0.0f;
    float rot_speed = 3.2f;
    float delta = 0.15f;
    bool anim = true;
    int anim_start = 6;
    int anim_count = 5;
    float anim_time = 1.0f;
    float anim_tex_size = 0.25f;
};

class CSpriteParticle : public CAnimatedSprite {
public:
    using CAnimatedSprite::CAnimatedSprite;

    int iState = 0; // 0 idle, 2 alive
    float position[3] = {};
    float direction[3] = {};
    float fLifetime = 0;
    float fTimeLeft = 0;
    float fMaxSize = 0;
    float fSize = 0;
    float fAlpha = 0;
    float fSpeed = 0;
    int iFrame = 0;
};

class CSpriteEmitter {
public:
    enum { kStopped = 0, kIdle = 1, kEmitting = 2 };
    // More particles than this in one emitter are a damaged configuration.
    static constexpr int kMaxSprites = 1000;

    // Every key is optional; the texture is acquired only when named.
    static void LoadTemplate(CConfig& config, const char* section, CSpriteTemplate& tpl);
    static void ReleaseTemplate(CSpriteTemplate& tpl);

    CSpriteEmitter(const float position[3], CSpriteTemplate* tpl);
    virtual ~CSpriteEmitter();
    CSpriteEmitter(const CSpriteEmitter&) = delete;
    CSpriteEmitter& operator=(const CSpriteEmitter&) = delete;

    void ResetParticle(CSpriteParticle& p);
    // One frame: particles advance by the device's frame time and are drawn.
    void Render();

    int ParticleCount() const { return particles.count; }
    CSpriteParticle& ParticleAt(int i) { return *particles[i]; }
    CSpriteTemplate& Template() { return *pTemplate; }

    int iMode = kIdle;
    CSpriteTemplate* pTemplate = nullptr;
    float position[3] = {};
    float fLaunchCountdown = 0;

private:
    CDynArray<CSpriteParticle*> particles;
};
