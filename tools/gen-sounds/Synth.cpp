/*
 * Generates and shapes sound as float samples, nominally -1 to 1, and writes them as 16-bit PCM or
 * ADPCM WAV files. Noise, filters and envelopes work on single samples; the functions below them
 * mix, pan, widen, reverberate, loop and saturate whole buffers in place or into a new one. Finish
 * sets the final level, so it belongs after the steps that change loudness and before a writer,
 * whose PCM conversion clips whatever exceeds 1. The writers share one path: samples become bytes,
 * the bytes become chunks, and Save reports whether the file was fully written.
 */
#include "Synth.h"

#include "engine/Random.h"

#include <platform/acm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace synth {

// A Rand() of 0 gives -1 and one of 32767 gives 1.
float Noise()
{
    return static_cast<float>(Rand()) / 16383.5f - 1.0f;
}

float Uniform(float lo, float hi)
{
    return lo + (hi - lo) * RandUnit();
}

// A two-pole filter whose coefficients are recomputed for every sample, so the cutoff may sweep
// while it runs. The last two inputs and outputs are its memory, so each signal needs its own
// Filter. Any kind other than Low and High is a band-pass with gain 1 at the cutoff. q must not be
// 0.
float Filter::Run(float x, float cutoff)
{
    // Keeps w between 0 and pi, where the sine is positive; with a positive q that keeps the
    // filter stable.
    cutoff = std::clamp(cutoff, 10.0f, kRate * 0.45f);
    float w = 2.0f * kPi * cutoff / kRate;
    float cw = std::cos(w), sw = std::sin(w);
    float alpha = sw / (2.0f * q);
    float b0, b1, b2;
    switch (kind) {
    case Low:
        b0 = (1 - cw) / 2;
        b1 = 1 - cw;
        b2 = (1 - cw) / 2;
        break;
    case High:
        b0 = (1 + cw) / 2;
        b1 = -(1 + cw);
        b2 = (1 + cw) / 2;
        break;
    default:
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        break;
    }
    float a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    float y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

Smooth::Smooth(float cutoff) : a(1.0f - std::exp(-2.0f * kPi * cutoff / kRate)) {}

// Rises linearly to 1, then falls exponentially: one decay after the peak the level is about 0.37.
// An attack of 0 skips the division and starts at 1.
float Env(float t, float attack, float decay)
{
    if (t < 0)
        return 0;
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / decay);
}

// length is where the release starts, so the sound lasts length + r. With a 0.1, d 0.2, s 0.5,
// length 1 and r 0.5, t = 0.2 gives 0.75 and t = 1.25 gives 0.5 * 0.5 = 0.25.
float Adsr(float t, float length, float a, float d, float s, float r)
{
    if (t < 0)
        return 0;
    float v;
    if (t < a)
        v = t / a;
    else if (t < a + d)
        v = 1 - (1 - s) * (t - a) / d;
    else
        v = s;
    if (t > length)
        v *= std::max(0.0f, 1 - (t - length) / r);
    return v;
}

// dst never grows: whatever part of src would run past its end is dropped.
void Add(Mono& dst, const Mono& src, std::size_t at, float gain)
{
    for (std::size_t i = 0; i < src.size() && at + i < dst.size(); ++i)
        dst[at + i] += src[i] * gain;
}

void AddPanned(Stereo& dst, const Mono& src, std::size_t at, float gain, float pan)
{
    // Equal-power panning scaled so that the centre passes both sides at about 1. The cap below
    // keeps the nearer side from rising above that: pan 0.5 gives left 0.54 and right 1 instead of
    // 1.31.
    float l = std::cos((pan + 1) * kPi / 4) * 1.4142f, r = std::sin((pan + 1) * kPi / 4) * 1.4142f;
    for (std::size_t i = 0; i < src.size() && at + i < dst.size(); ++i) {
        dst.left[at + i] += src[i] * gain * std::min(l, 1.0f);
        dst.right[at + i] += src[i] * gain * std::min(r, 1.0f);
    }
}

Stereo Spread(const Mono& m, float width)
{
    Stereo s(m.size());
    // A short delay on one side widens without changing the tone much.
    std::size_t d = static_cast<std::size_t>(0.011f * kRate);
    for (std::size_t i = 0; i < m.size(); ++i) {
        float delayed = i >= d ? m[i - d] : 0.0f;
        s.left[i] = m[i] * (1 - width * 0.5f) + delayed * width * 0.5f;
        // The delayed copy is subtracted here but added on the left, which makes the sides differ.
        // Width 0 leaves both equal to m.
        s.right[i] = m[i] * (1 - width * 0.5f) - delayed * width * 0.3f + m[i] * width * 0.2f;
    }
    return s;
}

