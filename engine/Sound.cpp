/*
 * Turns a configuration section and a wave file into a playable DirectSound buffer and keeps it
 * going over time. Create takes a duplicate of a buffer the manager already shares, or else loads,
 * checks and copies the file; it then links the sound and applies its settings. Play sets
 * iRemainingTime, in milliseconds, and Update has to be called regularly with the elapsed time to
 * end counted loops and to start random or automatic sounds. Create makes a buffer only while an
 * initialised CSoundManager is active; without one the settings are still kept.
 */
#include "engine/Sound.h"

#include "engine/Config.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SoundManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A missing section or key gives the fallback. A key that is present decides by itself through
// BoolTable, so it can also turn off a flag whose fallback is true.
bool ReadBool(CConfig& config, const char* section, const char* key, bool fallback)
{
    if (!config.SectionExists(section))
        return fallback;
    const char* value = nullptr;
    if (!config.GetStringPtr(section, key, &value))
        return fallback;
    return config.GetFlags(section, key, BoolTable, 0) != 0;
}

} // namespace

// Names longer than the field are cut, never overrun.
void CopySoundName(char (&dst)[64], const char* src)
{
    std::size_t n = src ? std::min(std::strlen(src), sizeof dst - 1) : 0;
    std::memcpy(dst, src ? src : "", n);
    dst[n] = 0;
}

namespace {

} // namespace

// Walks the chunks until format and samples are both found, in either order. out.audio points into
// the given bytes, so they must stay alive as long as out is used.
bool ParseWave(const BYTE* file, std::size_t size, WaveImage& out)
{
    out = WaveImage{};
    if (!file || size < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WAVE", 4) != 0)
        return false;
    // The RIFF size leaves out the first 8 bytes; the smaller of the stated and the real end
    // bounds the reads below.
    std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(ReadLE32(file + 4)) + 8, size);
    bool haveFormat = false, haveData = false;
    std::size_t pos = 12;
    while (pos + 8 <= end && !(haveFormat && haveData)) {
        const BYTE* id = file + pos;
        std::size_t chunk = ReadLE32(file + pos + 4);
        std::size_t body = pos + 8;
        std::size_t avail = std::min(chunk, end - body);
        if (!haveFormat && std::memcmp(id, "fmt ", 4) == 0) {
            if (avail < 16)
                return false;
            std::memcpy(&out.format, file + body, std::min<std::size_t>(avail, sizeof(WAVEFORMATEX)));
            // A 16-byte PCM block has no cbSize, and one cut inside that field must not leave half
            // a value.
            if (avail < sizeof(WAVEFORMATEX))
                out.format.cbSize = 0;
            haveFormat = true;
        } else if (!haveData && std::memcmp(id, "data", 4) == 0) {
            out.audio = file + body;
            out.audioSize = static_cast<DWORD>(avail);
            haveData = true;
        }
        if (chunk > end - body)
            break;
        // Chunks start at even offsets: a 5-byte body is followed by a pad byte, so the next
        // header is 6 bytes on.
        pos = body + chunk + (chunk & 1);
    }
    if (!(haveFormat && haveData)) {
        out = WaveImage{};
        return false;
    }
    return true;
}

std::vector<BYTE> LoadWaveFile(const char* name)
{
    char path[128];
    std::snprintf(path, sizeof path, "data\\sounds\\%s", name);
    if (!name || !*name || !FileExists(path)) {
        LogPrintf("! Sound file not found: %s", path);
        return {};
    }
    return LoadFileCopy(path);
}

// Both cones span the full circle, so a sound is equally loud in every direction until a section
// narrows them.
DS3DBUFFER DefaultSoundParams()
{
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    p.vConeOrientation = {0, 0, 1};
    p.flMinDistance = 1.0f;
    p.flMaxDistance = 1e9f;
    p.dwInsideConeAngle = 360;
    p.dwOutsideConeAngle = 360;
    p.lConeOutsideVolume = 0;
    p.dwMode = DS3DMODE_NORMAL;
    return p;
}

// DirectSound volumes are hundredths of a decibel of attenuation, from -10000 to 0: 500 becomes 0
// and -20000 becomes -10000.
LONG ClampVolume(long volume)
{
    return static_cast<LONG>(std::clamp<long>(volume, DSBVOLUME_MIN, DSBVOLUME_MAX));
}

SoundDescription::SoundDescription() : params(DefaultSoundParams()) {}

