// CHudColorButton: a palette slot, a texture static whose colour follows its
// look (lit under the cursor, chosen, available or absent).
#pragma once

#include "game/HudStatic.h"

class CHudColorButton : public CHudStatic {
public:
    static constexpr float kEmergentDistance = 144.0f;
    static constexpr DWORD kNormalColor = 0x60808080;

    CHudColorButton(CConfig& config, const char* section);
    ~CHudColorButton() override = default;
    void Update() override;

    // The vertex colour of a look; false for a look that keeps the colour.
    static bool LookColor(HudButtonState look, DWORD& color);

    HudButtonState eLook = bsAbsent;
};
