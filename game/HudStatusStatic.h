// CHudStatusStatic: the plate of the timed status message (the win and lose
// texts): shown with a message for some seconds, then it hides itself.
#pragma once

#include "game/HudStatic.h"

class CHudStatusStatic : public CHudStatic {
public:
    static constexpr float kSlideTime = 0.3f;
    static constexpr float kTextSize = 0.04f;
    static constexpr DWORD kTextColor = 0xFFFFEA00;

    CHudStatusStatic(CConfig& config, const char* section);
    ~CHudStatusStatic() override = default;
    void Update() override;

    // An empty text is ignored.
    void ShowMessage(const char* text, float seconds);
    void HideMessage();

    char szMessage[256] = {};
    float fTimeLeft = 0.0f;
};
