/*
 * Reads particle settings into a template, builds a fixed pool of particles from it, and launches,
 * moves and draws them from Render. Particles are recycled, not reallocated: an expired one goes
 * back to state 0 and waits for the shared launch countdown. The emitter keeps a pointer to its
 * template and reads it on each Render, so the template has to outlive the emitter and later
 * changes to it show at once.
 */
#include "scene/SpriteEmitter.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/TextureManager.h"

#include <platform/system.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

float U() { return RandUnit(); }
float RandomSign() { return U() > 0.5f ? 1.0f : -1.0f; }

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

void SetBlend(DWORD destination)
{
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, destination));
}

} // namespace

void CSpriteEmitter::LoadTemplate(CConfig& config, const char* section, CSpriteTemplate& tpl)
{
    // Back to the defaults first, since the numeric reads below pass the current field as the
    // fallback. This also drops the old texture number, so a loaded template goes through
    // ReleaseTemplate before it is loaded again.
    tpl = CSpriteTemplate{};
    char name[kConfigValueSize];
    if (config.GetString(section, "texture", name))
        tpl.iTexture = TextureManager.Acquire(name, true);
    tpl.sprite_count = config.GetInt(section, "sprite_count", tpl.sprite_count);
    config.GetVec3(section, "dir", tpl.dir, 0, 1, 0);
    tpl.start_delay = config.GetFloat(section, "start_delay", tpl.start_delay);
    tpl.min_size = config.GetFloat(section, "min_size", tpl.min_size);
    tpl.max_size = config.GetFloat(section, "max_size", tpl.max_size);
    tpl.life_time = config.GetFloat(section, "life_time", tpl.life_time);
    tpl.delta_stay = config.GetFloat(section, "delta_stay", tpl.delta_stay);
    tpl.speed = config.GetFloat(section, "speed", tpl.speed);
    tpl.decay = config.GetFloat(section, "decay", tpl.decay);
    tpl.rot_speed = config.GetFloat(section, "rot_speed", tpl.rot_speed);
    tpl.delta = config.GetFloat(section, "delta", tpl.delta);
    tpl.anim = config.GetEnum(section, "anim", BoolTable, 1) != 0;
    tpl.anim_start = config.GetInt(section, "anim_start", tpl.anim_start);
    tpl.anim_count = config.GetInt(section, "anim_count", tpl.anim_count);
    tpl.anim_time = config.GetFloat(section, "anim_time", tpl.anim_time);
    tpl.anim_tex_size = config.GetFloat(section, "anim_tex_size", tpl.anim_tex_size);

    // Values the particle arithmetic divides by, and counts that size memory.
    if (tpl.sprite_count < 0 || tpl.sprite_count > kMaxSprites) {
        LogPrintf("! Sprite template '%s': sprite_count %d out of 0..%d", section, tpl.sprite_count, kMaxSprites);
        tpl.sprite_count = tpl.sprite_count < 0 ? 0 : kMaxSprites;
    }
    // ResetParticle divides by this count.
    if (tpl.anim_count < 1) {
        LogPrintf("! Sprite template '%s': anim_count %d taken as 1", section, tpl.anim_count);
        tpl.anim_count = 1;
    }
    // Render divides by delta_stay and by 1 - delta_stay, so both ends are excluded; the negated
    // test also catches a NaN.
    if (!(tpl.delta_stay > 0.0f && tpl.delta_stay < 1.0f)) {
        LogPrintf("! Sprite template '%s': delta_stay %g taken as 0.1", section, static_cast<double>(tpl.delta_stay));
        tpl.delta_stay = 0.1f;
    }
}

void CSpriteEmitter::ReleaseTemplate(CSpriteTemplate& tpl)
{
    if (tpl.iTexture >= 0)
        TextureManager.Release(tpl.iTexture);
    // Marks the texture as given back, so a second call releases nothing.
    tpl.iTexture = -1;
}

