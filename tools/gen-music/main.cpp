// gen-music <game folder> <data-src folder>: composes the background music by
// rule (a minor key, a chord progression, bass, pads, a melody from the chord
// tones and a drum pattern) and encodes each track to MP3 with LAME into
// <game folder>/data/musics.
#include <lame/lame.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Samples per second. It turns seconds into sample positions everywhere below and is also passed
// to LAME; if the two differed, the music would play at the wrong speed and pitch.
constexpr int kRate = 44100;
constexpr float kPi = 3.14159265f;

// Both channels have the same length from construction on, which is why size() can ask the left
// one alone.
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(std::size_t n) : l(n, 0.0f), r(n, 0.0f) {}
    std::size_t size() const { return l.size(); }
};

// A small deterministic generator so every build writes the same music.
std::uint32_t g_seed = 0x1234567u;
// The multiplication wraps at 32 bits by design. Sixteen middle bits are scaled so that 0 gives -1
// and 65535 gives 1, both ends included. Melody and drums draw from this one sequence, so one call
// more or less changes every later note, also in the tracks that follow.
float Noise()
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return static_cast<float>((g_seed >> 8) & 0xFFFF) / 32767.5f - 1.0f;
}

// Equal temperament around note 69 at 440 Hz: twelve notes lower halve the frequency, so note 57
// gives 220 Hz.
float Midi(int note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

float Adsr(float t, float length, float a, float d, float s, float r)
{
    if (t < 0.0f || t > length + r)
        return 0.0f;
    float level = t < a ? t / a : (t < a + d ? 1.0f - (1.0f - s) * (t - a) / d : s);
    // The fade scales whatever level the earlier stages give, so a note shorter than its attack
    // still ends at zero. With r = 0 the first test has already returned, and nothing is divided
    // by zero.
    if (t > length)
        level *= 1.0f - (t - length) / r;
    return level;
}

// Adds one note to what the buffer already holds, so notes may overlap in any order. Samples past
// the end of the buffer are dropped. The start must not be negative, because it becomes an
// unsigned position.
void AddNote(Stereo& out, float start, float length, float freq, float gain, float pan, int voices, float detune,
             float a, float d, float s, float r, bool saw)
{
    const std::size_t from = static_cast<std::size_t>(start * kRate);
    const std::size_t n = static_cast<std::size_t>((length + r) * kRate);
    float lowpass = 0.0f;
    // Share of the gap to the new sample that the low-pass closes each step. At 1 the filter
    // passes the triangle wave unchanged; at 0.08 it lags behind and takes the edge off the saw.
    const float cutoff = saw ? 0.08f : 1.0f;
    for (std::size_t i = 0; i < n && from + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        float v = 0.0f;
        for (int k = 0; k < voices; ++k) {
            // Voices spread evenly around freq: three with detune 0.004 play at 0.996, 1 and 1.004
            // times the pitch, and a single voice stays exactly on it.
            const float f = freq * (1.0f + detune * (k - (voices - 1) * 0.5f));
            const float phase = std::fmod(t * f + 0.13f * k, 1.0f);
            v += saw ? 2.0f * phase - 1.0f : (phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase);
        }
        // Averaging keeps the sum within -1 to 1, so gain means the same for any number of voices.
        v /= static_cast<float>(voices);
        lowpass += cutoff * (v - lowpass);
        const float e = Adsr(t, length, a, d, s, r) * gain * lowpass;
        // Pan runs from -1 (left only) to 1 (right only). At 0 each channel gets half; at 0.25 the
        // left gets 0.375 and the right 0.625.
        out.l[from + i] += e * (1.0f - pan) * 0.5f;
        out.r[from + i] += e * (1.0f + pan) * 0.5f;
    }
}

void Kick(Stereo& out, float start)
{
    const std::size_t from = static_cast<std::size_t>(start * kRate);
    float phase = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.35f * kRate) && from + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The pitch drops from 135 Hz towards 45 Hz, so the phase is summed sample by sample;
        // multiplying t by the current frequency would bend the pitch further than intended.
        phase += (45.0f + 90.0f * std::exp(-t * 30.0f)) / kRate;
        const float v = std::sin(2.0f * kPi * phase) * std::exp(-t * 9.0f) * 0.55f;
        out.l[from + i] += v;
        out.r[from + i] += v;
    }
}

