// gen-sounds <game folder> <data-src folder>: synthesises the game's sound set
// into <game folder>/data/sounds: PCM effects (mono where they are positioned)
// and adaptive-PCM streams (tunes and the sea ambience).
#include "Synth.h"

#include "engine/Random.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <filesystem>

using namespace synth;

namespace {

// ---- building blocks -------------------------------------------------------

// A pitched thump: a sine whose pitch falls from f0 to f1.
Mono Thump(float seconds, float f0, float f1, float decay)
{
    Mono x(Samples(seconds));
    float phase = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        // The pitch closes on f1 with a time constant of 0.6 decay, so it settles before the
        // loudness fades. For the cannon's 85 to 38 Hz with decay 0.18 the constant is 0.108 s,
        // and after that time the pitch is 38 + 47 * 0.37, about 55 Hz.
        float f = f1 + (f0 - f1) * std::exp(-t / (decay * 0.6f));
        // The phase is summed sample by sample because the frequency moves; sin(2 pi f t) with a
        // changing f would give the wrong pitch. Sweep and Gull work the same way.
        phase += 2 * kPi * f / kRate;
        x[i] = std::sin(phase) * Env(t, 0.003f, decay);
    }
    return x;
}

// Noise through a low pass whose cutoff falls from c0 to c1.
Mono Blast(float seconds, float c0, float c1, float attack, float decay, float fall)
{
    Mono x(Samples(seconds));
    // Two filters in series at the same cutoff cut the highs more steeply than one. They carry
    // state from sample to sample, so one object cannot serve both stages.
    Filter f(Filter::Low, 0.8f), g(Filter::Low, 0.8f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        // The cutoff decays towards c1 with time constant fall, apart from the loudness decay. The
        // cannon's 7000 to 250 Hz with fall 0.08 is down to about 2730 Hz after 0.08 s, so the
        // crack dulls long before the sound ends.
        float cutoff = c1 + (c0 - c1) * std::exp(-t / fall);
        x[i] = g.Run(f.Run(Noise(), cutoff), cutoff) * Env(t, attack, decay);
    }
    return x;
}

Mono BandNoise(float seconds, float centre, float q, float attack, float decay)
{
    Mono x(Samples(seconds));
    Filter f(Filter::Band, q);
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        x[i] = f.Run(Noise(), centre) * Env(t, attack, decay);
    }
    return x;
}

// Inharmonic partials: a struck metal body.
Mono Clang(float seconds, float base, std::initializer_list<float> ratios, float decay)
{
    Mono x(Samples(seconds));
    int k = 0;
    for (float r : ratios) {
        // Higher partials start quieter and die sooner, as in real metal. With decay 0.55, as in
        // Hit, the first partial keeps 0.55 s at level 1, while the fifth (k = 4) gets 0.55 / 3.8,
        // about 0.145 s, at level 1/3.
        float d = decay / (1.0f + 0.7f * k);
        float amp = 1.0f / (1.0f + 0.5f * k);
        float ph = Uniform(0, 2 * kPi);
        for (std::size_t i = 0; i < x.size(); ++i) {
            float t = static_cast<float>(i) / kRate;
            x[i] += amp * std::sin(ph + 2 * kPi * base * r * t) * Env(t, 0.001f, d);
        }
        ++k;
    }
    return x;
}

Mono Sweep(float seconds, float f0, float f1, float attack, float decay)
{
    Mono x(Samples(seconds));
    float phase = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        // The glide is geometric, so equal times cover equal musical intervals. From 1800 to 200
        // Hz the midpoint is 1800 * (1/9)^0.5 = 600 Hz, not the linear 1000. Both frequencies must
        // be above zero, or the ratio and its power break down.
        float f = f0 * std::pow(f1 / f0, std::min(t / seconds, 1.0f));
        phase += 2 * kPi * f / kRate;
        x[i] = (std::sin(phase) + 0.3f * std::sin(2 * phase) + 0.15f * std::sin(3 * phase)) * Env(t, attack, decay);
    }
    return x;
}

