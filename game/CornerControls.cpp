/*
 * Lays out four textured quads, tests the pointer against them and turns knob drags into camera
 * turns. Layout() has to run first, because the hit tests and the knob's centre are read from the
 * second half of quads, which stays still while TurnKnob() rotates the drawn copy. Hit() and
 * HitKnob() ask Active() and Inside(), then finish in Hover(), which keeps the hover flags. The
 * cursor choice and the border tint are free functions that use none of this state.
 */
#include "game/CornerControls.h"

#include "game/GameState.h"
#include "game/ObjectManager.h"
#include "scene/SceneObject.h"
#include "scene/StaticObject.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

struct Placement {
    float left, right;  // fractions of the width
    int row;            // 0: the first row below the top offset, 1: the second
    float u0, u1, v0, v1;
};

// Menu and palette on the right edge, knob and chat on the left; the texture
// quarters keep a thin margin so that no neighbour bleeds in.
constexpr Placement kPlacements[CCornerControls::kCount] = {
    {0.874f, 0.999f, 1, 0.001f, 0.499f, 0.001f, 0.499f},
    {0.0f, 0.125f, 0, 0.501f, 0.999f, 0.001f, 0.499f},
    {0.874f, 0.999f, 0, 0.001f, 0.499f, 0.501f, 0.999f},
    {0.0f, 0.125f, 1, 0.501f, 0.999f, 0.501f, 0.999f},
};

constexpr int kArrowLeft = 0xCB;
constexpr int kArrowRight = 0xCD;

void Normalise(float& x, float& y)
{
    const float l2 = x * x + y * y;
    // A vector no longer than about 0.001 is left as it is, which avoids dividing by zero when the
    // pointer is on the centre.
    if (l2 > 0.000001f) {
        const float l = std::sqrt(l2);
        x /= l;
        y /= l;
    }
}

} // namespace

void CCornerControls::Layout(float top, float width, float height)
{
    // The edge follows the height alone. At 1024 x 768 it is 127.5 pixels against a width of about
    // 128, so the controls are nearly square on a 4:3 screen; row 1 then starts 127.5 pixels below
    // top.
    const float e = height * 0.166015625f;
    for (int i = 0; i < kCount; ++i) {
        const Placement& p = kPlacements[i];
        const float l = p.left * width, r = p.right * width;
        const float t = top + p.row * e, b = t + e;
        // Two triangles: top-left, top-right, bottom-left; top-right, bottom-right, bottom-left.
        const CornerVertex corners[kVertices] = {
            {l, t, kDepth, 1.0f, kWhite, kWhite, p.u0, p.v0}, {r, t, kDepth, 1.0f, kWhite, kWhite, p.u1, p.v0},
            {l, b, kDepth, 1.0f, kWhite, kWhite, p.u0, p.v1}, {r, t, kDepth, 1.0f, kWhite, kWhite, p.u1, p.v0},
            {r, b, kDepth, 1.0f, kWhite, kWhite, p.u1, p.v1}, {l, b, kDepth, 1.0f, kWhite, kWhite, p.u0, p.v1},
        };
        std::copy(std::begin(corners), std::end(corners), quads[i]);
        // Both copies start out equal, so a new layout also undoes any turn of the drawn knob.
        std::copy(std::begin(corners), std::end(corners), quads[kCount + i]);
    }
}

bool CCornerControls::Active(int control, const CornerConditions& c)
{
    if (c.hidden || c.quiet)
        return false;
    if (control == ccPalette && c.placement)
        return false;
    if (control == ccChat && c.local)
        return false;
    return true;
}

bool CCornerControls::Drawn(int control, const CornerConditions& c)
{
    if (c.hidden || c.quiet)
        return false;
    if (control == ccMenu || control == ccChat)
        return !c.local;
    return !c.placement;
}

bool CCornerControls::Inside(int control, int x, int y) const
{
    // The hit quad's corners: vertex 0 is the top left, vertex 4 the bottom right.
    const CornerVertex* q = quads[kCount + control];
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The comparisons are strict, so before Layout() the all-zero quads contain no point.
    return fx > q[0].x && fx < q[4].x && fy > q[0].y && fy < q[4].y;
}

// Keeps the flag while the pointer is inside. The first call after it leaves turns both quads
// white again; later calls find the flag clear and leave the vertices alone.
bool CCornerControls::Hover(int control, bool inside)
{
    if (inside) {
        hover[control] = true;
        return true;
    }
    if (hover[control]) {
        for (CornerVertex* q : {quads[control], quads[kCount + control]})
            for (int i = 0; i < kVertices; ++i)
                q[i].diffuse = q[i].specular = kWhite;
        hover[control] = false;
    }
    return false;
}

bool CCornerControls::Hit(int control, int x, int y, const CornerConditions& c)
{
    // The range test comes before control is used as an array index. The knob is refused here
    // because HitKnob() handles its drag.
    if (control < 0 || control >= kCount || control == ccKnob || !Active(control, c))
        return false;
    return Hover(control, Inside(control, x, y));
}

