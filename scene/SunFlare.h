// CSunFlare: the sun. It is the scene's directional light, a billboard where
// the sun stands in the sky, a row of lens flares along the line from the sun
// through the middle of the view, and a full-screen glow while the sun is
// near the middle of the screen. The application builds one from the main
// configuration and draws it in its 3D pass; its frame listener rebuilds the
// geometry every frame, after the cameras have moved.
#pragma once

#include "engine/Registrator.h"

#include <platform/d3d.h>

#include <vector>

class CConfig;

class CSunFlare : public CFrameListener, public CDeviceCreateListener, public CDeviceDestroyListener {
public:
    // section may be null: every setting keeps its start value.
    CSunFlare(CConfig* config, const char* section);
    ~CSunFlare() override;
    CSunFlare(const CSunFlare&) = delete;
    CSunFlare& operator=(const CSunFlare&) = delete;

    void Render();
    void OnFrame() override;
    void OnDeviceCreate() override;
    void OnDeviceDestroy() override;

    void LoadConfig(CConfig* config, const char* section);
    void InitFlares(int count, float distance);
    void SetFlare(int index, float size, float brightness, float position, int texture);

    // Distance in front of the camera of the plane the sun and flares lie in.
    static constexpr float kBillboardDistance = 65.0f;
    static constexpr int kFlares = 6;

    D3DMATERIAL7 material{};
    bool glowOn = false;
    bool visible = false;
    D3DLVERTEX sunQuad[4] = {};
    float billboardDistance = kBillboardDistance;
    float sourceRadius = 0; // half-size of the sun quad
    int sunTexture = -1;
    int flareCount = 0;
    std::vector<D3DLVERTEX> flareVertices; // four per flare
    std::vector<float> flareBrightness, flareSize, flarePosition;
    std::vector<int> flareTexture;
    // The flare pictures, items 1 to 3 of the texture list.
    int flareTextures[3] = {-1, -1, -1};
    bool gradient = true;
    bool flares = false; // the "flares" key: six flares or none
    D3DTLVERTEX glowQuad[4] = {};
    D3DCOLOR lightColor = 0xFFFFF2CC;
    float power = 1.0f;
    D3DVECTOR direction{1, -0.7f, 0}; // where the light travels: the sun lies at -direction
    char textures[256] = {};
    // The sun's place this frame in normalised screen coordinates (-1..1).
    float screenX = 0, screenY = 0;
};
