// CHudText: a picture widget with a text label. A centred label sits in the
// middle of its rectangle at its own height (text_h pixels) and colour; a
// label that is not centred writes at its text position, and every device
// creation makes it 0.04 high, white and shadowed again.
#pragma once

#include "game/HudPicture.h"

class CEngineFont;

class CHudText : public CHudPicture {
public:
    static constexpr float kDefaultSize = 0.04f;
    static constexpr DWORD kShadowColor = 0xFF000000;

    CHudText(CConfig* config, const char* section);

    void OnDeviceCreate() override;
    void Draw() override;

    // The text alone changes (cut to 255 characters); size, colour and
    // shadow stay the label's own.
    void SetText(const char* text, float size, DWORD color, bool shadow);
    void SetTextAt(const char* text, float x, float y, float size, DWORD color, bool shadow);
    // Where the text of that pixel width starts (normalised).
    void TextPosition(float widthPixels, float& x, float& y) const;

    float fTextX = 0, fTextY = 0;
    int text_x = 0, text_y = 0, text_h = 0;
    float fSize = 0;
    DWORD dwColor = 0xFFFFFFFF;
    DWORD dwShadowColor = kShadowColor;
    DWORD dwHighlight = 0xFF000000;
    int bShadow = 1;
    int bCenter = 0;
    char szText[256] = {};
    int bMail = 0, bLink = 0;
};

// The font the labels write with: the application's engine font unless one
// is set (null: back to that one).
CEngineFont* HudFont();
void SetHudFont(CEngineFont* font);
