// gen-menudata <game folder> [data-src folder]: every picture of the menu
// library under menudata\ : the two title backdrops, the main menu's six
// alpha-blended buttons with their masks, the hand cursor, the About and
// message boxes, and the options, play, network and session-list dialogs with
// their outline masks and button strips. The skin is brass and dark steel
// with sea-blue glass; labels are cut into the metal. Buttons of the
// dialogs are painted over their own dialog's face, since they are copied
// onto it without blending.
#include "Paint.h"

#include <platform/types.h>
#include <wlynxjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;
using namespace menudata;

namespace {

// Titles and main-menu labels use the serif face, dialogs the sans. Strip starts from kSmall for
// buttons under 36 px high and may reduce its own copy further.
const Font kTitle{"DejaVu Serif", 26, true};
const Font kLabel{"DejaVu Sans", 14, true};
const Font kSmall{"DejaVu Sans", 12, true};
const Font kMenu{"DejaVu Serif", 27, true};

// Glass takes these in pairs, the light colour at the top and the deep one at the bottom. The Lit
// pair on the next line marks the focused state.
const Rgb kDeepSea = Hex(0x06243A), kLightSea = Hex(0x2B7FA6);
const Rgb kDeepLit = Hex(0x0A4A66), kLightLit = Hex(0x6FD0F0);
// Upper and lower colours of the gradient that Raised runs through the letters.
const Rgb kGold = Hex(0xFFE9A8), kGoldDark = Hex(0xC58E2E);

// ---------------------------------------------------------------- dialogs

struct Face {
    // Both members have the same size, so a pixel of the picture and its outline value share
    // coordinates.
    Canvas picture;
    Mask outline; // 1 inside
};

// A dialog plate: brass rim with rivets around a brushed steel face, and the
// title on a small brass plaque.
Face DialogFace(int w, int h, const char* title, float r = 30)
{
    Face f{Canvas(w, h), Mask(w, h)};
    // The shape starts one pixel in from the picture's edge. The outermost row and column have
    // distance 0.5 or more and therefore always count as outside.
    Sdf outer = RoundBox(1, 1, w - 1.0f, h - 1.0f, r);
    // The face lies 14 px inside the rim. Its radius shrinks by 12 but not below 4, so r = 30
    // gives 18 and the About box with r = 2 gives 4.
    Sdf inner = RoundBox(15, 15, w - 15.0f, h - 15.0f, std::max(4.0f, r - 12));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.outline.at(x, y) = outer(static_cast<float>(x), static_cast<float>(y)) <= 0 ? 1.0f : 0.0f;
    // The rim beyond the outline's edge stays rim-coloured, so a region a
    // pixel larger than the shape never shows black.
    Fill(f.picture, [](float, float) { return -1.0f; }, [&](float x, float y) { return Brass(x, y, 0, static_cast<float>(h)) * 0.55f; });
    // Only a quarter of the height is passed as the span, and Brass clamps beyond it. On a 540 px
    // dialog the rim darkens down to y 135 and keeps its darkest shade from there on.
    Fill(f.picture, outer, [&](float x, float y) { return Brass(x, y, 0, static_cast<float>(h) * 0.25f); });
    Bevel(f.picture, outer, 6, 0.9f);
    Fill(f.picture, inner, [&](float x, float y) { return Steel(x, y, 15, h - 15.0f); });
    // The negative strength makes the steel look set into the brass.
    Bevel(f.picture, inner, 4, -0.8f);
    // A faint vignette darkens the face towards its corners.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // dx and dy run from -1 to 1 across the plate. In a corner the weighted squares add up
            // to 1.1, are limited to 1, and darken the face by 25 percent.
            const float dx = (x - w / 2.0f) / (w / 2.0f), dy = (y - h / 2.0f) / (h / 2.0f);
            if (inner(static_cast<float>(x), static_cast<float>(y)) < 0)
                f.picture.at(x, y) = f.picture.at(x, y) * (1.0f - 0.25f * std::min(1.0f, dx * dx * 0.5f + dy * dy * 0.6f));
        }
    // Rivets begin past the rounded corner and stop before the next one. With w = 600 and r = 30
    // they sit at 38, 96 and so on up to 560. The second loop does the same down the sides.
    for (float x = r + 8; x < w - r - 4; x += 58) {
        Rivet(f.picture, x, 8, 2.6f);
        Rivet(f.picture, x, h - 8.0f, 2.6f);
    }
    for (float y = r + 8; y < h - r - 4; y += 58) {
        Rivet(f.picture, 8, y, 2.6f);
        Rivet(f.picture, w - 8.0f, y, 2.6f);
    }
    // A null title leaves out the plaque and its rivets.
    if (title) {
        // The plaque is 28 px wider than the text on either side, which leaves room for the rivets
        // 12 px from its ends.
        const int tw = TextWidth(title, kTitle) + 56;
        const float x0 = (w - tw) / 2.0f, x1 = x0 + tw;
        Sdf plaque = RoundBox(x0, 26, x1, 66, 10);
        // The plaque's shadow has to come before the plaque, which then covers all but its lower
        // and right edges.
        Fill(f.picture, RoundBox(x0 + 2, 29, x1 + 3, 70, 10), [](float, float) { return Hex(0x000000); }, 0.5f);
        Fill(f.picture, plaque, [&](float x, float y) { return Brass(x, y, 26, 66); });
        Bevel(f.picture, plaque, 3, 0.8f);
        Rivet(f.picture, x0 + 12, 46, 2.4f);
        Rivet(f.picture, x1 - 12, 46, 2.4f);
        Engraved(f.picture, title, kTitle, w / 2.0f, 46, Align::Centre);
    }
    return f;
}

// A label of the setups, cut into the steel.
void Label(Canvas& c, const char* text, float ax, float cy, Align align = Align::Right, float depth = 0.9f)
{
    // A light ink is passed in place of Engraved's dark default, since the steel below is dark
    // itself.
    Engraved(c, text, kLabel, ax, cy, align, Hex(0xC8B890), depth);
}

// The thin brass rule under a setup's title.
void TitleRule(Canvas& c)
{
    // Three pixels high with a radius of 1.5, so both ends are fully round.
    Fill(c, RoundBox(60, 92, c.w - 60.0f, 95, 1.5f), [&](float x, float y) { return Brass(x, y, 92, 95); });
}

