// HudTypes: the values every HUD widget shares: how far it is shown, the
// edge it slides from, and the look of a button or palette slot.
#pragma once

enum HudShowState : int {
    hsSlidingOut = 0,
    hsJustHidden = 1,   // the slide-out ended; hidden at the next draw
    hsHidden = 2,       // not drawn; every widget starts here
    hsSlidingIn = 3,
    hsJustShown = 4,    // the slide-in ended; shown at the next draw
    hsShown = 5,
};

// Read from "style" as a sum of names, so the values are flags in form only.
enum HudStyle : int {
    hsLeft = 0,
    hsRight = 1,
    hsTop = 2,
    hsBottom = 3,
    hsEmergent = 4,
};

enum HudButtonState : int {
    bsLit = 0,
    bsPressed = 1,
    bsHover = 2,        // texture statics only
    bsNormal = 3,
    bsAbsent = 4,
};
