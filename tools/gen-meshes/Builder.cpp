/*
 * Builds triangle meshes in memory from boxes, cylinders, ellipsoids, lofts and grids, and packs
 * the result into a MeshData. A shape first adds its vertices with their normals, then joins them
 * through Quad and Triangle, which take the winding from those normals. Each shape finds its own
 * vertices by the index Add returns or by the vertex count at its start, so several shapes can be
 * stacked in one builder. Append, Transform and FlipInside rework whole meshes, and ToMesh leaves
 * the builder unchanged.
 */
#include "Builder.h"

#include <algorithm>
#include <cstring>

// Turns by roll, then pitch, then yaw; another order gives another frame. The axes are the turned
// unit vectors, and t is stored unturned. With yaw a quarter turn and the rest 0, ax becomes (0,
// 0, -1) and az (1, 0, 0).
Frame Frame::Rotate(float pitch, float yaw, float roll, V3 t)
{
    auto rot = [&](V3 v) {
        // roll about z
        V3 r{v.x * std::cos(roll) - v.y * std::sin(roll), v.x * std::sin(roll) + v.y * std::cos(roll), v.z};
        // pitch about x
        r = {r.x, r.y * std::cos(pitch) - r.z * std::sin(pitch), r.y * std::sin(pitch) + r.z * std::cos(pitch)};
        // yaw about y
        return V3{r.x * std::cos(yaw) + r.z * std::sin(yaw), r.y, -r.x * std::sin(yaw) + r.z * std::cos(yaw)};
    };
    Frame f;
    f.origin = t;
    f.ax = rot({1, 0, 0});
    f.ay = rot({0, 1, 0});
    f.az = rot({0, 0, 1});
    return f;
}

float Hash(int a, int b, int c)
{
    std::uint32_t h = static_cast<std::uint32_t>(a) * 374761393u + static_cast<std::uint32_t>(b) * 668265263u +
                      static_cast<std::uint32_t>(c) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Just 24 bits are kept because a float holds them exactly, so the largest result is
    // 16777215/16777216 and 1 is never reached.
    return static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
}

int MeshBuilder::Add(const Vertex& v)
{
    vertices.push_back(v);
    return static_cast<int>(vertices.size() - 1);
}

// The corner order passed in does not matter, but the vertex normals must be set before the call,
// since their sum decides which side is the front.
void MeshBuilder::Triangle(int a, int b, int c)
{
    const Vertex &va = vertices[a], &vb = vertices[b], &vc = vertices[c];
    V3 face = Cross(vb.p - va.p, vc.p - va.p);
    // A triangle with no area has no facing. Dropping it here lets shapes pass collapsed quads,
    // such as those at a cone's tip.
    if (Length(face) < 1e-9f)
        return;
    // Front faces run clockwise as seen from outside in a left-handed frame,
    // which is the cross product pointing outward.
    if (Dot(face, va.n + vb.n + vc.n) < 0)
        std::swap(b, c);
    // Indices are stored in 16 bits, so a builder can address vertices 0 to 65535.
    indices.push_back(static_cast<std::uint16_t>(a));
    indices.push_back(static_cast<std::uint16_t>(b));
    indices.push_back(static_cast<std::uint16_t>(c));
}

// The corners must run around the rim, as the split is along a-c. Each half is wound and dropped
// on its own.
void MeshBuilder::Quad(int a, int b, int c, int d)
{
    Triangle(a, b, c);
    Triangle(a, c, d);
}

// The back gets its own vertices because its normals are opposite to those of the front.
void MeshBuilder::TwoSided(const MeshBuilder& sheet)
{
    Append(sheet);
    MeshBuilder back = sheet;
    back.FlipInside();
    Append(back);
}