// Sparse crackle: short decaying noise clicks at random times.
void Crackle(Mono& x, float perSecond, float centre, float gain)
{
    Filter f(Filter::Band, 1.2f);
    std::size_t next = 0;
    float amp = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (i >= next) {
            amp = Uniform(0.2f, 1.0f);
            // Gaps between clicks follow an exponential distribution with mean of about 1 /
            // perSecond, which gives irregular, independent clicks. The floor of 1e-4 keeps log
            // away from zero and caps a gap at about 9.2 / perSecond: at 35 per second the mean is
            // 29 ms and the longest 0.26 s.
            next = i + static_cast<std::size_t>(-std::log(std::max(RandUnit(), 1e-4f)) / perSecond * kRate);
        }
        // Decay per sample, halving a click in about 277 samples or 6.3 ms. It depends on kRate:
        // another rate would change the length of the clicks.
        amp *= 0.9975f;
        x[i] += f.Run(Noise() * amp, centre) * gain;
    }
}

// A gull's cry: a falling, wavering whistle with a harsh edge.
Mono Gull(float seconds)
{
    Mono x(Samples(seconds));
    float phase = 0;
    float f0 = Uniform(2200, 2800), f1 = Uniform(1100, 1400);
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float u = t / seconds;
        float f = f0 + (f1 - f0) * u + 120 * std::sin(2 * kPi * 9 * t);
        phase += 2 * kPi * f / kRate;
        // Half a sine over the cry, squared below, starts and ends at zero, so cries can be mixed
        // in anywhere without a click. The clamp on u stops the sine from turning negative past
        // the end.
        float env = std::sin(kPi * std::min(u, 1.0f));
        x[i] = (std::sin(phase) + 0.4f * std::sin(2 * phase + 0.5f) + 0.2f * std::sin(3 * phase)) * env * env;
    }
    return x;
}

// ---- effects ---------------------------------------------------------------

Mono Cannon()
{
    Mono x = Blast(1.8f, 7000, 250, 0.004f, 0.22f, 0.08f);
    Add(x, Thump(1.8f, 85, 38, 0.18f), 0, 1.3f);
    Add(x, Blast(1.8f, 400, 120, 0.02f, 0.6f, 0.4f), 0, 0.8f);
    Room(x, 1.3f, 0.35f);
    return x;
}

Mono Explosion(float seconds, float depth)
{
    Mono x = Blast(seconds, 3500, 120 * depth, 0.008f, 0.7f, 0.35f);
    Add(x, Thump(seconds, 60 * depth, 24, 0.35f), 0, 1.4f);
    Add(x, Blast(seconds, 300, 80, 0.05f, 1.1f, 0.8f), 0, 1.0f);
    for (int i = 0; i < 14; ++i) {
        // Debris lands between 0.15 s and 60% of the length, and later pieces are quieter by
        // exp(-at): in a 3 s explosion the last possible one, at 1.8 s, keeps about 17% of its
        // drawn gain. A length below 0.25 s would turn the range round.
        float at = Uniform(0.15f, seconds * 0.6f);
        Mono c = BandNoise(0.06f, Uniform(1200, 3500), 1.5f, 0.001f, Uniform(0.008f, 0.025f));
        Add(x, c, Samples(at), Uniform(0.3f, 0.9f) * std::exp(-at));
    }
    Room(x, 1.5f, 0.4f);
    return x;
}

Mono Splash()
{
    Mono x(Samples(1.4f));
    Filter band(Filter::Band, 0.7f), low(Filter::Low, 0.7f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float n = Noise();
        x[i] = band.Run(n, 1800 - 800 * std::min(t, 1.0f)) * Env(t, 0.012f, 0.28f) +
               0.6f * low.Run(n, 500) * Env(t, 0.03f, 0.45f);
    }
    Add(x, Thump(0.5f, 110, 55, 0.08f), 0, 0.6f);
    for (int i = 0; i < 18; ++i) {
        float at = Uniform(0.15f, 1.0f);
        Add(x, Sweep(0.04f, Uniform(350, 600), Uniform(900, 1600), 0.002f, 0.015f), Samples(at),
            0.25f * std::exp(-at * 1.5f));
    }
    return x;
}

Mono Hit()
{
    Mono x = Clang(1.6f, 410, {1.0f, 2.76f, 5.4f, 8.93f, 11.3f}, 0.55f);
    Add(x, Blast(1.6f, 6000, 300, 0.002f, 0.18f, 0.06f), 0, 1.2f);
    Add(x, Thump(0.8f, 90, 40, 0.15f), 0, 0.9f);
    Room(x, 1.1f, 0.3f);
    return x;
}

