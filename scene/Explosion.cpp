/*
 * Runs one particle burst from template to triangles. LoadTemplate fills a template and acquires
 * its texture, the constructor rolls each particle's random values, Update moves and fades them,
 * and Render has BuildGeometry turn the visible ones into screen quads for a single draw. The
 * particle flags carry the life cycle: fading in, full alpha up to max_radius, fading out, dead.
 * Update has to run before the first Render, because particles start at alpha 0 and BuildGeometry
 * clears bLive when it draws nothing.
 */
#include "scene/Explosion.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/TextureManager.h"
#include "scene/AnimatedSprite.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr char kDefaultTexture[] = "white16.jpg";

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

float U() { return RandUnit(); }

// False (v unchanged) when v has no length to normalise.
bool Normalise(float v[3])
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(len > 1e-6f))
        return false;
    for (int i = 0; i < 3; ++i)
        v[i] /= len;
    return true;
}

float Distance(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

void CVN_PSB_Explosion::LoadTemplate(CConfig& config, const char* section, CExplosionTemplate& t)
{
    // The reset gives the fields their struct defaults, which the reads below pass as fallbacks,
    // so nothing survives from an earlier load of the same template.
    t = CExplosionTemplate{};
    t.pcount_from = config.GetInt(section, "pcount_from", t.pcount_from);
    t.pcount_difference = config.GetInt(section, "pcount_difference", t.pcount_difference);
    struct Key {
        const char* name;
        float* field;
    };
    const Key keys[] = {
        {"psize_from", &t.psize_from},     {"psize_difference", &t.psize_difference},
        {"paccel_from", &t.paccel_from},   {"paccel_difference", &t.paccel_difference},
        {"pspeed_from", &t.pspeed_from},   {"pspeed_difference", &t.pspeed_difference},
        {"accelstop", &t.accelstop},       {"accelstart", &t.accelstart},
        {"praccel_from", &t.praccel_from}, {"praccel_difference", &t.praccel_difference},
        {"prspeed_from", &t.prspeed_from}, {"prspeed_difference", &t.prspeed_difference},
        {"raccelstop", &t.raccelstop},     {"raccelstart", &t.raccelstart},
        {"s_attack", &t.s_attack},         {"s_decay", &t.s_decay},
        {"sx", &t.sx},                     {"sy", &t.sy},
        {"sz", &t.sz},                     {"maxalpha", &t.maxalpha},
        {"gen_radius", &t.gen_radius},     {"max_radius", &t.max_radius},
        {"ax", &t.ax},                     {"ay", &t.ay},
        {"az", &t.az},
    };
    for (const Key& k : keys)
        *k.field = config.GetFloat(section, k.name, *k.field);
    char name[kConfigValueSize];
    if (!config.GetString(section, "texture", name))
        std::strcpy(name, kDefaultTexture);
    t.iTexture = TextureManager.Acquire(name, true);
    if (t.iTexture == -1) {
        LogPrintf("! CVN_PSB_Explosion::LoadTemplate(): failed to load texture '%s'", name);
        ThrowFailure();
    }
}

void CVN_PSB_Explosion::ReleaseTemplate(CExplosionTemplate& t)
{
    if (t.iTexture >= 0)
        TextureManager.Release(t.iTexture);
    t.iTexture = -1;
}

CVN_PSB_Explosion::CVN_PSB_Explosion(float x, float z, const CExplosionTemplate* tpl)
{
    static const CExplosionTemplate kBuiltIn{};
    const CExplosionTemplate& t = tpl ? *tpl : kBuiltIn;
    // The index is copied without an Acquire, so the burst relies on the template's hold on the
    // texture. The built-in template has -1 here.
    iTexture = t.iTexture;
    max_radius = t.max_radius;
    s_attack = t.s_attack;
    s_decay = t.s_decay;
    maxalpha = t.maxalpha;
    accelstop = t.accelstop;
    accelstart = t.accelstart;
    raccelstop = t.raccelstop;
    raccelstart = t.raccelstart;
    centre[0] = x;
    centre[1] = 0.5f;
    centre[2] = z;

    // The random extra count divides: 0 or less means no extra particles;
    // the total keeps every vertex index in 16 bits.
    const int spread = t.pcount_difference > 0 ? t.pcount_difference : 1;
    // With the defaults, 100 plus Rand() % 20 gives at most 119 particles. At the cap, 8191
    // particles make 65528 vertices, so the highest index is 65527.
    long count = static_cast<long>(t.pcount_from < 0 ? 0 : t.pcount_from) + Rand() % spread;
    if (count > kMaxParticles)
        count = kMaxParticles;
    particles.SetCount(static_cast<int>(count));
    indices.SetCount(static_cast<int>(12 * count));
    vertices.SetCount(static_cast<int>(8 * count));
    // Render hands Direct3D the whole vertex array, while BuildGeometry fills just the front of
    // it, so the tail needs defined contents.
    if (vertices.count > 0)
        std::memset(vertices.data, 0, sizeof(D3DTLVERTEX) * static_cast<std::size_t>(vertices.count));

    for (ExplosionParticle& p : particles) {
        p.size = U() * t.psize_difference + t.psize_from;
        p.acceleration = U() * t.paccel_difference + t.paccel_from;
        p.speed = U() * t.pspeed_difference + t.pspeed_from;
        p.swirlAcceleration = U() * t.praccel_difference + t.praccel_from;
        p.swirlSpeed = U() * t.prspeed_difference + t.prspeed_from;
        // The s factors shape the cloud before the direction gets unit length: with the defaults
        // 2, 0.1 and 2 the vertical part is scaled a twentieth as much as the others, which
        // flattens the burst. The a values are added to a unit vector, so a bias of 1 weighs as
        // much as the random part.
        p.direction[0] = static_cast<float>(16383 - Rand()) * t.sx;
        p.direction[1] = static_cast<float>(16383 - Rand()) * t.sy;
        p.direction[2] = static_cast<float>(16383 - Rand()) * t.sz;
        Normalise(p.direction);
        p.direction[0] += t.ax;
        p.direction[1] += t.ay;
        p.direction[2] += t.az;
        if (!Normalise(p.direction)) {
            // No spread and no bias: a flat random direction, so the particle
            // still reaches the fading radius.
            const float a = U() * 2 * kPi;
            p.direction[0] = std::cos(a);
            p.direction[1] = 0;
            p.direction[2] = std::sin(a);
        }
        // The offset lies along the flight direction, and previous starts equal to position, so
        // both quads coincide until the first move.
        const float r = U() * t.gen_radius;
        for (int i = 0; i < 3; ++i) {
            p.position[i] = centre[i] + p.direction[i] * r;
            p.previous[i] = p.position[i];
        }
        p.alpha = 0;
        p.flags = ExplosionParticle::kAlive | ExplosionParticle::kFadingIn | ExplosionParticle::kAccelerating |
                  ExplosionParticle::kSwirlAccelerating;
    }
}

void CVN_PSB_Explosion::Update(float)
{
    const float dt = Device.fFrameTime;
    bool anyAlive = false;
    for (ExplosionParticle& p : particles) {
        if (!(p.flags & ExplosionParticle::kAlive))
            continue;
        anyAlive = true;
        // Saved before the move, since BuildGeometry draws the trailing quad at this place.
        std::memcpy(p.previous, p.position, sizeof p.position);
        if (p.flags & ExplosionParticle::kAccelerating)
            p.speed += dt * p.acceleration;
        if (p.flags & ExplosionParticle::kSwirlAccelerating)
            p.swirlSpeed += dt * p.swirlAcceleration;
        const float a = dt * p.swirlSpeed;
        const float* d = p.direction;
        // The step is a times the cross product of direction and axis, a small sideways push. For
        // direction (1, 0, 0), the default axis (0, 1, 0) and a = 0.03 it is (0, 0, 0.03). It
        // shifts the position as well as bending the course.
        const float step[3] = {a * (d[1] * axis[2] - d[2] * axis[1]), a * (d[2] * axis[0] - d[0] * axis[2]),
                               a * (d[0] * axis[1] - d[1] * axis[0])};
        for (int i = 0; i < 3; ++i) {
            p.direction[i] += step[i];
            p.position[i] += step[i];
        }
        // The push lengthens the direction, to about 1.00045 in that example; left alone, this
        // would add to the forward speed frame by frame.
        Normalise(p.direction);
        for (int i = 0; i < 3; ++i)
            p.position[i] += p.direction[i] * (dt * p.speed);

        const bool far = Distance(p.position, centre) >= max_radius;
        // Alpha doubles as the clock for both accelerations. With the defaults it climbs 1.2 a
        // second, so the swirl stops accelerating after about 0.5 s, the forward speed after about
        // 0.67 s, and full alpha comes after about 0.83 s.
        if (p.flags & ExplosionParticle::kFadingIn) {
            p.alpha += dt * s_attack;
            if (p.alpha >= 1) {
                p.alpha = 1;
                p.flags &= ~ExplosionParticle::kFadingIn;
            }
            if (p.alpha >= accelstop)
                p.flags &= ~ExplosionParticle::kAccelerating;
            if (p.alpha >= raccelstop)
                p.flags &= ~ExplosionParticle::kSwirlAccelerating;
            // A particle that gets to the radius early starts to fade from the alpha it has,
            // without first reaching 1.
            if (far) {
                p.flags |= ExplosionParticle::kFadingOut;
                p.flags &= ~ExplosionParticle::kFadingIn;
            }
        } else if (p.flags & ExplosionParticle::kFadingOut) {
            p.alpha -= dt * s_decay;
            if (p.alpha <= 0) {
                p.alpha = 0;
                p.flags &= ~(ExplosionParticle::kFadingOut | ExplosionParticle::kAlive);
            }
            if (p.alpha < accelstart)
                p.flags |= ExplosionParticle::kAccelerating;
            if (p.alpha < raccelstart)
                p.flags |= ExplosionParticle::kSwirlAccelerating;
        } else if (far) {
            p.flags |= ExplosionParticle::kFadingOut;
        }
    }
    // anyAlive was noted before this frame's deaths, so this test ends the burst one Update after
    // the last particle dies, or at once when there are no particles.
    if (!anyAlive)
        bLive = false;
}

void CVN_PSB_Explosion::Render()
{
    BeginEffectStates();
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR));
    BuildGeometry();
    TextureManager.Bind(iTexture);
    if (vertices.count != 0 && iUsedIndices != 0) {
        Check(pD3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, vertices.data,
                                               static_cast<DWORD>(vertices.count), indices.data,
                                               static_cast<DWORD>(iUsedIndices), 0));
    }
    // Puts back ordinary alpha blending; the burst's own destination factor would otherwise still
    // be set when EndEffectStates runs.
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA));
    EndEffectStates();
}

