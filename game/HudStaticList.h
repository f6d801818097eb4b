// CHudStaticList: a texture static that owns a row of colour buttons, named
// by its section's "buttons" list (an empty name leaves an empty slot). Opened
// and closed as a whole; the kinds decide how presses and hovering act.
#pragma once

#include "engine/DynArray.h"
#include "game/HudColorButton.h"

class CHudStaticList : public CHudStatic {
public:
    static constexpr float kListSlide = 0.3f;
    static constexpr float kButtonSlide = 0.15f;

    CHudStaticList(CConfig& config, const char* section);
    ~CHudStaticList() override;

    // The size or index a press chose, or 0.
    virtual int Click(int button, float x, float y) = 0;
    virtual void Hover(float x, float y) = 0;

    void ShowList();
    void HideList();
    // Button i, or null for an empty or missing slot.
    CHudColorButton* Button(int i) const { return i >= 0 && i < buttons.count ? buttons[i] : nullptr; }

    bool bVisible = false;
    COwningArray<CHudColorButton> buttons;
};
