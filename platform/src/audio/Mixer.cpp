/*
 * Mixes the playing voices and the pulled sources into interleaved stereo. A block is rendered
 * either on SDL's audio thread, through DeviceCallback, or when the program calls AudioRender or
 * AudioRenderFloat. Render holds the mixer lock for the whole block: it adds the voices, each with
 * its volume and either 2D pan or 3D gains, then the sources, each scaled by its line. Open
 * settles the output rate that sets the playback step of the voices and is passed to the sources,
 * and its calls are counted so that the last matching Close shuts the device.
 */
#include "Mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

constexpr float kPi = 3.14159265358979f;

float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3DVECTOR Scale(const D3DVECTOR& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Length(const D3DVECTOR& a) { return std::sqrt(Dot(a, a)); }
D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Runs on SDL's audio thread. len is in bytes and a stereo 16-bit frame takes 4, so 4096 bytes ask
// for 1024 frames.
void DeviceCallback(void* user, Uint8* stream, int len)
{
    int frames = len / static_cast<int>(sizeof(std::int16_t) * 2);
    AudioRender(reinterpret_cast<std::int16_t*>(stream), frames);
}

// One channel of one frame, scaled to -1 up to just under 1. 8-bit PCM is unsigned with silence at
// 128, so 0 gives -1 and 255 gives about 0.992; other depths are read as signed 16-bit.
float Sample(const std::uint8_t* data, const WAVEFORMATEX& f, DWORD frame, int channel)
{
    std::size_t offset = static_cast<std::size_t>(frame) * f.nBlockAlign;
    if (f.wBitsPerSample == 8)
        return (static_cast<float>(data[offset + channel]) - 128.0f) / 128.0f;
    std::int16_t s;
    // Copied because the byte offset need not be aligned for a 16-bit read.
    std::memcpy(&s, data + offset + 2 * channel, 2);
    return static_cast<float>(s) / 32768.0f;
}

} // namespace

float VolumeToGain(LONG v)
{
    if (v <= DSBVOLUME_MIN)
        return 0.0f;
    // Positive values count as full volume; there is no boost.
    if (v >= 0)
        return 1.0f;
    // 20 dB is a factor of ten in amplitude, and v is in hundredths: -2000 gives 0.1, -600 about
    // 0.5.
    return std::pow(10.0f, static_cast<float>(v) / 2000.0f);
}

VoiceGains PanGains(LONG pan)
{
    pan = std::clamp(pan, DSBPAN_LEFT, DSBPAN_RIGHT);
    // A pan to the right leaves the right channel at full level: 1000 gives left 0.316 and right
    // 1.
    if (pan > 0)
        return {VolumeToGain(-pan), 1.0f};
    if (pan < 0)
        return {1.0f, VolumeToGain(pan)};
    return {1.0f, 1.0f};
}

DS3DBUFFER Default3DBuffer()
{
    DS3DBUFFER b{};
    b.dwSize = sizeof(DS3DBUFFER);
    b.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    b.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    b.vConeOrientation = {0, 0, 1};
    b.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    b.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    b.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    b.dwMode = DS3DMODE_NORMAL;
    return b;
}

DS3DLISTENER DefaultListener()
{
    DS3DLISTENER l{};
    l.dwSize = sizeof(DS3DLISTENER);
    l.vOrientFront = {0, 0, 1};
    l.vOrientTop = {0, 1, 0};
    l.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    l.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    l.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    return l;
}