void CVN_PSB_Explosion::BuildGeometry()
{
    static constexpr float kSign[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    static constexpr float kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static constexpr int kQuadIndices[6] = {0, 2, 1, 0, 3, 2};
    const float width = static_cast<float>(Device.iWidth);
    int drawn = 0;
    for (const ExplosionParticle& p : particles) {
        if (!(p.flags & ExplosionParticle::kAlive) || p.alpha < 0.01f)
            continue;
        // The uncapped alpha scales the quad, so a particle grows as it appears and shrinks as it
        // fades: size 0.25 at alpha 0.5 gives 0.125.
        const float h = p.alpha * p.size;
        ScreenPoint now, before;
        // A particle at or behind the eye has no place on the screen.
        if (!ProjectToScreen(p.position[0], p.position[1], p.position[2], now) ||
            !ProjectToScreen(p.previous[0], p.previous[1], p.previous[2], before))
            continue;
        // The capped alpha shows the fading in the colour too.
        const float a = p.alpha < maxalpha ? p.alpha : maxalpha;
        // Clamped to 0..1 first, so that the product fits the top byte; the default cap of 0.8
        // gives 204.
        const DWORD alphaByte = static_cast<DWORD>((a < 0 ? 0 : (a > 1 ? 1 : a)) * 255.0f);
        const D3DCOLOR colour = (alphaByte << 24) | 0x00FFFFFFu;
        // Slots are numbered by drawn, not by particle, so skipped particles leave no gaps. With
        // drawn = 2 the two quads take vertices 16 to 23 and indices 24 to 35, and the trailing
        // quad begins at vertex 20.
        const int b = drawn * 8;
        const ScreenPoint* at[2] = {&now, &before};
        const float extent[2] = {width * h / now.w, width * 0.6f * h / before.w};
        for (int q = 0; q < 2; ++q) {
            for (int i = 0; i < 4; ++i) {
                D3DTLVERTEX& v = vertices[b + q * 4 + i];
                v.sx = at[q]->x + kSign[i][0] * extent[q];
                v.sy = at[q]->y + kSign[i][1] * extent[q];
                v.sz = at[q]->z;
                v.rhw = at[q]->w;
                v.color = colour;
                v.specular = 0xFFFFFFFFu;
                v.tu = kUV[i][0];
                v.tv = kUV[i][1];
            }
            for (int k = 0; k < 6; ++k)
                indices[drawn * 12 + q * 6 + k] = static_cast<WORD>(b + q * 4 + kQuadIndices[k]);
        }
        ++drawn;
    }
    iUsedIndices = drawn * 12;
    if (drawn == 0)
        bLive = false;
}
