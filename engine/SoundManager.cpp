/*
 * Runs all sound on one DirectSound device: short sounds, streams and CD music, with volume set
 * through the mixer, the primary buffer and the CD player. Config sections fill numbered slots,
 * ambient lists and the background list, and PlaySlot and PlayStream start what a slot holds. The
 * sorted list sounds serves both sharing of buffers and the per-frame update, while clones holds
 * short-lived copies that Frame deletes once they fall silent. Objects take themselves out of
 * these lists through Unlink and UnlinkStream when they die. If Init fails, bInitialised stays
 * false and playing, loading and volume calls return early.
 */
#include "engine/SoundManager.h"

#include "engine/CDPlayer.h"
#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Sound.h"
#include "engine/SoundStream.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

// The index of a key is the number of the slot it fills, so "snd_hit" fills slot 8; moving a line
// moves the sound to another slot. PlaySlot also reads the key: "_space" in it makes a playing
// sound restart instead of being copied.
const char* const kStaticSlotKeys[STATIC_SLOT_COUNT] = {
    "snd_ship_place", "snd_ship_place_space", "snd_ship_explode", "snd_ship_explode_space",
    "snd_ship_fire",  "snd_ship_fire_space",  "snd_miss",         "snd_miss_space",
    "snd_hit",        "snd_hit_space",        "snd_shoot",        "snd_shoot_space",
    "snd_lose",       "snd_lose_space",       "snd_victory",      "snd_victory_space",
    "snd_bullet",     "snd_nongrid",          "snd_light",        "snd_light_fly",
};

// Indexed by stream slot in the same way; LoadStaticSounds looks here only after the static keys
// have failed to match.
const char* const kStreamSlotKeys[STREAM_SLOT_COUNT] = {
    "stream_lose", "stream_lose_space", "stream_victory", "stream_victory_space", "stream_intro", "stream_intro_space",
};

namespace {

// The manager constructed last. The destructor clears it only when it still points to the dying
// one, so a newer manager stays reachable.
CSoundManager* g_active = nullptr;

// One order for the sorted list and for sharing: file name without case, then kind.
int CompareSounds(const void* a, const void* b)
{
    // The list holds pointers, so each argument is the address of a CSound pointer, not of a
    // CSound.
    const CSound* x = *static_cast<CSound* const*>(a);
    const CSound* y = *static_cast<CSound* const*>(b);
    int c = strcasecmp(x->szFileName, y->szFileName);
    if (c != 0)
        return c;
    // For equal names a plain sound gives 0 - 1 = -1 against a 3D one and so sorts first; the two
    // kinds never compare equal and never share a buffer.
    return static_cast<int>(x->b3D) - static_cast<int>(y->b3D);
}

// Removes each occurrence of the item, and reports whether there was one. It only compares
// addresses, so a list that lacks the item is left as it is.
template <typename T>
bool RemoveFrom(CDynArray<T*>& list, T* item)
{
    bool found = false;
    // Goes backwards so that a removal does not shift an element not yet looked at into the index
    // just passed.
    for (int i = list.count - 1; i >= 0; --i) {
        if (list[i] == item) {
            list.RemoveAt(i);
            found = true;
        }
    }
    return found;
}

template <typename T>
bool AnyPlaying(const CDynArray<T*>& list)
{
    for (const T* p : list)
        if (p->IsPlaying())
            return true;
    return false;
}

// Deletes from the last; each element unlinks itself from the list.
template <typename T>
void DeleteEach(CDynArray<T*>& list)
{
    // The loop ends only because the count falls with each delete. An element whose destructor did
    // not unlink it would be deleted again.
    while (list.count > 0)
        delete list[list.count - 1];
}

// What a copy of a slot's sound takes over from it.
void CopySlotSettings(const CSound& from, CSound& copy)
{
    copy.params = from.params;
    copy.iVolume = from.iVolume;
    copy.bLoopMode = from.bLoopMode;
    copy.iLoopCount = from.iLoopCount;
    // Comes last so that the buffer gets the copied values and not those the copy was made with.
    copy.ApplySettings();
}

template <typename T>
bool Contains(const CDynArray<T*>& list, const T* item)
{
    for (const T* p : list)
        if (p == item)
            return true;
    return false;
}

// A plain scan of every start position. The comparison stops at the end of text, so a part longer
// than the rest cannot match or read past it; an empty text matches nothing.
bool ContainsNoCase(const char* text, const char* part)
{
    std::size_t n = std::strlen(part);
    for (const char* p = text; *p; ++p)
        if (strncasecmp(p, part, n) == 0)
            return true;
    return false;
}

// Index of the key, compared without case, or -1 when it is not in the table.
int FindKey(const char* const* keys, int count, const char* key)
{
    for (int i = 0; i < count; ++i)
        if (!strcasecmp(keys[i], key))
            return i;
    return -1;
}

} // namespace

