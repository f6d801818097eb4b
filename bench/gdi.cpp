// Full-screen picture blits, the per-frame load of overlays and menus.
#include <platform/gdi.h>

#include <benchmark/benchmark.h>

namespace {

struct Picture {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Picture(int w, int h)
    {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, w, h);
        // The DC's first bitmap is kept so the destructor can put it back.
        old = SelectObject(dc, bitmap);
    }
    ~Picture()
    {
        // GDI does not delete a bitmap that is still selected into a DC, so it is swapped out
        // first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

void BM_BitBltCopy(benchmark::State& state)
{
    Picture a(1024, 768), b(1024, 768);
    for (auto _ : state)
        BitBlt(b.dc, 0, 0, 1024, 768, a.dc, 0, 0, static_cast<DWORD>(state.range(0)));
    // An item is one destination pixel, so the rate reads as pixels per second.
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
// Each argument is the raster operation that range(0) passes to BitBlt.
BENCHMARK(BM_BitBltCopy)->Arg(SRCCOPY)->Arg(SRCAND)->Arg(0x00E20746);

void BM_StretchBlt(benchmark::State& state)
{
    Picture a(1024, 768), b(800, 600);
    for (auto _ : state)
        StretchBlt(b.dc, 0, 0, 800, 600, a.dc, 0, 0, 1024, 768, SRCCOPY);
    state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_StretchBlt);

} // namespace

BENCHMARK_MAIN();