void NoiseHit(Stereo& out, float start, float length, float gain, float decay, bool bright, float pan)
{
    const std::size_t from = static_cast<std::size_t>(start * kRate);
    float last = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length * kRate) && from + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float n = Noise();
        // The difference of neighbouring samples removes the slow part of the noise and leaves a
        // thin hiss; without it the hit sounds fuller.
        const float v = (bright ? n - last : n) * std::exp(-t * decay) * gain;
        last = n;
        out.l[from + i] += v * (1.0f - pan) * 0.5f;
        out.r[from + i] += v * (1.0f + pan) * 0.5f;
    }
}

// Four feedback delays per channel, each fed with the dry signal and summed in wet at low level.
void Reverb(Stereo& x)
{
    // In samples, about 32 to 37 ms. The unequal lengths keep the echoes from piling up on the
    // same instants.
    const std::size_t delays[] = {1557, 1617, 1491, 1422};
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<float>& s = ch ? x.r : x.l;
        std::vector<float> wet(s.size(), 0.0f);
        for (std::size_t d : delays) {
            // The right channel's delays are 23 samples longer, about half a millisecond, so the
            // echo differs between the sides.
            const std::size_t dd = d + static_cast<std::size_t>(ch) * 23;
            // Each echo returns at 0.6 of the one before: 1, 0.6, 0.36 and so on, dd samples
            // apart. The loop must run forwards because it reads values of line it has already
            // written.
            std::vector<float> line(s.size(), 0.0f);
            for (std::size_t i = dd; i < s.size(); ++i)
                line[i] = s[i - dd] + 0.6f * line[i - dd];
            for (std::size_t i = 0; i < s.size(); ++i)
                wet[i] += line[i] * 0.08f;
        }
        // Mixed in only after all four delays have run, since each of them reads the untouched s.
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] += wet[i];
    }
}

// One piece of music as Compose reads it. The chord list must not be empty, because the bar number
// is taken modulo its size.
struct Track {
    const char* name;
    int root;               // MIDI note of the key's tonic
    std::vector<int> chords; // scale degrees of the progression (0-based, natural minor)
    float bpm;
    int bars;
    bool drums;
};

