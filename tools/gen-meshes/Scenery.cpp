// Water, sky, islands, planets, asteroids, the arena border, gulls and shots.
#include "Models.h"

#include <algorithm>

// Finds a part by name with a linear search and adds it when there is none. The texture counts
// only on that first call; a later call with the same name returns the existing mesh and ignores
// the argument. Model builders hold several of the returned references while calling Get again,
// which works because push_back on a deque leaves references to its elements valid. A vector here
// would leave them dangling.
MeshBuilder& Model::Get(const std::string& name, const std::string& texture)
{
    for (Part& p : parts)
        if (p.name == name)
            return p.mesh;
    parts.push_back({name, texture, {}});
    return parts.back().mesh;
}

// Builds the wreck from a copy, part by part, and leaves the source model as it was. Breaking,
// denting and tearing work in the ship's own upright coordinates, so they come before the tilt;
// the height limit for masts would mean something else on a tilted mesh. Everything random comes
// from Hash, so the same model, style and seed give the same wreck.
Model MakeWreck(const Model& model, const WreckStyle& s, int seed)
{
    Model w;
    Frame tilt = Frame::Rotate(s.pitch, 0, s.roll, {0, -s.sink, 0});
    for (const Part& p : model.parts) {
        // Cuts at the first dot, so "gal_hull.jpg" becomes "gal_hull_burnt.jpg". A name without a
        // dot is kept whole and gets the ending appended.
        std::string tex = p.texture.substr(0, p.texture.find('.')) + "_burnt.jpg";
        MeshBuilder mesh = p.mesh;
        // These names are matched literally against those the ship builders pass to Get. Renaming
        // a part there quietly stops it from breaking and tearing here.
        bool rigging = p.name == "rig" || p.name == "sail" || p.name == "panel";
        // Masts and panels break: cut to part of their height and bent over.
        if (rigging)
            mesh.Transform([&](V3 v) {
                // Below 0.15 nothing moves; above it the height shrinks to 55 percent and x shifts
                // by half of what remains. A point at y = 0.55 comes down to 0.15 + 0.4 * 0.55 =
                // 0.37 and leans over by 0.11.
                float y = v.y > 0.15f ? 0.15f + (v.y - 0.15f) * 0.55f : v.y;
                return V3{v.x + (y - 0.15f > 0 ? (y - 0.15f) * 0.5f : 0), y, v.z};
            });
        // Dents: a seeded push along the normal.
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            Vertex& v = mesh.vertices[i];
            // Positions are sorted into cells of 1/12 unit, and the vertices of one cell share one
            // hash value. A dent therefore takes in a whole patch instead of roughening each
            // vertex by itself. The push goes inward and stays below s.dent.
            int qx = static_cast<int>(v.p.x * 12), qy = static_cast<int>(v.p.y * 12), qz = static_cast<int>(v.p.z * 12);
            v.p = v.p - v.n * (s.dent * Hash(seed + qx, qy, qz));
        }
        // A triangle is dropped as a whole when its hash falls below the tear share, so indices
        // stay in groups of three. Its vertices remain in the buffer, which keeps the other
        // indices valid.
        if (rigging && s.tear > 0) {
            std::vector<std::uint16_t> kept;
            for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
                if (Hash(seed, static_cast<int>(t), 7) >= s.tear)
                    kept.insert(kept.end(), mesh.indices.begin() + static_cast<long>(t),
                                mesh.indices.begin() + static_cast<long>(t) + 3);
            mesh.indices = kept;
        }
        MeshBuilder placed;
        placed.Append(mesh, tilt);
        // Added directly instead of through Get, giving one output part for each input part in the
        // same order.
        w.parts.push_back({p.name, tex, placed});
    }
    return w;
}

// A flat square at y = 0, centred on the origin, with (cells + 1) points along each side. cells
// divides the coordinates, so it must be at least 1.
MeshBuilder Water(float size, int cells, float repeat)
{
    std::vector<std::vector<V3>> g;
    for (int r = 0; r <= cells; ++r) {
        std::vector<V3> row;
        for (int c = 0; c <= cells; ++c)
            row.push_back({(static_cast<float>(c) / cells - 0.5f) * size, 0, (static_cast<float>(r) / cells - 0.5f) * size});
        g.push_back(row);
    }
    MeshBuilder b;
    b.Grid(g, repeat, repeat, [](V3) { return V3{0, 1, 0}; });
    return b;
}