CSpriteEmitter::CSpriteEmitter(const float pos[3], CSpriteTemplate* tpl) : pTemplate(tpl)
{
    SRand(timeGetTime());
    for (int i = 0; i < 3; ++i)
        position[i] = pos[i];
    const CSpriteTemplate& t = *pTemplate;
    fLaunchCountdown = t.start_delay;
    for (int n = 0; n < t.sprite_count; ++n) {
        float rotation = 0;
        if (t.rot_speed != 0.0f) {
            const float sign = RandomSign();
            // With rot_speed 3.2, delta 0.15 and a draw of 0.5 the rotation is 3.275, in either
            // direction.
            rotation = sign * (t.rot_speed + U() * t.delta);
        }
        const float phase = t.rot_speed > 0.0001f ? U() : kPi / 2;
        auto* p = new CSpriteParticle(t.iTexture, phase, rotation);
        // With anim_start 6, anim_count 5 and a draw of 0.5 the frame is 6 + 2 = 8. It has to be
        // set before ResetParticle, which derives the lifetime from it.
        p->iFrame = t.anim_start + static_cast<int>(U() * static_cast<float>(t.anim_count));
        if (t.anim)
            p->SetupAnimation(p->iFrame - 1, 1, 1.0f, false, t.anim_tex_size);
        ResetParticle(*p);
        particles.Append(p);
    }
}

CSpriteEmitter::~CSpriteEmitter()
{
    for (CSpriteParticle* p : particles)
        delete p;
}

void CSpriteEmitter::ResetParticle(CSpriteParticle& p)
{
    const CSpriteTemplate& t = *pTemplate;
    // Later frames live longer: frame 8 of 6..10 gives r = 3 / 5, and with a draw of 0.5 and
    // life_time 3 the particle lasts 1.0 * 0.775 * 3, about 2.3 seconds.
    const float r = static_cast<float>(p.iFrame - t.anim_start + 1) / static_cast<float>(t.anim_count);
    p.fLifetime = (U() + 0.5f) * std::sqrt(std::fmax(r, 0.0f)) * t.life_time;
    p.fTimeLeft = p.fLifetime;
    for (int i = 0; i < 3; ++i)
        p.position[i] = position[i];
    p.fSpeed = t.speed;
    p.fMaxSize = t.max_size;
    p.iState = 0;
    // The sign picks the side for x, and b does the same for z; y is spread by a single delta on
    // one side, without a sign.
    const float a = RandomSign() * t.delta;
    const float x = U() * 2 * a + t.dir[0];
    const float y = U() * t.delta + t.dir[1];
    const float b = RandomSign() * t.delta;
    const float z = U() * 2 * b + t.dir[2];
    const float len2 = x * x + y * y + z * z;
    // A direction of almost no length is left as it is instead of being divided by nearly zero.
    const float scale = len2 > 0.000001f ? 1.0f / std::sqrt(len2) : 1.0f;
    p.direction[0] = x * scale;
    p.direction[1] = y * scale;
    p.direction[2] = z * scale;
}

void CSpriteEmitter::Render()
{
    const CSpriteTemplate& t = *pTemplate;
    const float dt = Device.fFrameTime;
    SetBlend(D3DBLEND_INVSRCCOLOR);
    // Counts down in every mode, so an emitter switched on after a long pause can launch at once.
    fLaunchCountdown -= dt;
    int drawn = 0;
    for (CSpriteParticle* p : particles) {
        if (p->iState == 2) {
            p->fTimeLeft -= dt;
            if (p->fTimeLeft > 0) {
                // The share of life left, from 1 down to 0.
                const float f = p->fTimeLeft / p->fLifetime;
                // Fade-in: with delta_stay 0.1 and 5% of the life gone, the alpha is 0.05 / 0.1 =
                // 0.5.
                p->fAlpha = (1 - f) / t.delta_stay;
                p->fSize = t.min_size + (1 - f) * (p->fMaxSize - t.min_size);
                // After the fade-in the alpha falls from 1 to 0 (0.9 / 0.9 at the switch, so there
                // is no jump). The particle starts to move here too, and slows as f shrinks.
                if (1 - f > t.delta_stay) {
                    p->fAlpha = f / (1 - t.delta_stay);
                    const float step = dt * p->fSpeed * f;
                    for (int i = 0; i < 3; ++i)
                        p->position[i] += p->direction[i] * step;
                }
            } else {
                // It is still drawn once more below with its last alpha and size, and may be
                // relaunched in this same pass.
                p->iState = 0;
            }
            p->Draw(p->position[0], p->position[1], p->position[2], p->fAlpha, p->fSize, 1.0f);
            ++drawn;
        }
        if (!(fLaunchCountdown > 0) && p->iState == 0 && iMode == kEmitting) {
            // Restarting the countdown inside the loop limits a positive start_delay to one launch
            // per frame. The new particle is first drawn on the next one.
            fLaunchCountdown = t.start_delay;
            ResetParticle(*p);
            p->iState = 2;
        }
    }
    SetBlend(D3DBLEND_INVSRCALPHA);
    // After a stop the living particles play out; the emitter turns idle on the first pass that
    // draws none.
    if (iMode == kStopped && drawn == 0)
        iMode = kIdle;
}