void SaveOutline(const fs::path& file, const Mask& m)
{
    // The outline holds only 0 and 1, so the file is pure black and white without grey edges.
    SaveMaskBmp(file, m, [](float v) { return v > 0.5f ? 255 : 0; });
}

// Push and Choice are drawn alike; Strip has no case of its own for either. Lamp and Check are
// round and use two strips, off and on. Arrow replaces the text with a triangle, and Bar is a
// gauge without a frame.
enum class Look { Push, Choice, Lamp, Check, Arrow, Bar };

// One strip of a dialog button drawn over the face under it.
void Strip(Canvas& c, int y0, int w, int h, Look look, int state, const std::string& text, bool left)
{
    const float fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y0 + h);
    // The strip number is the state: 0 at rest, 1 focused, 2 pressed. For Lamp and Check, 1 means
    // switched on instead.
    const bool focused = state == 1, pressed = state == 2;
    const float push = pressed ? 1.0f : 0.0f;
    if (look == Look::Lamp || look == Look::Check) {
        // A round lens in a brass bezel: off is dark glass, on glows.
        const float cx = w / 2.0f, cy = fy0 + h / 2.0f, r = std::min(w, h) / 2.0f - 1.5f;
        // The lens is built from the back forwards: shadow, bezel, bevel, glass. For a 41 px
        // button r is 19, which leaves a small margin for the shadow.
        Fill(c, Circle(cx + 1, cy + 2, r), [](float, float) { return Hex(0x000000); }, 0.5f);
        Fill(c, Circle(cx, cy, r), [&](float x, float y) { return Brass(x, y, cy - r, cy + r); });
        Bevel(c, Circle(cx, cy, r), 3, 0.8f);
        const bool on = state == 1;
        const Rgb deep = look == Look::Lamp ? Hex(0x062E12) : Hex(0x0A2030);
        const Rgb lit = look == Look::Lamp ? Hex(0x7CFF9A) : Hex(0x8FE4FF);
        // The lens is 5 px smaller in radius, and that ring is what remains visible of the brass.
        Sdf lens = Circle(cx, cy, r - 5);
        Fill(c, lens, [&](float x, float y) {
            // t grows from a point to the upper left of the centre, so the bright spot sits where
            // the light comes from. A lit lens starts white there and reaches its full colour at t
            // = 0.625.
            const float t = std::clamp(std::hypot(x - cx + r * 0.25f, y - cy + r * 0.3f) / (r * 1.2f), 0.0f, 1.0f);
            return on ? Lerp(Hex(0xFFFFFF), lit, std::min(1.0f, t * 1.6f)) * (1 - 0.35f * t)
                      : Lerp(Lerp(deep, Hex(0x6A7A88), 0.35f), deep, t);
        });
        Bevel(c, lens, 2.5f, -0.7f);
        if (look == Look::Check && on) {
            Mask tick(c.w, c.h);
            for (int y = y0; y < y0 + h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The tick is laid out in units of the radius, so it scales with the button.
                    const float px = (x + 0.5f - cx) / r, py = (y + 0.5f - cy) / r;
                    // Distance from the line py = px + 0.5, the short arm; the next line uses py =
                    // 0.25 - px for the long one. Dividing by 1.41, about the root of 2, turns the
                    // difference into a true distance. The lines cross at (-0.125, 0.375), which
                    // lies in both arms' ranges, so the arms join.
                    const float d1 = std::fabs((px + 0.45f) - (py - 0.05f)) / 1.41f;
                    const float d2 = std::fabs((px + 0.1f) + (py - 0.35f)) / 1.41f;
                    // The limit of 0.09 on either side makes a stroke of about 3.4 px for r = 19.
                    const bool arm1 = px > -0.5f && px < -0.08f && d1 < 0.09f;
                    const bool arm2 = px > -0.14f && px < 0.5f && d2 < 0.09f;
                    tick.at(x, y) = arm1 || arm2 ? 1.0f : 0.0f;
                }
            // The tick is made of whole pixels, and a blur of one pixel softens its stairs.
            Blur(tick, 1);
            Tint(c, tick, Hex(0x0C2A10), 0.9f);
        }
        // Round looks end here, before the rectangular body is drawn.
        return;
    }
    const float inset = look == Look::Bar ? 0 : 1.5f;
    // When pressed, the top edge moves down 1 px and the bottom edge half a pixel, so the plate
    // sinks and gets slightly flatter. The radius is limited by the height too, so low buttons
    // keep a sensible shape.
    Sdf body = RoundBox(inset, fy0 + inset + push, w - inset, fy1 - inset + push * 0.5f, std::min(9.0f, h / 2.5f));
    Sdf glass = RoundBox(inset + 4, fy0 + inset + 4 + push, w - inset - 4, fy1 - inset - 4 + push * 0.5f,
                         std::min(6.0f, h / 3.5f));
    if (look == Look::Bar) {
        // The bar fills its slot: a lit gauge with notches every 20 px.
        Fill(c, RoundBox(0, fy0, static_cast<float>(w), fy1, 4), [&](float x, float y) {
            // The bar ignores the state, so its strips come out identical. It also has no inset,
            // and the gauge reaches the ends of its slot.
            Rgb g = Glass(x, y, fy0, fy1, Hex(0x0B3E5A), Hex(0x7FE0FF));
            // Columns 19, 39, 59 and so on are darkened, which gives ten notches on a 200 px bar.
            const int notch = static_cast<int>(x) % 20;
            return notch == 19 ? g * 0.55f : g;
        });
        return;
    }
    // The shadow weakens when pressed, as if the plate had moved closer to the face.
    Fill(c, RoundBox(inset + 1, fy0 + inset + 2, w - inset + 1, fy1 - inset + 2, 9), [](float, float) { return Hex(0x000000); }, pressed ? 0.2f : 0.45f);
    Fill(c, body, [&](float x, float y) { return Brass(x, y, fy0, fy1) * (pressed ? 0.85f : 1.0f); });
    Bevel(c, body, 2.5f, pressed ? -0.6f : 0.8f);
    // The pressed strip is also the chosen look: the glass glows amber.
    const Rgb deep = pressed ? Hex(0x4A2404) : focused ? kDeepLit : kDeepSea;
    const Rgb light = pressed ? Hex(0xFFB04A) : focused ? kLightLit : kLightSea;
    // The span handed to Glass is that of the glass, 4 px inside the strip, so the gloss starts at
    // its upper edge.
    Fill(c, glass, [&](float x, float y) { return Glass(x, y, fy0 + 4, fy1 - 4, deep, light); });
    Bevel(c, glass, 2, -0.6f);
    // The label or arrow shifts down along with the pressed plate.
    const float cy = fy0 + h / 2.0f + push;
    if (look == Look::Arrow) {
        // A dir of -1 mirrors px, so one triangle serves both directions.
        const float cx = w / 2.0f, s = std::min(w, h) * 0.2f, dir = left ? -1.0f : 1.0f;
        Mask a(c.w, c.h);
        for (int y = y0; y < y0 + h; ++y)
            for (int x = 0; x < w; ++x) {
                const float px = (x + 0.5f - cx) * dir, py = y + 0.5f - cy;
                // Inside where |py| is less than (s - px) * 0.9 and |px| is less than s. The tip
                // is at px = s and the base at -s. For a 28 x 30 button s is 5.6, so the arrow is
                // about 11 px long and 20 px high. Cover makes its edges smooth.
                const float d = std::max(std::fabs(py) - (s - px) * 0.9f, std::fabs(px) - s);
                a.at(x, y) = Cover(d);
            }
        Tint(c, a, Hex(0x000000), 0.6f, 1, 1);
        Tint(c, a, focused ? Hex(0xFFFFFF) : kGold, 1.0f);
        return;
    }
    if (!text.empty()) {
        Font f = h >= 36 ? kLabel : kSmall;
        // The label shrinks a pixel at a time until 7 px stay free at each side. Height 9 ends the
        // loop even if the text is still wider.
        while (TextWidth(text, f) > w - 14 && f.height > 9)
            --f.height;
        Raised(c, text, f, w / 2.0f, cy, Align::Centre, focused || pressed ? Hex(0xFFFFFF) : kGold,
               focused ? Hex(0xFFE7A0) : pressed ? Hex(0xFFF0D0) : kGoldDark, focused ? 0.25f : 0.0f);
    }
}