KnobTurn KnobTurnBetween(float cx, float cy, float lastX, float lastY, float nowX, float nowY)
{
    float ux = lastX - cx, uy = lastY - cy;
    float vx = nowX - cx, vy = nowY - cy;
    Normalise(ux, uy);
    Normalise(vx, vy);
    // Normalised vectors can still give a dot product a hair beyond 1.
    const float dot = std::clamp(ux * vx + uy * vy, -1.0f, 1.0f);
    const float angle = std::fabs(std::acos(dot));
    // The sign gives the direction. With y pointing down, a drag about (0, 0) from (1, 0) to (0,
    // 1) has cross 1 and returns about -1.571 with the right arrow.
    const float cross = ux * vy - uy * vx;
    if (cross < 0.0f)
        return {angle, kArrowLeft};
    if (cross > 0.0f)
        return {-angle, kArrowRight};
    // A zero cross product means no motion around the centre, a point on the centre or exactly
    // opposite points. No direction can be told, so code 0 makes the caller ignore the angle.
    return {angle, 0};
}

void CCornerControls::TurnKnob(float angle)
{
    // The centre comes from the hit quad, which never turns, so it does not drift as rotations add
    // up in the drawn corners.
    const CornerVertex* hit = quads[kCount + ccKnob];
    const float cx = (hit[0].x + hit[4].x) * 0.5f, cy = (hit[0].y + hit[4].y) * 0.5f;
    const float c = std::cos(angle), s = std::sin(angle);
    for (CornerVertex& v : quads[ccKnob]) {
        const float x = v.x - cx, y = v.y - cy;
        // An angle of -pi/2 takes the offset (1, 0) to (0, 1), the same way as the drag that
        // produced it.
        v.x = cx + x * c + y * s;
        v.y = cy - x * s + y * c;
    }
}

bool CCornerControls::HitKnob(int x, int y, bool leftHeld, bool& knobDrag, const CornerConditions& c,
                              const CameraTurn& turnCamera)
{
    if (!Active(ccKnob, c))
        return false;
    const bool inside = Inside(ccKnob, x, y);
    // Once begun, a drag goes on outside the knob while the button is held. knobDrag is only set
    // here; clearing it is up to the caller.
    if ((inside || knobDrag) && leftHeld) {
        knobDrag = true;
        const CornerVertex* hit = quads[kCount + ccKnob];
        const float cx = (hit[0].x + hit[4].x) * 0.5f, cy = (hit[0].y + hit[4].y) * 0.5f;
        // Without knobPrevHeld, a new press would be measured from where the previous one ended
        // and the knob would jump.
        if ((x != knobLastX || y != knobLastY) && knobPrevHeld) {
            const KnobTurn turn = KnobTurnBetween(cx, cy, static_cast<float>(knobLastX),
                                                  static_cast<float>(knobLastY), static_cast<float>(x),
                                                  static_cast<float>(y));
            if (turn.code != 0) {
                TurnKnob(turn.angle);
                // The code carries the direction, so the amount is a plain magnitude: a quarter
                // turn of 1.571 gives about 0.524. An empty std::function would throw if called.
                if (turnCamera)
                    turnCamera(turn.code, std::fabs(turn.angle) / 3.0f);
            }
        }
    }
    if (leftHeld) {
        knobLastX = x;
        knobLastY = y;
    }
    knobPrevHeld = leftHeld;
    return Hover(ccKnob, inside || knobDrag);
}

int CCornerControls::NextPaletteMode()
{
    // Starting from 0, successive calls return 1, 2, 0.
    paletteCounter = (paletteCounter + 1) % 3;
    return paletteCounter;
}

CursorKind ChooseCursor(const CursorSituation& s)
{
    // The order of the tests sets the priority: placement overrides everything, and the knob hides
    // a board behind it.
    if (s.state == gsPlacement)
        return ckArrow;
    if (s.overKnob)
        return ckKnob;
    if (s.board == coNone)
        return ckArrow;
    // Aiming needs an unmarked cell on the board being shot at in this turn; any other board cell
    // gets the refusal cursor.
    if (!s.marked && ((s.state == gsMyTurn && s.board == coEnemy) || (s.state == gsEnemyTurn && s.board == coOwn)))
        return ckAim;
    return ckRefusal;
}

void TintArenaBorders(CObjectManager& objects)
{
    for (int i = 0; i < objects.ObjectCount(); ++i) {
        CSceneObject* o = objects.ObjectAt(i);
        // dynamic_cast also yields null for a null object, so visualName is read only from a real
        // static object.
        if (!dynamic_cast<CStaticObject*>(o) || strcasecmp(o->visualName, "border.ogf") != 0)
            continue;
        // Both 6 and 17 are exact as floats, so equality works for borders placed at just these
        // values; others keep their colour.
        if (o->position.x == 6.0f)
            o->material.diffuse = {0.0f, 1.0f, 0.0f, 1.0f};
        else if (o->position.x == 17.0f)
            o->material.diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    }
}