// Most keys fall back to the value already held, so a missing one changes nothing; the cone angles
// and the outside volume instead return to 360 and 0.
void SoundDescription::Read(CConfig& config, const char* section)
{
    char value[256];
    if (config.GetString(section, "fname", value))
        CopySoundName(szFileName, value);
    b3D = ReadBool(config, section, "b3d", b3D);
    iRandom = config.GetInt(section, "random", iRandom, 0);
    bLoopMode = ReadBool(config, section, "loopmode", bLoopMode);
    iLoopCount = config.GetInt(section, "loopcount", iLoopCount, 0);
    bAutorun = ReadBool(config, section, "autorun", bAutorun);
    bSpace = ReadBool(config, section, "space", bSpace);
    iVolume = config.GetInt(section, "volume", iVolume, 0);
    float v[3];
    config.GetVec3(section, "pos", v, params.vPosition.x, params.vPosition.y, params.vPosition.z);
    params.vPosition = {v[0], v[1], v[2]};
    config.GetVec3(section, "dir", v, params.vConeOrientation.x, params.vConeOrientation.y,
                   params.vConeOrientation.z);
    params.vConeOrientation = {v[0], v[1], v[2]};
    params.flMinDistance = config.GetFloat(section, "mindist", params.flMinDistance, 0);
    params.flMaxDistance = config.GetFloat(section, "maxdist", params.flMaxDistance, 0);
    params.dwInsideConeAngle =
        static_cast<DWORD>(std::clamp(config.GetInt(section, "in_angle", 360, 0), 0, 360));
    params.dwOutsideConeAngle =
        static_cast<DWORD>(std::clamp(config.GetInt(section, "out_angle", 360, 0), 0, 360));
    params.lConeOutsideVolume = ClampVolume(config.GetInt(section, "out_volume", 0, 0));
    // Distances the buffers refuse would silently keep the old block.
    if (!(params.flMinDistance > 0))
        params.flMinDistance = 1.0f;
    // The negated comparison also catches a NaN, which a plain "<= 0" would let through.
    if (!(params.flMaxDistance > 0))
        params.flMaxDistance = 1e9f;
}

CSound::CSound() : params(DefaultSoundParams()) {}

CSound::~CSound()
{
    if (CSoundManager* m = CSoundManager::Active())
        m->Unlink(this);
    ReleaseBuffer();
}

// The 3D interface holds a reference of its own, so both are released. Clearing the pointers makes
// a second call harmless, and clearing the status keeps ApplySettings from taking a new buffer for
// a looping one.
void CSound::ReleaseBuffer()
{
    if (p3DBuffer) {
        p3DBuffer->Release();
        p3DBuffer = nullptr;
    }
    if (pBuffer) {
        pBuffer->Release();
        pBuffer = nullptr;
    }
    dwStatus = 0;
}

// Reads into a fresh description, so missing keys give the defaults and not this sound's earlier
// settings. Negative random and loop counts become 0, which turns the random starts off and leaves
// the passes unlimited.
void CSound::ReadDescription(CConfig& config, const char* section)
{
    SoundDescription d;
    d.Read(config, section);
    CopySoundName(szFileName, d.szFileName);
    b3D = d.b3D;
    bAutorun = d.bAutorun;
    bSpace = d.bSpace;
    iRandom = std::max(d.iRandom, 0);
    iVolume = d.iVolume;
    bLoopMode = d.bLoopMode;
    iLoopCount = std::max(d.iLoopCount, 0);
    params = d.params;
}

bool CSound::Load(CConfig& config, const char* section)
{
    ReadDescription(config, section);
    return Create(szFileName, b3D);
}

bool CSound::Create(const char* fileName, bool is3D)
{
    CSoundManager* m = CSoundManager::Active();
    CopySoundName(szFileName, fileName);
    b3D = is3D;
    if (!m || !m->bInitialised) {
        ApplySettings();
        return false;
    }
    bool ok;
    // A duplicate shares the sample memory of the first buffer, so the file is not loaded again.
    if (CSound* shared = m->FindShared(szFileName, b3D))
        ok = shared->Duplicate(this) != nullptr;
    else
        ok = CreateBuffer();
    if (ok)
        m->Link(this);
    ApplySettings();
    return ok;
}

