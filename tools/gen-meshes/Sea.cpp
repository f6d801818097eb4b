// Wooden ships: lofted hulls with sheer and a fine bow, decks, castles, oars,
// masts, yards and sails bent by the wind.
#include "Models.h"

#include <algorithm>

namespace {

// Describes a hull to the three functions below, which take t from 0 at the stern to 1 at the bow.
// Both ships fill it by position, so the order of the fields matters. fineness must be above zero,
// because HalfWidth divides by it.
struct HullShape {
    float length;
    float beam;
    float depth;    // keel below the deck
    float deck;     // deck height at midships
    float sheer;    // rise of the deck toward the ends
    float fineness; // share of the length from the widest point to the bow
    float transom;  // stern width as a share of the beam
};

// The width grows along a quarter sine from the transom to the widest point, then closes along a
// quarter circle to the bow. For a galley, with fineness 0.32 and transom 0.45, the widest point
// is at t = 0.68; at t = 0.34 the share is 0.45 + 0.55 * 0.707 = 0.84.
float HalfWidth(const HullShape& h, float t)
{
    float widest = 1 - h.fineness;
    float w;
    if (t < widest)
        w = h.transom + (1 - h.transom) * std::sin(t / widest * kPi / 2);
    else {
        // s runs from 0 at the widest point to 1 at the bow. The max guards the root against a
        // value just below zero from rounding.
        float s = (t - widest) / h.fineness;
        w = std::sqrt(std::max(0.0f, 1 - s * s));
    }
    // The lower limit keeps the bow a narrow edge instead of letting both sides fall together.
    return std::max(0.012f, w * h.beam / 2);
}

// A parabola with its lowest point at t = 0.45, a little aft of midships, and a steeper branch
// toward the bow. A galley's deck is 0.08 there, about 0.12 at the stern and about 0.16 at the
// bow.
float DeckHeight(const HullShape& h, float t)
{
    float s = (t - 0.45f) * 2;
    return h.deck + h.sheer * s * s * (t > 0.45f ? 1.3f : 1.0f);
}

// Level up to t = 0.82, then a straight rise that takes away 65 percent of the depth at the bow.
// It is measured from the midships deck height, so sheer does not lift the keel.
float KeelHeight(const HullShape& h, float t)
{
    float rise = t > 0.82f ? (t - 0.82f) / 0.18f * 0.65f : 0;
    return h.deck - h.depth * (1 - rise);
}

// Hull sides and bottom (texture v runs from the rail down to the keel) and the deck.
void BuildHull(const HullShape& h, MeshBuilder& hull, MeshBuilder& deck)
{
    // 19 sections from stern to bow, each of 2 * half + 1 = 13 points running from the rail at -x
    // under the keel to the rail at +x. The index arithmetic below relies on this layout.
    const int sections = 18, half = 6;
    std::vector<std::vector<V3>> pts;
    for (int i = 0; i <= sections; ++i) {
        float t = static_cast<float>(i) / sections;
        float z = (t - 0.5f) * h.length;
        float w = HalfWidth(h, t), top = DeckHeight(h, t), bottom = KeelHeight(h, t);
        std::vector<V3> ring;
        for (int k = 0; k <= 2 * half; ++k) {
            float th = -kPi / 2 + kPi * static_cast<float>(k) / (2 * half);
            float c = std::cos(th);
            // Fuller near the waterline, a V toward the keel.
            float x = w * std::sin(th) * (1 - 0.15f * c * c);
            float y = top - (top - bottom) * std::pow(c, 1.4f);
            ring.push_back({x, y, z});
        }
        pts.push_back(ring);
    }
    MeshBuilder sides;
    // The direction handed to Grid points away from the centreline and, below y = 0, also
    // downward, which settles the side on which the normals lie.
    sides.Grid(pts, 1, 1, [](V3 p) { return V3{p.x, 0.3f * p.y, 0}; });
    for (std::size_t i = 0; i < sides.vertices.size(); ++i) {
        // Recovers section and point from the vertex number, so it depends on Grid storing one
        // vertex per point, row by row. Vertex 30 is section 2, point 4.
        int r = static_cast<int>(i) / (2 * half + 1), c = static_cast<int>(i) % (2 * half + 1);
        float t = static_cast<float>(r) / sections;
        float top = DeckHeight(h, t), bottom = KeelHeight(h, t);
        // u follows the real length, so planks keep their size on longer ships instead of being
        // stretched.
        sides.vertices[i].u = (t - 0.5f) * h.length * 1.2f;
        sides.vertices[i].v = (top - pts[r][c].y) / std::max(0.01f, top - bottom);
    }
    hull.Append(sides);
    // Transom: a flat stern filled from the rail line.
    {
        const std::vector<V3>& ring = pts.front();
        V3 mid{0, (ring.front().y + KeelHeight(h, 0)) / 2, ring.front().z};
        // The stern gets vertices of its own with normals straight aft. Sharing those of the sides
        // would shade the edge as if it were round.
        int m = hull.Add({mid, {0, 0, -1}, 0.5f, 0.5f});
        // Taken after the centre vertex has been added and counted from the whole mesh, so the fan
        // also works if hull already holds other geometry.
        int first = static_cast<int>(hull.vertices.size());
        for (const V3& p : ring)
            hull.Add({p, {0, 0, -1}, 0.5f + p.x, 0.5f + p.y});
        for (int k = 0; k < 2 * half; ++k)
            hull.Triangle(m, first + k, first + k + 1);
        // The rail line closes the top.
        hull.Triangle(m, first + 2 * half, first);
    }
    // Deck following the sheer.
    std::vector<std::vector<V3>> d;
    for (int i = 0; i <= sections; ++i) {
        float t = static_cast<float>(i) / sections;
        // Slightly narrower than the hull and 0.005 below the rail, so the edge of the deck does
        // not coincide with the top of the sides.
        float z = (t - 0.5f) * h.length, w = HalfWidth(h, t) * 0.98f, y = DeckHeight(h, t) - 0.005f;
        std::vector<V3> row;
        for (int k = 0; k <= 4; ++k)
            row.push_back({-w + 2 * w * static_cast<float>(k) / 4, y, z});
        d.push_back(row);
    }
    MeshBuilder sheet;
    sheet.Grid(d, 1, 1, [](V3) { return V3{0, 1, 0}; });
    for (std::size_t i = 0; i < sheet.vertices.size(); ++i) {
        // Texture coordinates come from the position, three repeats per unit, so the deck pattern
        // has the same scale on every ship size.
        sheet.vertices[i].u = sheet.vertices[i].p.x * 3;
        sheet.vertices[i].v = sheet.vertices[i].p.z * 3;
    }
    deck.Append(sheet);
}

// A sail through four corners, bellied along its normal.
MeshBuilder Sail(V3 a, V3 b, V3 c, V3 d, V3 belly)
{
    // The corners go round the outline: a to b is the upper edge, d to c the lower one. Points are
    // interpolated between the two edges and then moved by belly.
    std::vector<std::vector<V3>> g;
    const int n = 5;
    for (int r = 0; r <= n; ++r) {
        float v = static_cast<float>(r) / n;
        std::vector<V3> row;
        for (int k = 0; k <= n; ++k) {
            float u = static_cast<float>(k) / n;
            V3 top = a + (b - a) * u, bot = d + (c - d) * u;
            V3 p = top + (bot - top) * v;
            // Zero along the two side edges and fullest near the middle. The 0.1 keeps some curve
            // in the upper and lower edges: sin(0.1) is about 0.1 at the top, and the bottom has
            // about 0.21.
            float bulge = std::sin(u * kPi) * std::sin(v * kPi * 0.9f + 0.1f);
            row.push_back(p + belly * bulge);
        }
        g.push_back(row);
    }
    MeshBuilder sheet;
    // The side the normals fall on does not matter, because TwoSided adds the other face.
    sheet.Grid(g);
    MeshBuilder both;
    both.TwoSided(sheet);
    return both;
}

// A triangular lateen sail hung from a slanted yard.
MeshBuilder LateenSail(V3 low, V3 high, V3 foot, V3 belly)
{
    // A four-cornered sail with an upper edge only 2 percent of the yard long, which reads as a
    // triangle. The side from high to low lies along the yard, and the foot is the loose corner.
    return Sail(high, high + (low - high) * 0.02f, foot, low, belly);
}

} // namespace