// Linear in hundredths of a decibel, not in loudness: 1 gives 0 (full level), 0.5 gives -2500 and
// 0 gives -5000. GetSoundVolume turns this back, so the 5000 has to be the same in both.
LONG VolumeToHundredths(float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<LONG>((v - 1.0f) * 5000.0f);
}

CSoundManager* CSoundManager::Active()
{
    return g_active;
}

CSoundManager::CSoundManager(HWND window, bool withCD)
{
    g_active = this;
    // DirectSound checks the size field of its structures and rejects the call when it is not
    // filled in.
    listenerParams.dwSize = sizeof listenerParams;
    listenerParams.vOrientFront = {0, 0, 1};
    listenerParams.vOrientTop = {0, 1, 0};
    listenerParams.flDistanceFactor = 1.0f;
    listenerParams.flRolloffFactor = 1.0f;
    listenerParams.flDopplerFactor = 1.0f;
    // Has to run before Init, which hands hMixer to the CD player and reads the master volume
    // through the speaker control found here.
    FindSpeakerControl();
    Init(window, withCD);
    Device.FrameList.Add(this, kFramePriority);
}

// The order matters: frames end first, then the sounds go while the device still lives, then the
// volumes are put back, then the interfaces are released, and the mixer is closed last because the
// master volume still needs it.
CSoundManager::~CSoundManager()
{
    Device.FrameList.Remove(this);
    StopCD();
    StopAll();
    DeleteAll();
    for (auto& s : pSlots)
        s = nullptr;
    for (auto& s : pStreamSlots)
        s = nullptr;
    background.count = 0;
    if (bInitialised) {
        SetSoundVolume(fSavedSound);
        // The output is muted while the old sound and music levels return and the device is
        // released; the saved master level comes back only afterwards, through the mixer alone.
        SetMasterVolume(0.0f);
        SetMusicVolume(fSavedMusic);
    }
    // Must follow SetMusicVolume, which still passes the saved level to the player.
    delete pCDPlayer;
    pCDPlayer = nullptr;
    if (pListener)
        pListener->Release();
    if (pPrimary)
        pPrimary->Release();
    if (pDirectSound)
        pDirectSound->Release();
    pListener = nullptr;
    pPrimary = nullptr;
    pDirectSound = nullptr;
    if (bInitialised)
        SetMasterVolume(fSavedMaster);
    if (hMixer)
        mixerClose(hMixer);
    if (g_active == this)
        g_active = nullptr;
}

// Looks up the volume control of the speaker line and prepares speakerDetails for reading and
// writing it. When the line or control is missing the mixer stays open, since the CD player uses
// it too; only bSpeakerControl stays false, and the master volume then reads 0 and cannot be set.
bool CSoundManager::FindSpeakerControl()
{
    if (mixerOpen(&hMixer, 0, 0, 0, 0) != MMSYSERR_NOERROR) {
        hMixer = nullptr;
        return false;
    }
    auto obj = reinterpret_cast<HMIXEROBJ>(hMixer);
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    if (mixerGetLineInfoA(obj, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR)
        return false;
    MIXERCONTROLA control{};
    MIXERLINECONTROLSA controls{sizeof controls, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, 1, sizeof control,
                                &control};
    if (mixerGetLineControlsA(obj, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR)
        return false;
    // One channel in the details means one value for all channels of the line. The structure
    // points at the member speakerValue, which the volume methods read and write.
    speakerDetails = {sizeof speakerDetails, control.dwControlID, 1, 0, sizeof speakerValue, &speakerValue};
    bSpeakerControl = true;
    return true;
}

bool CSoundManager::Init(HWND window, bool withCD)
{
    bInitialised = false;
    if (FAILED(DirectSoundCreate(nullptr, &pDirectSound, nullptr))) {
        pDirectSound = nullptr;
        LogLine("- No sound device: sound is off");
        return false;
    }
    // The capabilities have to be known before CreatePrimaryBuffer, which picks channels and
    // sample size from them.
    caps = {};
    caps.dwSize = sizeof caps;
    HRESULT hr = pDirectSound->GetCaps(&caps);
    if (FAILED(hr))
        EngineError(hr);
    // DirectSound lets a program change the format of the primary buffer only at priority level or
    // above.
    if (FAILED(pDirectSound->SetCooperativeLevel(window, DSSCL_PRIORITY)))
        return false;
    if (!CreatePrimaryBuffer())
        return false;
    if (withCD) {
        pCDPlayer = new CCDPlayer(hMixer);
        pCDPlayer->Open();
    }
    // Set before the levels are saved, because the three getters return 0 as long as it is false
    // and the destructor would then restore silence.
    bInitialised = true;
    fSavedMaster = GetMasterVolume();
    fSavedSound = GetSoundVolume();
    fSavedMusic = GetMusicVolume();
    return true;
}

// On return either both the primary buffer and its listener exist or neither does. Old ones are
// released first, so it can be called again.
bool CSoundManager::CreatePrimaryBuffer()
{
    if (pListener) {
        pListener->Release();
        pListener = nullptr;
    }
    if (pPrimary) {
        pPrimary->Release();
        pPrimary = nullptr;
    }
    if (!pDirectSound)
        return false;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // A primary buffer is described without size or format, which is why the format is set
    // separately below. The 3D flag is what makes the listener interface available, and the volume
    // flag is needed by GetSoundVolume and SetSoundVolume.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    if (FAILED(pDirectSound->CreateSoundBuffer(&desc, &pPrimary, nullptr))) {
        pPrimary = nullptr;
        return false;
    }
    static const DWORD kRates[3] = {11025, 22050, 44100};
    WAVEFORMATEX f = PcmFormat((caps.dwFlags & DSCAPS_PRIMARYSTEREO) ? 2 : 1, kRates[iQuality],
                               (caps.dwFlags & DSCAPS_PRIMARY16BIT) ? 16 : 8);
    pPrimary->SetFormat(&f);
    if (FAILED(pPrimary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&pListener)))) {
        pListener = nullptr;
        pPrimary->Release();
        pPrimary = nullptr;
        return false;
    }
    return true;
}

