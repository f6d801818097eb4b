/*
 * Builds an episode's scene from the data set and draws it without the running game.
 * StartEpisodeTool does the whole start in order: folder and log, main configuration, device,
 * Load, SetRenderStates, UseCamera. After that RenderFrame draws one frame and ReadBack copies the
 * back buffer out. The view is also the camera host, so the cameras take their cue from it, and it
 * owns the scene objects, which the fleets only point to while Load places them.
 */
#include "scene/EpisodeView.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "scene/BirdObject.h"
#include "scene/ObjectClasses.h"
#include "scene/StarSky.h"
#include "scene/StaticObject.h"
#include "scene/SunFlare.h"

#include <platform/system.h>
#include <cstdio>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A legal layout of the ten ships in list order: cell (x, y) and whether along y.
struct Placement {
    int x, y;
    bool alongY;
};
// The table holds no sizes; they come from each ship's kind. The layout therefore stays legal only
// while the object lists keep their order of ship sizes.
const Placement kLayout[10] = {{1, 1, false}, {6, 1, false}, {0, 4, true},  {3, 4, true},  {6, 4, false},
                               {6, 7, true},  {9, 3, false}, {1, 9, false}, {3, 8, false}, {9, 9, false}};

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

void Place(std::vector<CShipObject*>& fleet, float originX)
{
    for (std::size_t i = 0; i < fleet.size() && i < 10; ++i) {
        CShipObject* s = fleet[i];
        const Placement& p = kLayout[i];
        float size = static_cast<float>(s->kind);
        // The position is the ship's middle, not its first cell. A ship of size 4 at (1, 1)
        // across, with originX 1, lies at x = 1 + 1 + 2 = 4 and z = 1 + 1 + 0.5 = 2.5.
        float x = originX + static_cast<float>(p.x) + (p.alongY ? 0.5f : size / 2);
        float z = 1 + static_cast<float>(p.y) + (p.alongY ? size / 2 : 0.5f);
        // The pose is written while holdCount is raised; Changed() follows once, when position,
        // direction and normal fit together.
        s->holdCount++;
        s->position = {x, s->deltaH, z};
        s->direction = p.alongY ? D3DVECTOR{0, 0, 1} : D3DVECTOR{-1, 0, 0};
        s->normal = {0, 1, 0};
        s->holdCount--;
        s->Changed();
        s->SetBobbing(true);
    }
}

// Drawn in the blended pass: transparent scenery and the star sky.
bool Transparent(CSceneObject* o)
{
    auto* s = dynamic_cast<CStaticObject*>(o);
    return (s && s->transparent) || dynamic_cast<CStarSky*>(o);
}

} // namespace