// A button picture: its strips stacked, each over the face under the button.
void Button(const fs::path& file, const Canvas& face, int x, int y, int w, int h, int strips, Look look,
            const std::string& text = {}, bool left = false)
{
    Canvas out(w, h * strips);
    // Taken once from the finished face, so the recess under the button has to be painted before
    // this call. The face itself is not changed.
    const Canvas under = face.Crop(x, y, w, h);
    for (int s = 0; s < strips; ++s) {
        // The face goes into the strip first, because rounded corners and soft shadows let it show
        // through.
        out.Paste(under, 0, s * h);
        // Strip paints on a canvas of just this strip, so its shadows and bevels are cut off at
        // the border and cannot run into the next state. A 100 x 41 button with 3 strips ends up
        // as 100 x 123.
        Canvas strip = out.Crop(0, s * h, w, h);
        Strip(strip, 0, w, h, look, s, text, left);
        out.Paste(strip, 0, s * h);
    }
    SaveJpeg(file, out, 94);
}

// A recess under every control so the buttons look seated in the face.
void Seat(Canvas& c, int x, int y, int w, int h, float radius = 10)
{
    // The slot is 3 px larger than the control on each side, so its dark rim stays visible around
    // the button.
    Recess(c, x - 3.0f, y - 3.0f, x + w + 3.0f, y + h + 3.0f, radius, 0.8f);
}

void Options(const fs::path& dir)
{
    // All positions are pixels in this picture. The rectangles given to Seat and Button belong
    // together, so moving a control means changing both, and its label as well.
    const int w = 600, h = 540;
    Face f = DialogFace(w, h, "OPTIONS");
    Canvas& c = f.picture;
    TitleRule(c);
    // Right-aligned labels end 10 px before their control: 205 here against 215 for the seat.
    Label(c, "Full Screen", 205, 145);
    Label(c, "Fun Shoot", 465, 145);
    Label(c, "Quality", 364, 191);
    Label(c, "Resolution", 221, 233);
    Label(c, "Sound quality", 288, 306);
    Label(c, "Effects", 257, 347);
    Label(c, "Music", 257, 386);
    Label(c, "Track", 257, 427);
    // A radius of about half the side makes the seat round, to match the lamp or tick in it.
    Seat(c, 215, 124, 41, 41, 20);
    Seat(c, 475, 124, 41, 41, 20);
    // One seat holds a whole group of choices. This one runs from 374 to 526, where High ends (451
    // + 75); the resolution seat below ends at 526 as well.
    Seat(c, 374, 176, 152, 30);
    Seat(c, 231, 218, 295, 30);
    Seat(c, 298, 291, 227, 30);
    // Rows with arrows seat everything from the left arrow at 267 to the end of the right one at
    // 529.
    Seat(c, 267, 332, 262, 30);
    Seat(c, 267, 371, 262, 30);
    Seat(c, 267, 412, 262, 30);
    Seat(c, 168, 456, 147, 41);
    Seat(c, 326, 456, 100, 41);
    // The bars' slots and the track title's field: flat, so the title's
    // background copy (3 px off the field) leaves no seam.
    Fill(c, RoundBox(297, 332, 497, 362, 3), [](float, float) { return Hex(0x0A0E14); });
    Fill(c, RoundBox(297, 371, 497, 401, 3), [](float, float) { return Hex(0x0A0E14); });
    Fill(c, RoundBox(295, 413, 507, 441, 3), [](float, float) { return Hex(0xB9C4BC); });
    // The face must be complete here, seats and slots included, and the buttons below crop from
    // this same canvas.
    SaveJpeg(dir / "normal.jpg", c, 94);
    SaveOutline(dir / "alpha.bmp", f.outline);

    Button(dir / "ok.jpg", c, 326, 456, 100, 41, 3, Look::Push, "OK");
    Button(dir / "cancel.jpg", c, 168, 456, 147, 41, 3, Look::Push, "Cancel");
    // An empty text and left = true give the arrow that points left; the right ones use the
    // defaults.
    Button(dir / "sndleft.jpg", c, 267, 332, 28, 30, 3, Look::Arrow, {}, true);
    Button(dir / "sndright.jpg", c, 501, 332, 28, 30, 3, Look::Arrow);
    Button(dir / "musleft.jpg", c, 267, 371, 28, 30, 3, Look::Arrow, {}, true);
    Button(dir / "musright.jpg", c, 501, 371, 28, 30, 3, Look::Arrow);
    Button(dir / "choosleft.jpg", c, 267, 412, 28, 30, 3, Look::Arrow, {}, true);
    Button(dir / "choosright.jpg", c, 501, 412, 28, 30, 3, Look::Arrow);
    // The gauge has exactly the rectangle of the dark slot filled above, between the arrow that
    // ends at 295 and the one that starts at 501.
    Button(dir / "sndvol.jpg", c, 297, 332, 200, 30, 3, Look::Bar);
    Button(dir / "musicvol.jpg", c, 297, 371, 200, 30, 3, Look::Bar);
    // Two strips, since a check is only off or on.
    Button(dir / "fullscreen.jpg", c, 215, 124, 41, 41, 2, Look::Check);
    Button(dir / "low.jpg", c, 374, 176, 75, 30, 3, Look::Choice, "Low");
    Button(dir / "high.jpg", c, 451, 176, 75, 30, 3, Look::Choice, "High");
    Button(dir / "640.jpg", c, 231, 218, 95, 30, 3, Look::Choice, "640x480");
    Button(dir / "800.jpg", c, 331, 218, 95, 30, 3, Look::Choice, "800x600");
    Button(dir / "1024.jpg", c, 431, 218, 95, 30, 3, Look::Choice, "1024x768");
    Button(dir / "11.jpg", c, 298, 291, 74, 30, 3, Look::Choice, "11 kHz");
    Button(dir / "22.jpg", c, 375, 291, 74, 30, 3, Look::Choice, "22 kHz");
    Button(dir / "44.jpg", c, 451, 291, 74, 30, 3, Look::Choice, "44 kHz");
}