Mono Place()
{
    Mono x = Thump(0.9f, 95, 45, 0.12f);
    Add(x, Clang(0.3f, 210, {1.0f, 1.5f, 2.3f}, 0.05f), 0, 0.5f);
    Add(x, BandNoise(0.9f, 650, 0.8f, 0.02f, 0.25f), Samples(0.02f), 0.8f);
    Room(x, 0.9f, 0.2f);
    return x;
}

Mono WreckFire()
{
    Mono x(Samples(3.5f));
    Smooth rumble(180), swell(0.7f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A 0.7 Hz low pass leaves almost nothing of white noise, hence the factor 40 before it.
        // The absolute value keeps slow at 0.6 or more, so the fire swells but does not drop out.
        float slow = 0.6f + 0.4f * std::fabs(swell.Run(Noise() * 40));
        x[i] = rumble.Run(Noise()) * 2.5f * slow;
    }
    Crackle(x, 35, 2600, 1.1f);
    Crackle(x, 12, 900, 0.8f);
    // This has to come last: crackle added after the crossfade would be cut at the seam.
    MakeLoop(x, 0.5f);
    return x;
}

Mono Glass()
{
    Mono x = Clang(0.9f, 3100, {1.0f, 1.52f, 2.03f, 2.64f}, 0.09f);
    Add(x, BandNoise(0.2f, 5000, 1.0f, 0.0005f, 0.02f), 0, 1.5f);
    for (int i = 0; i < 6; ++i)
        Add(x, Clang(0.2f, Uniform(4000, 7000), {1.0f, 1.7f}, 0.03f), Samples(Uniform(0.04f, 0.4f)), 0.25f);
    return x;
}

Mono RocketLoop()
{
    Mono x(Samples(2.5f));
    Filter res(Filter::Band, 3.0f);
    Smooth roar(300);
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float n = Noise();
        x[i] = res.Run(n, 900 + 120 * std::sin(2 * kPi * 3 * t)) * 1.5f + roar.Run(n) * 1.8f;
    }
    MakeLoop(x, 0.5f);
    return x;
}

Mono Laser(float seconds, float f0, float f1)
{
    Mono x = Sweep(seconds, f0, f1, 0.003f, seconds * 0.45f);
    // A second voice starts 1% higher and ends 1% lower: 1818 to 198 Hz against 1800 to 200. The
    // two cross on the way down, so the beating slows, stops and returns.
    Add(x, Sweep(seconds, f0 * 1.01f, f1 * 0.99f, 0.003f, seconds * 0.4f), 0, 0.7f);
    Add(x, BandNoise(0.05f, 4000, 1.0f, 0.001f, 0.01f), 0, 0.4f);
    Saturate(x, 2.5f);
    Room(x, 0.8f, 0.25f);
    return x;
}

Mono BeamLoop()
{
    // Whole cycles of every partial in two seconds: the loop needs no seam.
    // Two periods are made and the second kept, once the filter has settled.
    Mono x(Samples(4.0f));
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        // Frequencies here must be multiples of 0.5 Hz. In two seconds the tremolo makes 16
        // cycles, harmonic h of 110 Hz makes 220h and that of 110.5 Hz makes 221h, so the kept
        // period ends where it began.
        float tremolo = 0.75f + 0.25f * std::sin(2 * kPi * 8 * t);
        float s = 0;
        for (int h = 1; h <= 8; ++h)
            s += std::sin(2 * kPi * 110 * h * t) / h + 0.5f * std::sin(2 * kPi * 110.5f * h * t) / h;
        x[i] = s * tremolo;
    }
    Filter lp(Filter::Low, 0.9f);
    for (float& v : x)
        v = lp.Run(v, 1800);
    return Mono(x.begin() + static_cast<std::ptrdiff_t>(Samples(2.0f)), x.end());
}

Mono DockClamp()
{
    Mono x = Clang(1.1f, 180, {1.0f, 2.41f, 3.87f, 5.2f}, 0.35f);
    Add(x, Thump(0.6f, 70, 40, 0.1f), 0, 1.0f);
    Mono whine(Samples(0.5f));
    float phase = 0;
    for (std::size_t i = 0; i < whine.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        phase += 2 * kPi * (600 + 600 * t + 15 * std::sin(2 * kPi * 20 * t)) / kRate;
        whine[i] = std::sin(phase) * Adsr(t, 0.35f, 0.05f, 0.1f, 0.6f, 0.1f);
    }
    Add(x, whine, Samples(0.15f), 0.35f);
    Mono hiss(Samples(0.9f));
    Filter hp(Filter::High, 0.7f);
    for (std::size_t i = 0; i < hiss.size(); ++i)
        hiss[i] = hp.Run(Noise(), 3500) * Env(static_cast<float>(i) / kRate, 0.01f, 0.25f);
    Add(x, hiss, Samples(0.2f), 0.5f);
    return x;
}