bool CSound::CreateBuffer()
{
    CSoundManager* m = CSoundManager::Active();
    if (!m || !m->pDirectSound)
        return false;
    // The image has to live until the samples are copied, since wave.audio points into it.
    std::vector<BYTE> image = LoadWaveFile(szFileName);
    WaveImage wave;
    if (image.empty())
        return false;
    if (!ParseWave(image.data(), image.size(), wave)) {
        LogPrintf("! Not a RIFF WAVE file with fmt and data chunks: %s", szFileName);
        return false;
    }
    const WAVEFORMATEX& f = wave.format;
    // The block size must match the other fields, as 2 channels of 16 bits give 4 bytes, and there
    // must be at least one whole block.
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels == 0 || f.nSamplesPerSec == 0 ||
        f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 || wave.audioSize < f.nBlockAlign) {
        LogPrintf("! Unsupported sound format (tag %d, %d channels, %d Hz, align %d): %s", f.wFormatTag,
                  f.nChannels, static_cast<int>(f.nSamplesPerSec), f.nBlockAlign, szFileName);
        return false;
    }
    // Rounds down to whole blocks: 1003 bytes in blocks of 4 become 1000.
    DWORD bytes = wave.audioSize / f.nBlockAlign * f.nBlockAlign;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &f;
    if (b3D) {
        // DirectSound does not allow pan control together with 3D control, so the two kinds of
        // buffer need different flags.
        desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE |
                       DSBCAPS_LOCDEFER;
        desc.guid3DAlgorithm = m->AlgorithmGuid();
    } else {
        desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCDEFER;
    }
    HRESULT hr = m->pDirectSound->CreateSoundBuffer(&desc, &pBuffer, nullptr);
    if (FAILED(hr)) {
        LogPrintf("! Can't create a sound buffer for %s", szFileName);
        pBuffer = nullptr;
        return false;
    }
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (SUCCEEDED(pBuffer->Lock(0, bytes, &p1, &n1, &p2, &n2, 0))) {
        std::memcpy(p1, wave.audio, n1);
        if (p2)
            std::memcpy(p2, wave.audio + n1, n2);
        pBuffer->Unlock(p1, n1, p2, n2);
    }
    DSBCAPS bc{};
    bc.dwSize = sizeof bc;
    hr = pBuffer->GetCaps(&bc);
    if (FAILED(hr))
        EngineError(hr);
    WAVEFORMATEX format{};
    hr = pBuffer->GetFormat(&format, sizeof format, nullptr);
    if (FAILED(hr))
        EngineError(hr);
    // Length in milliseconds: 352800 bytes at 176400 bytes a second give 2000. The division is
    // done in double because bytes times 1000 could overflow 32 bits.
    iLength = format.nAvgBytesPerSec
                  ? static_cast<int>(static_cast<double>(bc.dwBufferBytes) / format.nAvgBytesPerSec * 1000.0)
                  : 0;
    if (b3D &&
        FAILED(pBuffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3DBuffer)))) {
        ReleaseBuffer();
        return false;
    }
    return true;
}

// Without a target a new sound is made, which the caller owns; on failure that one is deleted,
// while a given target survives without buffers. Only the name, the 3D flag, the length and the
// buffer are passed on, and linking to the manager is left to Create.
CSound* CSound::Duplicate(CSound* target)
{
    CSoundManager* m = CSoundManager::Active();
    bool made = target == nullptr;
    if (made)
        target = new CSound;
    bool ok = false;
    // Duplicating onto itself is refused, because releasing the target's buffer would destroy the
    // source.
    if (pBuffer && m && m->pDirectSound && target != this) {
        target->ReleaseBuffer();
        CopySoundName(target->szFileName, szFileName);
        target->b3D = b3D;
        if (SUCCEEDED(m->pDirectSound->DuplicateSoundBuffer(pBuffer, &target->pBuffer))) {
            ok = !b3D || SUCCEEDED(target->pBuffer->QueryInterface(IID_IDirectSound3DBuffer,
                                                                   reinterpret_cast<void**>(&target->p3DBuffer)));
            target->iLength = iLength;
        } else {
            target->pBuffer = nullptr;
        }
        if (!ok)
            target->ReleaseBuffer();
    }
    if (!ok) {
        if (made)
            delete target;
        return nullptr;
    }
    return target;
}

void CSound::FetchStatus()
{
    dwStatus = 0;
    if (pBuffer)
        pBuffer->GetStatus(&dwStatus);
}

void CSound::ApplySettings()
{
    bCurLoop = bLoopMode;
    iCurCount = iLoopCount;
    iCurVolume = ClampVolume(iVolume);
    if (!pBuffer)
        return;
    pBuffer->SetVolume(iCurVolume);
    // Deferred parameters take effect only when the listener's deferred settings are committed.
    if (p3DBuffer)
        p3DBuffer->SetAllParameters(&params, DS3D_DEFERRED);
    if (iRandom) {
        // This draw is discarded but still advances the program's shared generator, so removing it
        // would shift the numbers that later callers get.
        Rand();
        iRandomCountdown = static_cast<int>(RandUnit() * static_cast<float>(iRandom));
    }
    if (dwStatus & DSBSTATUS_LOOPING)
        pBuffer->Play(0, 0, DSBPLAY_LOOPING);
}

