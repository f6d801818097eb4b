// CHudButtonGroup: a row of picture buttons (the "buttons" list of its
// section; an empty name keeps its index with no button) that turns mouse
// presses and releases into button indices. A release counts only on the
// button that took the press.
#pragma once

#include "engine/DynArray.h"
#include "game/HudButton.h"

class CHudButtonGroup : public CHudPicture {
public:
    CHudButtonGroup(CConfig* config, const char* section);
    ~CHudButtonGroup() override;

    void Draw() override;
    // The index of the button hit, or -1; only the left button (0) counts.
    virtual int MouseDown(int button, float x, float y);
    virtual int MouseUp(int button, float x, float y);
    virtual void Hover(float x, float y);

    // The first button the point hits, in index order, or -1.
    int ButtonAt(float x, float y) const;
    // The left button's press gives the button hit that look; its index or -1.
    int PressAt(int button, float x, float y, int look);
    CHudButton* Button(int i) const { return i >= 0 && i < buttons.count ? buttons[i] : nullptr; }

    CDynArray<CHudButton*> buttons;
    bool bPressHeld = false;
    int iPressed = -1;
};