// The hull comes first, and everything else is placed by asking HalfWidth and DeckHeight for the
// spot, so fittings follow a changed HullShape. z / L + 0.5 turns a position along the ship back
// into their t. Expects size 1 to 4.
Model Galley(int size)
{
    Model m;
    float L = 0.92f * static_cast<float>(size);
    HullShape h{L, 0.26f + 0.035f * static_cast<float>(size), 0.22f + 0.03f * static_cast<float>(size),
                0.08f, 0.05f, 0.32f, 0.45f};
    MeshBuilder& hull = m.Get("hull", "gal_hull.jpg");
    MeshBuilder& deck = m.Get("deck", "gal_deck.jpg");
    BuildHull(h, hull, deck);
    // The name "rig" matters: MakeWreck breaks and tears parts called that. Oars, ram and guns go
    // with it because they share this mesh.
    MeshBuilder& wood = m.Get("rig", "gal_wood.jpg");
    // The ram at the bow, at the waterline.
    wood.Cylinder({0, -0.08f, L * 0.46f}, {0, -0.06f, L * 0.5f + 0.12f}, 0.04f, 0.005f, 8, true);
    // Oars on both sides, blades in the water.
    int oars = 2 * size + 1;
    for (int side = -1; side <= 1; side += 2)
        for (int i = 0; i < oars; ++i) {
            // Spreads the oars evenly over 62 percent of the length. Size 1 has three, at -0.31 L,
            // 0 and 0.31 L.
            float z = (static_cast<float>(i) / static_cast<float>(std::max(1, oars - 1)) - 0.5f) * L * 0.62f;
            float w = HalfWidth(h, z / L + 0.5f);
            V3 lock{side * w, DeckHeight(h, z / L + 0.5f) - 0.01f, z};
            V3 blade{side * (w + 0.36f), -0.05f, z - 0.06f};
            wood.Cylinder(lock, blade, 0.008f, 0.008f, 5, false);
            // The blade's centre is 0.03 beyond the end of the shaft and its half length is 0.04,
            // so the two overlap by 0.01.
            wood.Box(blade + V3{side * 0.03f, 0, 0}, {0.04f, 0.004f, 0.015f});
        }
    // Fighting castles and bow guns on the larger galleys.
    if (size >= 3) {
        // The centre is 0.05 above the deck but the half height is 0.06, which sinks the castle
        // slightly and leaves no gap beneath it.
        deck.Box({0, DeckHeight(h, 0.08f) + 0.05f, -L * 0.4f}, {HalfWidth(h, 0.1f) * 0.9f, 0.06f, L * 0.08f}, 3);
        for (int g = -1; g <= 1; g += 2)
            wood.Cylinder({0.05f * g, DeckHeight(h, 0.9f) + 0.03f, L * 0.35f},
                          {0.05f * g, DeckHeight(h, 0.9f) + 0.03f, L * 0.45f}, 0.015f, 0.012f, 6, true);
    }
    if (size == 4)
        deck.Box({0, DeckHeight(h, 0.85f) + 0.04f, L * 0.33f}, {HalfWidth(h, 0.85f) * 0.9f, 0.05f, L * 0.06f}, 3);
    // One lateen mast, two on the great galleass; a lone small boat has a short one.
    int masts = size == 4 ? 2 : 1;
    MeshBuilder& sail = m.Get("sail", "gal_sail.jpg");
    for (int k = 0; k < masts; ++k) {
        // A single mast stands forward of midships. With two, the first is aft at -0.12 L and the
        // second forward at 0.25 L; the second is also 0.12 shorter.
        float z = masts == 1 ? L * 0.12f : (k ? L * 0.25f : -L * 0.12f);
        float tall = 0.35f + 0.13f * static_cast<float>(size) - 0.12f * static_cast<float>(k);
        float base = DeckHeight(h, z / L + 0.5f);
        wood.Cylinder({0, base, z}, {0, base + tall, z}, 0.018f, 0.01f, 6, true);
        // The yard slants from a low end toward the bow to a high end aft, above the masthead. It
        // passes the mast at about 0.69 of the mast's height.
        V3 low{0, base + tall * 0.3f, z + L * 0.22f}, high{0, base + tall * 1.05f, z - L * 0.2f};
        wood.Cylinder(low, high, 0.008f, 0.006f, 5, false);
        V3 foot{0, base + 0.06f, z - L * 0.02f};
        // The sail lies in the plane x = 0, so its belly has to point sideways.
        sail.Append(LateenSail(low, high, foot, {0.07f, 0, 0}));
    }
    return m;
}