// Arguments left out fall back to the sound's own settings. A sound already playing is left alone,
// neither restarted nor given a new count.
void CSound::Play(std::optional<bool> loop, std::optional<int> count)
{
    CSoundManager* m = CSoundManager::Active();
    if (!m || !m->bSoundsEnabled || !pBuffer)
        return;
    FetchStatus();
    if (dwStatus & DSBSTATUS_PLAYING)
        return;
    bool looping = loop.value_or(bLoopMode);
    int passes = std::max(count.value_or(iLoopCount), 0);
    // A paused sound played again is no longer paused: its passes must count.
    bPaused = false;
    pBuffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
    // Three passes of a 2000 ms sound give 6000; no count gives -1, meaning no limit. Update
    // counts this down only while the buffer loops.
    iRemainingTime = passes != 0 ? iLength * passes : -1;
    FetchStatus();
}

void CSound::Stop()
{
    if (!pBuffer)
        return;
    pBuffer->Stop();
    // Stopping a DirectSound buffer leaves its position where it was, so it is rewound for the
    // next Play.
    pBuffer->SetCurrentPosition(0);
    bPaused = false;
    iRemainingTime = -1;
    dwStatus = 0;
}

void PauseBuffer(IDirectSoundBuffer* buffer, bool& paused, bool flag, std::optional<DWORD> resume)
{
    if (!buffer)
        return;
    DWORD status = 0;
    buffer->GetStatus(&status);
    if (paused) {
        if (resume)
            buffer->Play(0, 0, *resume);
    } else if (!(status & DSBSTATUS_PLAYING)) {
        // A sound that was not playing is never marked as paused, so a later resume cannot start
        // it.
        return;
    } else {
        // Stopped without a rewind, so that playing it again goes on from the same place.
        buffer->Stop();
    }
    paused = flag;
}

void CSound::Pause(bool flag)
{
    std::optional<DWORD> resume;
    // Without a pass count the loop setting decides how the buffer goes on; with less than one
    // pass left it goes on without looping, to end with its data.
    if (iRemainingTime == -1)
        resume = bCurLoop ? DSBPLAY_LOOPING : 0;
    else if (iRemainingTime < iLength)
        resume = 0;
    PauseBuffer(pBuffer, bPaused, flag, resume);
    FetchStatus();
}

void CSound::Restore()
{
    if (pBuffer)
        pBuffer->Restore();
}

// Paused sounds are skipped entirely, so their remaining time and random countdown stand still.
// Restarts happen from episode 2 on for sounds with bSpace set, and below it for the others.
void CSound::Update(int frameMs, int episode)
{
    if (bPaused || !pBuffer)
        return;
    FetchStatus();
    if (dwStatus & DSBSTATUS_BUFFERLOST)
        Restore();
    // Taken before the Stop below, so a sound ended in this call is not started again until a
    // later one.
    const bool wasPlaying = (dwStatus & DSBSTATUS_PLAYING) != 0;
    if ((dwStatus & DSBSTATUS_LOOPING) && iRemainingTime != -1) {
        // With 10 ms left and a 16 ms frame the sound stops now, since the next call would come
        // too late.
        if (iRemainingTime <= frameMs) {
            Stop();
        } else {
            // The last pass runs out to the natural end of the data.
            if (iRemainingTime < iLength) {
                // Stop keeps the position, so the pass goes on from there without the loop flag;
                // from then on the status no longer shows looping and this block is not entered
                // again.
                pBuffer->Stop();
                pBuffer->Play(0, 0, 0);
            }
            iRemainingTime -= frameMs;
        }
    }
    // The episode gates only the sound's own restarts: a sound of the other
    // kind that was played still has its status and passes kept, so a busy
    // slot is never taken for busy for ever.
    if (wasPlaying || bSpace != (episode >= 2))
        return;
    if (iRandom) {
        // Reached only while the sound is silent, so the gap is measured from the end of one
        // playing to the start of the next.
        if (iRandomCountdown > 0) {
            iRandomCountdown -= frameMs;
        } else {
            // At least one pass is played: a count of 5 and a draw of 0.5 give 2, while a count of
            // 0 gives 1.
            int n = std::max(static_cast<int>(RandUnit() * static_cast<float>(iCurCount)), 1);
            iRandomCountdown = static_cast<int>(RandUnit() * static_cast<float>(iRandom));
            Play(bLoopMode, n);
        }
    } else if (bAutorun) {
        // Starts again whenever the sound is found silent, so even one without loop mode repeats.
        Play();
    }
}