void Play(const fs::path& dir)
{
    const int w = 600, h = 440;
    Face f = DialogFace(w, h, "NEW GAME");
    Canvas& c = f.picture;
    TitleRule(c);
    Label(c, "Opponent", 308, 140);
    Label(c, "Episode", 237, 226);
    Label(c, "Autoset Mode", 482, 307);
    // Covers both opponent buttons and the gap between them: 318 + 209 is 527, as is 426 + 101.
    Seat(c, 318, 125, 209, 29);
    // The four episodes share one seat of two rows. It ends at x 530 and y 251, the right and
    // lower edges of the last button.
    Seat(c, 247, 200, 283, 51);
    Seat(c, 492, 287, 39, 39, 19);
    Seat(c, 171, 370, 144, 40);
    Seat(c, 329, 370, 98, 40);
    SaveJpeg(dir / "normal.jpg", c, 94);
    SaveOutline(dir / "alpha.bmp", f.outline);
    Button(dir / "ok.jpg", c, 329, 370, 98, 40, 3, Look::Push, "OK");
    Button(dir / "cancel.jpg", c, 171, 370, 144, 40, 3, Look::Push, "Cancel");
    Button(dir / "human.jpg", c, 318, 125, 101, 29, 3, Look::Choice, "Human");
    Button(dir / "computer.jpg", c, 426, 125, 101, 29, 3, Look::Choice, "Computer");
    // At 25 px high these take the small font, and Strip shrinks any name wider than 126 px.
    Button(dir / "sail.jpg", c, 247, 200, 140, 25, 3, Look::Choice, "Age of Sail");
    Button(dir / "fantasy.jpg", c, 390, 200, 140, 25, 3, Look::Choice, "Fantasy World");
    Button(dir / "nova.jpg", c, 247, 226, 140, 25, 3, Look::Choice, "Super Nova");
    Button(dir / "space.jpg", c, 390, 226, 140, 25, 3, Look::Choice, "Space Battle");
    Button(dir / "autoset.jpg", c, 492, 287, 39, 39, 2, Look::Check);
}

void Network(const fs::path& dir)
{
    const int w = 600, h = 440;
    Face f = DialogFace(w, h, "NETWORK GAME");
    // A copy that receives the parts common to both versions of the dialog.
    Canvas base = f.picture;
    TitleRule(base);
    Label(base, "Player name", 292, 126);
    Label(base, "Local network", 212, 198, Align::Left);
    Label(base, "Internet", 490, 198);
    Label(base, "Host", 212, 332, Align::Left);
    Label(base, "Join", 490, 332);
    // The field gets a small radius to suit its 14 px height. The flat fill that follows covers
    // the slot's shading and leaves the 3 px rim around it.
    Seat(base, 302, 119, 218, 14, 4);
    Fill(base, RoundBox(302, 119, 520, 133, 2), [](float, float) { return Hex(0xD1D8D1); });
    // Four round seats for the lamps, at the same corners as the local, internet, join and
    // originate buttons below.
    for (auto [x, y] : {std::pair{164, 179}, {500, 179}, {500, 313}, {164, 313}})
        Seat(base, x, y, 38, 38, 19);
    Seat(base, 172, 370, 144, 40);
    Seat(base, 329, 370, 98, 40);
    // normal.jpg shows the server address field (Internet and join).
    Canvas withAddress = base;
    Label(withAddress, "Server address", 292, 258);
    Seat(withAddress, 302, 251, 218, 14, 4);
    Fill(withAddress, RoundBox(302, 251, 520, 265, 2), [](float, float) { return Hex(0xD1D8D1); });
    // This must follow the copy into withAddress. It adds the same label to base, but at a depth
    // of 0.35 and without a field, so it looks disabled.
    Label(base, "Server address", 292, 258, Align::Right, 0.35f);
    SaveJpeg(dir / "normal.jpg", withAddress, 94);
    SaveJpeg(dir / "normal1.jpg", base, 94);
    SaveOutline(dir / "alpha.bmp", f.outline);
    // The buttons are cut from base, yet they match both pictures: the two differ only around the
    // address row near y 258, and no button reaches that row.
    Button(dir / "ok.jpg", base, 329, 370, 98, 40, 3, Look::Push, "OK");
    Button(dir / "cancel.jpg", base, 172, 370, 144, 40, 3, Look::Push, "Cancel");
    Button(dir / "local.jpg", base, 164, 179, 38, 38, 2, Look::Lamp);
    Button(dir / "internet.jpg", base, 500, 179, 38, 38, 2, Look::Lamp);
    Button(dir / "join.jpg", base, 500, 313, 38, 38, 2, Look::Lamp);
    Button(dir / "originate.jpg", base, 164, 313, 38, 38, 2, Look::Lamp);

    // The session list.
    const int lw = 472, lh = 590;
    // The list is a separate, taller plate with its own outline.
    Face l = DialogFace(lw, lh, "GAMES FOUND");
    Recess(l.picture, 55, 82, 417, 503, 6, 1.0f);
    // The light area stops 2 px inside the slot, so the recess shows as a frame around it.
    Fill(l.picture, RoundBox(57, 84, 415, 501, 4), [](float, float) { return Hex(0xD1D8D1); });
    // These seats have the sizes of the Cancel and OK pictures above, 144 x 40 and 98 x 40.
    Seat(l.picture, 106, 523, 144, 40);
    Seat(l.picture, 264, 523, 98, 40);
    SaveJpeg(dir / "playlist.jpg", l.picture, 94);
    SaveOutline(dir / "playlist-alpha.bmp", l.outline);
}

