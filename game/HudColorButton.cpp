/*
 * Maps a palette slot's look to a vertex colour and writes it into the quad before the base Update
 * draws it; only a slot in hsShown is recoloured, so a running fade keeps the colour Advance gives
 * it.
 */
#include "game/HudColorButton.h"

CHudColorButton::CHudColorButton(CConfig& config, const char* section)
{
    Load(config, section);
    eLook = bsAbsent;
    dwColor = kNormalColor;
    // Must follow Load: an emergent fade's alpha is fDistance - fOffset, so it now ends at 144.
    if (style == hsEmergent)
        fDistance = kEmergentDistance;
}

bool CHudColorButton::LookColor(HudButtonState look, DWORD& color)
{
    switch (look) {
    case bsLit:
        color = 0xFFFFFFFF;
        return true;
    case bsHover:
        color = 0xFFD0D0D0;
        return true;
    case bsNormal:
        color = kNormalColor;
        return true;
    case bsAbsent:
        color = 0x40808080;
        return true;
    default:
        return false;
    }
}

void CHudColorButton::Update()
{
    DWORD color = 0;
    if (showState == hsShown && LookColor(eLook, color))
        SetVertexColor(color, false);
    CHudStatic::Update();
}
