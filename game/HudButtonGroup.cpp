/*
 * Builds a group's buttons from a config list and follows one left-button press from MouseDown to
 * MouseUp. MouseDown records the index and raises bPressHeld, Hover repaints the looks from that
 * flag as the pointer moves, and MouseUp reports the index only when the pointer is still over the
 * recorded button. Entries may be null, so code that uses a button tests its pointer first.
 */
#include "game/HudButtonGroup.h"

#include "engine/Config.h"

CHudButtonGroup::CHudButtonGroup(CConfig* config, const char* section)
{
    Load(config, section);
    const char* list = nullptr;
    // Without the key the group stays a plain picture with no buttons.
    if (!config->GetStringPtr(section, "buttons", &list) || !list)
        return;
    const int n = GetListCount(list);
    for (int i = 0; i < n; ++i) {
        char name[kConfigValueSize];
        GetListItem(name, list, i, "");
        CHudButton* button = nullptr;
        if (name[0]) {
            button = new CHudButton(config, name);
            button->look = bsNormal;
        }
        buttons.Append(button);
    }
}

CHudButtonGroup::~CHudButtonGroup()
{
    for (int i = 0; i < buttons.count; ++i)
        delete buttons[i];
    buttons.count = 0;
}

void CHudButtonGroup::Draw()
{
    CHudPicture::Draw();
    if (state == hsHidden)
        return;
    for (int i = 0; i < buttons.count; ++i) {
        CHudButton* b = buttons[i];
        if (!b)
            continue;
        // Show changes the state of a hidden button only, so repeating it each frame just brings
        // up those not yet shown.
        if (state == hsShown)
            b->Show(0.15f);
        b->Draw();
    }
}

int CHudButtonGroup::ButtonAt(float x, float y) const
{
    for (int i = 0; i < buttons.count; ++i)
        if (buttons[i] && buttons[i]->HitTest(x, y))
            return i;
    return -1;
}

int CHudButtonGroup::PressAt(int button, float x, float y, int look)
{
    const int i = button == 0 ? ButtonAt(x, y) : -1;
    if (i >= 0)
        buttons[i]->look = look;
    return i;
}

int CHudButtonGroup::MouseDown(int button, float x, float y)
{
    const int i = PressAt(button, x, y, bsPressed);
    if (i >= 0) {
        bPressHeld = true;
        iPressed = i;
    }
    return i;
}

int CHudButtonGroup::MouseUp(int button, float x, float y)
{
    if (button != 0)
        return -1;
    // Button() gives null for the initial index -1, so a release that no press came before ends in
    // -1.
    CHudButton* pressed = Button(iPressed);
    if (bPressHeld && pressed && pressed->HitTest(x, y)) {
        pressed->look = bsLit;
        bPressHeld = false;
        return iPressed;
    }
    // The pressed button keeps its look until the pointer moves.
    bPressHeld = false;
    return -1;
}

void CHudButtonGroup::Hover(float x, float y)
{
    for (int i = 0; i < buttons.count; ++i) {
        CHudButton* b = buttons[i];
        if (!b)
            continue;
        if (b->HitTest(x, y))
            b->look = bPressHeld ? bsPressed : bsLit;
        else
            b->look = bsNormal;
    }
}
