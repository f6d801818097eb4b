// The program's one audio output: a mixer on one SDL audio device. Sound
// buffers (<platform/dsound.h>) are its voices; the music player and the video
// player feed it through AudioSource. The clock can be taken by hand, so that
// tests and tools render exactly N frames into memory.
#pragma once

#include <platform/api.h>
#include <platform/types.h>

// Gains of our own output, one per mixer line (<platform/mci.h>). The user's
// system volume is never read or changed.
enum AudioLine {
    AUDIO_LINE_SPEAKERS = 0, // master: everything
    AUDIO_LINE_CD = 1,       // compact disc: nothing plays through it here
    AUDIO_LINE_WAVE = 2,     // sound buffers
    AUDIO_LINE_SYNTH = 3,    // music
    AUDIO_LINE_COUNT = 4
};

// A producer of interleaved float frames at the mixer's rate and channels.
// Pull runs on the audio thread (or inside AudioRender); it adds its frames
// into out (already holding other voices) and returns false once it is done,
// which removes it from the mixer. It must not call back into the mixer.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual bool Pull(float* out, int frames, int rate, int channels) = 0;
};

// Before the first device open: 0 uses the real device (the default); a rate
// makes the mixer a memory renderer at that rate, driven by AudioRender.
PLATFORM_API void AudioUseManualClock(int rate);
PLATFORM_API bool AudioIsManualClock();

// Opens the device (counted); false when there is no audio output at all.
PLATFORM_API bool AudioOpen();
PLATFORM_API void AudioClose();

// Output format of the mixer.
PLATFORM_API int AudioRate();
PLATFORM_API int AudioChannels();

// Mixes frames into out as 16-bit interleaved samples and advances every
// cursor by them. In device mode the device's thread calls it.
PLATFORM_API void AudioRender(std::int16_t* out, int frames);
PLATFORM_API void AudioRenderFloat(float* out, int frames);

// Sources stay owned by the caller; a source must be removed before it is freed.
PLATFORM_API void AudioAddSource(AudioSource* source, AudioLine line);
PLATFORM_API void AudioRemoveSource(AudioSource* source);

// Line gains, 0..1, all 1 at start.
PLATFORM_API void AudioSetLineGain(AudioLine line, float gain);
PLATFORM_API float AudioLineGain(AudioLine line);
