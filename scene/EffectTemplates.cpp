/*
 * Fills the effect templates from the configuration by name and releases them again, the sprite
 * and the explosion kinds each through their own class. A template added to Load must also join
 * the matching list in Release, or its textures are not given back.
 */
#include "scene/EffectTemplates.h"

void SEffectTemplates::Load(CConfig& config)
{
    CSpriteEmitter::LoadTemplate(config, "smoke", smoke);
    CSpriteEmitter::LoadTemplate(config, "fire", fire);
    CSpriteEmitter::LoadTemplate(config, "explode", explode);
    CSpriteEmitter::LoadTemplate(config, "shootfire", shootfire);
    CSpriteEmitter::LoadTemplate(config, "shootsmoke", shootsmoke);
    CSpriteEmitter::LoadTemplate(config, "burst", burst);
    CVN_PSB_Explosion::LoadTemplate(config, "spaceexplode", spaceexplode);
    CVN_PSB_Explosion::LoadTemplate(config, "spacefire", spacefire);
    CVN_PSB_Explosion::LoadTemplate(config, "spaceburst", spaceburst);
}

void SEffectTemplates::Release()
{
    // The lists hold addresses, so the members themselves are released, not copies.
    for (CSpriteTemplate* t : {&smoke, &fire, &explode, &shootfire, &shootsmoke, &burst})
        CSpriteEmitter::ReleaseTemplate(*t);
    for (CExplosionTemplate* t : {&spaceexplode, &spacefire, &spaceburst})
        CVN_PSB_Explosion::ReleaseTemplate(*t);
}