Mono SpaceExplosion()
{
    Mono base = Explosion(1.6f, 0.8f);
    Mono x(Samples(4.0f));
    Add(x, base, 0, 1.0f);
    // A few delayed, darker, decaying copies stand in for a long tail.
    float delays[4] = {0.23f, 0.51f, 0.87f, 1.31f};
    for (int k = 0; k < 4; ++k) {
        // A fresh copy of base each time, so echoes are not filtered on top of one another.
        // Cutoffs run 2500, 1250, 833 and 625 Hz and gains 0.55, 0.275, 0.18 and 0.14, so later
        // means darker and quieter.
        Mono echo = base;
        Smooth lp(2500.0f / (k + 1));
        for (float& v : echo)
            v = lp.Run(v);
        Add(x, echo, Samples(delays[k]), 0.55f / (k + 1));
    }
    Room(x, 1.8f, 0.5f);
    return x;
}

Mono SpaceFireLoop()
{
    Mono x(Samples(3.0f));
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        // 100 Hz and its harmonics fit whole cycles into both the 3 s length and the 0.4 s
        // crossfade, so the hum stays in phase with itself when the end is blended into the start.
        x[i] = 0.25f * (std::sin(2 * kPi * 100 * t) + 0.5f * std::sin(2 * kPi * 200 * t) +
                        0.3f * std::sin(2 * kPi * 300 * t));
    }
    Crackle(x, 60, 5200, 0.9f);
    Crackle(x, 10, 1500, 0.7f);
    MakeLoop(x, 0.4f);
    return x;
}

Mono Fizzle()
{
    Mono x(Samples(0.9f));
    Filter hp(Filter::High, 0.7f);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = hp.Run(Noise(), 2500) * Env(static_cast<float>(i) / kRate, 0.005f, 0.18f);
    Add(x, Sweep(0.8f, 800, 180, 0.01f, 0.25f), 0, 0.8f);
    Room(x, 1.2f, 0.35f);
    return x;
}

Mono Zap()
{
    Mono x(Samples(1.3f));
    float phase = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        // Frequency modulation whose depth falls from 8 to about 2.9 after 0.12 s and 0.4 after
        // 0.36 s: a harsh burst that settles into a nearly plain 300 Hz tone. The modulator ratio
        // 1.41 is not a whole number, which makes the burst clangorous.
        float index = 8.0f * std::exp(-t / 0.12f);
        phase += 2 * kPi * 300 / kRate;
        x[i] = std::sin(phase + index * std::sin(phase * 1.41f)) * Env(t, 0.002f, 0.3f);
    }
    Add(x, Blast(1.3f, 8000, 400, 0.001f, 0.12f, 0.04f), 0, 1.0f);
    Add(x, Thump(0.7f, 80, 35, 0.15f), 0, 1.0f);
    Room(x, 1.4f, 0.4f);
    return x;
}

// ---- tunes -----------------------------------------------------------------

float Note(int semitonesFromA4)
{
    // Twelve semitones double the frequency: 0 is 440 Hz, 3 is about 523 Hz, -12 is 220 Hz and -33
    // about 65 Hz.
    return 440.0f * std::pow(2.0f, semitonesFromA4 / 12.0f);
}

// A brass-like voice: detuned saws through a low pass that opens with the note.
Mono Brass(float f, float length)
{
    // The extra 0.4 s leaves room for the 0.3 s release. Bell and Pad extend their buffers in the
    // same way, so the result is longer than length.
    Mono x(Samples(length + 0.4f));
    Filter lp(Filter::Low, 1.2f);
    float p1 = 0, p2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        // Phases run from 0 to 1 and wrap, which gives the saw directly as 2p - 1. The second
        // voice is 0.4% sharp; at 440 Hz the two beat about 1.8 times a second.
        p1 = std::fmod(p1 + f / kRate, 1.0f);
        p2 = std::fmod(p2 + f * 1.004f / kRate, 1.0f);
        float env = Adsr(t, length, 0.04f, 0.15f, 0.7f, 0.3f);
        float saw = (2 * p1 - 1) + (2 * p2 - 1);
        // The envelope drives both brightness and loudness: the cutoff moves from 400 Hz at
        // silence to 3400 at full level, and is 2500 Hz at the sustain level of 0.7.
        x[i] = lp.Run(saw, 400 + 3000 * env) * env * 0.5f;
    }
    return x;
}

