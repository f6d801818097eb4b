// shot-view EPISODE OUT.bmp [SECONDS] [CAMERA] [local|remote]: renders an
// episode of the data set with the real device and a shot of the episode's
// kind in the air: fired from the own board (or, with local/remote, from
// above one side) at a cell of the enemy board, SECONDS after the start
// (landed shots show their flash and sparks; in sea episodes a splash rises
// where the shot came down). Writes a 24-bit BMP of the picture.
#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "scene/Bullet.h"
#include "scene/EpisodeView.h"
#include "scene/ObjectClasses.h"

#include <platform/system.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

void Put(std::ofstream& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool SavePicture(const std::string& path, int w, int h, const std::vector<std::uint32_t>& rgb)
{
    std::ofstream out(path, std::ios::binary);
    const std::uint32_t row = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    out.put('B');
    out.put('M');
    Put(out, 54 + row * static_cast<std::uint32_t>(h), 4);
    Put(out, 0, 4);
    Put(out, 54, 4);
    Put(out, 40, 4);
    Put(out, static_cast<std::uint32_t>(w), 4);
    Put(out, static_cast<std::uint32_t>(h), 4);
    Put(out, 1, 2);
    Put(out, 24, 2);
    Put(out, 0, 4);
    Put(out, row * static_cast<std::uint32_t>(h), 4);
    Put(out, 2835, 4);
    Put(out, 2835, 4);
    Put(out, 0, 8);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x)
            Put(out, rgb[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF, 3);
        for (std::uint32_t pad = static_cast<std::uint32_t>(w) * 3; pad < row; ++pad)
            out.put(0);
    }
    return static_cast<bool>(out);
}

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

int Run(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: shot-view EPISODE OUT.bmp [SECONDS] [CAMERA] [local|remote]\n");
        return 2;
    }
    std::string out = argv[2];
    const float seconds = argc > 3 ? static_cast<float>(std::atof(argv[3])) : 1.0f;
    const std::string camera = argc > 4 ? argv[4] : "fixed2";
    const std::string from = argc > 5 ? argv[5] : "";
    std::unique_ptr<CConfig> data;
    CEpisodeView view;
    if (!StartEpisodeTool("shot-view", out, argv[1], camera, data, view))
        return 1;
    const CCameraManager& cams = *view.cameras;
    Device.vCameraPos = D3DXVECTOR3(cams.vPosition.x, cams.vPosition.y, cams.vPosition.z);
    Device.vCameraDir = D3DXVECTOR3(cams.vDirection.x, cams.vDirection.y, cams.vDirection.z);
    Device.vCameraUp = D3DXVECTOR3(cams.vNormal.x, cams.vNormal.y, cams.vNormal.z);

    auto bullet = std::make_unique<CBullet>();
    bullet->SetKind(view.episode);
    // From a ship's cell of the own board to the enemy board's (6, 4).
    const float toX = 12 + 6 + 0.5f, toZ = 1 + 4 + 0.5f;
    if (from.empty())
        bullet->Start(4.5f, 6.5f, toX, toZ);
    else
        bullet->Start2(toX, 0.1f, toZ, from == "local");
    const bool sea = view.episode < 2;
    bool splashed = false;
    const float dt = 0.02f;
    Device.fFrameTime = dt;
    for (float t = 0; t < seconds; t += dt) {
        Check(pD3DDevice->BeginScene());
        bool flying = bullet->bInFlight;
        bullet->Render();
        if (flying && !bullet->bInFlight && sea && !splashed) {
            bullet->pSplash->Start(toX - 0.5f, toZ - 0.5f);
            splashed = true;
        }
        if (sea)
            bullet->pSplash->Render();
        Check(pD3DDevice->EndScene());
        Sleep(static_cast<DWORD>(dt * 1000)); // the sparks age by the clock
    }
    view.RenderFrame();
    // The shot after the scene, as the application's pass draws it.
    Check(pD3DDevice->BeginScene());
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE));
    Device.fFrameTime = 0;
    bullet->Render();
    if (sea)
        bullet->pSplash->Render();
    Check(pD3DDevice->EndScene());
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    if (!view.ReadBack(pixels, w, h))
        return 1;
    bool ok = SavePicture(out, w, h, pixels);
    std::printf("shot-view: %s, kind %d at (%.2f, %.2f, %.2f)%s, %d puffs, %d sparks, splash %d -> %s\n",
                view.file.c_str(), bullet->iKind, bullet->position.x, bullet->position.y, bullet->position.z,
                bullet->bInFlight ? " in flight" : " landed", bullet->puffs.count, bullet->sparks.count,
                bullet->pSplash->puffs.count, out.c_str());
    bullet.reset();
    view.objects.clear();
    view.cameras.reset();
    pCameraHost = nullptr;
    StopViewDevice();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (int) {
        std::fprintf(stderr, "shot-view: failed, see shot-view.log\n");
        return 1;
    }
}