// ---------------------------------------------------------------- main menu

// Desired alpha to the mask byte that reaches it after the loader's lift
// (16 and above rise by 64).
int MaskCode(float a)
{
    // Full alpha is 255, is stored as 191 and is lifted back to 255; 100 is stored as 36. Values
    // below 16 are not lifted and so are stored as they are.
    const int v = static_cast<int>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
    if (v < 16)
        return v;
    // Alphas from 16 to 79 cannot be reached exactly, as the lowest lifted value is 80. They are
    // all stored as 16: an alpha of 0.3 is 77 and shows as 80.
    return std::max(16, v - 64);
}

// A main-menu button: three 64-row strips of a brass-rimmed glass plate
// floating over the game, with a soft shadow, and a glow when focused.
void MenuButton(const fs::path& dir, const char* name, const char* text)
{
    // The strip is larger than the plate, which keeps 14 px free at the sides and 8 px above and
    // below for the shadow or glow.
    const int w = 315, h = 64;
    Canvas pic(w, h * 3);
    Mask mask(w, h * 3);
    for (int s = 0; s < 3; ++s) {
        const float y0 = static_cast<float>(s * h);
        const bool focused = s == 1, pressed = s == 2;
        // Moves plate, glass, rivets and text together. The shadow below does not use it, so a
        // pressed plate sinks towards a shadow that stays put.
        const float push = pressed ? 1.5f : 0.0f;
        Sdf plate = RoundBox(14, y0 + 8 + push, w - 14.0f, y0 + 56 + push, 16);
        Sdf glass = RoundBox(22, y0 + 15 + push, w - 22.0f, y0 + 49 + push, 10);
        // Shadow or glow outside the plate: colour and alpha.
        Mask outer(w, h * 3);
        // Only the rows of this strip are filled, in a mask made afresh for each state, so no glow
        // comes in from a neighbour. The shape sits 4 px lower than the resting plate.
        for (int y = s * h; y < (s + 1) * h; ++y)
            for (int x = 0; x < w; ++x)
                outer.at(x, y) = Cover(RoundBox(14, y0 + 12, w - 14.0f, y0 + 60, 16)(static_cast<float>(x), static_cast<float>(y)));
        // The focused glow spreads wider than the shadow.
        Blur(outer, focused ? 6 : 4);
        // The plate is painted on black. Its coverage is worked out separately further down, and
        // the two meet in the final loop.
        Canvas layer(w, h * 3);
        Fill(layer, plate, [&](float x, float y) { return Brass(x, y, y0 + 8, y0 + 56) * (pressed ? 0.85f : 1.0f); });
        Bevel(layer, plate, 3.5f, pressed ? -0.5f : 0.9f);
        Rivet(layer, 30, y0 + 32 + push, 3.2f);
        Rivet(layer, w - 30.0f, y0 + 32 + push, 3.2f);
        // The glass starts at 40 to stay clear of the rivets, which are centred 30 px from each
        // side.
        Sdf glassIn = RoundBox(40, y0 + 15 + push, w - 40.0f, y0 + 49 + push, 10);
        (void)glass;
        Fill(layer, glassIn, [&](float x, float y) {
            return Glass(x, y, y0 + 15, y0 + 49, focused || pressed ? kDeepLit : kDeepSea,
                         focused ? kLightLit : pressed ? Hex(0x3C9EC0) : kLightSea);
        });
        Bevel(layer, glassIn, 2.5f, -0.7f);
        // The text is set in a crop of the strip, so its centre line is 32 in each state and its
        // shadow and halo end at the strip's border.
        Canvas strip = layer.Crop(0, s * h, w, h);
        Raised(strip, text, kMenu, w / 2.0f, 32 + push, Align::Centre, focused ? Hex(0xFFFFFF) : kGold,
               focused ? Hex(0xFFDF8A) : kGoldDark, focused ? 0.3f : 0.0f);
        layer.Paste(strip, 0, s * h);
        const Rgb halo = focused ? Hex(0x9FE8FF) : Hex(0x000000);
        const float haloAlpha = focused ? 0.85f : 0.55f;
        for (int y = s * h; y < (s + 1) * h; ++y)
            for (int x = 0; x < w; ++x) {
                const float cov = Cover(plate(static_cast<float>(x), static_cast<float>(y)));
                // Shadow or glow counts only where the plate leaves room, so a, the sum of the
                // two, cannot exceed 1.
                const float o = outer.get(x, y) * haloAlpha * (1 - cov);
                const float a = cov + o;
                mask.at(x, y) = a;
                // The colour is the average of plate and halo weighted by their shares, divided by
                // a because the alpha is stored separately in the mask. With cov 0.5 and a full
                // shadow, o is 0.275 and a is 0.775. Where a is 0 the halo colour is kept, so JPEG
                // compression has no hard colour step at the edge of the glow.
                pic.at(x, y) = a > 0 ? (layer.at(x, y) * cov + halo * o) * (1 / a) : halo;
            }
    }
    SaveJpeg(dir / (std::string(name) + ".jpg"), pic, 95);
    SaveMaskBmp(dir / (std::string(name) + "_alpha.bmp"), mask, MaskCode);
}