// Builds a full sphere of 16 bands or a dome of 10, row by row from the lowest ring up, then joins
// neighbouring rows. The dome starts at -0.12 radians, about 7 degrees below the horizon.
MeshBuilder SkyDome(float radius, bool full)
{
    MeshBuilder b;
    int rings = full ? 16 : 10;
    int base = 0;
    for (int j = 0; j <= rings; ++j) {
        // A hemisphere reaches a little below the horizon, so no gap shows at the edge.
        float phi = full ? kPi * static_cast<float>(j) / rings - kPi / 2
                         : -0.12f + (kPi / 2 + 0.12f) * static_cast<float>(j) / rings;
        // 33 columns for 32 segments: the last one lies on the first but carries the end value of
        // u, so the picture does not run backward across the seam.
        for (int i = 0; i <= 32; ++i) {
            float th = 2 * kPi * static_cast<float>(i) / 32;
            V3 d{std::cos(phi) * std::sin(th), std::sin(phi), std::cos(phi) * std::cos(th)};
            // Seen from inside: normals point in; v runs from the horizon (bottom of the picture) up.
            float v = full ? 1 - static_cast<float>(j) / rings : 1 - static_cast<float>(j) / rings;
            b.Add({d * radius, d * -1.0f, static_cast<float>(i) / 32 * (full ? 2.0f : 1.0f), v});
        }
    }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < 32; ++i) {
            // Rows are 33 vertices long, so a + 33 is the vertex above a and a + 34 the one above
            // a + 1. Changing the column count means changing 33 and 34 along with it.
            int a = base + j * 33 + i;
            b.Quad(a, a + 1, a + 34, a + 33);
        }
    return b;
}

// A height field of 17 x 17 points: a dome falling off from the centre, roughened by hashes and
// pushed below y = 0 at its rim so that the square edge of the grid lies under water.
MeshBuilder Island(int seed, float radius, float height)
{
    std::vector<std::vector<V3>> g;
    const int n = 16;
    for (int r = 0; r <= n; ++r) {
        std::vector<V3> row;
        for (int c = 0; c <= n; ++c) {
            float x = (static_cast<float>(c) / n - 0.5f) * 2, z = (static_cast<float>(r) / n - 0.5f) * 2;
            float d = std::sqrt(x * x + z * z);
            // Integer division gives blocks of 2 x 2 points one coarse value; the second term
            // varies from point to point. Together they stay below 0.55, so the dome is scaled by
            // 0.75 to 1.3 and a peak can rise above height.
            float bumps = 0.35f * Hash(seed, c / 2, r / 2) + 0.2f * Hash(seed + 1, c, r);
            // The dome ends at d = 1, while the slope into the water starts at 0.85. At d = 1 only
            // the slope is left: -2.5 * 0.15 = -0.375. That drop does not grow with height.
            float y = height * std::max(0.0f, 1 - d * d) * (0.75f + bumps) - 2.5f * std::max(0.0f, d - 0.85f);
            // One stretch factor per row, from 1 to below 1.2, makes the coast uneven along x.
            row.push_back({x * radius * (1 + 0.2f * Hash(seed, r, 9)), y, z * radius});
        }
        g.push_back(row);
    }
    MeshBuilder b;
    b.Grid(g, 1, 1, [](V3) { return V3{0, 1, 0}; });
    // Texture by height: sand at the shore, grass above, rock at the top.
    for (Vertex& v : b.vertices) {
        v.u = v.p.x / radius * 2;
        // Ground at or below the water gets v = 1 and anything at height or above gets 0. radius
        // and height are divisors here, so neither may be zero.
        v.v = 1 - std::clamp(v.p.y / height, 0.0f, 1.0f);
    }
    return b;
}

// Three stacked tubes, each starting where the one below ends. The v values are then rewritten
// over the total height of 4.1, so a change to the top must be carried into that divisor.
MeshBuilder Lighthouse()
{
    MeshBuilder b;
    b.Cylinder({0, 0, 0}, {0, 3.2f, 0}, 0.45f, 0.3f, 16, true, 1);
    b.Cylinder({0, 3.2f, 0}, {0, 3.7f, 0}, 0.36f, 0.36f, 16, true, 1);
    b.Cylinder({0, 3.7f, 0}, {0, 4.1f, 0}, 0.4f, 0.05f, 16, false, 1);
    // The tower's stripes come from the texture's v.
    for (Vertex& v : b.vertices)
        v.v = 1 - v.p.y / 4.1f;
    return b;
}

