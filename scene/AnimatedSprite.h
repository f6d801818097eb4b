// CAnimatedSprite: one camera-facing quad drawn in screen space at a world
// point, swinging about its centre, optionally showing one cell of a texture
// atlas. The particles of sprite emitters are animated sprites.
#pragma once

#include <platform/d3d.h>

#include <memory>

// A world point on the screen through the device's view x projection.
struct ScreenPoint {
    float x = 0, y = 0, z = 0;
    float w = 0;
};

// Points this close to the eye plane or behind it are not drawn: their
// quads would blow up or turn inside out.
constexpr float kNearestSpriteW = 0.01f;

// Projects (x, y, z) as a row vector; false when the point is not in front
// of the camera.
bool ProjectToScreen(float x, float y, float z, ScreenPoint& out);

class CAnimatedSprite {
public:
    struct Animation {
        float timer = 0;
        float duration = 1;
        int firstFrame = 0;
        int frameCount = 1;
        int columns = 1;
        float cellSize = 1;
        bool loop = false;
        float baseU[4] = {};
        float baseV[4] = {};
    };

    CAnimatedSprite(int texture, float startPhase, float rotationSpeed);
    virtual ~CAnimatedSprite() = default;

    void SetupAnimation(int firstFrame, int frameCount, float duration, bool loop, float cellSize);
    void Draw(float x, float y, float z, float alpha, float size, float aspect);

    int iTexture = -1;
    float fRotationSpeed = 0;
    float fPhase = 0;
    D3DTLVERTEX vertices[4];
    std::unique_ptr<Animation> pAnimation;
};
