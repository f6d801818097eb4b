// CSoundManager: all audio of the game. It owns the sound device with its
// primary buffer and listener, twenty static slots and six stream slots from
// "data\sounds.ltx", ambient sounds, background streams, the copies made for
// busy slots, the three volumes and, optionally, the CD player. One instance,
// made by the application's loader; sounds and streams find it as Active().
#pragma once

#include "engine/DynArray.h"
#include "engine/Registrator.h"

#include <platform/dsound.h>
#include <platform/mci.h>

#include <optional>

class CConfig;
class CSound;
class CSoundStream;
class CCDPlayer;

enum StaticSlot {
    SND_SHIP_PLACE,
    SND_SHIP_PLACE_SPACE,
    SND_SHIP_EXPLODE,
    SND_SHIP_EXPLODE_SPACE,
    SND_SHIP_FIRE,
    SND_SHIP_FIRE_SPACE,
    SND_MISS,
    SND_MISS_SPACE,
    SND_HIT,
    SND_HIT_SPACE,
    SND_SHOOT,
    SND_SHOOT_SPACE,
    SND_LOSE,
    SND_LOSE_SPACE,
    SND_VICTORY,
    SND_VICTORY_SPACE,
    SND_BULLET,
    SND_NONGRID,
    SND_LIGHT,
    SND_LIGHT_FLY,
    STATIC_SLOT_COUNT
};

enum StreamSlot {
    STREAM_LOSE,
    STREAM_LOSE_SPACE,
    STREAM_VICTORY,
    STREAM_VICTORY_SPACE,
    STREAM_INTRO,
    STREAM_INTRO_SPACE,
    STREAM_SLOT_COUNT
};

// The keys of section "static_sounds" that name the slots.
extern const char* const kStaticSlotKeys[STATIC_SLOT_COUNT];
extern const char* const kStreamSlotKeys[STREAM_SLOT_COUNT];

// What the frame face takes from the render device each frame.
struct SoundFrameInput {
    float fFrameTime = 0.0f;
    D3DVECTOR vCameraPos{0, 0, 0};
    D3DVECTOR vCameraDir{0, 0, 1};
    D3DVECTOR vCameraUp{0, 1, 0};
};

// Volume 0..1 to hundredths of a decibel: (v - 1) x 5000, whole part.
LONG VolumeToHundredths(float v);

class CSoundManager : public CFrameListener {
public:
    static constexpr int kFramePriority = Monitor::kPriorityLow;
    static constexpr int kStreamPriority = Monitor::kPriorityDefault;

    bool bInitialised = false;
    CCDPlayer* pCDPlayer = nullptr;
    bool bCDEnabled = true;
    DSCAPS caps{};
    IDirectSound* pDirectSound = nullptr;
    IDirectSoundBuffer* pPrimary = nullptr;
    IDirectSound3DListener* pListener = nullptr;
    DS3DLISTENER listenerParams{};
    HMIXER hMixer = nullptr;
    MIXERCONTROLDETAILS speakerDetails{};
    MIXERCONTROLDETAILS_UNSIGNED speakerValue{};
    bool bSpeakerControl = false;
    float fSavedMaster = 0, fSavedSound = 0, fSavedMusic = 0;
    bool bSoundsEnabled = true;
    int iQuality = 2;
    int i3DAlgorithm = 0;

    CDynArray<CSound*> sounds;       // every sound with a buffer, sorted by file and kind
    CDynArray<CSound*> seaSounds;    // ambient sounds of episodes 0 and 1 (owned)
    CDynArray<CSound*> spaceSounds;  // ambient sounds of episodes 2 and 3 (owned)
    CSound* pSlots[STATIC_SLOT_COUNT] = {};
    CDynArray<CSound*> clones;       // copies made for busy slots (owned)
    CDynArray<CSoundStream*> streams; // every stream (owned)
    CSoundStream* pStreamSlots[STREAM_SLOT_COUNT] = {};
    CDynArray<CSoundStream*> background;
    Monitor::CRegistrator<CStreamListener> streamRegistry;

    // The game's episode (0, 1 sea; 2, 3 space) and the frame inputs.
    int iEpisode = 0;
    D3DVECTOR vLastListenerPos{0, 0, 0};

    CSoundManager(HWND window, bool withCD);
    ~CSoundManager() override;
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    static CSoundManager* Active();

    bool Init(HWND window, bool withCD);
    bool CreatePrimaryBuffer();
    bool SetQuality(int quality);
    bool Set3DAlgorithm(int algorithm);
    GUID AlgorithmGuid() const;
    void DumpCaps();
    void OnActivate(bool active);

    float GetMasterVolume();
    bool SetMasterVolume(float v);
    float GetSoundVolume();
    bool SetSoundVolume(float v);
    float GetMusicVolume();
    bool SetMusicVolume(float v);
    void EnableSound(bool on);

    void LoadStaticSounds(CConfig& config, const char* section);
    void LoadBackgroundSounds(CConfig& config, const char* section);
    CSound* CreateDynamicSound(CConfig& config, const char* section, const char* key);
    CSound* CreateSound(const char* fileName, bool is3D);

    CSound* PlaySlot(int slot, bool copyAllowed, std::optional<bool> loop = std::nullopt,
                     std::optional<int> count = std::nullopt, std::optional<D3DVECTOR> position = std::nullopt,
                     std::optional<D3DVECTOR> direction = std::nullopt);
    CSoundStream* PlayStream(int slot, std::optional<bool> loop = std::nullopt, std::optional<int> count = std::nullopt,
                             std::optional<D3DVECTOR> position = std::nullopt,
                             std::optional<D3DVECTOR> direction = std::nullopt);
    // A copy of the slot's sound that the caller owns and deletes.
    CSound* CloneSlot(int slot);

    void StopAll();
    void DeleteAll();
    void StopAllSlots();
    void StopSlot(int slot);
    void StopSound(CSound* sound);
    void StopStreamSlot(int slot);
    void StopStream(CSoundStream* stream);
    void PauseAll(bool flag);
    void RestoreAll();
    void DeleteDynamicSounds();
    bool IsAnyStreamPlaying();
    bool IsBackgroundPlaying();
    void PlayRandomBackground();
    void StopBackground();
    void PauseBackgroundSound(bool flag);

    void UpdateListener(const D3DVECTOR& position, const D3DVECTOR& direction, const D3DVECTOR& up);
    // The frame face: the device's frame time and camera.
    void OnFrame() override;
    // The same with the values given (tools and tests drive it so).
    void Frame(const SoundFrameInput& input);

    // CD glue
    void SetCDEnabled(bool on);
    void ApplyCDState();
    void StopCD();
    void PlayCDTrack(CConfig& config, const char* section);

    // For the sounds and streams themselves.
    void Link(CSound* sound);
    void Unlink(CSound* sound);
    void LinkStream(CSoundStream* stream);
    void UnlinkStream(CSoundStream* stream);
    void Sort();
    CSound* FindShared(const char* fileName, bool is3D);

private:
    CSound* CloneSound(CSound* from);
    void ReleaseAllBuffers();
    void ReloadAll();
    bool FindSpeakerControl();
    void SetSlot(int slot, CSound* sound);
    void SetStreamSlot(int slot, CSoundStream* stream);
};
