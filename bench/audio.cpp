// The mixer's cost for 32 playing voices (half of them 3D) as a fraction of
// real time at 44.1 kHz stereo, and the adaptive-PCM decoder against a plain
// copy of the same bytes.
#include <platform/acm.h>
#include <platform/audio.h>
#include <platform/dsound.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kRate = 44100;

WAVEFORMATEX Pcm16(int channels)
{
    return PcmFormat(channels, kRate);
}

void BM_Mix32Voices(benchmark::State& state)
{
    // The loop below pulls the sound itself with AudioRender, one chunk per iteration, so the
    // figure covers mixing and not the wait for a playing device.
    AudioUseManualClock(kRate);
    IDirectSound* ds = nullptr;
    DirectSoundCreate(nullptr, &ds, nullptr);
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    // DirectSound wants a primary buffer described with zero bytes and no format; both belong to
    // the device.
    DSBUFFERDESC pd{sizeof pd, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 0, 0, nullptr, {}};
    IDirectSoundBuffer* primary = nullptr;
    ds->CreateSoundBuffer(&pd, &primary, nullptr);
    std::vector<IDirectSoundBuffer*> voices;
    for (int i = 0; i < 32; ++i) {
        bool is3D = i % 2 == 0;
        // Other rates than the device's, so every voice resamples.
        WAVEFORMATEX f = Pcm16(is3D ? 1 : 2);
        // With i % 2 choosing 3D or stereo, this covers four combinations with eight voices each:
        // voices 0 and 1 run at 22050 Hz, 2 and 3 at 32000 Hz, and so on.
        f.nSamplesPerSec = i % 4 < 2 ? 22050 : 32000;
        // The byte rate must follow the changed sample rate. It also serves as the buffer size
        // below, so each voice holds one second: 22050 * 2 = 44100 bytes for voice 0.
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        // DirectSound does not allow pan control together with 3D control, so only the stereo
        // voices get CTRLPAN.
        DWORD flags = DSBCAPS_CTRLVOLUME | (is3D ? DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE : DSBCAPS_CTRLPAN);
        DSBUFFERDESC d{sizeof d, flags, f.nAvgBytesPerSec, 0, &f, {}};
        IDirectSoundBuffer* b = nullptr;
        ds->CreateSoundBuffer(&d, &b, nullptr);
        void *p1, *p2;
        DWORD n1, n2;
        // With ENTIREBUFFER the offset and length are ignored, and a lock from the start cannot
        // wrap, so the whole buffer lies in p1.
        b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
        auto* s = static_cast<std::int16_t*>(p1);
        // n1 counts bytes and the samples are 16-bit, hence the half. The factor i + 1 gives each
        // voice its own pitch.
        for (DWORD k = 0; k < n1 / 2; ++k)
            s[k] = static_cast<std::int16_t>(10000 * std::sin(k * 0.01 * (i + 1)));
        b->Unlock(p1, n1, p2, n2);
        if (is3D) {
            IDirectSound3DBuffer* b3 = nullptr;
            b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3));
            b3->SetPosition(static_cast<float>(i), 0, 5, DS3D_IMMEDIATE);
            b3->SetMinDistance(2.0f, DS3D_IMMEDIATE);
            // The inner angle may not exceed the outer one. Outside 240 degrees the voice drops by
            // 1500 hundredths of a decibel, which is 15 dB.
            b3->SetConeAngles(90, 240, DS3D_IMMEDIATE);
            b3->SetConeOutsideVolume(-1500, DS3D_IMMEDIATE);
            b3->Release();
        } else {
            // Only odd i come here, so the pan runs from -7500 for voice 1 to 7500 for voice 31,
            // inside DirectSound's range of 10000 either way.
            b->SetPan((i - 16) * 500);
        }
        b->SetVolume(-300);
        // One second of data would run out after about 43 chunks; looping keeps all voices playing
        // however many iterations are run.
        b->Play(0, 0, DSBPLAY_LOOPING);
        voices.push_back(b);
    }
    constexpr int kChunk = 1024;
    std::vector<std::int16_t> out(kChunk * 2);
    // Summed by hand for the counter. 1000 iterations make 1000 * 1024 / 44100 = 23.2 seconds of
    // sound, so 0.5 seconds of mixing would give about 0.022.
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        AudioRender(out.data(), kChunk);
        benchmark::DoNotOptimize(out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Seconds of mixing per second of sound: must stay well under 0.05.
    state.counters["realtime_fraction"] = seconds / (static_cast<double>(state.iterations()) * kChunk / kRate);
    for (auto* b : voices)
        b->Release();
    primary->Release();
    ds->Release();
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);