// c is the centre, h the half sizes and s the texture repeats per unit. Faces share no vertices,
// which keeps the normals flat at the edges: 24 in all.
void MeshBuilder::Box(V3 c, V3 h, float s)
{
    const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a) {
        for (int sign = -1; sign <= 1; sign += 2) {
            V3 n = axes[a] * static_cast<float>(sign);
            V3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
            float hu = Dot(h, u), hv = Dot(h, v), hn = Dot(h, axes[a]);
            int idx[4];
            for (int k = 0; k < 4; ++k) {
                float su = (k == 1 || k == 2) ? 1.f : -1.f;
                float sv = (k >= 2) ? 1.f : -1.f;
                Vertex vert;
                vert.p = c + n * hn + u * (su * hu) + v * (sv * hv);
                vert.n = n;
                // Shifts the range to start at 0: with hu = 2 and s = 0.5, u runs from 0 to 2.
                vert.u = (su * hu + hu) * s;
                vert.v = (sv * hv + hv) * s;
                idx[k] = Add(vert);
            }
            Quad(idx[0], idx[1], idx[2], idx[3]);
        }
    }
}

void MeshBuilder::Cylinder(V3 a, V3 b, float ra, float rb, int seg, bool caps, float s)
{
    V3 axis = b - a;
    float len = Length(axis);
    V3 w = Normalize(axis);
    // The helper must not be near parallel to the axis, or the cross product below would shrink to
    // nothing.
    V3 helper = std::fabs(w.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0};
    V3 u = Normalize(Cross(helper, w)), v = Cross(w, u);
    // Tilts the side normals towards the thinner end: radii 2 and 1 over a length of 1 give slope
    // 1, a lean of 45 degrees towards b.
    float slope = (ra - rb) / std::max(len, 1e-6f);
    int base = static_cast<int>(vertices.size());
    // One column more than seg: the last lies on the first but has u = s instead of 0, so the
    // texture does not run back at the seam. Even offsets from base are at a, odd ones at b.
    for (int i = 0; i <= seg; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(seg) * 2 * kPi;
        V3 radial = u * std::cos(t) + v * std::sin(t);
        V3 n = Normalize(radial + w * slope);
        Add({a + radial * ra, n, static_cast<float>(i) / static_cast<float>(seg) * s, 0});
        Add({b + radial * rb, n, static_cast<float>(i) / static_cast<float>(seg) * s, len * s});
    }
    for (int i = 0; i < seg; ++i)
        Quad(base + 2 * i, base + 2 * i + 2, base + 2 * i + 3, base + 2 * i + 1);
    if (!caps)
        return;
    for (int end = 0; end < 2; ++end) {
        V3 centre = end ? b : a;
        float r = end ? rb : ra;
        // An end of radius 0 is a tip and needs no cap.
        if (r <= 0)
            continue;
        V3 n = end ? w : w * -1.0f;
        int mid = Add({centre, n, 0.5f, 0.5f});
        int first = static_cast<int>(vertices.size());
        for (int i = 0; i <= seg; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(seg) * 2 * kPi;
            Add({centre + (u * std::cos(t) + v * std::sin(t)) * r, n, 0.5f + 0.5f * std::cos(t),
                 0.5f + 0.5f * std::sin(t)});
        }
        for (int i = 0; i < seg; ++i)
            Triangle(mid, first + i, first + i + 1);
    }
}

void MeshBuilder::Sphere(V3 c, V3 r, int seg, int rings, float us, float vs)
{
    int base = static_cast<int>(vertices.size());
    for (int j = 0; j <= rings; ++j) {
        float phi = kPi * static_cast<float>(j) / static_cast<float>(rings) - kPi / 2;
        for (int i = 0; i <= seg; ++i) {
            float th = 2 * kPi * static_cast<float>(i) / static_cast<float>(seg);
            V3 d{std::cos(phi) * std::sin(th), std::sin(phi), std::cos(phi) * std::cos(th)};
            V3 p{c.x + d.x * r.x, c.y + d.y * r.y, c.z + d.z * r.z};
            // The normal of an ellipsoid is the unit direction divided by the radii, not the
            // direction itself, so no radius may be 0.
            V3 n = Normalize({d.x / r.x, d.y / r.y, d.z / r.z});
            Add({p, n, static_cast<float>(i) / static_cast<float>(seg) * us,
                 (1 - static_cast<float>(j) / static_cast<float>(rings)) * vs});
        }
    }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < seg; ++i) {
            int a = base + j * (seg + 1) + i;
            Quad(a, a + 1, a + seg + 2, a + seg + 1);
        }
}