// Writes the whole track bar by bar into one buffer, then adds the echo and scales the result to a
// fixed peak.
Stereo Compose(const Track& tr)
{
    static const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
    const float beat = 60.0f / tr.bpm;
    const float bar = 4.0f * beat;
    // Three extra seconds leave room for the last releases, up to 0.8 s long, and for the echo.
    Stereo out(static_cast<std::size_t>((tr.bars * bar + 3.0f) * kRate));
    // Turns a scale degree of any sign into a MIDI note, rounding the octave down. Degree 9 is
    // octave 1, step 2: root + 15. Degree -1 is octave -1, step 6: root - 12 + 10, just below the
    // root.
    auto degree = [&](int d) {
        const int octave = d >= 0 ? d / 7 : -((-d + 6) / 7);
        const int idx = ((d % 7) + 7) % 7;
        return tr.root + 12 * octave + kMinor[idx];
    };
    // Starts an octave above the tonic and lives outside the bar loop, so each bar's melody goes
    // on from the last note of the one before.
    int melodyDegree = 7;
    for (int b = 0; b < tr.bars; ++b) {
        const int chord = tr.chords[static_cast<std::size_t>(b) % tr.chords.size()];
        const float t0 = b * bar;
        // The first and last bars play at half gain and the others in full: for b = 0 it is 1 / 2,
        // for b = 1 already 1.
        const float fade = std::min(1.0f, std::min((b + 1) / 2.0f, (tr.bars - b) / 2.0f));
        // Bass: the chord's root on beats one and three.
        for (int k = 0; k < 2; ++k)
            AddNote(out, t0 + k * 2 * beat, 1.8f * beat, Midi(degree(chord) - 24), 0.35f * fade, 0.0f, 1, 0.0f,
                    0.01f, 0.2f, 0.7f, 0.1f, false);
        // Pad: the triad, sustained, detuned saws through the low-pass.
        for (int k = 0; k < 3; ++k)
            AddNote(out, t0, bar, Midi(degree(chord + 2 * k)), 0.12f * fade, -0.4f + 0.4f * k, 3, 0.004f, 0.6f,
                    0.3f, 0.8f, 0.8f, true);
        // Melody: chord tones on strong beats, passing notes between.
        for (int k = 0; k < 8; ++k) {
            if (k % 2 == 0) {
                // Root, third and fifth of the chord, one octave up. Chord 5 gives the degrees 12,
                // 14 and 16.
                const int targets[3] = {chord + 7, chord + 9, chord + 11};
                int best = targets[0];
                for (int c : targets)
                    if (std::abs(c - melodyDegree) < std::abs(best - melodyDegree))
                        best = c;
                // One time in five a random chord tone replaces the nearest. The factor 1.49 keeps
                // the index at 2.98 at most, so it never reaches 3.
                melodyDegree = (Noise() > 0.6f) ? targets[static_cast<int>((Noise() + 1.0f) * 1.49f)] : best;
            } else {
                // One step up or down. The next strong beat returns to a chord tone, so the melody
                // can't wander off.
                melodyDegree += Noise() > 0.0f ? 1 : -1;
            }
            // About 15 percent of the notes are left out as rests; melodyDegree has moved all the
            // same.
            if (Noise() > -0.7f)
                AddNote(out, t0 + k * 0.5f * beat, 0.45f * beat, Midi(degree(melodyDegree)), 0.16f * fade, 0.25f, 2,
                        0.002f, 0.02f, 0.1f, 0.6f, 0.25f, false);
        }
        // The drums don't follow the fade, so they pause in the two quieter outer bars.
        if (tr.drums && b > 0 && b < tr.bars - 1) {
            for (int k = 0; k < 4; ++k) {
                if (k == 0 || k == 2)
                    Kick(out, t0 + k * beat);
                else
                    NoiseHit(out, t0 + k * beat, 0.2f, 0.25f, 18.0f, false, 0.1f);
            }
            for (int k = 0; k < 8; ++k)
                NoiseHit(out, t0 + k * 0.5f * beat, 0.05f, 0.08f, 70.0f, true, -0.3f);
        }
    }
    // Before the peak is measured, because the echo raises the level.
    Reverb(out);
    // Not zero, so that a silent track doesn't divide by zero below.
    float peak = 1e-6f;
    for (std::size_t i = 0; i < out.size(); ++i)
        peak = std::max({peak, std::fabs(out.l[i]), std::fabs(out.r[i])});
    // The loudest sample ends at 0.89, about 1 dB below full scale. One factor for both channels
    // keeps the panning.
    const float g = 0.89f / peak;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out.l[i] *= g;
        out.r[i] *= g;
    }
    return out;
}

// LAME is loaded at run time: the tool needs only its header to be built.
struct Lame {
    void* lib = dlopen("libmp3lame.so.0", RTLD_NOW);
    template <typename F>
    F* Get(const char* name) const
    {
        // A missing library gives null for every name, just as dlsym does for a missing function,
        // so the caller needs only one kind of check.
        return lib ? reinterpret_cast<F*>(dlsym(lib, name)) : nullptr;
    }
};