// Follows the same plan as Galley: hull first, then fittings placed through HalfWidth and
// DeckHeight. Upper decks go into the hull part, so a wreck dents them but does not tear them.
Model SailShip(int size)
{
    Model m;
    float L = 0.9f * static_cast<float>(size);
    HullShape h{L, 0.3f + 0.05f * static_cast<float>(size), 0.24f + 0.035f * static_cast<float>(size),
                0.1f + 0.015f * static_cast<float>(size), 0.06f, 0.36f, 0.62f};
    MeshBuilder& hull = m.Get("hull", "sail_hull.jpg");
    MeshBuilder& deck = m.Get("deck", "sail_deck.jpg");
    BuildHull(h, hull, deck);
    MeshBuilder& wood = m.Get("rig", "sail_wood.jpg");
    MeshBuilder& canvas = m.Get("sail", "sail_canvas.jpg");
    // Quarterdeck and forecastle.
    if (size >= 2) {
        // One width is used for the whole box, taken near its middle, with a 5 percent margin to
        // stay within the rails.
        float w = HalfWidth(h, 0.12f) * 0.95f;
        hull.Box({0, DeckHeight(h, 0.1f) + 0.05f, -L * 0.37f}, {w, 0.06f, L * 0.12f}, 2);
    }
    if (size >= 3)
        hull.Box({0, DeckHeight(h, 0.86f) + 0.04f, L * 0.32f}, {HalfWidth(h, 0.86f) * 0.92f, 0.045f, L * 0.07f}, 2);
    // Bowsprit.
    float bowY = DeckHeight(h, 1.0f);
    wood.Cylinder({0, bowY - 0.02f, L * 0.42f}, {0, bowY + 0.12f, L * 0.5f + 0.22f}, 0.012f, 0.006f, 6, true);
    // The first two corners are the same point near the tip of the bowsprit, which makes this sail
    // a triangle.
    canvas.Append(Sail({0, bowY + 0.11f, L * 0.5f + 0.2f}, {0, bowY + 0.11f, L * 0.5f + 0.2f},
                       {0, bowY + 0.02f, L * 0.38f}, {0, bowY + 0.3f, L * 0.34f}, {0.04f, 0, 0}));
    int masts = size == 1 ? 1 : size == 2 ? 2 : 3;
    // One row per mast count and one column per mast, as a share of L from midships, positive
    // toward the bow. The zeros only fill up the shorter rows.
    const float places[3][3] = {{0.1f, 0, 0}, {0.22f, -0.18f, 0}, {0.27f, 0.02f, -0.25f}};
    for (int k = 0; k < masts; ++k) {
        float z = L * places[masts - 1][k];
        // The first of several masts is cut to 0.9 and the third to 0.8. At size 3 that gives
        // 0.945, 1.05 and 0.84.
        float tall = (0.45f + 0.2f * static_cast<float>(size)) * (k == 0 && masts > 1 ? 0.9f : 1.0f) *
                     (k == 2 ? 0.8f : 1.0f);
        float base = DeckHeight(h, z / L + 0.5f);
        wood.Cylinder({0, base, z}, {0, base + tall, z}, 0.02f, 0.008f, 6, true);
        // Square sails on yards, narrower toward the top.
        int tiers = size >= 3 ? 3 : 2;
        for (int s = 0; s < tiers; ++s) {
            // Tiers start a quarter of the mast apart and are 0.23 of it high, leaving a small gap
            // between sails. The third one ends at 0.98, just under the masthead.
            float y0 = base + tall * (0.25f + 0.25f * static_cast<float>(s));
            float y1 = y0 + tall * 0.23f;
            float w0 = (0.22f + 0.05f * static_cast<float>(size)) * (1 - 0.22f * static_cast<float>(s));
            float w1 = w0 * 0.82f;
            // The yard reaches 0.02 past the sail on each side. It sits between mast and sail,
            // which hangs slightly further forward and bellies toward the bow.
            wood.Cylinder({-w1 - 0.02f, y1, z + 0.02f}, {w1 + 0.02f, y1, z + 0.02f}, 0.007f, 0.007f, 5, true);
            canvas.Append(Sail({-w1, y1, z + 0.03f}, {w1, y1, z + 0.03f}, {w0, y0, z + 0.03f}, {-w0, y0, z + 0.03f},
                               {0, 0, 0.06f}));
        }
        // A flag at the top.
        canvas.Append(Sail({0, base + tall, z}, {0, base + tall, z - 0.12f}, {0, base + tall - 0.06f, z - 0.12f},
                           {0, base + tall - 0.06f, z}, {0.01f, 0, 0}));
    }
    // Gun muzzles along the sides.
    for (int side = -1; side <= 1; side += 2)
        for (int i = 0; i < 2 * size + 1; ++i) {
            // Guns are spread from t = 0.2 to 0.8, clear of the narrow ends: at size 1 they are at
            // 0.2, 0.5 and 0.8.
            float t = 0.2f + 0.6f * static_cast<float>(i) / static_cast<float>(2 * size);
            float w = HalfWidth(h, t), y = DeckHeight(h, t) - 0.05f, z = (t - 0.5f) * L;
            wood.Cylinder({side * (w - 0.01f), y, z}, {side * (w + 0.05f), y, z}, 0.012f, 0.011f, 6, true);
        }
    return m;
}