// A bell or glassy pad for the space tunes: two-operator FM.
Mono Bell(float f, float length)
{
    Mono x(Samples(length + 0.8f));
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float env = Adsr(t, length, 0.01f, 0.3f, 0.5f, 0.7f);
        float index = 2.5f * std::exp(-t / 0.4f) + 0.3f;
        x[i] = std::sin(2 * kPi * f * t + index * std::sin(2 * kPi * f * 3.5f * t)) * env * 0.6f;
    }
    return x;
}

Mono Pad(float f, float length, bool space)
{
    Mono x(Samples(length + 1.0f));
    Filter lp(Filter::Low, 0.7f);
    float ph[3] = {0, 0.3f, 0.6f};
    float det[3] = {1.0f, 1.006f, 0.994f};
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float s = 0;
        for (int k = 0; k < 3; ++k) {
            ph[k] = std::fmod(ph[k] + f * det[k] / kRate, 1.0f);
            s += space ? std::sin(2 * kPi * ph[k]) : (ph[k] < 0.5f ? 4 * ph[k] - 1 : 3 - 4 * ph[k]);
        }
        x[i] = lp.Run(s, space ? 2500 : 1200) * Adsr(t, length, 0.6f, 0.5f, 0.8f, 0.9f) * 0.3f;
    }
    return x;
}

Mono Timpani(float f)
{
    Mono x = Thump(1.5f, f * 1.3f, f, 0.45f);
    Add(x, Blast(1.5f, 600, 150, 0.002f, 0.08f, 0.05f), 0, 0.5f);
    return x;
}

Mono Cymbal()
{
    Mono x(Samples(2.0f));
    Filter hp(Filter::High, 0.7f);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = hp.Run(Noise(), 6000) * Env(static_cast<float>(i) / kRate, 0.002f, 0.6f);
    return x;
}

Mono Kick()
{
    return Thump(0.4f, 120, 45, 0.12f);
}

struct Step {
    float at, length;
    int note; // semitones from A4
    float gain;
    float pan;
};

Stereo Phrase(float seconds, const std::vector<Step>& steps, bool space, float reverb)
{
    Stereo s(Samples(seconds));
    for (const Step& n : steps) {
        Mono v = space ? Bell(Note(n.note), n.length) : Brass(Note(n.note), n.length);
        AddPanned(s, v, Samples(n.at), n.gain, n.pan);
    }
    Room(s, 1.4f, reverb);
    return s;
}

// A tune by rule: a progression of chords as pads, a bass note per bar, a
// melody from the chord tones, drums on the beats.
Stereo Tune(float barSeconds, const std::vector<std::vector<int>>& chords, const std::vector<int>& melody, bool space,
            bool drums)
{
    float total = barSeconds * chords.size() + 2.0f;
    Stereo s(Samples(total));
    float beat = barSeconds / 4;
    for (std::size_t b = 0; b < chords.size(); ++b) {
        float at = b * barSeconds;
        const auto& chord = chords[b];
        // Pans by position in the chord: -0.5, 0 and 0.5 for three notes. A fourth would sit at
        // 1.0, and a fifth would leave the -1..1 range.
        for (std::size_t k = 0; k < chord.size(); ++k)
            AddPanned(s, Pad(Note(chord[k]), barSeconds * 0.95f, space), Samples(at), 0.5f, -0.5f + 0.5f * k);
        // The bass is the chord's first note two octaves down, so a chord must not be empty and
        // its order matters: -9 gives -33, about 65 Hz.
        AddPanned(s, space ? Bell(Note(chord[0] - 24), barSeconds * 0.9f) : Brass(Note(chord[0] - 24), barSeconds * 0.9f),
                  Samples(at), 0.6f, 0.0f);
        for (int q = 0; q < 4; ++q) {
            // The melody has one entry per beat, four per bar; 99 is a rest. A list shorter than
            // the bars leaves the remaining beats without melody, and entries past the last bar
            // are not played.
            std::size_t idx = b * 4 + q;
            if (idx < melody.size() && melody[idx] != 99) {
                Mono m = space ? Bell(Note(melody[idx]), beat * 0.9f) : Brass(Note(melody[idx] + 12), beat * 0.85f);
                AddPanned(s, m, Samples(at + q * beat), 0.45f, 0.2f);
            }
            if (drums) {
                // Drums fall on beats one and three, and a cymbal on the last beat of every second
                // bar. The timpani follows the chord three octaves below its first note; the kick
                // has a fixed pitch.
                if (q == 0 || q == 2)
                    AddPanned(s, space ? Kick() : Timpani(Note(chord[0] - 36)), Samples(at + q * beat), 0.8f, 0.0f);
                if (q == 3 && b % 2 == 1)
                    AddPanned(s, Cymbal(), Samples(at + q * beat), 0.25f, 0.3f);
            }
        }
    }
    Room(s, 1.6f, 0.35f);
    return s;
}

