// LZHUF throughput on 1 MB of text and 1 MB of mixed binary, next to memcpy of
// the same buffer as the bound. Bytes per second are reported for each.
#include "engine/Lzhuf.h"
#include "engine/Random.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSize = 1 << 20;

// Configuration-like text: repeated keys with varying values.
std::vector<BYTE> MakeText()
{
    static const char* words[] = {"ship", "model", "texture", "sound", "volume", "position", "scale",
                                  "episode", "object", "camera", "smoke", "explosion", "water", "fleet"};
    std::string s;
    // A fixed seed repeats the same text in each run, so times and ratios can be compared between
    // runs.
    SRand(7);
    while (s.size() < kSize) {
        if (Rand() % 9 == 0)
            s += "\n[section_" + std::to_string(Rand() % 100) + "]\n";
        // The modulus must match the 14 entries of words; a larger one would read past the array.
        s += words[Rand() % 14];
        s += "_";
        s += words[Rand() % 14];
        s += " = ";
        s += std::to_string(Rand() % 1000) + "." + std::to_string(Rand() % 100) + "\n";
    }
    // The last entry usually overshoots, and the cut makes the size exactly kSize, which Label
    // relies on.
    s.resize(kSize);
    return {s.begin(), s.end()};
}

// Runs of mesh-like floats, noise and zero padding.
std::vector<BYTE> MakeBinary()
{
    std::vector<BYTE> b(kSize);
    // Seeding again makes these bytes independent of whether the text was generated before.
    SRand(11);
    std::size_t i = 0;
    while (i < kSize) {
        int kind = Rand() % 3;
        // Runs are 256 to 4351 bytes long if Rand is not negative; the last is cut where the
        // buffer ends.
        std::size_t run = 256 + static_cast<std::size_t>(Rand() % 4096);
        for (std::size_t k = 0; k < run && i < kSize; ++k, ++i) {
            if (kind == 0)
                b[i] = static_cast<BYTE>(Rand());
            else if (kind == 1)
                b[i] = static_cast<BYTE>((k % 4 == 3) ? 0x3F : (k * 13) & 0xFF);
            else
                b[i] = 0;
        }
    }
    return b;
}

const std::vector<BYTE>& Input(int which)
{
    // Both inputs are built on the first call and kept. Each benchmark calls Input before its
    // loop, so generation is never timed.
    static const std::vector<BYTE> text = MakeText();
    static const std::vector<BYTE> binary = MakeBinary();
    return which == 0 ? text : binary;
}

void Label(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "text" : "binary");
    // Encoding and decoding both count the unpacked size, so their rates stand directly beside
    // that of memcpy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_Memcpy(benchmark::State& state)
{
    const auto& in = Input(static_cast<int>(state.range(0)));
    std::vector<BYTE> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        // Forces the copied bytes to count as written; otherwise the compiler could drop the
        // repeated copies.
        benchmark::ClobberMemory();
    }
    Label(state);
}

void BM_Encode(benchmark::State& state)
{
    const auto& in = Input(static_cast<int>(state.range(0)));
    std::size_t packed = 0;
    for (auto _ : state) {
        auto stream = LzhufEncode(in.data(), in.size());
        packed = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    // Packed size over original size, so smaller is better: 0.4 means the stream takes 40% of the
    // input.
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(in.size());
    Label(state);
}

void BM_Decode(benchmark::State& state)
{
    const auto& in = Input(static_cast<int>(state.range(0)));
    // The stream is made once before the loop, so only decoding is timed.
    auto stream = LzhufEncode(in.data(), in.size());
    for (auto _ : state) {
        DWORD size = 0;
        BYTE* out = LzhufDecode(stream.data(), stream.size(), size);
        benchmark::DoNotOptimize(out);
        // The decoder hands over a buffer that is released with free, not delete; without this
        // each iteration would leak one megabyte.
        std::free(out);
    }
    Label(state);
}

} // namespace

BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