// Returns true only if every block, the flushed rest and the closing of the file succeeded.
bool EncodeMp3(const Stereo& x, const std::string& path)
{
    Lame lame;
    // decltype takes each function's type from the header without calling or linking to it, so the
    // pointers have the right signatures.
    auto init = lame.Get<decltype(lame_init)>("lame_init");
    auto setRate = lame.Get<decltype(lame_set_in_samplerate)>("lame_set_in_samplerate");
    auto setChannels = lame.Get<decltype(lame_set_num_channels)>("lame_set_num_channels");
    auto setBitRate = lame.Get<decltype(lame_set_brate)>("lame_set_brate");
    auto setQuality = lame.Get<decltype(lame_set_quality)>("lame_set_quality");
    auto initParams = lame.Get<decltype(lame_init_params)>("lame_init_params");
    auto encode = lame.Get<decltype(lame_encode_buffer)>("lame_encode_buffer");
    auto flush = lame.Get<decltype(lame_encode_flush)>("lame_encode_flush");
    auto close = lame.Get<decltype(lame_close)>("lame_close");
    if (!init || !setRate || !setChannels || !setBitRate || !setQuality || !initParams || !encode || !flush ||
        !close) {
        std::fprintf(stderr, "gen-music: LAME is not available\n");
        return false;
    }
    lame_global_flags* gf = init();
    setRate(gf, kRate);
    setChannels(gf, 2);
    setBitRate(gf, 128);
    setQuality(gf, 5);
    // The settings above take effect with this call, so they must come before it and encoding
    // after it.
    if (initParams(gf) < 0) {
        close(gf);
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        close(gf);
        return false;
    }
    const int chunk = 8192;
    std::vector<short> l(chunk), r(chunk);
    // Room for the worst case of one block: 8192 * 5 / 4 + 7200 = 17440 bytes.
    std::vector<unsigned char> mp3(static_cast<std::size_t>(chunk * 5 / 4 + 7200));
    bool ok = true;
    for (std::size_t at = 0; at < x.size() && ok; at += chunk) {
        const int n = static_cast<int>(std::min<std::size_t>(chunk, x.size() - at));
        for (int i = 0; i < n; ++i) {
            // The clamp comes before the conversion, as a value beyond the range of short would
            // not convert properly. Full scale becomes 32767 or -32767.
            l[static_cast<std::size_t>(i)] = static_cast<short>(std::clamp(x.l[at + i], -1.0f, 1.0f) * 32767.0f);
            r[static_cast<std::size_t>(i)] = static_cast<short>(std::clamp(x.r[at + i], -1.0f, 1.0f) * 32767.0f);
        }
        // Zero bytes is a normal answer while LAME is still collecting samples. A negative one is
        // an error and must be caught before the cast to an unsigned size.
        const int got = encode(gf, l.data(), r.data(), n, mp3.data(), static_cast<int>(mp3.size()));
        ok = got >= 0 && std::fwrite(mp3.data(), 1, static_cast<std::size_t>(got), f) == static_cast<std::size_t>(got);
    }
    // LAME still holds the last frames; they have to be fetched before close frees the encoder.
    const int tail = flush(gf, mp3.data(), static_cast<int>(mp3.size()));
    ok = ok && tail >= 0 && std::fwrite(mp3.data(), 1, static_cast<std::size_t>(tail), f) == static_cast<std::size_t>(tail);
    close(gf);
    // fclose stands first so that the file is closed even when ok is already false; it also
    // reports writes that failed late.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-music <game folder> [data-src folder]\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "data" / "musics";
    std::filesystem::create_directories(folder);
    const Track tracks[] = {
        {"broadside", 57, {0, 5, 2, 6}, 92.0f, 32, true},      // A minor, i-VI-III-VII
        {"low_tide", 50, {0, 3, 5, 4}, 72.0f, 24, false},      // D minor, i-iv-VI-v
        {"admiral", 52, {0, 6, 5, 6, 0, 3, 4, 4}, 104.0f, 40, true}, // E minor
    };
    // The order of the tracks matters to the sound, because the noise sequence runs on from one to
    // the next. The first failure ends the run, and files already written stay.
    for (const Track& t : tracks) {
        const std::filesystem::path path = folder / (std::string(t.name) + ".mp3");
        if (!EncodeMp3(Compose(t), path.string())) {
            std::fprintf(stderr, "gen-music: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