// Every ring needs as many points as the first, and a cap needs at least two rings for its
// direction. The texture follows the length of the centre line in u and the distance around the
// ring in v.
void MeshBuilder::Loft(const std::vector<std::vector<V3>>& rings, bool closed, bool capStart, bool capEnd,
                       float us, float vs)
{
    std::size_t nr = rings.size(), np = rings[0].size();
    // Smooth normals from the neighbours along and around.
    auto at = [&](std::size_t i, long j) -> V3 {
        long n = static_cast<long>(np);
        if (closed)
            j = ((j % n) + n) % n;
        else
            j = std::clamp(j, 0L, n - 1);
        return rings[i][static_cast<std::size_t>(j)];
    };
    // Centre of each ring, to tell outward from inward.
    std::vector<V3> centres(nr);
    for (std::size_t i = 0; i < nr; ++i) {
        V3 c;
        for (const V3& p : rings[i])
            c = c + p;
        centres[i] = c * (1.0f / static_cast<float>(np));
    }
    int base = static_cast<int>(vertices.size());
    std::vector<float> along(nr, 0);
    for (std::size_t i = 1; i < nr; ++i)
        along[i] = along[i - 1] + Length(centres[i] - centres[i - 1]);
    for (std::size_t i = 0; i < nr; ++i) {
        float around = 0;
        for (std::size_t j = 0; j < np; ++j) {
            if (j)
                around += Length(rings[i][j] - rings[i][j - 1]);
            V3 t1 = at(i, static_cast<long>(j) + 1) - at(i, static_cast<long>(j) - 1);
            // The end rings have one neighbour along the loft, so their difference is one-sided.
            V3 t2 = rings[std::min(i + 1, nr - 1)][j] - rings[i ? i - 1 : 0][j];
            V3 n = Normalize(Cross(t1, t2));
            V3 out = rings[i][j] - centres[i];
            // The cross product's sign depends on the order of rings and points; this turns it
            // away from the ring's centre, and the winding follows.
            if (Dot(n, out) < 0)
                n = n * -1.0f;
            Add({rings[i][j], n, along[i] * us, around * vs});
        }
    }
    // A closed ring has one more segment, joining the last point to the first; an open one stops
    // at the last point.
    std::size_t segs = closed ? np : np - 1;
    for (std::size_t i = 0; i + 1 < nr; ++i)
        for (std::size_t j = 0; j < segs; ++j) {
            int a = base + static_cast<int>(i * np + j);
            int b = base + static_cast<int>(i * np + (j + 1) % np);
            int c = base + static_cast<int>((i + 1) * np + (j + 1) % np);
            int d = base + static_cast<int>((i + 1) * np + j);
            Quad(a, b, c, d);
        }
    for (int end = 0; end < 2; ++end) {
        if (!(end ? capEnd : capStart))
            continue;
        std::size_t i = end ? nr - 1 : 0;
        V3 n = Normalize(end ? centres[nr - 1] - centres[nr - 2] : centres[0] - centres[1]);
        int mid = Add({centres[i], n, 0.5f, 0.5f});
        int first = static_cast<int>(vertices.size());
        // The rim is added again because the cap needs a flat normal, not the smooth side normals.
        for (std::size_t j = 0; j < np; ++j) {
            V3 d = rings[i][j] - centres[i];
            Add({rings[i][j], n, 0.5f + d.x * us, 0.5f + d.y * vs});
        }
        for (std::size_t j = 0; j < segs; ++j)
            Triangle(mid, first + static_cast<int>(j), first + static_cast<int>((j + 1) % np));
    }
}