// Quality 0, 1 or 2 selects the rate; other values are clamped. False also when nothing changed,
// so a false result does not by itself mean a failure.
bool CSoundManager::SetQuality(int quality)
{
    if (!bInitialised)
        return false;
    quality = std::clamp(quality, 0, 2);
    if (quality == iQuality)
        return false;
    iQuality = quality;
    static const DWORD kRates[3] = {11025, 22050, 44100};
    WAVEFORMATEX f{};
    pPrimary->GetFormat(&f, sizeof f, nullptr);
    pPrimary->Stop();
    f.nSamplesPerSec = kRates[quality];
    // The byte rate has to follow the sample rate or the format contradicts itself: 16-bit stereo
    // has blocks of 4 bytes, so 44100 gives 176400.
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    LogInt("- Set primary buffer format", static_cast<int>(f.nSamplesPerSec));
    return SUCCEEDED(pPrimary->SetFormat(&f));
}

// Setting 0 gives the null GUID, which DirectSound defines as its default algorithm.
GUID CSoundManager::AlgorithmGuid() const
{
    switch (i3DAlgorithm) {
    case 1: return DS3DALG_NO_VIRTUALIZATION;
    case 2: return DS3DALG_HRTF_LIGHT;
    case 3: return DS3DALG_HRTF_FULL;
    default: return GUID{};
    }
}

bool CSoundManager::Set3DAlgorithm(int algorithm)
{
    if (!bInitialised)
        return false;
    algorithm = std::clamp(algorithm, 0, 3);
    if (algorithm == i3DAlgorithm)
        return false;
    // DirectSound takes the 3D algorithm when a buffer is created and cannot change it later, so
    // every buffer has to be built again.
    i3DAlgorithm = algorithm;
    ReloadAll();
    return true;
}

void CSoundManager::ReleaseAllBuffers()
{
    // Each sound keeps its last status, so that a looping one plays on in
    // its new buffer.
    for (CSound* s : sounds) {
        // Fetched first so that the kept status is the current one, not that of the last frame.
        s->FetchStatus();
        DWORD last = s->dwStatus;
        s->ReleaseBuffer();
        s->dwStatus = last;
    }
    // Copies are dropped for good and not rebuilt by ReloadAll, so a pointer to one from PlaySlot
    // is invalid after this.
    DeleteEach(clones); // unlinks itself
}

// Builds all buffers anew while keeping the sharing: of three sounds with the same file and kind,
// the first loads the file and the other two duplicate its buffer. When duplication fails, the
// sound loads the file itself.
void CSoundManager::ReloadAll()
{
    ReleaseAllBuffers();
    for (int i = 0; i < sounds.count; ++i) {
        CSound* s = sounds[i];
        const DWORD last = s->dwStatus;
        bool ok = false;
        for (int j = 0; j < i && !ok; ++j) {
            CSound* earlier = sounds[j];
            if (earlier->pBuffer && earlier->b3D == s->b3D && !strcasecmp(earlier->szFileName, s->szFileName))
                ok = earlier->Duplicate(s) != nullptr;
        }
        if (!ok)
            s->CreateBuffer();
        // The old status is put back so that ApplySettings can see whether the sound was playing;
        // FetchStatus then replaces it with that of the new buffer.
        s->dwStatus = last;
        s->ApplySettings();
        s->FetchStatus();
    }
}

