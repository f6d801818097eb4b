#include "game/HudStaticList.h"

CHudStaticList::CHudStaticList(CConfig& config, const char* section)
{
    Load(config, section);
    char list[kConfigValueSize] = {};
    if (!config.GetString(section, "buttons", list))
        return;
    const int n = GetListCount(list);
    for (int i = 0; i < n; ++i) {
        char item[kConfigValueSize];
        const char* name = GetListItem(item, list, i, "");
        CHudColorButton* button = nullptr;
        if (*name) {
            button = new CHudColorButton(config, name);
            button->eLook = bsNormal;
        }
        buttons.Append(button);
    }
}

CHudStaticList::~CHudStaticList() = default;

void CHudStaticList::ShowList()
{
    bVisible = true;
    // The slots come back with the list: a slot still on its way out after
    // the last close starts in again instead of staying away for good.
    for (CHudColorButton* b : buttons) {
        if (!b || b->showState == hsShown || b->showState == hsSlidingIn || b->showState == hsJustShown)
            continue;
        b->showState = hsHidden;
        b->Show(kButtonSlide);
    }
    Show(kListSlide);
}

void CHudStaticList::HideList()
{
    for (CHudColorButton* b : buttons)
        if (b)
            b->Hide(kButtonSlide);
    bVisible = false;
    Hide(kListSlide);
}
