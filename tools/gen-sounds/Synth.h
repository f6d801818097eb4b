// Small synthesis kit for the generated sound set: noise, filters,
// oscillators, envelopes, a room and the WAVE writers. Everything is
// deterministic: noise comes from the program's seeded generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr int kRate = 44100;
constexpr float kPi = 3.14159265358979f;

using Mono = std::vector<float>;
struct Stereo {
    Mono left, right;
    explicit Stereo(std::size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    std::size_t size() const { return left.size(); }
};

inline std::size_t Samples(float seconds) { return static_cast<std::size_t>(seconds * kRate); }

float Noise();                  // white, -1..1
float Uniform(float lo, float hi);

// Biquad filter (band, low or high pass) whose cutoff may change per sample.
class Filter {
public:
    enum Kind { Low, High, Band };
    Filter(Kind kind, float q) : kind(kind), q(q) {}
    float Run(float x, float cutoff);

private:
    Kind kind;
    float q;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// One-pole low pass (smoothing, brown noise).
class Smooth {
public:
    explicit Smooth(float cutoff);
    float Run(float x)
    {
        y += a * (x - y);
        return y;
    }

private:
    float a;
    float y = 0;
};

float Env(float t, float attack, float decay); // linear attack, exponential decay (time constant)
float Adsr(float t, float length, float a, float d, float s, float r);

void Add(Mono& dst, const Mono& src, std::size_t at, float gain);
void AddPanned(Stereo& dst, const Mono& src, std::size_t at, float gain, float pan); // pan -1..1
Stereo Spread(const Mono& m, float width);                                      // mono to a wide stereo
void Room(Mono& x, float size, float mix);                                        // a small reverb
void Room(Stereo& x, float size, float mix);
void MakeLoop(Mono& x, float crossfade);   // end crossfaded into the start
void MakeLoop(Stereo& x, float crossfade);
void Finish(Mono& x, float peakDb = -1.0f);   // fades, peak normalised
void Finish(Stereo& x, float peakDb = -1.0f);
void Saturate(Mono& x, float drive);

// Writers: 16-bit PCM, or adaptive PCM through the conversion manager.
bool WritePcm(const std::string& path, const Mono& x);
bool WritePcm(const std::string& path, const Stereo& x);
bool WriteAdpcm(const std::string& path, const Stereo& x);

} // namespace synth
