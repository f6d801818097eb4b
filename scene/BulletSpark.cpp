/*
 * Flies a spark along a fixed random direction and leaves puffs behind it at spaced points. Each
 * call moves the spark, checks its age, then sorts and draws its trail. The spark itself has no
 * quad, so it shows only through its puffs.
 */
#include "scene/BulletSpark.h"

#include "engine/Device.h"
#include "engine/Random.h"
#include "engine/TextureManager.h"

#include <platform/system.h>

namespace {
constexpr float kPuffSpacing = 0.14f;
}

CBulletSpark::CBulletSpark(int texture_, const D3DVECTOR& start, float lifetime_, float speed_)
    : texture(texture_), position(start), lastPuff(start), speed(speed_), birthTick(GetTickCount()),
      lifetime(lifetime_)
{
    float x = static_cast<float>(Rand() - 16383);
    float y = static_cast<float>(Rand() - 16383);
    float z = static_cast<float>(Rand() - 16383);
    // Normalizing drops the random length, so speed alone sets the pace.
    direction = Normalized({x, y, z});
}

void CBulletSpark::Render()
{
    using namespace ShotMath;
    position = Add(position, Scaled(direction, speed * Device.fFrameTime));
    const float age = static_cast<float>(GetTickCount() - birthTick) / 1000.0f;
    expired = lifetime < age;
    if (!expired && Distance(position, lastPuff) > kPuffSpacing) {
        // The puff goes to the previous mark, behind the spark. At most one is added per call, so
        // long frames space the trail wider.
        puffs.Append(new CBulletPuff(lastPuff.x, lastPuff.y, lastPuff.z, true));
        lastPuff = position;
    }
    if (expired) {
        // Nothing is left to show once it has expired, with or without puffs.
        puffs.Clear();
        finished = true;
        return;
    }
    if (puffs.count) {
        SortPuffsByDistance(puffs);
        // The sort may have deleted the last puffs; the spark then ends here, even before its
        // lifetime is over.
        if (!puffs.count) {
            finished = true;
            return;
        }
        TextureManager.Bind(texture);
        RenderPuffs(puffs, true);
    }
}
