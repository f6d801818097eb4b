// An empty frame through CDevice::RenderFrame against the least a frame can
// be: a raw SDL2/OpenGL clear and swap, in the same run, both without vsync.
// Prints the ratio of the two times per frame.
#include "engine/Device.h"

#include <platform/d3dbackend.h>

#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;

void RawClearSwap(benchmark::State& state)
{
    SDL_Window* window = SDL_CreateWindow("raw", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    // A failed window leaves the context null too, so the single test below covers both failures.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no GL context");
        return;
    }
    SDL_GL_MakeCurrent(window, context);
    // With vsync on, the loop would measure the display's refresh interval instead of the clear
    // and swap.
    SDL_GL_SetSwapInterval(0);
    glClearColor(0, 0, 0, 0);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }
    // The context is detached from the window before it and the window are destroyed.
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

void DeviceFrame(benchmark::State& state)
{
    Device.Create();
    if (!Device.bCreated) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        Device.RenderFrame();
    Device.Destroy();
}

// Alternating rounds even out drift of the display server.
BENCHMARK(RawClearSwap)->Name("raw/1")->MinTime(1.0)->UseRealTime();
// The part of the name before the slash is the key under which RatioReporter pools the rounds.
// Wall time is used because waiting for the display is not processor time.
BENCHMARK(DeviceFrame)->Name("device/1")->MinTime(1.0)->UseRealTime();
BENCHMARK(RawClearSwap)->Name("raw/2")->MinTime(1.0)->UseRealTime();
BENCHMARK(DeviceFrame)->Name("device/2")->MinTime(1.0)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            // Everything from the first slash on is dropped, so "raw/1" and "raw/2" both add to
            // "raw". Renaming a benchmark must keep this prefix in step with the Mean calls in
            // main.
            times_[name.substr(0, name.find('/'))].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns 0 when nothing was recorded, for instance when a filter left that kind out; main
    // prints no ratio then.
    double Mean(const std::string& kind)
    {
        double sum = 0;
        for (double t : times_[kind])
            sum += t;
        return times_[kind].empty() ? 0 : sum / times_[kind].size();
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RenderSetBackend(RenderBackend::GL);
    D3DXInitialize();
    // Having no display counts as success, so a run on a machine without one does not fail.
    if (D3DXGetDeviceCount() == 0) {
        std::printf("no GL display: nothing measured\n");
        return 0;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double raw = reporter.Mean("raw"), device = reporter.Mean("device");
    // Mean times of 1.05 and 1.00 print as a ratio of 1.050 and an overhead of +5.0%.
    if (raw > 0 && device > 0)
        std::printf("device frame / raw clear-and-swap = %.3f (overhead %+.1f%%)\n", device / raw,
                    (device / raw - 1) * 100);
    D3DXUninitialize();
    return 0;
}
