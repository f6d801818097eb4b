/*
 * Animates single puffs and keeps lists of them fit for drawing. A puff counts its own time, steps
 * through frames or fades, and marks itself finished without leaving its list. The next sort
 * deletes it and orders the rest by distance, so a list should be sorted before it is drawn.
 */
#include "scene/BulletPuff.h"

#include "engine/Device.h"
#include "engine/Random.h"
#include "scene/ObjectClasses.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kLastFrame = 15;
constexpr int kHoldFrame = 5;

D3DMATERIAL7 PuffMaterial(float b)
{
    D3DMATERIAL7 m{};
    m.diffuse = {b, b, b, 1};
    m.ambient = {b, b, b, 1};
    return m;
}

} // namespace

CBulletPuff::CBulletPuff(float x, float y, float z, bool trailLook)
{
    SetPosition(x, y, z);
    if (trailLook && iSceneEpisode == 3) {
        // A streak that starts at the puff's point.
        quad.SetCorners(0, -0.075f, 0.4f, 0.075f);
        step = 0.15f;
        frame = 0;
    } else if (trailLook) {
        quad.SetHalfSize(0.9f, 0.9f);
        step = 0.09f;
        frame = 0;
    } else {
        quad.SetHalfSize(0.5f, 0.5f);
        step = 0.05f;
        frame = kHoldFrame;
    }
    quad.SetFrame(frame);
    bool odd = (Rand() & 1) != 0;
    int n = RandomDivisor();
    // The shift of 0.1 keeps the two senses from mirroring each other: a divisor of 2 gives 0.6 or
    // -0.4 radians per drawn frame.
    spin = (odd ? 1.0f : -1.0f) / static_cast<float>(n) + 0.1f;
}

void CBulletPuff::Render(bool animate)
{
    const float dt = Device.fFrameTime;
    D3DMATERIAL7 material = PuffMaterial(1);
    if (iSceneEpisode == 3) {
        if (fadeCounter > kLastFrame) {
            finished = true;
            return;
        }
        // Counts 0 to 4 stay at full brightness, since cos(4 * pi / 20) is 0.81; count 5 gives
        // 0.71 and starts the fade. The animate flag plays no part in this branch.
        float b = std::cos(static_cast<float>(fadeCounter) * kPi / 20);
        material = PuffMaterial(b > 0.75f ? 1.0f : b);
        if (timer > step) {
            ++fadeCounter;
            timer = 0;
        } else {
            timer += dt;
        }
        if (fadeCounter > kLastFrame)
            return;
        int column = Rand() % 4;
        quad.SetCell(column, Rand() % 4);
    } else if (animate) {
        if (frame > kLastFrame) {
            finished = true;
            return;
        }
        if (timer > step) {
            // Frame 16 is never passed to the quad: this call returns undrawn, and the next one
            // reports the puff finished.
            if (++frame > kLastFrame)
                return;
            quad.SetFrame(frame);
            timer = 0;
        } else {
            timer += dt;
        }
    } else {
        // Small puffs start at the hold frame and so stay here for good; a puff that starts at
        // frame 0 would finish on its first backward call.
        if (frame < kHoldFrame) {
            finished = true;
            return;
        }
        if (timer > step) {
            if (frame > kHoldFrame)
                --frame;
            quad.SetFrame(frame);
            timer = 0;
        } else {
            timer += dt;
        }
    }
    quad.Turn(spin);
    FaceViewer(*this);
    CheckShot(pD3DDevice->SetMaterial(&material));
    DrawQuad(*this, quad);
}

void SortPuffsByDistance(PuffList& puffs)
{
    // The index stays put after a deletion, because the next puff has moved into that slot.
    for (int i = 0; i < puffs.count;) {
        if (puffs[i]->finished)
            puffs.DeleteAt(i);
        else
            ++i;
    }
    const D3DVECTOR camera = Device.vCameraPos;
    for (CBulletPuff* p : puffs)
        p->distance = ShotMath::Distance(p->position, camera);
    // An exchange sort on the pointers alone: its cost grows with the square of the count, and the
    // list goes on owning the same puffs.
    for (int i = 0; i < puffs.count; ++i)
        for (int j = i + 1; j < puffs.count; ++j)
            if (puffs[j]->distance < puffs[i]->distance) {
                CBulletPuff* t = puffs[i];
                puffs[i] = puffs[j];
                puffs[j] = t;
            }
}

void RenderPuffs(PuffList& puffs, bool animate)
{
    for (int i = puffs.count - 1; i >= 0; --i)
        puffs[i]->Render(animate);
}