// The title backdrops, drawn at 1024 x 768: a dusk sea with a fleet on the
// horizon, and deep space with a ringed planet.
void SeaBackdrop(const fs::path& file)
{
    const int w = 1024, h = 768;
    Canvas c(w, h);
    const int horizon = 430;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb p;
            if (y < horizon) {
                // 0 at the top and nearly 1 at the horizon. The power of 2.2 keeps the sky dark
                // for longer: halfway down, only about 22 percent of the orange is mixed in.
                const float t = static_cast<float>(y) / horizon;
                p = Lerp(Hex(0x0B1A33), Hex(0xD9855A), std::pow(t, 2.2f));
                // The noise runs slower along x than along y, which stretches the clouds sideways.
                const float cloud = Noise(x * 0.006f, y * 0.03f, 5) * 0.6f + Noise(x * 0.02f, y * 0.08f, 6) * 0.4f;
                // Only noise above 0.55 makes a cloud, and clouds get denser towards the horizon.
                p = Lerp(p, Hex(0x3A2A3E), std::max(0.0f, cloud - 0.55f) * 1.4f * (0.3f + t));
                // A soft glow centred at x 700 and y 410, 20 px above the horizon.
                const float sun = std::exp(-std::pow((x - 700.0f) / 160, 2) - std::pow((y - horizon + 20.0f) / 90, 2));
                p = Lerp(p, Hex(0xFFD9A0), sun * 0.8f);
            } else {
                const float t = static_cast<float>(y - horizon) / (h - horizon);
                p = Lerp(Hex(0x3A4A60), Hex(0x061425), std::pow(t, 0.6f));
                // Dividing by a term that grows with t gives perspective: a wave cell is about 10
                // px wide at the horizon and 60 px at the lower edge.
                const float wave = Noise(x * 0.02f / (0.2f + t), y * 0.25f / (0.15f + t), 7);
                p = p * (0.8f + 0.35f * wave);
                // The sun's reflection, centred on the same x 700. Its width grows from 60 to 320
                // px towards the viewer while it fades out.
                const float glitter = std::exp(-std::pow((x - 700.0f) / (60 + 260 * t), 2)) * (1 - t);
                // Only the brighter crests catch the light, which breaks the reflection into
                // sparkles.
                if (wave > 0.62f)
                    p = Lerp(p, Hex(0xFFD8A8), glitter * 0.9f);
            }
            c.at(x, y) = p;
        }
    // Silhouettes of ships on the horizon.
    auto ship = [&](float cx, float s) {
        // Visits just the box around the ship: 70 units to each side, 60 up and 2 px below the
        // horizon.
        for (int y = horizon - static_cast<int>(60 * s); y <= horizon + 2; ++y)
            for (int x = static_cast<int>(cx - 70 * s); x <= static_cast<int>(cx + 70 * s); ++x) {
                // u and v are ship units from the centre of the waterline, with v pointing up, so
                // the shapes below are the same for each size s.
                const float u = (x - cx) / s, v = (horizon - y) / s;
                // The half length is 60 at the deck, v = 10, and shrinks to about 50 at v = -2, so
                // bow and stern slope inwards.
                const bool hull = v < 10 && v > -2 && std::fabs(u) < 60 - (10 - v) * 0.8f;
                const bool mast = (std::fabs(u + 20) < 1.2f || std::fabs(u - 12) < 1.2f) && v < 58;
                // Square sails, three to a mast, narrowing upwards and bellied.
                auto sailOn = [&](float mastAt) {
                    for (float bottom : {16.0f, 30.0f, 42.0f}) {
                        // The sails span 16 to 28, 30 to 42 and 42 to 51.
                        const float top = bottom + (bottom < 40 ? 12.0f : 9.0f);
                        const float half = 15 - bottom * 0.18f;
                        // Zero at the lower and upper edge of the sail and 2 units in the middle.
                        // It widens the sail there and also pushes it slightly to one side.
                        const float belly = std::sin((v - bottom) / (top - bottom) * 3.14159f) * 2.0f;
                        if (v > bottom && v < top && std::fabs(u - mastAt - belly * 0.3f) < half + belly)
                            return true;
                    }
                    return false;
                };
                const bool sail = sailOn(-20) || sailOn(12);
                // Painting needs the bounds test, since the box of a ship near an edge may reach
                // outside the picture.
                if ((hull || mast || sail) && x >= 0 && x < w && y >= 0 && y < h)
                    c.at(x, y) = Lerp(c.at(x, y), Hex(0x120C14), 0.92f);
            }
    };
    ship(180, 1.0f);
    ship(330, 0.6f);
    ship(900, 0.8f);
    // The name goes on last, over the finished sky.
    Raised(c, "KELVOR", Font{"DejaVu Serif", 64, true}, w / 2.0f, 70, Align::Centre, kGold, kGoldDark, 0.25f);
    SaveJpeg(file, c, 90);
}

void SpaceBackdrop(const fs::path& file)
{
    const int w = 1024, h = 768;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A coarse and a finer noise make the violet clouds; only the part above 0.45 shows,
            // and the rest stays nearly black.
            const float n = Noise(x * 0.004f, y * 0.004f, 31) * 0.6f + Noise(x * 0.012f, y * 0.012f, 32) * 0.4f;
            Rgb p = Lerp(Hex(0x02030A), Hex(0x3A1A55), std::max(0.0f, n - 0.45f) * 1.6f);
            p = Lerp(p, Hex(0x1A5A7A), std::max(0.0f, Noise(x * 0.006f + 9, y * 0.006f, 33) - 0.6f) * 1.5f);
            // Hash gives each pixel its own value, so stars are single pixels. Above 0.9985 lie
            // about 0.15 percent, or some 1180 stars here, and how far the value exceeds the limit
            // sets the brightness.
            const float star = Hash(x, y, 34);
            if (star > 0.9985f)
                p = Lerp(p, Hex(0xFFFFFF), (star - 0.9985f) / 0.0015f);
            c.at(x, y) = p;
        }
    const float px = 760, py = 560, pr = 230;
    Fill(c, Circle(px, py, pr), [&](float x, float y) {
        const float lx = (x - px) / pr, ly = (y - py) / pr;
        // Light comes from the upper left: the centre gets 0.35, the upper left limb reaches 1 and
        // the lower right one falls to 0.
        const float lit = std::clamp(-(lx * 0.7f + ly * 0.7f) * 0.8f + 0.35f, 0.0f, 1.0f);
        // The first argument is fixed, so the bands follow the height on the disc. The inner noise
        // bends them a little.
        const float bands = Noise(0.5f, ly * 14 + Noise(lx * 3, ly * 3, 35), 36);
        return Lerp(Hex(0x0C1A30), Lerp(Hex(0x3C6E9A), Hex(0xC8D8E8), bands), lit);
    });
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Dividing by 0.28 flattens the ring as if seen from the side, and the share of u
            // added to v on the next line tilts it.
            const float u = (x - px) / 1.0f, v = (y - py) / 0.28f;
            const float r = std::hypot(u, v * 0.95f + u * 0.25f);
            // The far half of the ring is hidden where the planet's disc is in front. The near
            // half is painted across the planet, so this loop has to follow the Fill.
            const bool behind = v * 0.95f + u * 0.25f < 0 && std::hypot(x - px, y - py) < pr;
            if (r > 290 && r < 380 && !behind) {
                // Brightness swings about every 18 px of radius, giving roughly five bands between
                // 290 and 380.
                const float ring = 0.5f + 0.5f * std::sin(r * 0.35f);
                c.at(x, y) = Lerp(c.at(x, y), Hex(0xC8B898), 0.35f + 0.3f * ring);
            }
        }
    Raised(c, "KELVOR", Font{"DejaVu Serif", 64, true}, w / 2.0f, 70, Align::Centre, Hex(0xD8F4FF), Hex(0x5AA8D8), 0.3f);
    SaveJpeg(file, c, 90);
}