// ---- ambience --------------------------------------------------------------

Stereo Sea(float seconds, float waves, float wind, int gulls)
{
    Stereo s(Samples(seconds));
    Smooth brownL(90), brownR(90), gustL(0.3f), gustR(0.35f);
    Filter crestL(Filter::Band, 0.6f), crestR(Filter::Band, 0.6f);
    Filter windL(Filter::Band, 2.0f), windR(Filter::Band, 2.0f);
    // Swells of about eight seconds, whole in the length, so the file loops.
    float swellHz = std::round(seconds / 8.0f) / seconds;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float swellL = 0.5f + 0.5f * std::sin(2 * kPi * swellHz * t);
        float swellR = 0.5f + 0.5f * std::sin(2 * kPi * swellHz * t + 1.3f);
        // The sixth power confines the crash to the top of the swell: 1 stays 1, 0.8 drops to 0.26
        // and 0.5 to 0.016.
        float crashL = std::pow(swellL, 6.0f), crashR = std::pow(swellR, 6.0f);
        float nl = Noise(), nr = Noise();
        // The gust value is at least 0.5 and is used twice, for the centre of the wind band and
        // for its level, so stronger wind is also higher in pitch.
        float gl = 0.5f + std::fabs(gustL.Run(Noise() * 30)), gr = 0.5f + std::fabs(gustR.Run(Noise() * 30));
        s.left[i] = waves * (brownL.Run(nl) * 6 * (0.4f + 0.6f * swellL) + crestL.Run(nl, 900) * crashL * 1.5f) +
                    wind * windL.Run(Noise(), 700 + 500 * gl) * gl * 0.6f;
        s.right[i] = waves * (brownR.Run(nr) * 6 * (0.4f + 0.6f * swellR) + crestR.Run(nr, 900) * crashR * 1.5f) +
                     wind * windR.Run(Noise(), 750 + 500 * gr) * gr * 0.6f;
    }
    for (int g = 0; g < gulls; ++g) {
        // Keeps gulls out of the crossfaded second at either end: a group starts at 1 s or later,
        // and three of the longest cries with the longest gaps span 3 * 0.45 + 2 * 0.2 = 1.75 s of
        // the 3 s kept free. seconds has to exceed 4.
        float at = Uniform(1.0f, seconds - 3.0f);
        int cries = 1 + static_cast<int>(Uniform(0, 3));
        float pan = Uniform(-0.8f, 0.8f);
        for (int c = 0; c < cries; ++c) {
            float len = Uniform(0.25f, 0.45f);
            AddPanned(s, Gull(len), Samples(at), Uniform(0.08f, 0.18f), pan);
            at += len + Uniform(0.05f, 0.2f);
        }
    }
    MakeLoop(s, 1.0f);
    return s;
}

Mono GullCall()
{
    Mono x(Samples(2.0f));
    float at = 0.05f;
    for (int c = 0; c < 3; ++c) {
        float len = Uniform(0.25f, 0.4f);
        Add(x, Gull(len), Samples(at), 1.0f);
        at += len + Uniform(0.08f, 0.2f);
    }
    Room(x, 1.5f, 0.3f);
    return x;
}

Mono SpaceHum()
{
    // Frequencies on a 0.1 Hz grid: ten seconds hold whole cycles of each.
    Mono x(Samples(10.0f));
    // 55 and 55.3 Hz beat at 0.3 Hz, three slow swells per loop. A new frequency off the grid
    // would click at the seam.
    const float f[5] = {55.0f, 55.3f, 110.2f, 164.9f, 220.4f};
    const float a[5] = {1.0f, 0.8f, 0.5f, 0.3f, 0.15f};
    for (std::size_t i = 0; i < x.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float s = 0;
        for (int k = 0; k < 5; ++k)
            s += a[k] * std::sin(2 * kPi * f[k] * t);
        x[i] = s;
    }
    return x;
}

