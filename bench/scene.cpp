// Each episode's scene at 1024x768 on the real device (Mesa's llvmpipe under
// xvfb-run): the time to load its data (meshes, and textures at their first
// draw) and the time per frame, against the empty frame of the same device
// measured in the same run. Draw calls and the state changes that reach the
// backend per frame are counted on the recording backend, where they are
// exact.
#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "scene/EpisodeView.h"

#include <platform/d3dbackend.h>
#include <platform/system.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const char* kEpisodes[] = {"galleys", "sail", "now", "future"};

void Start(RenderBackend backend)
{
    StartViewDevice(backend, 1024);
}

void Stop()
{
    StopViewDevice();
}

struct Counts {
    int draws = 0, states = 0;
};

Counts CountFrame(CEpisodeView& view)
{
    view.RenderFrame(); // textures load in the first frame
    RenderNullClearCalls();
    view.RenderFrame();
    Counts c;
    for (const std::string& call : RenderNullCalls()) {
        if (call.rfind("Draw", 0) == 0)
            ++c.draws;
        else if (call.rfind("Render", 0) == 0 || call.rfind("Stage", 0) == 0 || call.rfind("Texture", 0) == 0 ||
                 call.rfind("Transform", 0) == 0 || call.rfind("Material", 0) == 0)
            ++c.states;
    }
    return c;
}

void EpisodeFrame(benchmark::State& state, const char* episode)
{
    CConfig data("data\\data.ltx", 0, 0);
    Counts counts;
    {
        Start(RenderBackend::Null);
        CEpisodeView view;
        std::string error;
        if (view.Load(&data, episode, error)) {
            view.SetRenderStates();
            view.UseCamera(&data, "fixed4");
            counts = CountFrame(view);
        }
        view.objects.clear();
        view.cameras.reset();
        Stop();
    }
    Start(RenderBackend::GL);
    if (!Device.bCreated) {
        state.SkipWithError("no device");
        return;
    }
    auto begin = std::chrono::steady_clock::now();
    auto view = std::make_unique<CEpisodeView>();
    std::string error;
    if (!view->Load(&data, episode, error)) {
        state.SkipWithError(error.c_str());
        Stop();
        return;
    }
    view->SetRenderStates();
    view->UseCamera(&data, "fixed4");
    view->RenderFrame();
    pD3DX->UpdateFrame(0);
    double load = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (auto _ : state) {
        view->RenderFrame();
        pD3DX->UpdateFrame(0);
    }
    state.counters["load_ms"] = load * 1000;
    state.counters["draws"] = counts.draws;
    state.counters["states"] = counts.states;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    view.reset();
    pCameraHost = nullptr;
    Stop();
}

void EmptyFrame(benchmark::State& state)
{
    Start(RenderBackend::GL);
    if (!Device.bCreated) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        Device.RenderFrame();
    Stop();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char self[4096];
    DWORD n = GetModuleFileName(nullptr, self, sizeof self);
    std::string folder(self, n);
    folder = folder.substr(0, folder.rfind('/')) + "/../bin";
    if (chdir(folder.c_str()) != 0)
        return 1;
    LogCreate("/tmp/bench_scene.log");
    RenderSetBackend(RenderBackend::GL);
    D3DXInitialize();
    bool display = D3DXGetDeviceCount() > 0;
    D3DXUninitialize();
    if (!display) {
        std::printf("no GL display: nothing measured\n");
        return 0;
    }
    benchmark::RegisterBenchmark("empty_frame", EmptyFrame)->MinTime(1.0)->UseRealTime();
    for (const char* e : kEpisodes)
        benchmark::RegisterBenchmark((std::string("frame/") + e).c_str(), EpisodeFrame, e)->MinTime(2.0)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