void About(const fs::path& dir)
{
    const int w = 424, h = 470;
    // Shown without an outline: square corners, so nothing shows beyond the rim.
    Face f = DialogFace(w, h, "KELVOR", 2);
    Canvas& c = f.picture;
    Raised(c, "A battle at sea and beyond", kLabel, w / 2.0f, 110, Align::Centre, kGold, kGoldDark);
    const char* lines[] = {"Place your fleet, then trade shots", "until one side has no ship afloat.",
                           "Four episodes: Age of Sail, Fantasy World,", "Super Nova and Space Battle.",
                           "Play the computer, a friend at this", "machine, or a captain on the network."};
    float y = 160;
    for (const char* line : lines) {
        Engraved(c, line, kSmall, w / 2.0f, y, Align::Centre, Hex(0xC8B890), 0.8f);
        y += 26;
    }
    Engraved(c, "Web pages", kLabel, w / 2.0f, 376, Align::Centre, Hex(0xC8B890), 0.9f);
    // Each pair is the left edge of a 106 px wide link box and the text centred in it.
    for (auto [x, t] : {std::pair{60, "kelvor.example"}, {258, "fleet.example"}}) {
        Recess(c, x + 0.0f, 398, x + 106.0f, 442, 8, 0.8f);
        Fill(c, RoundBox(x + 2.0f, 400, x + 104.0f, 440, 6), [&](float px, float py) { return Glass(px, py, 400, 440, kDeepSea, kLightSea); });
        // The font is fixed at 10 px, and nothing reduces it here as Strip does, so a longer text
        // needs a check against the box.
        Raised(c, t, Font{"DejaVu Sans", 10, true}, x + 53.0f, 420, Align::Centre, kGold, kGoldDark);
    }
    SaveJpeg(dir / "about.jpg", c, 94);
}

// The grey of a decoded JPEG's pixel (24-bit bottom-up .bmp bytes).
int DecodedGrey(const std::vector<BYTE>& bmp, int w, int h, int x, int y)
{
    // The header says where the pixels begin, lowest byte first, so the offset is read instead of
    // assumed.
    const std::size_t offset = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16);
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    // Takes the green byte. The picture is grey, so one channel is enough to tell zero from
    // non-zero.
    return bmp[offset + stride * static_cast<std::size_t>(h - 1 - y) + 3 * static_cast<std::size_t>(x) + 1];
}

std::vector<BYTE> Decode(const fs::path& file)
{
    auto* block = static_cast<const BYTE*>(GetMemoryBitmap(file.c_str()));
    // An empty vector tells the caller that decoding failed.
    if (!block)
        return {};
    // The file size in the bitmap header is the only length that comes with the block.
    const std::size_t size = block[2] | (block[3] << 8) | (block[4] << 16) | (std::size_t(block[5]) << 24);
    std::vector<BYTE> bytes(block, block + size);
    // The block came from the JPEG library and goes back to it, after the copy has been made.
    Jpeg_dll_free(const_cast<BYTE*>(block));
    return bytes;
}

// An outline as a JPEG in which only pixels outside the shape decode to
// exact black. The rounding of the transform leaves small values around an
// edge, so each 8 x 8 block that the edge crosses gets the inside grey
// (tried from dim to bright) that leaves its outside pixels at 0.
void SaveOutlineJpeg(const fs::path& file, const Mask& shape)
{
    // Rounded up so that partial blocks at the right and lower edges count: 588 x 320 gives 74 x
    // 40 blocks.
    const int w = shape.w, h = shape.h, bw = (w + 7) / 8, bh = (h + 7) / 8;
    // grey holds the value a block settled on and is meaningful only where good is 1.
    std::vector<int> grey(static_cast<std::size_t>(bw) * bh, 0), good(grey.size(), 0);
    auto compose = [&](int trial) {
        Canvas c(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t b = static_cast<std::size_t>(y / 8) * bw + x / 8;
                // Settled blocks keep their grey and the others take the trial value, so each
                // picture shows the progress so far. JPEG transforms brightness in separate 8 x 8
                // blocks, which is why one can be settled before the next.
                const int v = good[b] ? grey[b] : trial;
                c.at(x, y) = shape.get(x, y) > 0.5f ? Hex(0x010101) * static_cast<float>(v) : Hex(0x000000);
            }
        return c;
    };
    for (int trial = 2; trial <= 96; trial += 2) {
        // The outcome depends on the real encoder and decoder, so each trial goes through the
        // file, which is overwritten every time.
        SaveJpeg(file, compose(trial), 100);
        const std::vector<BYTE> bmp = Decode(file);
        // Without a decoded picture nothing can be judged. The loop stops and the file is still
        // written below from what is known.
        if (bmp.empty())
            break;
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx) {
                const std::size_t b = static_cast<std::size_t>(by) * bw + bx;
                if (good[b])
                    continue;
                // A block is clean when all its inside pixels decode to non-zero and all its
                // outside pixels to 0. The first pixel that disagrees ends both loops.
                bool clean = true;
                for (int y = by * 8; y < std::min(h, by * 8 + 8) && clean; ++y)
                    for (int x = bx * 8; x < std::min(w, bx * 8 + 8) && clean; ++x)
                        clean = (shape.get(x, y) > 0.5f) == (DecodedGrey(bmp, w, h, x, y) != 0);
                if (clean)
                    good[b] = 1, grey[b] = trial;
            }
    }
    // The file still holds the last trial, so it is written again from the settled greys. Blocks
    // that never came out clean get 48.
    SaveJpeg(file, compose(48), 100);
    const auto rough = std::count(good.begin(), good.end(), 0);
    // A ragged block is only reported; it does not add to the failure count.
    if (rough)
        std::fprintf(stderr, "gen-menudata: %s: %ld blocks of the outline may be ragged\n", file.c_str(),
                     static_cast<long>(rough));
}