// Logs the capabilities as Init read them, so the free counts are those at start-up and not at the
// time of the call.
void CSoundManager::DumpCaps()
{
    if (!bInitialised)
        return;
    auto yes = [&](DWORD bit) { return (caps.dwFlags & bit) ? "yes" : "no"; };
    LogLine("\nDirectSound info...");
    LogString("* DirectSound:                 ", (caps.dwFlags & DSCAPS_EMULDRIVER) ? "not available" : "available.");
    LogString("* Primary support 8 bit:       ", yes(DSCAPS_PRIMARY8BIT));
    LogString("* Primary support 16 bit:      ", yes(DSCAPS_PRIMARY16BIT));
    LogString("* Primary support mono:        ", yes(DSCAPS_PRIMARYMONO));
    LogString("* Primary support stereo:\t    ", yes(DSCAPS_PRIMARYSTEREO));
    LogString("* Secondary support 8 bit:\t    ", yes(DSCAPS_SECONDARY8BIT));
    LogString("* Secondary support 16 bit:    ", yes(DSCAPS_SECONDARY16BIT));
    LogString("* Secondary support mono:      ", yes(DSCAPS_SECONDARYMONO));
    LogString("* Secondary support stereo:    ", yes(DSCAPS_SECONDARYSTEREO));
    LogPrintf("* Max  HW mix buf\t\t\t    all: %d, stat: %d, strm: %d", static_cast<int>(caps.dwMaxHwMixingAllBuffers),
              static_cast<int>(caps.dwMaxHwMixingStaticBuffers), static_cast<int>(caps.dwMaxHwMixingStreamingBuffers));
    LogPrintf("* Free HW mix buf\t\t\t    all: %d, stat: %d, strm: %d", static_cast<int>(caps.dwFreeHwMixingAllBuffers),
              static_cast<int>(caps.dwFreeHwMixingStaticBuffers),
              static_cast<int>(caps.dwFreeHwMixingStreamingBuffers));
    LogPrintf("* Max 3D HW buf                all: %d, stat: %d, strm: %d", static_cast<int>(caps.dwMaxHw3DAllBuffers),
              static_cast<int>(caps.dwMaxHw3DStaticBuffers), static_cast<int>(caps.dwMaxHw3DStreamingBuffers));
    LogPrintf("* Free 3D HW buf\t\t\t    all: %d, stat: %d, strm: %d", static_cast<int>(caps.dwFreeHw3DAllBuffers),
              static_cast<int>(caps.dwFreeHw3DStaticBuffers), static_cast<int>(caps.dwFreeHw3DStreamingBuffers));
    LogInt("* Total HW Mem kbytes:         ", static_cast<int>(caps.dwTotalHwMemBytes / 1024));
    LogInt("* Free  HW Mem kbytes:         ", static_cast<int>(caps.dwFreeHwMemBytes / 1024));
    LogInt("* Max   HW block size kbytes:  ", static_cast<int>(caps.dwMaxContigFreeHwMemBytes / 1024));
    LogInt("* Max   HW transfer rate kb/s: ", static_cast<int>(caps.dwUnlockTransferRateHwBuffers));
    LogInt("* CPU overhead SW buffers %d:  ", static_cast<int>(caps.dwPlayCpuOverheadSwBuffers));
    LogLine("\n");
}

void CSoundManager::OnActivate(bool active)
{
    if (!bInitialised)
        return;
    // Losing activation stops the sounds and deletes the copies, while the CD is only paused.
    // Regaining it merely allows sounds to play again; what was stopped here is not started by
    // this call.
    EnableSound(active);
    if (pCDPlayer) {
        if (active)
            pCDPlayer->Play();
        else
            pCDPlayer->Pause();
    }
}

// Volumes --------------------------------------------------------------------

float CSoundManager::GetMasterVolume()
{
    if (!bInitialised || !bSpeakerControl)
        return 0.0f;
    speakerDetails.paDetails = &speakerValue;
    if (mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(hMixer), &speakerDetails,
                                MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return 0.0f;
    // The mixer value runs from 0 to 65535, so 32768 reads as about 0.5.
    return static_cast<float>(speakerValue.dwValue) / 65535.0f;
}

// Touches only the mixer and not DirectSound, which is why the destructor can still use it after
// the device is released.
bool CSoundManager::SetMasterVolume(float v)
{
    if (!bInitialised || !bSpeakerControl)
        return false;
    v = std::clamp(v, 0.0f, 1.0f);
    speakerValue.dwValue = static_cast<DWORD>(v * 65535.0f);
    speakerDetails.paDetails = &speakerValue;
    mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(hMixer), &speakerDetails, MIXER_SETCONTROLDETAILSF_VALUE);
    return true;
}