// ---- the set ---------------------------------------------------------------

struct Item {
    const char* name;
    // Receives the full path and returns false when the file could not be written. The sound is
    // synthesised inside this call, not when the table is built.
    std::function<bool(const std::string&)> write;
};

bool Effect(const std::string& path, Mono x)
{
    Finish(x);
    return WritePcm(path, x);
}

bool Loop(const std::string& path, Mono x)
{
    // Loops are normalised without fades, which would click at the seam.
    float peak = 0;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    // A silent buffer is written as it is, since dividing by a zero peak would fill it with
    // invalid numbers. 0.89 is about -1 dB, the level Finish uses by default.
    if (peak > 0)
        for (float& v : x)
            v *= 0.89f / peak;
    return WritePcm(path, x);
}

bool Wide(const std::string& path, Stereo x)
{
    Finish(x);
    return WritePcm(path, x);
}

bool Stream(const std::string& path, Stereo x, float peakDb = -1.0f)
{
    Finish(x, peakDb);
    return WriteAdpcm(path, x);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-sounds <game folder> [data-src folder]\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/data/sounds";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // One generator serves the sounds in turn, so the seed has to be set before the first is made,
    // and adding, removing or reordering a sound that draws noise changes the ones after it.
    SRand(20261219u);

    // Major and minor chords as semitones from A4.
    const std::vector<std::vector<int>> sternProgression = {{-9, -5, -2}, {-13, -9, -6}, {-18, -14, -11}, {-11, -7, -4},
                                                            {-9, -5, -2}, {-13, -9, -6}, {-11, -7, -4}, {-9, -5, -2}};
    const std::vector<int> sternMelody = {3, 99, 0, -2, -5, 99, -2, 0, -6, -9, 99, -6, -4, 99, -7, 99,
                                          3,  5, 7, 5,  3, 99, 0,  -2, -4, 99, -7, -4, -5, 99, 99, 99};

    // The wrapper chooses the format: Effect and Loop write mono PCM, Wide stereo PCM and Stream
    // stereo ADPCM. Loop is for sounds built to repeat, as it skips the fades. The intro entries
    // capture the progression and melody by reference, so the table must not outlive them.
    const Item items[] = {
        {"place.wav", [](const std::string& p) { return Effect(p, Place()); }},
        {"dock.wav", [](const std::string& p) { return Effect(p, DockClamp()); }},
        {"explode.wav", [](const std::string& p) { return Wide(p, Spread(Explosion(3.0f, 1.0f), 0.6f)); }},
        {"explode_space.wav", [](const std::string& p) { return Wide(p, Spread(SpaceExplosion(), 0.7f)); }},
        {"wreck_fire.wav", [](const std::string& p) { return Loop(p, WreckFire()); }},
        {"plasma_fire.wav", [](const std::string& p) { return Loop(p, SpaceFireLoop()); }},
        {"splash.wav", [](const std::string& p) { return Effect(p, Splash()); }},
        {"fizzle.wav", [](const std::string& p) { return Effect(p, Fizzle()); }},
        {"hit.wav", [](const std::string& p) { return Effect(p, Hit()); }},
        {"zap.wav", [](const std::string& p) { return Effect(p, Zap()); }},
        {"cannon.wav", [](const std::string& p) { return Wide(p, Spread(Cannon(), 0.5f)); }},
        {"laser_shot.wav", [](const std::string& p) { return Effect(p, Laser(0.6f, 1800, 200)); }},
        {"lose.wav", [](const std::string& p) {
             return Wide(p, Phrase(3.0f, {{0, 0.4f, -5, 0.8f, -0.2f}, {0.45f, 0.4f, -7, 0.8f, 0.0f},
                                           {0.9f, 0.4f, -8, 0.8f, 0.2f}, {1.35f, 1.2f, -12, 0.9f, 0.0f},
                                           {1.35f, 1.2f, -17, 0.6f, -0.3f}, {1.35f, 1.2f, -21, 0.6f, 0.3f}},
                                   false, 0.3f));
         }},
        {"lose_space.wav", [](const std::string& p) {
             return Wide(p, Phrase(3.0f, {{0, 0.5f, 3, 0.7f, -0.4f}, {0.5f, 0.5f, -1, 0.7f, 0.4f},
                                           {1.0f, 0.5f, -4, 0.7f, -0.2f}, {1.5f, 1.2f, -9, 0.9f, 0.0f},
                                           {1.5f, 1.2f, -21, 0.6f, 0.0f}},
                                   true, 0.45f));
         }},
        {"victory.wav", [](const std::string& p) {
             return Wide(p, Phrase(2.8f, {{0, 0.18f, -9, 0.8f, -0.2f}, {0.2f, 0.18f, -5, 0.8f, 0.0f},
                                           {0.4f, 0.18f, -2, 0.8f, 0.2f}, {0.6f, 1.3f, 3, 0.9f, 0.0f},
                                           {0.6f, 1.3f, -2, 0.6f, -0.3f}, {0.6f, 1.3f, -9, 0.6f, 0.3f}},
                                   false, 0.3f));
         }},
        {"victory_space.wav", [](const std::string& p) {
             return Wide(p, Phrase(3.0f, {{0, 0.2f, -9, 0.7f, -0.5f}, {0.2f, 0.2f, -5, 0.7f, 0.5f},
                                           {0.4f, 0.2f, -2, 0.7f, -0.3f}, {0.6f, 0.2f, 3, 0.7f, 0.3f},
                                           {0.8f, 1.4f, 7, 0.8f, 0.0f}, {0.8f, 1.4f, -9, 0.6f, 0.0f}},
                                   true, 0.45f));
         }},
        {"glass.wav", [](const std::string& p) { return Effect(p, Glass()); }},
        {"rocket.wav", [](const std::string& p) { return Loop(p, RocketLoop()); }},
        {"beam.wav", [](const std::string& p) { return Effect(p, Laser(0.5f, 2600, 300)); }},
        {"beam_fly.wav", [](const std::string& p) { return Loop(p, BeamLoop()); }},
        {"gulls.wav", [](const std::string& p) { return Effect(p, GullCall()); }},
        {"space_hum.wav", [](const std::string& p) { return Loop(p, SpaceHum()); }},
        // Streams
        {"stream_lose.wav", [](const std::string& p) {
             return Stream(p, Tune(3.2f, {{-12, -9, -5}, {-16, -12, -9}, {-19, -16, -12}, {-17, -13, -10}},
                                   {-5, 99, -7, -8, -9, 99, -12, 99, -14, 99, -16, 99, -17, 99, 99, 99}, false, true));
         }},
        {"stream_lose_space.wav", [](const std::string& p) {
             return Stream(p, Tune(3.2f, {{-12, -9, -5}, {-16, -12, -9}, {-19, -16, -12}, {-17, -13, -10}},
                                   {-5, 99, -7, -8, -9, 99, -12, 99, -14, 99, -16, 99, -17, 99, 99, 99}, true, true));
         }},
        {"stream_victory.wav", [](const std::string& p) {
             return Stream(p, Tune(2.0f, {{-9, -5, -2}, {-4, 0, 3}, {-2, 2, 5}, {-9, -5, -2}},
                                   {-9, -5, -2, 3, 0, 3, 7, 99, 5, 2, 5, 10, 3, 99, 99, 99}, false, true));
         }},
        {"stream_victory_space.wav", [](const std::string& p) {
             return Stream(p, Tune(2.0f, {{-9, -5, -2}, {-4, 0, 3}, {-2, 2, 5}, {-9, -5, -2}},
                                   {-9, -5, -2, 3, 0, 3, 7, 99, 5, 2, 5, 10, 3, 99, 99, 99}, true, true));
         }},
        {"stream_intro.wav", [&](const std::string& p) { return Stream(p, Tune(2.4f, sternProgression, sternMelody, false, true)); }},
        {"stream_intro_space.wav",
         [&](const std::string& p) { return Stream(p, Tune(2.4f, sternProgression, sternMelody, true, true)); }},
        {"sea_waves.wav", [](const std::string& p) { return Stream(p, Sea(32.0f, 1.0f, 0.35f, 3), -4.0f); }},
        {"sea_wind.wav", [](const std::string& p) { return Stream(p, Sea(32.0f, 0.6f, 1.0f, 5), -4.0f); }},
    };

    // A failed file is reported and counted but the others are still made; the exit code then is
    // 1, against 2 for a missing argument.
    int failed = 0;
    for (const Item& item : items) {
        std::string path = dir + "/" + item.name;
        if (!item.write(path)) {
            std::fprintf(stderr, "gen-sounds: cannot write %s\n", path.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
