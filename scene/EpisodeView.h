// CEpisodeView: an episode's scene built straight from the data set, for the
// preview tool, its tests and its benchmark: the object list, both fleets
// laid out on their boards (a few wrecked), the sun, the render states the
// application would set, and one frame of the object manager's passes.
#pragma once

#include "scene/CameraManager.h"
#include "scene/SceneObject.h"
#include "scene/ShipObject.h"
#include "scene/SunFlare.h"

#include <platform/d3dbackend.h>

#include <memory>
#include <string>
#include <vector>

class CConfig;

// The render device of previews, benchmarks and tests: windowed, 32 bits,
// width x 3/4 on the backend. True when it stands.
bool StartViewDevice(RenderBackend backend, int width);
// Textures released, device and window gone, D3DX shut down.
void StopViewDevice();

class CEpisodeView;

// The start of the preview tools: out made absolute against the current
// folder, then into the game folder (where the program lies), "<tool>.log",
// the main configuration (kept in data), the view device and the episode seen
// through camera. False after telling stderr why.
bool StartEpisodeTool(const char* tool, std::string& out, const char* episode, const std::string& camera,
                      std::unique_ptr<CConfig>& data, CEpisodeView& view);

class CEpisodeView : public ICameraHost {
public:
    // Reads the episode (index or [sets] key) of the configuration; false and
    // a reason when it has none.
    bool Load(CConfig* data, const char* episode, std::string& error);
    // The camera: fixed1..fixed5, fly1..fly4 or free; settled over 60 frames.
    void UseCamera(CConfig* data, const std::string& camera);
    // Projection, texture stages, blending, lighting and the sun's light.
    void SetRenderStates();
    void RenderFrame();
    // The back buffer as 0x00RRGGBB, top row first.
    bool ReadBack(std::vector<std::uint32_t>& pixels, int& width, int& height);

    CameraCue Cue() override { return CameraCue::Battle; }
    bool DemoRunning() override { return false; }
    int PlacementView() override { return 0; }
    int& ZoomDrag() override { return zoom_; }
    float& ZoomSpeed() override { return speed_; }
    bool KeyDown(int) override { return false; }

    std::string file;
    int episode = 0;
    std::unique_ptr<CConfig> level;
    std::vector<std::unique_ptr<CSceneObject>> objects;
    std::unique_ptr<CCameraManager> cameras;
    // From data.ltx section "sun" when it has one.
    std::unique_ptr<CSunFlare> sun;

private:
    int zoom_ = 0;
    float speed_ = 0;
};