float CSoundManager::GetSoundVolume()
{
    if (!bInitialised)
        return 0.0f;
    LONG volume = 0;
    pPrimary->GetVolume(&volume);
    // The inverse of VolumeToHundredths: -2500 / 5000 + 1 = 0.5. Levels below 0.01 are reported as
    // a plain 0.
    float v = static_cast<float>(volume) / 5000.0f + 1.0f;
    return v < 0.01f ? 0.0f : v;
}

bool CSoundManager::SetSoundVolume(float v)
{
    if (!bInitialised)
        return false;
    v = std::clamp(v, 0.0f, 1.0f);
    // Down to 0.001 counts as off, which stops all sounds through EnableSound rather than playing
    // them inaudibly.
    EnableSound(v > 0.001f);
    pPrimary->SetVolume(VolumeToHundredths(v));
    return true;
}

float CSoundManager::GetMusicVolume()
{
    if (!bInitialised || !pCDPlayer)
        return 0.0f;
    return pCDPlayer->GetVolume();
}

// Music is both the CD and the background streams, so one level drives both. At 0.001 or less the
// CD is paused as well.
bool CSoundManager::SetMusicVolume(float v)
{
    if (!bInitialised)
        return false;
    v = std::clamp(v, 0.0f, 1.0f);
    SetCDEnabled(v > 0.001f);
    if (pCDPlayer)
        pCDPlayer->SetVolume(v);
    for (CSoundStream* s : background) {
        // The fields are set even without a buffer, so the stream holds the new level for when it
        // gets one.
        s->iVolume = VolumeToHundredths(v);
        s->iCurVolume = s->iVolume;
        if (s->pBuffer)
            s->pBuffer->SetVolume(s->iCurVolume);
    }
    return true;
}

// Acts only on a change. Switching off stops what plays; switching on starts nothing itself but
// lets PlaySlot, PlayStream and the updates in Frame work again.
void CSoundManager::EnableSound(bool on)
{
    if (!bInitialised || on == bSoundsEnabled)
        return;
    bSoundsEnabled = on;
    if (!on)
        StopAll();
}

// Loading --------------------------------------------------------------------

void CSoundManager::SetSlot(int slot, CSound* sound)
{
    // The slot owns its sound. The new one is stored before the old one is deleted, so that
    // Unlink, run by the old sound's end, finds no slot to clear. Passing the sound already in the
    // slot would delete it.
    CSound* old = pSlots[slot];
    pSlots[slot] = sound;
    delete old;
}

void CSoundManager::SetStreamSlot(int slot, CSoundStream* stream)
{
    CSoundStream* old = pStreamSlots[slot];
    pStreamSlots[slot] = stream;
    delete old;
}

// Each line of the section is a key with the name of a section describing the sound. The key
// chooses a static slot, else a stream slot, else the sound becomes an ambient one. A key given
// twice leaves the later sound in the slot, as SetSlot deletes the earlier.
void CSoundManager::LoadStaticSounds(CConfig& config, const char* section)
{
    if (!bInitialised || !config.SectionExists(section))
        return;
    int lines = config.GetLineCount(section);
    for (int i = 0; i < lines; ++i) {
        char key[256], value[256];
        if (!config.GetLine(section, i, key, value))
            continue;
        int slot = FindKey(kStaticSlotKeys, STATIC_SLOT_COUNT, key);
        if (slot >= 0) {
            auto* s = new CSound;
            s->Load(config, value);
            SetSlot(slot, s);
            continue;
        }
        int stream = FindKey(kStreamSlotKeys, STREAM_SLOT_COUNT, key);
        if (stream >= 0) {
            auto* s = new CSoundStream;
            s->Load(config, value);
            SetStreamSlot(stream, s);
            continue;
        }
        CreateDynamicSound(config, value, key);
    }
}

// The name of the section, not the key, decides the list: "_space" in it means spaceSounds,
// anything else seaSounds. The key is only logged. The returned sound stays owned by the manager
// and dies in DeleteDynamicSounds or DeleteAll.
CSound* CSoundManager::CreateDynamicSound(CConfig& config, const char* section, const char* key)
{
    if (!bInitialised)
        return nullptr;
    LogPrintf("Create dynamic Sound: [%s]-[%s]", section, key);
    auto* s = new CSound;
    s->Load(config, section);
    if (ContainsNoCase(section, "_space"))
        spaceSounds.Append(s);
    else
        seaSounds.Append(s);
    return s;
}