bool StartEpisodeTool(const char* tool, std::string& out, const char* episode, const std::string& camera,
                      std::unique_ptr<CConfig>& data, CEpisodeView& view)
{
    // Must come before the chdir below, or a relative path would end up in the game folder.
    if (!out.empty() && out[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            out = std::string(cwd) + "/" + out;
    }
    // Data paths are relative to the game folder, where the program lies.
    char self[4096];
    // n is the path's length without the terminator. Cutting at the last slash turns
    // /games/ships/view into /games/ships.
    DWORD n = GetModuleFileName(nullptr, self, sizeof self);
    std::string folder(self, n);
    folder = folder.substr(0, folder.rfind('/'));
    if (chdir(folder.c_str()) != 0)
        return false;
    LogCreate((std::string(tool) + ".log").c_str());

    data = std::make_unique<CConfig>("data\\data.ltx", 0, 0);
    if (!StartViewDevice(RenderBackend::GL, 1024)) {
        std::fprintf(stderr, "%s: no device\n", tool);
        return false;
    }
    std::string error;
    if (!view.Load(data.get(), episode, error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return false;
    }
    view.SetRenderStates();
    view.UseCamera(data.get(), camera);
    return true;
}

bool StartViewDevice(RenderBackend backend, int width)
{
    // Backend, size and depth are globals and have to be set before Device.Create(). Success shows
    // only in pD3DDevice.
    RenderSetBackend(backend);
    D3DXInitialize();
    iVideoWidth = width;
    iVideoBPP = 32;
    iD3DXDevice = -1;
    dwDeviceFlags = 0;
    Device.Create();
    return pD3DDevice != nullptr;
}

void StopViewDevice()
{
    // Textures go while their device still stands, and the window goes after the device that draws
    // into it. Clearing the handle keeps a second call from destroying the window again.
    TextureManager.Clear();
    Device.Destroy();
    if (Device.hWnd)
        DestroyWindow(Device.hWnd);
    Device.hWnd = nullptr;
    D3DXUninitialize();
}

bool CEpisodeView::Load(CConfig* data, const char* name, std::string& error)
{
    int sets = data->GetLineCount("sets");
    char key[kConfigValueSize], section[kConfigValueSize], path[kConfigValueSize];
    episode = std::atoi(name);
    for (int i = 0; i < sets; ++i)
        if (data->GetLine("sets", i, key, section) && std::strcmp(key, name) == 0)
            episode = i;
    // The line is read again because the search above leaves section holding whichever line it
    // read last.
    if (episode < 0 || episode >= sets || !data->GetLine("sets", episode, key, section) ||
        !data->GetString(section, "objects", path)) {
        error = std::string("no episode ") + name;
        return false;
    }
    file = path;
    // Set before the objects are built, so that code reading it during their construction sees
    // this episode.
    iSceneEpisode = episode;
    level = std::make_unique<CConfig>(path, 0, 0);
    std::vector<CShipObject*> own, enemy;
    for (int i = 0;; ++i) {
        char object[kConfigValueSize], value[kConfigValueSize];
        if (!level->GetLine("objects", i, object, value))
            break;
        int cls = GetObjectClass(level.get(), object);
        std::unique_ptr<CSceneObject> o;
        // Classes 1 to 4 are ships and 5 to 8 spaceships, both of kinds 1 to 4: class 7 is a
        // spaceship of kind 3. Place takes the kind as the length in cells. A name containing "_e"
        // puts the ship in the enemy fleet.
        if (cls >= 1 && cls <= 8) {
            auto* ship = cls <= 4 ? new CShipObject(level.get(), object) : new CSpaceshipObject(level.get(), object);
            ship->kind = cls <= 4 ? cls : cls - 4;
            (std::strstr(ship->name, "_e") ? enemy : own).push_back(ship);
            o.reset(ship);
        } else if (cls == kClassBird) {
            o = std::make_unique<CBirdObject>(level.get(), object);
        } else if (cls == kClassStatic) {
            o = std::make_unique<CStaticObject>(level.get(), object);
        } else if (cls == kClassStarSky) {
            o = std::make_unique<CStarSky>(level.get(), object);
        }
        // An entry of another class is skipped without an error.
        if (o) {
            o->visible = true;
            objects.push_back(std::move(o));
        }
    }
    // Ten cells from x = 1 and ten from x = 12 leave a gap of one unit between the boards.
    Place(own, 1);
    Place(enemy, 12);
    for (std::size_t i : {std::size_t(3), std::size_t(7)})
        if (i < enemy.size())
            enemy[i]->useSecondVisual = true;
    if (own.size() > 6)
        own[6]->useSecondVisual = true;
    // Both drawing passes follow this order; being stable, the sort keeps objects of equal
    // priority as the list has them.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const auto& a, const auto& b) { return a->priority < b->priority; });
    if (data->SectionExists("sun"))
        sun = std::make_unique<CSunFlare>(data, "sun");
    return true;
}

void CEpisodeView::UseCamera(CConfig* data, const std::string& camera)
{
    // Installed before the cameras are built, so they find a host from the start. The view must
    // outlive any use of this pointer.
    pCameraHost = this;
    cameras = std::make_unique<CCameraManager>(data);
    if (camera.rfind("fixed", 0) == 0) {
        cameras->Activate(0);
        auto* fixed = dynamic_cast<CCameraFixed*>(cameras->Active());
        // Names count from 1 and indices from 0: fixed3 shows view 2, and plain "fixed" falls back
        // to view 0.
        fixed->current = std::max(0, std::atoi(camera.c_str() + 5) - 1);
    } else if (camera.rfind("fly", 0) == 0) {
        cameras->Activate(1);
        auto* fly = dynamic_cast<CCameraFly*>(cameras->Active());
        // The number is held within the configured points: with four of them, fly9 shows the last.
        if (fly->points.count)
            fly->current = std::clamp(std::atoi(camera.c_str() + 3) - 1, 0, fly->points.count - 1);
    } else {
        cameras->Activate(2);
    }
    float saved = Device.fFrameTime;
    // 60 steps of 0.05 s make three seconds of scene time, however fast the machine is. With a
    // smoothing of 0.8 only about 0.0000015 of the starting vectors is left by then. The real
    // frame time is put back afterwards.
    Device.fFrameTime = 0.05f;
    for (int frame = 0; frame < 60; ++frame) {
        cameras->OnFrame();
        for (auto& o : objects)
            o->Update();
    }
    Device.fFrameTime = saved;
}

void CEpisodeView::SetRenderStates()
{
    IDirect3DDevice7* d = pD3DDevice;
    float aspect = static_cast<float>(Device.iHeight) / static_cast<float>(Device.iWidth);
    // The angle is 60 degrees from top to bottom, so cot is 1.732, and at 4:3 the x scale is 0.75
    // * 1.732 = 1.299. zs and _43 map a depth of 0.3 to 0 and one of 250 to 1.
    float cot = 1 / std::tan(1.0471975f / 2), zs = 250 / (250 - 0.3f);
    D3DXMATRIX projection;
    projection._11 = aspect * cot;
    projection._22 = cot;
    projection._33 = zs;
    projection._34 = 1;
    projection._43 = -0.3f * zs;
    projection._44 = 0;
    Check(d->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection));
    Check(d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
    Check(d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE));
    Check(d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE));
    Check(d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE));
    Check(d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE));
    Check(d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE));
    Check(d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR));
    Check(d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR));
    Check(d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR));
    // Only the factors are set here; RenderFrame turns blending itself on and off between its
    // passes.
    Check(d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA));
    Check(d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA));
    Check(d->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE));
    Check(d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE));
    Check(d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x7f7f7f7f));
    Check(d->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE));
    Check(d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW));
    if (sun) {
        sun->OnDeviceCreate();
    } else {
        // Without a sun, light 0 becomes a warm light slanting downwards, so that lit objects do
        // not depend on ambient light alone.
        D3DLIGHT7 light{};
        light.dltType = D3DLIGHT_DIRECTIONAL;
        light.dcvDiffuse = {1.0f, 0.95f, 0.8f, 1};
        light.dcvAmbient = {0.15f, 0.15f, 0.18f, 1};
        light.dvDirection = Normalized(D3DVECTOR{0.6f, -0.7f, 0.4f});
        Check(d->SetLight(0, &light));
        Check(d->LightEnable(0, TRUE));
    }
    pD3DX->SetClearColor(0);
}