void BM_AdpcmDecodeVsCopy(benchmark::State& state)
{
    WAVEFORMATEX pcm = Pcm16(2);
    ADPCMWAVEFORMAT a{};
    a.wfx.wFormatTag = WAVE_FORMAT_ADPCM;
    // The format tag is the input here and the other fields are filled in. The size passed is that
    // of the whole ADPCMWAVEFORMAT, since the coefficients follow the plain header.
    acmFormatSuggest(nullptr, &pcm, &a.wfx, sizeof a, ACM_FORMATSUGGESTF_WFORMATTAG);
    // A whole number of blocks, so neither the encoder nor the decoder meets a partial one.
    const int frames = a.wSamplesPerBlock * 64;
    std::vector<std::int16_t> in(static_cast<std::size_t>(frames) * 2);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::int16_t>(9000 * std::sin(i * 0.004) + 2000 * std::sin(i * 0.13));
    HACMSTREAM enc = nullptr, dec = nullptr;
    acmStreamOpen(&enc, nullptr, &pcm, &a.wfx, nullptr, 0, 0, 0);
    acmStreamOpen(&dec, nullptr, &a.wfx, &pcm, nullptr, 0, 0, 0);
    std::vector<BYTE> packed(64 * a.wfx.nBlockAlign), decoded(in.size() * 2);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = reinterpret_cast<BYTE*>(in.data());
    h.cbSrcLength = static_cast<DWORD>(in.size() * 2);
    h.pbDst = packed.data();
    h.cbDstLength = static_cast<DWORD>(packed.size());
    // A header is prepared only after its pointers and lengths are set, and before its first
    // conversion.
    acmStreamPrepareHeader(enc, &h, 0);
    // Encoding happens once, outside the timed loop; it fills the bytes that are both decoded and
    // copied below.
    acmStreamConvert(enc, &h, 0);
    ACMSTREAMHEADER d{};
    d.cbStruct = sizeof d;
    d.pbSrc = packed.data();
    d.cbSrcLength = static_cast<DWORD>(packed.size());
    d.pbDst = decoded.data();
    d.cbDstLength = static_cast<DWORD>(decoded.size());
    acmStreamPrepareHeader(dec, &d, 0);

    double decodeSeconds = 0, copySeconds = 0;
    std::vector<BYTE> copy(packed.size());
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        acmStreamConvert(dec, &d, 0);
        benchmark::DoNotOptimize(decoded.data());
        // One reading ends the decoding and starts the copy, so no time falls between the two
        // sums.
        auto t1 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), packed.data(), packed.size());
        benchmark::DoNotOptimize(copy.data());
        auto t2 = std::chrono::steady_clock::now();
        decodeSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // Both rates count packed bytes, not the larger decoded output, so they can be compared
    // directly.
    double bytes = static_cast<double>(state.iterations()) * packed.size();
    state.counters["decode_MB_per_s"] = bytes / decodeSeconds / 1e6;
    state.counters["copy_MB_per_s"] = bytes / copySeconds / 1e6;
    state.counters["copy_over_decode"] = decodeSeconds / copySeconds;
    // Seconds of decoding per second of 44.1 kHz stereo sound.
    state.counters["decode_realtime_fraction"] =
        decodeSeconds / (static_cast<double>(state.iterations()) * frames / kRate);
    acmStreamClose(enc, 0);
    acmStreamClose(dec, 0);
}
BENCHMARK(BM_AdpcmDecodeVsCopy)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