// Always goes to seaSounds, whatever the file is called, and is owned by the manager like other
// ambient sounds. Null means only that the manager is not initialised.
CSound* CSoundManager::CreateSound(const char* fileName, bool is3D)
{
    if (!bInitialised)
        return nullptr;
    auto* s = new CSound;
    s->Create(fileName, is3D);
    seaSounds.Append(s);
    return s;
}

void CSoundManager::LoadBackgroundSounds(CConfig& config, const char* section)
{
    if (!bInitialised || !config.SectionExists(section))
        return;
    int lines = config.GetLineCount(section);
    background.count = 0;
    for (int i = 0; i < lines; ++i) {
        char key[256], value[256];
        if (!config.GetLine(section, i, key, value))
            continue;
        auto* s = new CSoundStream;
        s->Load(config, value);
        background.Append(s);
    }
}

// Lists ----------------------------------------------------------------------

void CSoundManager::Link(CSound* sound)
{
    // A sound is listed once, else Frame would update it twice. Its file name and kind must be set
    // before this and stay unchanged while listed, since the search in FindShared relies on the
    // order they give.
    if (!Contains(sounds, sound)) {
        sounds.Append(sound);
        Sort();
    }
}

void CSoundManager::Sort()
{
    sounds.Sort(CompareSounds);
}

// Finds a listed sound whose buffer a new one of the same file and kind can duplicate. A match
// without a buffer has nothing to share and counts as none.
CSound* CSoundManager::FindShared(const char* fileName, bool is3D)
{
    // A throwaway sound that carries only the name and kind to compare. The search wants the
    // address of a list element, which is a pointer, hence pkey and its address.
    CSound key;
    CopySoundName(key.szFileName, fileName);
    key.b3D = is3D;
    CSound* pkey = &key;
    if (!sounds.sorted)
        Sort();
    CSound** found = sounds.Find(&pkey, CompareSounds);
    CSound* result = found ? *found : nullptr;
    return result && result->pBuffer ? result : nullptr;
}

// Drops every pointer the manager holds to the sound, so none is left dangling when it is deleted.
// Being in none of the lists is fine, as each removal then does nothing.
void CSoundManager::Unlink(CSound* sound)
{
    RemoveFrom(sounds, sound);
    RemoveFrom(seaSounds, sound);
    RemoveFrom(spaceSounds, sound);
    RemoveFrom(clones, sound);
    for (auto& s : pSlots)
        if (s == sound)
            s = nullptr;
}

void CSoundManager::LinkStream(CSoundStream* stream)
{
    // Two lists with two uses: streams is walked to stop, pause and delete, while streamRegistry
    // calls the stream each frame. UnlinkStream has to undo both.
    streams.Append(stream);
    streamRegistry.Add(stream, kStreamPriority);
}

void CSoundManager::UnlinkStream(CSoundStream* stream)
{
    RemoveFrom(streams, stream);
    RemoveFrom(background, stream);
    for (auto& s : pStreamSlots)
        if (s == stream)
            s = nullptr;
    streamRegistry.Remove(stream);
}

// Playing --------------------------------------------------------------------

CSound* CSoundManager::CloneSound(CSound* from)
{
    // Makes a copy that shares the audio but plays on its own, and files it in clones, so that the
    // manager owns it and Frame deletes it when it ends.
    CSound* copy = from->Duplicate();
    if (!copy)
        return nullptr;
    CopySlotSettings(*from, *copy);
    clones.Append(copy);
    return copy;
}

// Starts a slot's sound, or a copy of it when it is already playing. Null when sound is off, the
// slot is empty or out of range, or a playing sound may not be copied. A returned copy lives only
// until it falls silent or StopAll runs, so it should not be kept.
CSound* CSoundManager::PlaySlot(int slot, bool copyAllowed, std::optional<bool> loop, std::optional<int> count,
                                std::optional<D3DVECTOR> position, std::optional<D3DVECTOR> direction)
{
    if (!bInitialised || !bSoundsEnabled || slot < 0 || slot >= STATIC_SLOT_COUNT || !pSlots[slot])
        return nullptr;
    CSound* sound = pSlots[slot];
    // Without an argument the sound does not loop, even if its description says so; the number of
    // passes does fall back on the description.
    bool looping = loop.value_or(false);
    int passes = count.value_or(sound->iLoopCount);
    if (sound->IsPlaying()) {
        if (ContainsNoCase(kStaticSlotKeys[slot], "_space")) {
            sound->Stop();
        } else if (!copyAllowed) {
            return nullptr;
        } else {
            sound = CloneSound(sound);
            if (!sound)
                return nullptr;
        }
    }
    // Set after a possible copy was made, so a copy gets the new place while the sound already
    // playing keeps its own. Without a copy the values stay in the slot's sound for later plays.
    if (position)
        sound->params.vPosition = *position;
    if (direction)
        sound->params.vConeOrientation = *direction;
    sound->ApplySettings();
    sound->Play(looping, passes);
    return sound;
}