// Positions are in Direct3D's left-handed frame: x right, y up, z into the
// screen, so the listener's right is top x front.
VoiceGains Gains3D(const DS3DBUFFER& p, const DS3DLISTENER& l, bool muteAtMax)
{
    if (p.dwMode == DS3DMODE_DISABLE)
        return {1.0f, 1.0f};

    D3DVECTOR rel;     // from the listener to the sound
    D3DVECTOR right;
    // A head-relative position is already in the listener's frame, so the listener's own position
    // and orientation play no part.
    if (p.dwMode == DS3DMODE_HEADRELATIVE) {
        rel = p.vPosition;
        right = {1, 0, 0};
    } else {
        rel = Sub(p.vPosition, l.vPosition);
        D3DVECTOR front = l.vOrientFront;
        float fl = Length(front);
        front = fl > 0 ? Scale(front, 1.0f / fl) : D3DVECTOR{0, 0, 1};
        D3DVECTOR top = l.vOrientTop;
        // Takes out the part of top that lies along front, so that right comes out perpendicular
        // with length 1. With front (0,0,1) and top (0,1,1), top becomes (0,1,0) and right
        // (1,0,0).
        top = Sub(top, Scale(front, Dot(top, front)));
        float tl = Length(top);
        top = tl > 1e-6f ? Scale(top, 1.0f / tl) : D3DVECTOR{0, 1, 0};
        right = Cross(top, front);
    }

    float distance = Length(rel);
    // The floor keeps the divisor of the rolloff formula above zero, and maxD is never below minD.
    float minD = std::max(p.flMinDistance, 1e-6f);
    float maxD = std::max(p.flMaxDistance, minD);
    if (muteAtMax && distance > maxD)
        return {0.0f, 0.0f};
    // Without muteAtMax a sound beyond maxD keeps the level it has at maxD.
    float d = std::min(distance, maxD);
    float rolloff = std::max(l.flRolloffFactor, 0.0f);
    // Inverse distance law: with minD 1 and rolloff 1, a distance of 4 gives 1 / (1 + 3) = 0.25. A
    // rolloff of 0 turns attenuation off.
    float gain = d <= minD ? 1.0f : minD / (minD + rolloff * (d - minD));

    // Cone: the angle between the cone's axis and the way to the listener.
    bool coned = p.dwInsideConeAngle < 360 || p.dwOutsideConeAngle < 360;
    float axisLen = Length(p.vConeOrientation);
    if (coned && axisLen > 0 && distance > 0) {
        D3DVECTOR toListener = Scale(rel, -1.0f / distance);
        // Rounding can push the cosine just past 1, where acos would return NaN.
        float c = std::clamp(Dot(toListener, p.vConeOrientation) / axisLen, -1.0f, 1.0f);
        float angle = std::acos(c) * 180.0f / kPi;
        // Cone angles are full widths, hence the halves. With 90 inside and 180 outside the limits
        // are 45 and 90 degrees, so a listener at 67.5 gets half of lConeOutsideVolume.
        float inner = std::min<DWORD>(p.dwInsideConeAngle, 360) * 0.5f;
        float outer = std::max(std::min<DWORD>(p.dwOutsideConeAngle, 360) * 0.5f, inner);
        LONG db = 0;
        if (angle >= outer)
            db = p.lConeOutsideVolume;
        else if (angle > inner)
            db = static_cast<LONG>(std::lround(p.lConeOutsideVolume * (angle - inner) / (outer - inner)));
        gain *= VolumeToGain(db);
    }

    // Constant level in the middle, the far side fading out towards 90 degrees.
    float x = distance > 0 ? std::clamp(Dot(rel, right) / distance, -1.0f, 1.0f) : 0.0f;
    // Maps x from -1..1 to 0..90 degrees. At x = 0 both channels are 1; at 0.5 the left falls to
    // about 0.54 while the right is capped at 1.
    float theta = (x + 1.0f) * kPi * 0.25f;
    float left = std::min(1.0f, std::sqrt(2.0f) * std::cos(theta));
    float rightGain = std::min(1.0f, std::sqrt(2.0f) * std::sin(theta));
    return {gain * std::max(left, 0.0f), gain * std::max(rightGain, 0.0f)};
}

Mixer& Mixer::Get()
{
    static Mixer mixer;
    return mixer;
}

