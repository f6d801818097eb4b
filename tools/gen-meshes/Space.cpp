// Spacecraft: lofted fuselages with elliptical sections, extruded wings and
// fins, engine bells with glowing throats, solar panels and greebles.
#include "Models.h"

#include <algorithm>

namespace {

// A fuselage along z: profile(t) gives half width and half height at t in [0, 1].
MeshBuilder Fuselage(float length, const std::function<std::pair<float, float>(float)>& profile, float yOffset = 0,
                     int sections = 14, int around = 12)
{
    // Each ring is one elliptical section, from the tail at -length / 2 (t = 0) to the nose at
    // +length / 2 (t = 1). A profile therefore describes the craft from back to front.
    std::vector<std::vector<V3>> rings;
    for (int i = 0; i <= sections; ++i) {
        float t = static_cast<float>(i) / sections;
        auto [w, hgt] = profile(t);
        std::vector<V3> ring;
        // The first point is not repeated at the end, because the rings are passed to Loft as
        // closed and wrap by themselves.
        for (int k = 0; k < around; ++k) {
            float a = 2 * kPi * static_cast<float>(k) / around;
            ring.push_back({w * std::cos(a), yOffset + hgt * std::sin(a), (t - 0.5f) * length});
        }
        rings.push_back(ring);
    }
    MeshBuilder b;
    // Both ends are capped, so a profile may stop at any width without leaving a hole.
    b.Loft(rings, true, true, true, 1.5f, 1.5f);
    return b;
}

// A flat wing: a polygon in the x-z plane given by its outline, extruded to thickness.
MeshBuilder Wing(const std::vector<std::pair<float, float>>& outline, float y, float thick)
{
    // Makes the lower and upper faces first, then one wall per edge of the outline. Faces and
    // walls share no vertices, which keeps the edges hard. The outline may run in either
    // direction, since triangles are wound from their normals and the wall normals are corrected
    // below.
    MeshBuilder b;
    for (int side = 0; side < 2; ++side) {
        float yy = y + (side ? thick / 2 : -thick / 2);
        V3 n{0, side ? 1.0f : -1.0f, 0};
        int first = static_cast<int>(b.vertices.size());
        for (auto [x, z] : outline)
            b.Add({{x, yy, z}, n, x, z});
        // A fan from the first corner, so the outline has to be convex. Four corners give two
        // triangles per face.
        for (std::size_t i = 1; i + 1 < outline.size(); ++i)
            b.Triangle(first, first + static_cast<int>(i), first + static_cast<int>(i) + 1);
    }
    for (std::size_t i = 0; i < outline.size(); ++i) {
        auto [x0, z0] = outline[i];
        auto [x1, z1] = outline[(i + 1) % outline.size()];
        V3 e{x1 - x0, 0, z1 - z0};
        // The cross product with the up axis is at right angles to the edge and lies in the plane
        // of the wing, but its sign depends on the direction of the outline.
        V3 n = Normalize(Cross(e, {0, 1, 0}));
        // Outward from the outline's centre.
        float cx = 0, cz = 0;
        for (auto [x, z] : outline) {
            cx += x;
            cz += z;
        }
        cx /= static_cast<float>(outline.size());
        cz /= static_cast<float>(outline.size());
        // Compares the normal with the line from the centre to the corner and turns it around if
        // it points inward. This is what lets left and right wings be listed in opposite orders.
        if (Dot(n, {x0 - cx, 0, z0 - cz}) < 0)
            n = n * -1.0f;
        int a = b.Add({{x0, y - thick / 2, z0}, n, 0, 0});
        int c = b.Add({{x1, y - thick / 2, z1}, n, 1, 0});
        int d = b.Add({{x1, y + thick / 2, z1}, n, 1, 0.1f});
        int e2 = b.Add({{x0, y + thick / 2, z0}, n, 0, 0.1f});
        b.Quad(a, c, d, e2);
    }
    return b;
}

// An engine bell opening backward (toward -z) with a glowing throat.
void Engine(V3 at, float radius, MeshBuilder& metal, MeshBuilder& glow)
{
    // The bell widens from 0.55 of the radius at the mount to the full radius 1.4 radii behind it.
    // It has no caps, so one can look into it.
    metal.Cylinder(at, at + V3{0, 0, -radius * 1.4f}, radius * 0.55f, radius, 12, false);
    MeshBuilder inner;
    // A lining slightly narrower and shorter than the bell, so the two surfaces do not coincide.
    // Flipping it makes it visible from inside, and that has to happen before it joins glow, which
    // may already hold other engines.
    inner.Cylinder(at, at + V3{0, 0, -radius * 1.35f}, radius * 0.5f, radius * 0.95f, 12, false);
    inner.FlipInside();
    glow.Append(inner);
    // A capped disc only 0.001 thick closes the throat. Its radius of 0.52 lies between the
    // lining's 0.5 and the metal's 0.55, so no slit is left.
    glow.Cylinder(at + V3{0, 0, 0.001f}, at, radius * 0.52f, radius * 0.52f, 12, true);
}

// Small boxes scattered on a surface band, the detail that gives scale.
void Greebles(MeshBuilder& into, int seed, int count, float x0, float x1, float y, float z0, float z1)
{
    for (int i = 0; i < count; ++i) {
        // The last argument of Hash picks a separate value for each property of box i. The same
        // seed repeats the layout, and a higher count adds boxes without moving the earlier ones.
        float x = x0 + (x1 - x0) * Hash(seed, i, 1), z = z0 + (z1 - z0) * Hash(seed, i, 2);
        V3 half{0.01f + 0.03f * Hash(seed, i, 3), 0.006f + 0.015f * Hash(seed, i, 4), 0.01f + 0.04f * Hash(seed, i, 5)};
        // Raised by its half height, so the box stands on y.
        into.Box({x, y + half.y, z}, half, 4);
    }
}

// Replaces the coordinates from Wing with ones running 0 to 4 along the span and 0 to 2 across it,
// whatever the panel's size. x1 may be less than x0, as on the left side: from -0.2 to -0.46 the
// point -0.33 gives -0.13 / -0.26 = 0.5, so u is 2. The two ends must differ in both directions.
MeshBuilder SolarWing(float x0, float x1, float z0, float z1, float y)
{
    MeshBuilder b = Wing({{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}, y, 0.01f);
    for (Vertex& v : b.vertices) {
        v.u = (v.p.x - x0) / (x1 - x0) * 4;
        v.v = (v.p.z - z0) / (z1 - z0) * 2;
    }
    return b;
}

} // namespace

// Gets its four parts before the switch, so each size has the same set, even where one stays
// empty, as glow does for the satellite. MakeWreck treats "panel" as breakable. Only the orbiter
// is measured by L; the other cases use fixed dimensions that suit their size.
Model Spacecraft(int size)
{
    Model m;
    float L = 0.9f * static_cast<float>(size);
    MeshBuilder& hull = m.Get("hull", "now_hull.jpg");
    MeshBuilder& metal = m.Get("metal", "now_metal.jpg");
    MeshBuilder& panel = m.Get("panel", "now_panel.jpg");
    MeshBuilder& glow = m.Get("glow", "now_glow.jpg");
    switch (size) {
    case 1: { // a satellite: gold-foil bus, dish and two solar wings
        metal.Box({0, 0, 0}, {0.12f, 0.1f, 0.14f}, 6);
        // The dish is an open cone, widening from 0.01 to 0.12 and leaning toward +z.
        hull.Cylinder({0, 0.1f, 0.05f}, {0, 0.2f, 0.08f}, 0.01f, 0.12f, 14, false);
        hull.Cylinder({0, 0.1f, 0}, {0, 0.2f, 0}, 0.008f, 0.008f, 5, false);
        for (int s = -1; s <= 1; s += 2) {
            // The strut bridges the gap from the side of the body at 0.12 to the inner edge of the
            // wing at 0.2.
            metal.Cylinder({s * 0.12f, 0, 0}, {s * 0.2f, 0, 0}, 0.01f, 0.01f, 6, false);
            panel.Append(SolarWing(s * 0.2f, s * 0.46f, -0.12f, 0.12f, 0));
        }
        break;
    }
    case 2: { // capsule on a service module
        // The radius shrinks from 0.2 to 0.05. With length 0.4 and centre 0.35 the capsule starts
        // at z = 0.15, exactly where the service module ends with the same radius.
        hull.Append(Fuselage(0.4f, [](float t) {
            float r = 0.2f * (1 - 0.75f * t);
            return std::pair{r, r};
        }), Frame::Translate({0, 0, 0.35f}));
        metal.Cylinder({0, 0, -0.5f}, {0, 0, 0.15f}, 0.2f, 0.2f, 16, true, 2);
        Engine({0, 0, -0.5f}, 0.12f, metal, glow);
        for (int s = -1; s <= 1; s += 2)
            panel.Append(SolarWing(s * 0.2f, s * 0.75f, -0.35f, -0.05f, 0));
        Greebles(metal, 2, 12, -0.12f, 0.12f, 0.19f, -0.45f, 0.1f);
        break;
    }
    case 3: { // winged orbiter
        hull.Append(Fuselage(L * 0.95f, [](float t) {
            // Full section up to t = 0.8, then a quarter ellipse: at t = 0.9 the factor is 0.87.
            // The limit of 0.08 below keeps the last ring from shrinking to a point.
            float nose = t > 0.8f ? std::sqrt(std::max(0.0f, 1 - (t - 0.8f) / 0.2f * ((t - 0.8f) / 0.2f))) : 1;
            return std::pair{0.18f * std::max(nose, 0.08f), 0.15f * std::max(nose, 0.08f)};
        }));
        hull.Append(Wing({{0.15f, -0.9f}, {0.8f, -1.15f}, {0.8f, -0.95f}, {0.18f, 0.5f}}, -0.08f, 0.04f));
        hull.Append(Wing({{-0.15f, -0.9f}, {-0.18f, 0.5f}, {-0.8f, -0.95f}, {-0.8f, -1.15f}}, -0.08f, 0.04f));
        // Wing can only build flat shapes, so the fin is laid out in the x-z plane and stood on
        // edge by the quarter roll that follows.
        MeshBuilder fin = Wing({{0, -1.25f}, {0, -0.75f}, {0.42f, -1.2f}, {0.42f, -1.32f}}, 0, 0.03f);
        hull.Append(fin, Frame::Rotate(0, 0, kPi / 2, {0, 0.12f, 0}));
        // A triangle of engines, the middle one raised. -L * 0.475 is half of the fuselage's 0.95
        // L, which puts them on its tail.
        for (int i = 0; i < 3; ++i)
            Engine({(i - 1) * 0.09f, 0.03f * (i == 1 ? 1.0f : -0.6f), -L * 0.475f}, 0.06f, metal, glow);
        // Cargo bay doors seen as panels.
        panel.Box({0, 0.15f, 0}, {0.1f, 0.004f, 0.45f}, 2);
        break;
    }
    default: { // a station truss with modules, radiators and wings
        // Modules are 0.8 long at a spacing of 1.05, so 0.25 of the thin core tube shows between
        // them.
        for (int i = 0; i < 3; ++i)
            hull.Cylinder({0, 0, -1.5f + 1.05f * static_cast<float>(i)}, {0, 0, -0.7f + 1.05f * static_cast<float>(i)},
                          0.17f, 0.17f, 16, true, 2);
        metal.Cylinder({0, 0, -1.8f}, {0, 0, 1.8f}, 0.05f, 0.05f, 8, true);
        metal.Box({0, 0.24f, 0}, {0.05f, 0.05f, 1.6f}, 4);
        for (int s = -1; s <= 1; s += 2) {
            panel.Append(SolarWing(s * 0.2f, s * 0.95f, 0.7f, 1.15f, 0.25f));
            panel.Append(SolarWing(s * 0.2f, s * 0.95f, -1.3f, -0.85f, 0.25f));
            metal.Box({s * 0.35f, -0.1f, -0.1f}, {0.15f, 0.005f, 0.3f}, 3);
        }
        Engine({0, 0, -1.8f}, 0.1f, metal, glow);
        Greebles(metal, 4, 24, -0.15f, 0.15f, 0.17f, -1.5f, 1.5f);
        break;
    }
    }
    return m;
}

// Has no "panel", "rig" or "sail" part, so a wrecked starship is dented and tilted but MakeWreck
// neither bends nor tears it.
Model Starship(int size)
{
    Model m;
    float L = 0.92f * static_cast<float>(size);
    MeshBuilder& hull = m.Get("hull", "fut_hull.jpg");
    MeshBuilder& metal = m.Get("metal", "fut_metal.jpg");
    MeshBuilder& glow = m.Get("glow", "fut_glow.jpg");
    // Returns a profile for Fuselage. w and h are captured by value because the inner function is
    // used after this call has returned, when the parameters no longer exist.
    auto dart = [](float w, float h) {
        return [w, h](float t) {
            // Grows from 0.6 at the tail to 1 at t = 0.15, then tapers to 0.05 at the nose.
            // Halfway along the taper, at t = 0.575, the factor is about 0.69.
            float s = t < 0.15f ? 0.6f + t / 0.15f * 0.4f : 1 - std::pow((t - 0.15f) / 0.85f, 1.6f) * 0.95f;
            return std::pair{w * s, h * s};
        };
    };
    switch (size) {
    case 1: {
        hull.Append(Fuselage(L, dart(0.12f, 0.07f)));
        hull.Append(Wing({{0.08f, -0.42f}, {0.42f, -0.46f}, {0.1f, 0.15f}}, -0.01f, 0.02f));
        hull.Append(Wing({{-0.08f, -0.42f}, {-0.1f, 0.15f}, {-0.42f, -0.46f}}, -0.01f, 0.02f));
        // Fuselage centres the hull on z = 0, so -L / 2 is its tail.
        Engine({0, 0, -L / 2}, 0.07f, metal, glow);
        glow.Sphere({0, 0.06f, 0.12f}, {0.04f, 0.025f, 0.08f}, 10, 6); // canopy
        break;
    }
    case 2: {
        hull.Append(Fuselage(L, dart(0.2f, 0.11f)));
        for (int s = -1; s <= 1; s += 2) {
            metal.Cylinder({s * 0.32f, 0.05f, -0.85f}, {s * 0.32f, 0.05f, 0.3f}, 0.07f, 0.06f, 12, true, 2);
            // The pylon reaches from 0.08, inside the hull, to 0.32, the axis of the nacelle, so
            // both ends are hidden.
            metal.Box({s * 0.2f, 0.03f, -0.35f}, {0.12f, 0.015f, 0.12f}, 4);
            glow.Cylinder({s * 0.32f, 0.05f, 0.3f}, {s * 0.32f, 0.05f, 0.31f}, 0.06f, 0.05f, 12, true);
            Engine({s * 0.32f, 0.05f, -0.85f}, 0.07f, metal, glow);
        }
        Greebles(metal, 7, 14, -0.1f, 0.1f, 0.1f, -0.6f, 0.4f);
        break;
    }
    case 3: {
        // A flat forward disc on a long hull, nacelles on pylons.
        hull.Sphere({0, 0.12f, 0.65f}, {0.5f, 0.06f, 0.5f}, 24, 8, 3, 1);
        // 0.75 L is 2.07, so centred at -0.3 this hull runs from about -1.34 to 0.74 and passes
        // beneath the disc.
        hull.Append(Fuselage(L * 0.75f, dart(0.17f, 0.14f)), Frame::Translate({0, -0.05f, -0.3f}));
        hull.Box({0, 0.04f, 0.3f}, {0.05f, 0.07f, 0.32f}, 3); // the neck up to the disc
        for (int s = -1; s <= 1; s += 2) {
            metal.Box({s * 0.25f, 0.12f, -0.7f}, {0.18f, 0.02f, 0.1f}, 4);
            metal.Cylinder({s * 0.45f, 0.2f, -1.35f}, {s * 0.45f, 0.2f, -0.1f}, 0.08f, 0.08f, 12, true, 2);
            // Centred on the top of the nacelle, 0.2 + 0.08, so half of the strip's height stands
            // out.
            glow.Box({s * 0.45f, 0.28f, -0.72f}, {0.02f, 0.01f, 0.55f}, 2);
            Engine({s * 0.45f, 0.2f, -1.35f}, 0.08f, metal, glow);
        }
        glow.Sphere({0, 0.19f, 0.65f}, {0.1f, 0.03f, 0.1f}, 12, 5);
        break;
    }
    default: {
        // More sections and more points around than the default, since this is the largest hull.
        hull.Append(Fuselage(L, dart(0.32f, 0.16f), 0, 18, 14));
        hull.Box({0, 0.2f, -0.3f}, {0.12f, 0.09f, 0.5f}, 3); // bridge tower
        for (int s = -1; s <= 1; s += 2)
            for (int k = 0; k < 2; ++k) {
                float y = k ? 0.25f : -0.18f;
                metal.Cylinder({s * 0.5f, y, -1.85f}, {s * 0.5f, y, -0.6f}, 0.09f, 0.09f, 12, true, 2);
                // The strut sits at 0.6 of the nacelle's height, between it and the hull's middle:
                // 0.15 for the upper pair and about -0.11 for the lower.
                metal.Box({s * 0.33f, y * 0.6f, -1.2f}, {0.18f, 0.02f, 0.12f}, 4);
                Engine({s * 0.5f, y, -1.85f}, 0.09f, metal, glow);
                glow.Box({s * 0.6f, y, -1.2f}, {0.005f, 0.02f, 0.55f}, 2);
            }
        // Starts at 0.29, the top of the bridge tower (0.2 + 0.09), and has to move with it.
        metal.Cylinder({0, 0.29f, -0.3f}, {0, 0.55f, -0.3f}, 0.01f, 0.004f, 5, false); // antenna
        Greebles(metal, 9, 30, -0.2f, 0.2f, 0.13f, -1.4f, 1.2f);
        Engine({0, 0, -L / 2}, 0.14f, metal, glow);
        break;
    }
    }
    return m;
}