// Needs at least two rows and two columns, as the texture steps divide by their counts less one.
// Without outward, the front is the side of Cross(du, dv): columns along x and rows along y face
// +z.
void MeshBuilder::Grid(const std::vector<std::vector<V3>>& pts, float us, float vs,
                       const std::function<V3(V3)>& outward)
{
    std::size_t rows = pts.size(), cols = pts[0].size();
    int base = static_cast<int>(vertices.size());
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            V3 du = pts[r][std::min(c + 1, cols - 1)] - pts[r][c ? c - 1 : 0];
            V3 dv = pts[std::min(r + 1, rows - 1)][c] - pts[r ? r - 1 : 0][c];
            V3 n = Normalize(Cross(du, dv));
            if (outward && Dot(n, outward(pts[r][c])) < 0)
                n = n * -1.0f;
            Add({pts[r][c], n, static_cast<float>(c) / static_cast<float>(cols - 1) * us,
                 static_cast<float>(r) / static_cast<float>(rows - 1) * vs});
        }
    for (std::size_t r = 0; r + 1 < rows; ++r)
        for (std::size_t c = 0; c + 1 < cols; ++c) {
            int a = base + static_cast<int>(r * cols + c);
            Quad(a, a + 1, a + 1 + static_cast<int>(cols), a + static_cast<int>(cols));
        }
}

// Here o must be another builder, because its lists are read while this one's grow.
void MeshBuilder::Append(const MeshBuilder& o, const Frame& f)
{
    int base = static_cast<int>(vertices.size());
    for (Vertex v : o.vertices) {
        v.p = f.Point(v.p);
        v.n = Normalize(f.Vector(v.n));
        vertices.push_back(v);
    }
    // The winding is copied without passing through Triangle, so a mirroring frame would set it
    // against the normals.
    for (std::uint16_t i : o.indices)
        indices.push_back(static_cast<std::uint16_t>(base + i));
}

void MeshBuilder::Transform(const std::function<V3(V3)>& f)
{
    for (Vertex& v : vertices) {
        // Normals follow by a small finite difference of the mapping.
        V3 p = f(v.p);
        // Both points are mapped from the old position, so v.p may change only after this.
        // Doubling y turns normal (0, 1, 0) into a step of (0, 0.002, 0), which normalizes back to
        // (0, 1, 0).
        V3 q = f(v.p + v.n * 0.001f);
        v.n = Normalize(q - p);
        v.p = p;
    }
}

// Normals and winding must change together: lighting uses the one, culling the other.
void MeshBuilder::FlipInside()
{
    for (Vertex& v : vertices)
        v.n = v.n * -1.0f;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
        std::swap(indices[i + 1], indices[i + 2]);
}

MeshData MeshBuilder::ToMesh(const std::string& texture) const
{
    MeshData m;
    m.fvf = kFvfXyz | kFvfNormal | kFvfTex1;
    m.texture = texture;
    m.indices.assign(indices.begin(), indices.end());
    // 32 bytes a vertex: eight floats for position, normal and texture coordinates, in the order
    // the fvf flags announce.
    m.vertices.resize(vertices.size() * 32);
    for (int a = 0; a < 3; ++a) {
        m.boxMin[a] = 1e30f;
        m.boxMax[a] = -1e30f;
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& v = vertices[i];
        float f[8] = {v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.u, v.v};
        std::memcpy(m.vertices.data() + 32 * i, f, sizeof f);
        float p[3] = {v.p.x, v.p.y, v.p.z};
        for (int a = 0; a < 3; ++a) {
            m.boxMin[a] = std::min(m.boxMin[a], p[a]);
            m.boxMax[a] = std::max(m.boxMax[a], p[a]);
        }
    }
    // Without vertices the box would keep its inverted start values, so it becomes a point at the
    // origin.
    if (vertices.empty())
        for (int a = 0; a < 3; ++a)
            m.boxMin[a] = m.boxMax[a] = 0;
    return m;
}
