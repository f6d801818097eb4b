// A small triangle-mesh builder for the generated models: positions,
// normals, one set of texture coordinates, 16-bit indices. Triangles are
// wound from their normals, so every face is front-facing from outside.
#pragma once

#include "scene/MeshFile.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct V3 {
    float x = 0, y = 0, z = 0;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(V3 a) { return std::sqrt(Dot(a, a)); }
inline V3 Normalize(V3 a)
{
    float l = Length(a);
    return l > 1e-8f ? a * (1.0f / l) : V3{0, 1, 0};
}

constexpr float kPi = 3.14159265358979f;

// A rigid transform with uniform axes: p' = origin + x*ax + y*ay + z*az.
struct Frame {
    V3 origin;
    V3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};

    V3 Point(V3 p) const { return origin + ax * p.x + ay * p.y + az * p.z; }
    V3 Vector(V3 v) const { return ax * v.x + ay * v.y + az * v.z; }
    static Frame Translate(V3 t) { return Frame{t}; }
    // Rotation about x (pitch), y (yaw), z (roll), applied roll, pitch, yaw.
    static Frame Rotate(float pitch, float yaw, float roll, V3 t = {});
};

struct Vertex {
    V3 p, n;
    float u = 0, v = 0;
};

// A deterministic value in [0, 1) from integer coordinates.
float Hash(int a, int b, int c = 0);

class MeshBuilder {
public:
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;

    int Add(const Vertex& v);
    // Wound so that its front faces the side its vertex normals point to.
    void Triangle(int a, int b, int c);
    void Quad(int a, int b, int c, int d);
    // Both sides of a thin surface.
    void TwoSided(const MeshBuilder& sheet);

    // A box with flat faces; uv in units of the given texture scale.
    void Box(V3 centre, V3 half, float uvScale = 1.0f);
    // A tube from a to b (radii ra, rb), optionally capped.
    void Cylinder(V3 a, V3 b, float ra, float rb, int segments, bool caps, float uvScale = 1.0f);
    void Sphere(V3 centre, V3 radii, int segments, int rings, float uScale = 1.0f, float vScale = 1.0f);
    // Rings of points (same count each) joined into a smooth surface; the
    // first and last rings are closed by fans when asked. Closed rings wrap.
    void Loft(const std::vector<std::vector<V3>>& rings, bool closedRings, bool capStart, bool capEnd,
              float uScale, float vScale);
    // A sheet through a grid of points (rows x cols), smooth normals, uv from
    // 0..1 scaled. With outward, normals are turned to agree with it.
    void Grid(const std::vector<std::vector<V3>>& points, float uScale = 1.0f, float vScale = 1.0f,
              const std::function<V3(V3)>& outward = nullptr);

    void Append(const MeshBuilder& other, const Frame& f = Frame{});
    void Transform(const std::function<V3(V3)>& f);
    void FlipInside();

    MeshData ToMesh(const std::string& texture) const;
};
