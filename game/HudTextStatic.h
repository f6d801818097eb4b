// CHudTextStatic: a texture static carrying a fixed line of text (the bottom
// plates). The text is upper case, placed at a point or centred on the plate.
#pragma once

#include "game/HudStatic.h"

class CHudTextStatic : public CHudStatic {
public:
    static constexpr float kTextSize = 0.04f;
    static constexpr DWORD kShadowColor = 0xFF000000;

    CHudTextStatic(CConfig& config, const char* section);
    ~CHudTextStatic() override = default;
    void Update() override;

    void SetTextAt(const char* text, float x, float y, float size, DWORD color, bool shadow);
    // Replaces the text only.
    void SetText(const char* text);

    char szText[256] = {};
    float fTextX = 0.0f, fTextY = 0.0f;
    float fTextSize = kTextSize;
    DWORD dwTextColor = 0xFFFFFFFF;
    DWORD dwShadowColor = kShadowColor;
    int iShadow = 1;
    int iCenter = 0;
};