// A slot has just one stream and no copies are made. Unlike in PlaySlot, loop and count are passed
// on as given, so leaving them out is left to the stream to resolve.
CSoundStream* CSoundManager::PlayStream(int slot, std::optional<bool> loop, std::optional<int> count,
                                        std::optional<D3DVECTOR> position, std::optional<D3DVECTOR> direction)
{
    if (!bInitialised || !bSoundsEnabled || slot < 0 || slot >= STREAM_SLOT_COUNT || !pStreamSlots[slot])
        return nullptr;
    CSoundStream* stream = pStreamSlots[slot];
    if (position)
        stream->params.vPosition = *position;
    if (direction)
        stream->params.vConeOrientation = *direction;
    stream->ApplySettings();
    stream->Play(loop, count);
    return stream;
}

// Unlike the copies of PlaySlot, this one is not in clones: it survives falling silent and
// StopAll, and DeleteAll takes only its buffer.
CSound* CSoundManager::CloneSlot(int slot)
{
    if (!bInitialised || slot < 0 || slot >= STATIC_SLOT_COUNT || !pSlots[slot])
        return nullptr;
    CSound* from = pSlots[slot];
    CSound* copy = from->Duplicate();
    if (!copy)
        return nullptr;
    CopySlotSettings(*from, *copy);
    // Listed so it is updated every frame; the caller owns and deletes it.
    Link(copy);
    return copy;
}

void CSoundManager::StopAll()
{
    if (!bInitialised)
        return;
    for (CSound* s : sounds)
        s->Stop();
    // Copies are deleted instead of stopped, as a silent one has no further use.
    DeleteEach(clones);
    for (CSoundStream* s : streams)
        s->Stop();
}

// Owned sounds go first, so that only callers' copies are left in the sorted list when it is
// walked below. It does not ask for bInitialised, so the destructor can rely on it after a failed
// Init.
void CSoundManager::DeleteAll()
{
    LogLine("Delete all sounds");
    // Every sound the manager owns: slots, ambient sounds, clones. A sound
    // whose file was missing is in no sorted list but still owned here.
    DeleteEach(clones);
    for (auto& s : pSlots) {
        CSound* sound = s;
        s = nullptr;
        delete sound;
    }
    DeleteEach(seaSounds);
    DeleteEach(spaceSounds);
    // What is left are the copies callers own: silence them, they stay theirs.
    for (CSound* s : sounds)
        s->ReleaseBuffer();
    sounds.count = 0;
    DeleteEach(streams);
}

void CSoundManager::StopAllSlots()
{
    if (!bInitialised)
        return;
    for (CSoundStream* s : pStreamSlots)
        if (s)
            s->Stop();
    for (CSound* s : pSlots)
        if (s)
            s->Stop();
}

void CSoundManager::StopSlot(int slot)
{
    if (!bInitialised || slot < 0 || slot >= STATIC_SLOT_COUNT || !pSlots[slot])
        return;
    CSound* sound = pSlots[slot];
    sound->Stop();
    // Copies do not know their slot and are matched by file name, so copies made from another slot
    // with the same file stop too.
    for (CSound* c : clones)
        if (!strcasecmp(c->szFileName, sound->szFileName))
            c->Stop();
}

void CSoundManager::StopSound(CSound* sound)
{
    if (!bInitialised || !sound)
        return;
    // The address is looked up before the sound is touched, because a copy got from PlaySlot may
    // have been deleted by Frame since. Ambient sounds are not looked up and are left playing.
    bool known = Contains(clones, sound);
    for (CSound* s : pSlots)
        known = known || s == sound;
    if (known)
        sound->Stop();
}

void CSoundManager::StopStreamSlot(int slot)
{
    if (!bInitialised || slot < 0 || slot >= STREAM_SLOT_COUNT || !pStreamSlots[slot])
        return;
    pStreamSlots[slot]->Stop();
}

void CSoundManager::StopStream(CSoundStream* stream)
{
    if (!bInitialised || !stream)
        return;
    for (CSoundStream* s : pStreamSlots)
        if (s == stream)
            stream->Stop();
}

void CSoundManager::PauseAll(bool flag)
{
    if (!bInitialised)
        return;
    for (CSound* s : sounds)
        s->Pause(flag);
    for (CSound* s : clones)
        s->Pause(flag);
    for (CSoundStream* s : streams)
        s->Pause(flag);
}

void CSoundManager::RestoreAll()
{
    if (!bInitialised)
        return;
    for (CSound* s : sounds)
        s->Restore();
}