// Scales each vertex of an ellipsoid along its direction from the centre. The normals are set
// afterwards to that same direction, an approximation that ignores the slopes between lumps.
MeshBuilder Asteroid(int seed, float radius)
{
    MeshBuilder b;
    b.Sphere({0, 0, 0}, {radius, radius * 0.8f, radius * 1.1f}, 14, 9, 2, 1);
    for (Vertex& v : b.vertices) {
        V3 d = Normalize(v.p);
        // Each component of d lies in -1 to 1 and becomes a cell from 0 to 6. As qz stays below 7,
        // qy * 7 + qz gives each pair its own number. Directions in one cell share a factor
        // between 0.75 and 1.1 and move as one lump.
        int qx = static_cast<int>((d.x + 1) * 3), qy = static_cast<int>((d.y + 1) * 3), qz = static_cast<int>((d.z + 1) * 3);
        float bump = 0.75f + 0.35f * Hash(seed, qx, qy * 7 + qz);
        v.p = v.p * bump;
    }
    // Normals of the lumpy shape.
    for (Vertex& v : b.vertices)
        v.n = Normalize(v.p);
    return b;
}

MeshBuilder Planet(float radius)
{
    MeshBuilder b;
    b.Sphere({0, 0, 0}, {radius, radius, radius}, 40, 20);
    return b;
}

MeshBuilder Ring(float inner, float outer)
{
    MeshBuilder sheet;
    std::vector<std::vector<V3>> g;
    for (int r = 0; r <= 1; ++r) {
        std::vector<V3> row;
        float rad = r ? outer : inner;
        // 49 points for 48 segments; the last repeats the first to close the circle.
        for (int i = 0; i <= 48; ++i) {
            float a = 2 * kPi * static_cast<float>(i) / 48;
            row.push_back({rad * std::cos(a), 0, rad * std::sin(a)});
        }
        g.push_back(row);
    }
    sheet.Grid(g, 8, 1, [](V3) { return V3{0, 1, 0}; });
    MeshBuilder b;
    b.TwoSided(sheet);
    return b;
}

MeshBuilder Station()
{
    MeshBuilder b;
    std::vector<std::vector<V3>> rings;
    // The first section is built again at i = 32, which closes the wheel without asking Loft for
    // end caps. The 8 points within a section are not repeated, because closed rings wrap.
    for (int i = 0; i <= 32; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / 32;
        V3 c{6 * std::cos(a), 0, 6 * std::sin(a)};
        std::vector<V3> ring;
        for (int k = 0; k < 8; ++k) {
            float t = 2 * kPi * static_cast<float>(k) / 8;
            V3 radial = Normalize(c);
            ring.push_back(c + radial * (0.6f * std::cos(t)) + V3{0, 0.6f * std::sin(t), 0});
        }
        rings.push_back(ring);
    }
    b.Loft(rings, true, false, false, 0.5f, 1);
    for (int s = 0; s < 4; ++s) {
        float a = kPi / 2 * static_cast<float>(s);
        // The spokes need no caps: they start inside the hub and end at 5.5, just past the tube's
        // inner edge at 6 - 0.6 = 5.4.
        b.Cylinder({0, 0, 0}, {5.5f * std::cos(a), 0, 5.5f * std::sin(a)}, 0.2f, 0.2f, 8, false);
    }
    b.Cylinder({0, -1.5f, 0}, {0, 1.5f, 0}, 1.1f, 1.1f, 16, true, 1);
    return b;
}