// The message box: its outline is a JPEG, and only pixels that decode to
// exact black lie outside, so the outside is pure black and the rim colour
// runs a little past the outline.
void MessageBox(const fs::path& dir)
{
    const int w = 588, h = 320;
    Face f = DialogFace(w, h, "MESSAGE");
    Canvas& c = f.picture;
    // The slot for the message text; the light field on top leaves 2 px of it visible all round.
    Recess(c, 80, 112, 508, 206, 6, 1.0f);
    Fill(c, RoundBox(82, 114, 506, 204, 4), [](float, float) { return Hex(0xD6DAC9); });
    // The same rectangle as the OK button below, which is cut from this face.
    Seat(c, 244, 242, 98, 40);
    SaveJpeg(dir / "error.jpg", c, 94);
    SaveOutlineJpeg(dir / "error-alpha.jpg", f.outline);
    Button(dir / "ok.jpg", c, 244, 242, 98, 40, 3, Look::Push, "OK");
}

// A 32 x 32 pointing hand, .cur with the hot spot at the finger tip.
void HandCursor(const fs::path& file)
{
    const int n = 32;
    Mask shape(n, n), edge(n, n);
    auto inside = [](float x, float y) {
        // Above y = 3 the finger must also lie within 2.6 px of (12.5, 3.5), which rounds its tip.
        const bool finger = x >= 10 && x <= 15 && y >= 1 && y <= 18 && (y > 3 || std::hypot(x - 12.5f, y - 3.5f) <= 2.6f);
        const bool knuckles = x >= 15 && x <= 25 && y >= 10 && y <= 18;
        const bool palm = x >= 7 && x <= 25 && y >= 16 && y <= 27 && !(x < 9 && y > 24);
        const bool thumb = x >= 4 && x <= 10 && y >= 14 && y <= 22 && (x - 4) + (22 - y) > 2;
        return finger || knuckles || palm || thumb;
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            shape.at(x, y) = inside(x + 0.5f, y + 0.5f) ? 1.0f : 0.0f;
    // Grows the shape by one pixel in all eight directions. What edge has beyond shape becomes the
    // black rim, and get returns 0 outside the mask, so the border needs no special case.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float near = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    near = std::max(near, shape.get(x + dx, y + dy));
            edge.at(x, y) = near;
        }
    // ICONDIR, one entry, a 32-bit DIB of double height and the AND mask.
    std::vector<BYTE> b;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    // 4096 bytes of colour and 128 bytes of mask, one bit per pixel.
    const std::uint32_t xorBytes = n * n * 4, andBytes = n / 8 * n;
    put(0, 2), put(2, 2), put(1, 2);
    // Width, height, two zero bytes, then the hot spot (12, 1). In a cursor these two fields hold
    // the hot spot, where an icon has planes and bit depth.
    put(n, 1), put(n, 1), put(0, 1), put(0, 1), put(12, 2), put(1, 2);
    put(40 + xorBytes + andBytes, 4);
    // The image begins after the 6-byte directory and its single 16-byte entry.
    put(22, 4);
    put(40, 4), put(n, 4), put(2 * n, 4), put(1, 2), put(32, 2), put(0, 4), put(xorBytes + andBytes, 4);
    put(0, 4), put(0, 4), put(0, 4), put(0, 4);
    // The height is positive, so rows are stored from the bottom up, as are the mask rows below.
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
            const bool body = shape.get(x, y) > 0, rim = edge.get(x, y) > 0;
            const float shade = 1.0f - 0.25f * static_cast<float>(y) / n;
            const BYTE v = static_cast<BYTE>(255 * shade);
            // Body before rim, since edge includes the body as well. Both are opaque, and all
            // other pixels are fully transparent.
            if (body)
                put(0xFF000000u | (std::uint32_t(v) << 16) | (std::uint32_t(v) << 8) | v, 4);
            else if (rim)
                put(0xFF000000u, 4);
            else
                put(0, 4);
        }
    for (int y = n - 1; y >= 0; --y) {
        std::uint32_t bits = 0;
        // A set bit leaves the screen as it is, so it marks the pixels outside the rim. The
        // leftmost pixel is the highest bit.
        for (int x = 0; x < n; ++x)
            if (edge.get(x, y) == 0)
                bits |= 1u << (31 - x);
        // The highest byte goes first because the row reads from left to right; a single four-byte
        // put would reverse it. 32 pixels fill exactly 4 bytes, so the row needs no padding.
        put((bits >> 24) & 0xFF, 1), put((bits >> 16) & 0xFF, 1), put((bits >> 8) & 0xFF, 1), put(bits & 0xFF, 1);
    }
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-menudata <game folder> [data-src folder]\n");
        // Wrong usage returns 2, apart from the 1 that stands for failed output.
        return 2;
    }
    const fs::path root = fs::path(argv[1]) / "menudata";
    // The pictures are written straight into these folders, so they must exist first. Folders that
    // are already there are left alone.
    for (const char* sub : {"main", "options", "play", "network"})
        fs::create_directories(root / sub);
    const fs::path main = root / "main";
    SeaBackdrop(main / "pic1.jpg");
    SpaceBackdrop(main / "pic2.jpg");
    // File stem and label. MenuButton writes stem.jpg and stem_alpha.bmp for each.
    const char* buttons[][2] = {{"play", "Play"},       {"net", "Network"},   {"web", "About"},
                                {"options", "Options"}, {"return", "Return"}, {"leave", "Exit"}};
    for (auto& b : buttons)
        MenuButton(main, b[0], b[1]);
    HandCursor(main / "hand.cur");
    About(main);
    MessageBox(main);
    Options(root / "options");
    Play(root / "play");
    Network(root / "network");
    // Painting goes on after a counted failure, so one run reports as many as it can, and the exit
    // code tells the build at the end.
    return Failures() ? 1 : 0;
}
