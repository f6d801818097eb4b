/*
 * Draws a timed message centred over a sliding plate. ShowMessage stores the text, sets the
 * countdown and starts the slide; Update draws and counts down each frame until the time drops
 * below zero, then asks for the slide out.
 */
#include "game/HudStatusStatic.h"

#include "engine/Device.h"
#include "game/HudText.h"

#include <cstdio>

CHudStatusStatic::CHudStatusStatic(CConfig& config, const char* section)
{
    Load(config, section);
}

void CHudStatusStatic::ShowMessage(const char* text, float seconds)
{
    if (!text || !*text)
        return;
    std::snprintf(szMessage, sizeof szMessage, "%s", text);
    fTimeLeft = seconds;
    Show(kSlideTime);
}

void CHudStatusStatic::HideMessage()
{
    Hide(kSlideTime);
}

void CHudStatusStatic::Update()
{
    if (showState == hsHidden)
        return;
    CEngineFont* font = HudFont();
    if (font && Device.iWidth > 0) {
        font->fSize = kTextSize;
        // The screen is 2 units wide: 160 pixels of 640 give 0.5, and a plate from -0.5 to 0.5
        // starts its text at -0.25.
        const float wn = 2.0f * font->GetTextWidth(szMessage) / static_cast<float>(Device.iWidth);
        const float x = (fX0 + fX1 - wn) / 2.0f;
        const float y = (fY0 + fY1) / 2.0f - fOffset - kTextSize;
        font->dwColor = 0xFF000000;
        font->OutText(x + 0.007f, y + 0.007f, "%s", szMessage);
        font->dwColor = kTextColor;
        font->OutText(x, y, "%s", szMessage);
    }
    CHudStatic::Update();
    fTimeLeft -= Device.fFrameTime;
    if (fTimeLeft < 0.0f)
        HideMessage();
}
