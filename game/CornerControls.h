// The four small screen controls at the left and right edges, drawn from the
// quarters of "control.jpg": the menu button, the rotation knob that turns the
// camera when dragged in a circle, the palette button and the chat button.
// Each has a drawn quad and a hit quad of the same corners (the knob's drawn
// quad turns, its hit quad does not). Owned by the application, which lays
// them out on device creation and draws them in its render pass; the input
// face asks the hit tests.
#pragma once

#include <platform/d3d.h>

#include <functional>

// One pre-transformed vertex: pixel position, depth, reciprocal w, diffuse and
// specular colour, one texture coordinate pair.
struct CornerVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};

enum CornerControl { ccMenu = 0, ccKnob = 1, ccPalette = 2, ccChat = 3 };

// What decides whether the controls react and show.
struct CornerConditions {
    bool hidden = false;    // the application's bCornerHidden
    bool quiet = false;     // the stored quiet flag of the last computer game
    bool placement = false; // the fleet is being placed by mouse
    bool local = false;     // a game on this machine
};

class CCornerControls {
public:
    static constexpr int kCount = 4;
    static constexpr int kVertices = 6;
    static constexpr float kDepth = 0.005f;
    static constexpr DWORD kWhite = 0xffffffff;

    // The quads for a W x H screen, their top edge `top` pixels down.
    void Layout(float top, float width, float height);

    // Whether a control reacts at all under these conditions.
    static bool Active(int control, const CornerConditions& c);
    // Whether the render pass draws it (the menu button reacts in games on
    // this machine, but is not shown there).
    static bool Drawn(int control, const CornerConditions& c);

    // The hit test of the menu, palette or chat button: true while the point
    // is strictly inside; leaving it clears the hover.
    bool Hit(int control, int x, int y, const CornerConditions& c);
    // The knob, on a press and on every move: with the left button held over
    // it (or while its drag runs) the drag flag is set and a circular motion
    // about its centre turns the drawn quad and the camera.
    // `turnCamera` takes the arrow code and the amount of the camera's turn.
    using CameraTurn = std::function<void(int code, float amount)>;
    bool HitKnob(int x, int y, bool leftHeld, bool& knobDrag, const CornerConditions& c,
                 const CameraTurn& turnCamera);

    // The palette's next mode: 0 own fleet, 1 enemy fleet, 2 hidden.
    int NextPaletteMode();

    // Drawn quads 0..3, hit quads 4..7.
    CornerVertex quads[2 * kCount][kVertices] = {};
    bool hover[kCount] = {};
    int knobLastX = 0, knobLastY = 0;
    bool knobPrevHeld = false;
    int paletteCounter = 0;

private:
    bool Inside(int control, int x, int y) const;
    // The hover result shared by every control.
    bool Hover(int control, bool inside);
    void TurnKnob(float angle);
};

// The turn of a knob dragged from `last` to `now` about `centre`: the angle in
// radians and the arrow code that turns the camera (0 for none). Rounding
// never takes the angle outside acos's range.
struct KnobTurn {
    float angle;
    int code;
};
KnobTurn KnobTurnBetween(float cx, float cy, float lastX, float lastY, float nowX, float nowY);

// Which cursor the pointer shows, by the game state and what lies under it.
enum CursorKind { ckArrow = 0, ckKnob, ckAim, ckRefusal };

struct CursorSituation {
    int state = 0;
    bool overKnob = false;
    int board = 0;      // PickResult: 0 none, 1 own, 2 enemy
    bool marked = true; // the cell under the pointer carries a hit or a miss
};
CursorKind ChooseCursor(const CursorSituation& s);

class CObjectManager;
// The two arena borders take the colour of their board: green at the own
// board's centre line (x 6), red at the enemy's (x 17).
void TintArenaBorders(CObjectManager& objects);
