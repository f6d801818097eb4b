// ShotQuad: the camera-facing quad that every particle of the shot visual
// draws: four lit vertices in strip order (lower left, lower right, upper
// left, upper right) in its node's local z = 0 plane, textured from one cell
// of a 4 x 4 atlas. Also the few vector sums the shot's flight needs.
#pragma once

#include "scene/SceneNode.h"

#include <platform/d3d.h>

struct ShotQuad {
    D3DLVERTEX v[4]{};

    ShotQuad();
    // Corners at (-hx, -hy) .. (hx, hy).
    void SetHalfSize(float hx, float hy);
    void SetCorners(float x0, float y0, float x1, float y1);
    // Atlas cell (column c, row r): u from c / 4 to (c + 1) / 4, v alike.
    void SetCell(int column, int row);
    // Frame f: column f mod 4, row f div 4.
    void SetFrame(int frame) { SetCell(frame % 4, frame / 4); }
    // Turns every corner by angle radians about the quad's origin.
    void Turn(float angle);
};

// The node turned to the viewer of the current frame: its normal the
// camera's up vector, its direction the camera's direction reversed.
void FaceViewer(CSceneNode& node);
// The node's world matrix as world transform, then the strip.
void DrawQuad(const CSceneNode& node, const ShotQuad& quad);
// The blending of the shot's light effects: the destination darkened by the
// source's colour, depth writes off. Restore puts the saved states back.
class ShotBlend {
public:
    void Begin();
    void Restore();

private:
    DWORD src_ = 0, dest_ = 0, zwrite_ = 0;
};

// A failed device call ends the program through the engine's error path.
void CheckShot(HRESULT hr);
// A random whole number 1..9 to divide by: the draw 0..9 with 0 read as 1.
int RandomDivisor();

namespace ShotMath {

inline D3DVECTOR Add(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3DVECTOR Scaled(const D3DVECTOR& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Length(const D3DVECTOR& a);
inline float Distance(const D3DVECTOR& a, const D3DVECTOR& b) { return Length(Sub(a, b)); }

} // namespace ShotMath
