/*
 * Loads a text label from its section, turns its pixel position and height into screen units once
 * the device size is known, and draws the text over the picture. The constructor keeps raw pixels;
 * OnDeviceCreate derives position and size from them, so it has to run before the label can be
 * drawn in place. Drawing goes through the shared engine font, whose size and colour are set anew
 * in each Draw.
 */
#include "game/HudText.h"

#include "engine/Device.h"
#include "engine/EngineFont.h"
#include "game/Application.h"

#include <cctype>
#include <cstdio>

namespace {

CEngineFont* g_font = nullptr;

} // namespace

// The pointer is looked up on every call and can be null before the application or its font
// exists, so callers must test it.
CEngineFont* HudFont()
{
    if (g_font)
        return g_font;
    return pApplication ? pApplication->pFont : nullptr;
}

void SetHudFont(CEngineFont* font)
{
    g_font = font;
}

CHudText::CHudText(CConfig* config, const char* section)
{
    Load(config, section);
    text_x = config->GetInt(section, "text_x", 0);
    text_y = config->GetInt(section, "text_y", 0);
    text_h = config->GetInt(section, "text_h", 0);
    config->GetString(section, "text", szText);
    if (config->GetEnum(section, "upper_case", BoolTable, 1))
        for (char* c = szText; *c; ++c)
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    bCenter = config->GetEnum(section, "text_center", BoolTable, 0);
    bShadow = config->GetEnum(section, "text_shad", BoolTable, 1);
    dwColor = config->GetColor(section, "text_color", 0xFFFFFFFF);
    dwHighlight = config->GetColor(section, "text_highlight", 0xFF000000);
    bMail = config->GetEnum(section, "mail", BoolTable, 0);
    bLink = config->GetEnum(section, "link", BoolTable, 0);
}

void CHudText::OnDeviceCreate()
{
    CHudPicture::OnDeviceCreate();
    const float W = static_cast<float>(Device.iWidth), H = static_cast<float>(Device.iHeight);
    if (W <= 0 || H <= 0)
        return;
    // Pixels map to -1..1: on a width of 640, text_x 480 gives (960 - 640) / 640 = 0.5.
    fTextX = (2.0f * text_x - W) / W;
    fTextY = (2.0f * text_y - H) / H;
    fSize = text_h / H;
    // The text is copied: SetText must not read the buffer it writes.
    char text[sizeof szText];
    std::snprintf(text, sizeof text, "%s", szText);
    if (bCenter)
        SetText(text, kDefaultSize, 0xFFFFFFFF, true);
    else
        SetTextAt(text, fTextX, fTextY, kDefaultSize, 0xFFFFFFFF, true);
}

void CHudText::SetText(const char* text, float, DWORD, bool)
{
    // Passing szText itself changes nothing, since snprintf must not read and write one buffer.
    // Null empties the label.
    if (text != szText)
        std::snprintf(szText, sizeof szText, "%s", text ? text : "");
}

void CHudText::SetTextAt(const char* text, float x, float y, float size, DWORD color, bool shadow)
{
    SetText(text, size, color, shadow);
    fTextX = x;
    fTextY = y;
    fSize = size;
    dwColor = color;
    bShadow = shadow;
    dwShadowColor = kShadowColor;
}

void CHudText::TextPosition(float widthPixels, float& x, float& y) const
{
    if (!bCenter) {
        x = fTextX;
        y = fTextY;
        return;
    }
    const float W = Device.iWidth > 0 ? static_cast<float>(Device.iWidth) : 1.0f;
    const float wn = 2.0f * widthPixels / W;
    x = (fX0 + fX1 - wn) / 2.0f;
    y = fY1 - (fY1 - fY0) / 2.0f - fSize;
}

void CHudText::Draw()
{
    if (state == hsHidden)
        return;
    CHudPicture::Draw();
    CEngineFont* font = HudFont();
    // The picture is also asked to draw while it slides, but the text waits for the fully shown
    // state.
    if (state != hsShown || !szText[0] || !font || Device.iWidth <= 0 || Device.iHeight <= 0)
        return;
    font->fSize = fSize;
    float x, y;
    // TextPosition ignores the width unless the label is centred, so it is measured only then.
    TextPosition(bCenter ? font->GetTextWidth(szText) : 0.0f, x, y);
    if (bShadow) {
        // 1.5 pixels for a centred label, 3 for one that is not.
        const float d = bCenter ? 3.0f : 6.0f;
        font->dwColor = dwShadowColor;
        font->OutText(x + d / Device.iWidth, y + d / Device.iHeight, "%s", szText);
    }
    font->dwColor = dwColor;
    font->OutText(x, y, "%s", szText);
}