// Meant for sounds tied to a level of play: both ambient lists are emptied, while slots and
// streams are silenced but stay loaded.
void CSoundManager::DeleteDynamicSounds()
{
    if (!bInitialised)
        return;
    StopCD();
    StopAll();
    DeleteEach(seaSounds);
    DeleteEach(spaceSounds);
}

bool CSoundManager::IsAnyStreamPlaying()
{
    if (!bInitialised)
        return false;
    return AnyPlaying(streams);
}

bool CSoundManager::IsBackgroundPlaying()
{
    if (!bInitialised)
        return false;
    return AnyPlaying(background);
}

void CSoundManager::PlayRandomBackground()
{
    if (!bInitialised || background.count == 0)
        return;
    StopBackground();
    // With 4 streams a draw of 0.6 gives 2.4 and so index 2. A draw of exactly 1 would give 4,
    // past the end, and is held to 3.
    int index = std::min(static_cast<int>(RandUnit() * static_cast<float>(background.count)), background.count - 1);
    background[index]->Play();
}

void CSoundManager::StopBackground()
{
    if (!bInitialised)
        return;
    for (CSoundStream* s : background)
        s->Stop();
}

void CSoundManager::PauseBackgroundSound(bool flag)
{
    if (!bInitialised)
        return;
    for (CSoundStream* s : background)
        s->Pause(flag);
}

// Frames ---------------------------------------------------------------------

void CSoundManager::UpdateListener(const D3DVECTOR& position, const D3DVECTOR& direction, const D3DVECTOR& up)
{
    if (!bInitialised || !pListener)
        return;
    listenerParams.vVelocity = {position.x - vLastListenerPos.x, position.y - vLastListenerPos.y,
                                position.z - vLastListenerPos.z};
    vLastListenerPos = position;
    listenerParams.vPosition = position;
    listenerParams.vOrientFront = direction;
    listenerParams.vOrientTop = up;
    // Deferred, so that all listener values take effect together at the commit. The commit also
    // applies settings deferred on 3D buffers before it, so DirectSound recalculates once instead
    // of for each value.
    pListener->SetAllParameters(&listenerParams, DS3D_DEFERRED);
    pListener->CommitDeferredSettings();
}

// Gathers the camera and time from Device; Frame itself works only from what it is given.
void CSoundManager::OnFrame()
{
    SoundFrameInput input;
    input.fFrameTime = Device.fFrameTime;
    input.vCameraPos = Device.vCameraPos;
    input.vCameraDir = Device.vCameraDir;
    input.vCameraUp = Device.vCameraUp;
    Frame(input);
}

void CSoundManager::Frame(const SoundFrameInput& input)
{
    if (!bInitialised)
        return;
    // Cut to whole milliseconds, so a frame of 0.0167 s counts as 16. The CD player below gets the
    // uncut seconds.
    const int frameMs = static_cast<int>(input.fFrameTime * 1000.0f);
    if (bSoundsEnabled) {
        // Backwards, because deleting a copy takes it out of this list. The check comes after
        // Update, so it uses the status the update left.
        for (int i = clones.count - 1; i >= 0; --i) {
            CSound* c = clones[i];
            c->Update(frameMs, iEpisode);
            if (!c->IsPlaying())
                delete c;
        }
        for (int i = 0; i < sounds.count; ++i)
            sounds[i]->Update(frameMs, iEpisode);
        UpdateListener(input.vCameraPos, input.vCameraDir, input.vCameraUp);
        streamRegistry.Process();
    }
    // Outside the block above, so the CD goes on being timed while sounds are switched off.
    if (pCDPlayer && bCDEnabled)
        pCDPlayer->OnTimer(input.fFrameTime);
}

// CD -------------------------------------------------------------------------

void CSoundManager::SetCDEnabled(bool on)
{
    // Only a change is passed on, so repeated volume settings do not start or pause the CD again.
    if (!bInitialised || !pCDPlayer || on == bCDEnabled)
        return;
    bCDEnabled = on;
    ApplyCDState();
}

void CSoundManager::ApplyCDState()
{
    if (!bInitialised || !pCDPlayer)
        return;
    if (bCDEnabled)
        pCDPlayer->Play();
    else
        pCDPlayer->Pause();
}

void CSoundManager::StopCD()
{
    if (bInitialised && pCDPlayer && bCDEnabled)
        pCDPlayer->Stop();
}

void CSoundManager::PlayCDTrack(CConfig& config, const char* section)
{
    if (!bInitialised || !pCDPlayer)
        return;
    int track = config.GetInt(section, "track", 2, 0);
    // Track 0 stands for no choice and leaves the CD as it is.
    if (track != 0)
        pCDPlayer->SelectTrack(track);
}
