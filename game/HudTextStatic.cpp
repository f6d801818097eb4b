/*
 * Loads one line of text from a section and writes it over the plate in every frame that finds the
 * plate fully shown. The constructor sets text and style first, then lets the section's keys
 * override them. Update runs the base class first, then works out the position and writes shadow
 * and text with the shared font.
 */
#include "game/HudTextStatic.h"

#include "engine/Device.h"
#include "game/HudText.h"

#include <cctype>
#include <cstdio>

CHudTextStatic::CHudTextStatic(CConfig& config, const char* section)
{
    Load(config, section);
    float at[2] = {0.0f, 0.0f};
    config.ReadVec2(section, "text_pt", at);
    char text[kConfigValueSize] = {};
    config.GetString(section, "text", text);
    iCenter = config.GetEnum(section, "text_center", BoolTable, 0);
    // A centred plate without its own size, shadow or colour keys takes
    // those of a plate that is not centred.
    if (iCenter)
        SetText(text);
    else
        SetTextAt(text, at[0], at[1], kTextSize, 0xFFFFFFFF, true);
    // SetTextAt has just reset size, shadow and colour, so these keys must be read after it; the
    // current shadow and colour serve as defaults.
    config.ReadFloat(section, "text_sz", &fTextSize);
    iShadow = config.GetEnum(section, "text_shad", BoolTable, iShadow ? 1 : 0);
    dwTextColor = config.GetColor(section, "text_color", dwTextColor);
    // Only the section's text is raised to upper case here; text set later keeps its case.
    for (char* c = szText; *c; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
}

void CHudTextStatic::SetTextAt(const char* text, float x, float y, float size, DWORD color, bool shadow)
{
    SetText(text);
    fTextX = x;
    fTextY = y;
    fTextSize = size;
    dwTextColor = color;
    iShadow = shadow ? 1 : 0;
    dwShadowColor = kShadowColor;
}

void CHudTextStatic::SetText(const char* text)
{
    std::snprintf(szText, sizeof szText, "%s", text ? text : "");
}

void CHudTextStatic::Update()
{
    if (showState == hsHidden)
        return;
    CHudStatic::Update();
    CEngineFont* font = HudFont();
    if (showState != hsShown || !szText[0] || !font || Device.iWidth <= 0)
        return;
    font->fSize = fTextSize;
    float x = fTextX, y = fTextY;
    if (iCenter) {
        const float wn = 2.0f * font->GetTextWidth(szText) / static_cast<float>(Device.iWidth);
        x = fX0 + (fX1 - fX0) / 2.0f - wn;
        y = fY1 - (fY1 - fY0) / 2.0f - fTextSize;
    }
    if (iShadow) {
        // Written before the text so that the text lies on top; a size of 0.04 shifts the shadow
        // by 0.008.
        font->dwColor = dwShadowColor;
        font->OutText(x + fTextSize / 5.0f, y + fTextSize / 5.0f, "%s", szText);
    }
    font->dwColor = dwTextColor;
    font->OutText(x, y, "%s", szText);
}