bool Mixer::Open()
{
    if (openCount > 0) {
        ++openCount;
        return true;
    }
    // With a manual clock no device is opened; device stays 0, which makes Close skip the SDL
    // teardown.
    if (Manual()) {
        rate = manualRate;
        openCount = 1;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = DeviceCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the frequency may differ from the request; SDL converts the rest, so the callback can
    // rely on 16-bit stereo.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    rate = have.freq;
    openCount = 1;
    // The device opens paused, so rate is set before the first callback can use it.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void Mixer::Close()
{
    if (openCount == 0 || --openCount > 0)
        return;
    if (device != 0) {
        // Called without the mixer lock: SDL waits here for its audio thread, which may itself be
        // waiting for that lock in Render.
        SDL_CloseAudioDevice(device);
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Adding a source again moves it to the new line instead of mixing it twice.
void Mixer::AddSource(AudioSource* s, AudioLine line)
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto& e : sources)
        if (e.source == s) {
            e.line = line;
            return;
        }
    sources.push_back({s, line});
}

// Render holds the lock while it pulls, so once this returns the source is no longer in use.
// Calling it from inside Pull would deadlock, as the mutex is not recursive.
void Mixer::RemoveSource(AudioSource* s)
{
    std::lock_guard<std::mutex> guard(lock);
    sources.erase(std::remove_if(sources.begin(), sources.end(), [s](const Source& e) { return e.source == s; }),
                  sources.end());
}

void Mixer::SetLineGain(AudioLine line, float gain)
{
    if (line < 0 || line >= AUDIO_LINE_COUNT)
        return;
    std::lock_guard<std::mutex> guard(lock);
    lineGain[line] = std::clamp(gain, 0.0f, 1.0f);
}

float Mixer::LineGain(AudioLine line)
{
    if (line < 0 || line >= AUDIO_LINE_COUNT)
        return 0.0f;
    std::lock_guard<std::mutex> guard(lock);
    return lineGain[line];
}

// Because the caller holds the lock, all the deferred changes take effect in the same rendered
// block.
void Mixer::CommitLocked()
{
    if (listenerPending) {
        listener = pendingListener;
        listenerPending = false;
    }
    for (Voice* v : voices) {
        if (v->hasPending) {
            v->params = v->pending;
            v->hasPending = false;
        }
    }
}

// Adds one voice to out with linear interpolation. The voice must have at least one frame, which
// Render checks.
void Mixer::MixVoice(Voice& v, float* out, int frames, float gl, float gr)
{
    const std::uint8_t* data = v.data->data();
    const WAVEFORMATEX& f = v.format;
    const bool stereo = f.nChannels == 2;
    // Source frames per output frame: a 22050 Hz voice at a 44100 Hz output advances by 0.5.
    const double step = static_cast<double>(v.frequency) / rate;
    const DWORD n = v.frames;
    double pos = v.position;
    for (int i = 0; i < frames; ++i) {
        DWORD i0 = static_cast<DWORD>(pos);
        float frac = static_cast<float>(pos - i0);
        DWORD i1 = i0 + 1;
        // The last frame blends into the first when looping, otherwise into itself.
        if (i1 >= n)
            i1 = v.looping ? 0 : i0;
        float l0 = Sample(data, f, i0, 0);
        float r0 = stereo ? Sample(data, f, i0, 1) : l0;
        float l = l0, r = r0;
        if (frac > 0) {
            float l1 = Sample(data, f, i1, 0);
            float r1 = stereo ? Sample(data, f, i1, 1) : l1;
            l += (l1 - l0) * frac;
            r += (r1 - r0) * frac;
        }
        out[2 * i] += l * gl;
        out[2 * i + 1] += r * gr;
        pos += step;
        if (pos >= n) {
            if (v.looping) {
                // Keeps the overshoot so the loop stays in time: with 100 frames, 100.5 becomes
                // 0.5. It also copes with a step longer than the buffer.
                pos = std::fmod(pos, static_cast<double>(n));
            } else {
                // A buffer that plays out stops and starts again from 0.
                v.playing = false;
                pos = 0;
                break;
            }
        }
    }
    v.position = pos;
}

void Mixer::Render(float* out, int frames)
{
    std::fill(out, out + static_cast<std::size_t>(frames) * 2, 0.0f);
    std::lock_guard<std::mutex> guard(lock);
    const float master = lineGain[AUDIO_LINE_SPEAKERS];
    // The speakers line scales everything, while the wave line and the primary volume apply to
    // voices alone.
    const float voiceGain = master * lineGain[AUDIO_LINE_WAVE] * VolumeToGain(primaryVolume);
    for (Voice* v : voices) {
        if (!v->playing || v->frames == 0)
            continue;
        float g = voiceGain * VolumeToGain(v->volume);
        VoiceGains pan = (v->flags & DSBCAPS_CTRL3D)
                             ? Gains3D(v->params, listener, (v->flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0)
                             : PanGains(v->pan);
        MixVoice(*v, out, frames, g * pan.left, g * pan.right);
    }
    if (!sources.empty()) {
        for (std::size_t i = 0; i < sources.size();) {
            // Cleared for each source, so frames that a source leaves unwritten are silent.
            scratch.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
            bool more = sources[i].source->Pull(scratch.data(), frames, rate, 2);
            // A source on the speakers line has its gain in master already; applying it again
            // would turn 0.5 into 0.25.
            float g = master * (sources[i].line == AUDIO_LINE_SPEAKERS ? 1.0f : lineGain[sources[i].line]);
            for (std::size_t k = 0; k < scratch.size(); ++k)
                out[k] += scratch[k] * g;
            // A source that reports its end still has this last block mixed. The erase moves the
            // next source into slot i, so i stays put.
            if (more)
                ++i;
            else
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

} // namespace audio

using audio::Mixer;

// Open copies this rate only when it goes from closed to open. Zero or less selects the device
// again.
void AudioUseManualClock(int rate)
{
    Mixer::Get().SetManualRate(rate);
}

bool AudioIsManualClock()
{
    return Mixer::Get().Manual();
}

bool AudioOpen()
{
    return Mixer::Get().Open();
}

void AudioClose()
{
    Mixer::Get().Close();
}

int AudioRate()
{
    return Mixer::Get().Rate();
}

int AudioChannels()
{
    return Mixer::Get().Channels();
}

// The sum is not clamped here, so loud mixes can go beyond 1.
void AudioRenderFloat(float* out, int frames)
{
    if (frames > 0)
        Mixer::Get().Render(out, frames);
}

void AudioRender(std::int16_t* out, int frames)
{
    if (frames <= 0)
        return;
    thread_local std::vector<float> mix;
    mix.resize(static_cast<std::size_t>(frames) * 2);
    Mixer::Get().Render(mix.data(), frames);
    for (std::size_t i = 0; i < mix.size(); ++i) {
        // The upper limit makes the largest result 32767; a full 1.0 would scale to 32768 and
        // overflow the 16-bit sample.
        float s = std::clamp(mix[i], -1.0f, 32767.0f / 32768.0f);
        out[i] = static_cast<std::int16_t>(std::lround(s * 32768.0f));
    }
}

void AudioAddSource(AudioSource* source, AudioLine line)
{
    if (source)
        Mixer::Get().AddSource(source, line);
}

void AudioRemoveSource(AudioSource* source)
{
    Mixer::Get().RemoveSource(source);
}

void AudioSetLineGain(AudioLine line, float gain)
{
    Mixer::Get().SetLineGain(line, gain);
}

float AudioLineGain(AudioLine line)
{
    return Mixer::Get().LineGain(line);
}
