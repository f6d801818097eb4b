// CStatusText: the win and lose banner, a plate (the upper half of
// "status2.jpg") centred on the screen with a centred line of text, shown
// for a given number of seconds.
#pragma once

#include "engine/EngineFont.h"

class CStatusText {
public:
    static constexpr float kTextSize = 0.05f;
    static constexpr float kTextTop = -0.025f;
    static constexpr int kTextLength = 128;

    // a, b: half the plate's width and height as fractions of the screen's.
    CStatusText(float a, float b);
    ~CStatusText();
    CStatusText(const CStatusText&) = delete;
    CStatusText& operator=(const CStatusText&) = delete;

    // Shows the text (at most 127 characters) for that many seconds.
    void SetText(const char* text, float seconds);
    // Once a frame; counts the time down.
    void Render();
    // The plate's corners for the current screen size.
    void Layout();

    CEngineFont* pFont = nullptr;
    int iTexture = -1;
    SFontVertex Plate[4] = {};
    float fX = 0, fY = 0;
    char szText[kTextLength] = "WIN?!";
    float fA = 0, fB = 0;
    float fTimeLeft = 0;
};
