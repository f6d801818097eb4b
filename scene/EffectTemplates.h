// SEffectTemplates: the looks of every cell effect, read from the effects
// configuration: six sprite templates and three explosion templates. The
// object manager owns one set; the boards create their effects on it.
#pragma once

#include "scene/Explosion.h"
#include "scene/SpriteEmitter.h"

class CConfig;

struct SEffectTemplates {
    CSpriteTemplate smoke, fire, explode, shootfire, shootsmoke, burst;
    CExplosionTemplate spaceexplode, spacefire, spaceburst;

    void Load(CConfig& config);
    // Gives every texture back.
    void Release();
};
