// CSound: a short effect held whole in one static sound buffer, plain or 3D.
// Sounds of the same file share one block of audio through duplicated
// buffers. Described by a section of "data\sounds.ltx"; owned and driven by
// the sound manager, which supplies the device and calls Update every frame.
#pragma once

#include <platform/dsound.h>

#include <optional>
#include <vector>

class CConfig;

// The parts of a RIFF WAVE image. The format block is copied (18 bytes; a
// 16-byte PCM block reads as cbSize 0); audio points into the image, bounded
// by the real file.
struct WaveImage {
    WAVEFORMATEX format{};
    const BYTE* audio = nullptr;
    DWORD audioSize = 0;
};

// Walks the chunks of a whole file in memory. False for anything that is not
// a RIFF WAVE with a format chunk of at least 16 bytes and a data chunk; sizes
// are bounded by the real size, never by what the file claims.
bool ParseWave(const BYTE* file, std::size_t size, WaveImage& out);

// "data\sounds\" + name, read whole; empty (and a log line) when it is missing.
std::vector<BYTE> LoadWaveFile(const char* name);

// The description keys shared by sounds and streams.
struct SoundDescription {
    char szFileName[64] = {};
    bool b3D = false;
    int iRandom = 0;
    bool bLoopMode = false;
    int iLoopCount = 0;
    bool bAutorun = false;
    bool bSpace = false;
    int iVolume = 0;
    DS3DBUFFER params{};

    SoundDescription();
    void Read(CConfig& config, const char* section);
};

// A description's 3D block at its defaults.
DS3DBUFFER DefaultSoundParams();

// Little-endian 32-bit value of a file image.
inline DWORD ReadLE32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

// The pause rule of sounds and streams: a paused buffer resumes with the
// given play flags (none: stays quiet); one that is neither paused nor
// playing is left alone, mark and all; a playing one stops where it is.
// Then the mark is set.
void PauseBuffer(IDirectSoundBuffer* buffer, bool& paused, bool flag, std::optional<DWORD> resume);

// A file name into a 64-character field, cut when longer.
void CopySoundName(char (&dst)[64], const char* src);

// Hundredths of a decibel the buffers accept.
LONG ClampVolume(long volume);

class CSound {
public:
    char szFileName[64] = {};
    bool b3D = false;
    bool bAutorun = false;
    bool bSpace = false;
    int iRandom = 0;
    int iVolume = 0;
    bool bLoopMode = false;
    int iLoopCount = 0;
    DS3DBUFFER params{};
    bool bPaused = false;
    int iRandomCountdown = 0;
    int iRemainingTime = -1;
    int iLength = 0;
    bool bCurLoop = false;
    int iCurCount = 0;
    int iCurVolume = 0;
    DWORD dwStatus = 0;
    IDirectSoundBuffer* pBuffer = nullptr;
    IDirectSound3DBuffer* p3DBuffer = nullptr;

    CSound();
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    void ReadDescription(CConfig& config, const char* section);
    bool Create(const char* fileName, bool is3D);
    bool Load(CConfig& config, const char* section);
    // Loads the file into a new buffer of this sound's kind.
    bool CreateBuffer();
    // Shares this sound's buffer with target (a new sound when none); null
    // when the duplication failed (a sound made here is deleted again).
    CSound* Duplicate(CSound* target = nullptr);
    void ReleaseBuffer();

    void ApplySettings();
    void Play(std::optional<bool> loop = std::nullopt, std::optional<int> count = std::nullopt);
    void Stop();
    void Pause(bool flag);
    void Restore();
    // Once per frame: frame ms and the episode come from the sound manager.
    void Update(int frameMs, int episode);

    bool IsPlaying() const { return (dwStatus & DSBSTATUS_PLAYING) != 0; }
    void FetchStatus();
};