MeshBuilder Border()
{
    // A rail of floats around a 10 x 10 board, centred on the board.
    MeshBuilder b;
    // The board reaches 5 from its centre, so the rail runs 0.08 outside it. A side is 10.16 long
    // and its floats stand 1.016 apart.
    const float e = 5.08f;
    const V3 corners[4] = {{-e, 0, -e}, {e, 0, -e}, {e, 0, e}, {-e, 0, e}};
    for (int i = 0; i < 4; ++i) {
        V3 a = corners[i], c = corners[(i + 1) % 4];
        b.Cylinder(a + V3{0, 0.06f, 0}, c + V3{0, 0.06f, 0}, 0.035f, 0.035f, 8, false, 2);
        for (int k = 0; k <= 10; ++k) {
            V3 p = a + (c - a) * (static_cast<float>(k) / 10);
            b.Sphere(p + V3{0, 0.05f, 0}, {0.07f, 0.06f, 0.07f}, 8, 5);
        }
    }
    return b;
}

MeshBuilder Gull()
{
    MeshBuilder b;
    // Its forward axis points against the flight: the head is toward -z.
    b.Sphere({0, 0, 0}, {0.05f, 0.045f, 0.16f}, 10, 6);
    b.Sphere({0, 0.03f, -0.16f}, {0.035f, 0.035f, 0.04f}, 8, 5);
    // s mirrors the wing in x. No outward direction is given to Grid, since TwoSided makes both
    // faces visible anyway.
    for (int s = -1; s <= 1; s += 2) {
        std::vector<std::vector<V3>> g;
        for (int r = 0; r <= 2; ++r) {
            std::vector<V3> row;
            for (int c = 0; c <= 3; ++c) {
                float x = s * 0.35f * static_cast<float>(c) / 3;
                // The wing rises from the body to about 0.06 at the second column and sinks to
                // about 0.03 at the tip.
                float y = 0.08f * std::sin(static_cast<float>(c) / 3 * kPi * 0.8f) * (c < 2 ? 1.0f : 0.6f);
                float z = -0.06f + 0.12f * static_cast<float>(r) / 2 - 0.03f * static_cast<float>(c);
                row.push_back({x, y, z});
            }
            g.push_back(row);
        }
        MeshBuilder wing;
        wing.Grid(g, 1, 1);
        b.TwoSided(wing);
    }
    return b;
}

// Works on a copy and reflects it in the plane y = 0, so the mesh must already stand at its final
// height above the water.
MeshBuilder MirrorBelowWater(const MeshBuilder& mesh)
{
    MeshBuilder m = mesh;
    for (Vertex& v : m.vertices) {
        v.p.y = -v.p.y;
        v.n.y = -v.n.y;
    }
    // The mirror turns every triangle's winding around.
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3)
        std::swap(m.indices[i + 1], m.indices[i + 2]);
    return m;
}

MeshBuilder Ball()
{
    MeshBuilder b;
    b.Sphere({0, 0, 0}, {0.09f, 0.09f, 0.09f}, 12, 8);
    return b;
}

MeshBuilder Bomb()
{
    MeshBuilder b;
    b.Sphere({0, 0, 0}, {0.12f, 0.12f, 0.12f}, 12, 8);
    // Starts at 0.11, inside the ball of radius 0.12, so no gap shows where the neck meets it.
    b.Cylinder({0, 0.11f, 0}, {0, 0.16f, 0}, 0.03f, 0.03f, 8, true);
    b.Cylinder({0, 0.16f, 0}, {0.02f, 0.22f, 0}, 0.008f, 0.005f, 5, true);
    return b;
}

MeshBuilder Rocket()
{
    MeshBuilder b;
    b.Cylinder({0, -0.25f, 0}, {0, 0.15f, 0}, 0.04f, 0.04f, 10, true, 2);
    b.Cylinder({0, 0.15f, 0}, {0, 0.3f, 0}, 0.04f, 0.0f, 10, false, 2);
    for (int k = 0; k < 4; ++k) {
        float a = kPi / 2 * static_cast<float>(k);
        V3 out{std::cos(a), 0, std::sin(a)};
        // Box has no rotation, so the half sizes change with the direction: 0.04 along the fin's
        // own axis and 0.02 across. Centred at 0.06, a fin reaches from 0.02, inside the body, out
        // to 0.1.
        b.Box(out * 0.06f + V3{0, -0.2f, 0}, {0.02f + 0.02f * std::fabs(out.x), 0.05f, 0.02f + 0.02f * std::fabs(out.z)}, 4);
    }
    return b;
}

MeshBuilder LightBolt()
{
    MeshBuilder b;
    b.Sphere({0, 0, 0}, {0.05f, 0.35f, 0.05f}, 10, 8);
    return b;
}