namespace {

// A feedback delay line with a low-pass in the loop, so high frequencies die away sooner. fb must
// stay below 1 for the echoes to fade, and n must be at least 1 for the modulo.
class Comb {
public:
    Comb(std::size_t n, float fb) : buf(n, 0.0f), fb(fb) {}
    float Run(float x)
    {
        float y = buf[pos];
        lp += 0.3f * (y - lp);
        buf[pos] = x + lp * fb;
        pos = (pos + 1) % buf.size();
        return y;
    }

private:
    std::vector<float> buf;
    float fb;
    float lp = 0;
    std::size_t pos = 0;
};

// Smears a sample into a train of echoes n samples apart: an input of 1 comes out as -1, 1, 0.5,
// 0.25 and so on.
class AllPass {
public:
    explicit AllPass(std::size_t n) : buf(n, 0.0f) {}
    float Run(float x)
    {
        float b = buf[pos];
        float y = -x + b;
        buf[pos] = x + b * 0.5f;
        pos = (pos + 1) % buf.size();
        return y;
    }

private:
    std::vector<float> buf;
    std::size_t pos = 0;
};

// Four combs in parallel build the tail and two all-passes in series thicken it. The result is as
// long as x, so a tail needs silence at the end of the input to ring into. size scales only the
// comb delays and must leave each at least one sample long.
Mono Reverb(const Mono& x, float size, int seedOffset)
{
    static const int kCombs[4] = {1557, 1617, 1491, 1422};
    static const int kPasses[2] = {225, 556};
    std::vector<Comb> combs;
    for (int c : kCombs)
        combs.emplace_back(static_cast<std::size_t>((c + seedOffset) * size), 0.84f);
    AllPass a1(kPasses[0] + seedOffset / 2), a2(kPasses[1] + seedOffset / 2);
    Mono out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        float s = 0;
        for (auto& c : combs)
            s += c.Run(x[i] * 0.25f);
        out[i] = a2.Run(a1.Run(s));
    }
    return out;
}

float Peak(const Mono& x)
{
    float p = 0;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

void Fade(Mono& x)
{
    // The ramps prevent clicks at the ends; limiting them to half the buffer keeps them from
    // overlapping.
    std::size_t n = std::min<std::size_t>(Samples(0.004f), x.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
        float g = static_cast<float>(i) / n;
        x[i] *= g;
        x[x.size() - 1 - i] *= g;
    }
}

} // namespace

void Room(Mono& x, float size, float mix)
{
    Mono wet = Reverb(x, size, 0);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = x[i] * (1 - mix * 0.5f) + wet[i] * mix;
}

void Room(Stereo& x, float size, float mix)
{
    // The offset gives the right side other delay lengths, such as 1580 instead of 1557 at size 1,
    // so the two tails differ even for identical channels.
    Mono l = Reverb(x.left, size, 0), r = Reverb(x.right, size, 23);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x.left[i] = x.left[i] * (1 - mix * 0.5f) + l[i] * mix;
        x.right[i] = x.right[i] * (1 - mix * 0.5f) + r[i] * mix;
    }
}

// Blends the last n samples into the first n and cuts them off: 10000 samples with n = 1000 leave
// 9000. The new first sample is the old x[keep], which followed the new last one, so the wrap is
// continuous. Square-root gains hold the power steady for unrelated material. A buffer of 2n
// samples or fewer stays unchanged.
void MakeLoop(Mono& x, float crossfade)
{
    std::size_t n = Samples(crossfade);
    if (x.size() <= 2 * n)
        return;
    std::size_t keep = x.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
        float g = static_cast<float>(i) / n;
        // the tail fades out over the head, which fades in
        x[i] = x[i] * std::sqrt(g) + x[keep + i] * std::sqrt(1 - g);
    }
    x.resize(keep);
}

void MakeLoop(Stereo& x, float crossfade)
{
    MakeLoop(x.left, crossfade);
    MakeLoop(x.right, crossfade);
}

// Dividing by tanh(drive) keeps 1 at 1 while quieter samples rise: at drive 2, 0.5 becomes about
// 0.79. drive must not be 0.
void Saturate(Mono& x, float drive)
{
    for (float& v : x)
        v = std::tanh(v * drive) / std::tanh(drive);
}

void Finish(Mono& x, float peakDb)
{
    // Fading first means the peak is measured on what remains, so the result meets peakDb exactly;
    // -6 dB is a peak of about 0.5. Silence is left alone to avoid dividing by 0.
    Fade(x);
    float p = Peak(x);
    if (p > 0) {
        float g = std::pow(10.0f, peakDb / 20.0f) / p;
        for (float& v : x)
            v *= g;
    }
}

