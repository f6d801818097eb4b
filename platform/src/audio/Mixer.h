// The software mixer behind <platform/audio.h> and <platform/dsound.h>: one
// list of voices (sound buffers) and sources, one listener, one lock that the
// device thread and the program share.
#pragma once

#include <platform/audio.h>
#include <platform/dsound.h>

#include <memory>
#include <mutex>
#include <vector>

namespace audio {

// One playing or idle sound buffer. Duplicates share `data`.
struct Voice {
    std::shared_ptr<std::vector<std::uint8_t>> data;
    WAVEFORMATEX format{};
    DWORD flags = 0;
    DWORD bytes = 0;  // size as created
    DWORD frames = 0; // whole frames in it
    double position = 0; // in frames
    bool playing = false;
    bool looping = false;
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;
    GUID algorithm{};
    DS3DBUFFER params{};
    DS3DBUFFER pending{};
    bool hasPending = false;
};

// Stereo gains of one voice for the current listener.
struct VoiceGains {
    float left;
    float right;
};

// Hundredths of a decibel to an amplitude factor; the minimum is silence.
float VolumeToGain(LONG hundredthsDb);

// The 2D pan law: the far channel is attenuated by the pan value.
VoiceGains PanGains(LONG pan);

// Distance, cone, mute-at-maximum and stereo position of a 3D voice.
VoiceGains Gains3D(const DS3DBUFFER& p, const DS3DLISTENER& listener, bool muteAtMax);

DS3DBUFFER Default3DBuffer();
DS3DLISTENER DefaultListener();

class Mixer {
public:
    static Mixer& Get();

    std::mutex lock;

    // Under the lock:
    std::vector<Voice*> voices;
    DS3DLISTENER listener = DefaultListener();
    DS3DLISTENER pendingListener = DefaultListener();
    bool listenerPending = false;
    LONG primaryVolume = 0;

    bool Open();
    void Close();
    void SetManualRate(int rate) { manualRate = rate; }
    bool Manual() const { return manualRate > 0; }
    int Rate() const { return rate; }
    int Channels() const { return 2; }

    void AddSource(AudioSource* s, AudioLine line);
    void RemoveSource(AudioSource* s);
    void SetLineGain(AudioLine line, float gain);
    float LineGain(AudioLine line);

    // Mixes into out (interleaved float, Channels()); takes the lock.
    void Render(float* out, int frames);

    // Deferred 3D settings of the listener and every voice; caller holds the lock.
    void CommitLocked();

private:
    struct Source {
        AudioSource* source;
        AudioLine line;
    };

    void MixVoice(Voice& v, float* out, int frames, float gl, float gr);

    std::vector<Source> sources;
    float lineGain[AUDIO_LINE_COUNT] = {1, 1, 1, 1};
    int manualRate = 0;
    int rate = 44100;
    int openCount = 0;
    std::uint32_t device = 0;
    std::vector<float> scratch;
};

} // namespace audio