void CEpisodeView::RenderFrame()
{
    Check(pD3DDevice->BeginScene());
    pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    // Opaque objects come first and fill the depth buffer, so the blended pass has finished
    // colours to mix with and is hidden where something solid stands in front.
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE));
    for (auto& o : objects)
        if (!Transparent(o.get()))
            o->Render();
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE));
    // Objects of the first pass may have left their own world matrix behind.
    Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &IdentityMatrix));
    for (auto& o : objects)
        if (Transparent(o.get()))
            o->Render();
    // The sun shows over the sea episodes only; it lights them all.
    if (sun && episode < 2) {
        sun->OnFrame();
        sun->Render();
    }
    Check(pD3DDevice->EndScene());
}

bool CEpisodeView::ReadBack(std::vector<std::uint32_t>& pixels, int& w, int& h)
{
    DDSURFACEDESC2 desc{};
    // DirectDraw needs the size filled in before the Lock. If the lock fails, pixels, w and h stay
    // untouched.
    desc.dwSize = sizeof desc;
    if (!pBackBuffer || FAILED(pBackBuffer->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
        return false;
    w = static_cast<int>(desc.dwWidth);
    h = static_cast<int>(desc.dwHeight);
    pixels.assign(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        // Rows are lPitch bytes apart, which can be more than the width times the pixel size.
        const auto* row = static_cast<const unsigned char*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch;
        for (int x = 0; x < w; ++x) {
            std::uint32_t p;
            // 32-bit pixels just lose their top byte. Other depths are read as 16 bits in 5-6-5
            // and stretched to 0..255: 0xF800 has r = 31 and becomes 0xFF0000, and a green of 32
            // becomes 32 * 255 / 63 = 129.
            if (desc.ddpfPixelFormat.dwRGBBitCount == 32) {
                std::memcpy(&p, row + 4 * x, 4);
                p &= 0xFFFFFF;
            } else {
                std::uint16_t q;
                std::memcpy(&q, row + 2 * x, 2);
                std::uint32_t r = (q >> 11) & 31, g = (q >> 5) & 63, b = q & 31;
                p = ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
            }
            pixels[static_cast<std::size_t>(y) * w + x] = p;
        }
    }
    pBackBuffer->Unlock(nullptr);
    return true;
}