void Finish(Stereo& x, float peakDb)
{
    Fade(x.left);
    Fade(x.right);
    // One gain from the louder side preserves the stereo balance.
    float p = std::max(Peak(x.left), Peak(x.right));
    if (p > 0) {
        float g = std::pow(10.0f, peakDb / 20.0f) / p;
        for (std::size_t i = 0; i < x.size(); ++i) {
            x.left[i] *= g;
            x.right[i] *= g;
        }
    }
}

namespace {

std::int16_t ToPcm(float v)
{
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Chunk(std::vector<std::uint8_t>& out, const char* id, const void* data, std::size_t size)
{
    out.insert(out.end(), id, id + 4);
    Put32(out, static_cast<std::uint32_t>(size));
    auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
    // RIFF chunks start at even offsets; the padding byte is not counted in the size written
    // above.
    if (size & 1)
        out.push_back(0);
}

bool Save(const std::string& path, const void* format, std::size_t formatSize, const std::vector<std::uint8_t>& audio,
          const std::uint32_t* frames)
{
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    Chunk(out, "fmt ", format, formatSize);
    if (frames)
        Chunk(out, "fact", frames, 4);
    Chunk(out, "data", audio.data(), audio.size());
    // The RIFF size leaves out its own tag and size field, 8 bytes, and is known only once the
    // chunks are in place.
    std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
    std::memcpy(out.data() + 4, &riff, 4);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // catches a failed flush.
    return std::fclose(f) == 0 && ok;
}

std::vector<std::uint8_t> Interleave(const Stereo& x)
{
    std::vector<std::uint8_t> pcm(x.size() * 4);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::int16_t s[2] = {ToPcm(x.left[i]), ToPcm(x.right[i])};
        std::memcpy(pcm.data() + 4 * i, s, 4);
    }
    return pcm;
}

} // namespace

bool WritePcm(const std::string& path, const Mono& x)
{
    std::vector<std::uint8_t> pcm(x.size() * 2);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::int16_t s = ToPcm(x[i]);
        std::memcpy(pcm.data() + 2 * i, &s, 2);
    }
    WAVEFORMATEX f = PcmFormat(1, kRate);
    // Only the first 16 bytes of the structure are written; the trailing cbSize is not needed for
    // PCM.
    return Save(path, &f, 16, pcm, nullptr);
}

bool WritePcm(const std::string& path, const Stereo& x)
{
    WAVEFORMATEX f = PcmFormat(2, kRate);
    return Save(path, &f, 16, Interleave(x), nullptr);
}

bool WriteAdpcm(const std::string& path, const Stereo& x)
{
    WAVEFORMATEX pcm = PcmFormat(2, kRate);
    ADPCMWAVEFORMAT a{};
    a.wfx.wFormatTag = WAVE_FORMAT_ADPCM;
    // The caller fixes only the format tag; ACM fills in the block size, coefficients and other
    // fields.
    if (acmFormatSuggest(nullptr, &pcm, &a.wfx, sizeof a, ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
        return false;
    HACMSTREAM s = nullptr;
    if (acmStreamOpen(&s, nullptr, &pcm, &a.wfx, nullptr, 0, 0, 0) != MMSYSERR_NOERROR)
        return false;
    std::vector<std::uint8_t> in = Interleave(x);
    DWORD outSize = 0;
    acmStreamSize(s, static_cast<DWORD>(in.size()), &outSize, ACM_STREAMSIZEF_SOURCE);
    std::vector<std::uint8_t> out(outSize);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = in.data();
    h.cbSrcLength = static_cast<DWORD>(in.size());
    h.pbDst = out.data();
    h.cbDstLength = outSize;
    acmStreamPrepareHeader(s, &h, 0);
    MMRESULT r = acmStreamConvert(s, &h, ACM_STREAMCONVERTF_END);
    // Cleanup precedes the check of r, so a failed conversion still releases the stream.
    acmStreamUnprepareHeader(s, &h, 0);
    acmStreamClose(s, 0);
    if (r != MMSYSERR_NOERROR)
        return false;
    // outSize was an estimate made before converting; only the bytes actually produced belong in
    // the file.
    out.resize(h.cbDstLengthUsed);
    // Counts samples per channel, which lets a reader ignore the padding in the last ADPCM block.
    std::uint32_t frames = static_cast<std::uint32_t>(x.size());
    return Save(path, &a, sizeof a, out, &frames);
}

} // namespace synth
