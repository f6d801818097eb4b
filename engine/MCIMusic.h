// CMCIMusic: the background music. A playlist of ".mp3" files from
// "data\musics", played one at a time through the multimedia commands and
// started again at its end, with next and previous steps and the volumes of
// three lines of the game's own mixer (CD, synthesizer, wave). One instance,
// made by the program entry and exported with the class to the menu library,
// which reads the playlist and the current entry and sets the enabled flag.
#pragma once

#include "engine/DynArray.h"
#include "engine/Export.h"
#include "engine/Registrator.h"

#include <platform/mci.h>
#include <platform/mcicmd.h>

#include <cstdint>

struct MusicEntry {
    char path[260];
    char title[260];
};
static_assert(sizeof(MusicEntry) == 520);

class KELVOR_EXPORT CMCIMusic : public CFrameListener {
public:
    static constexpr int kFramePriority = Monitor::kPriorityHigh;

    // Joins `frames` (the render device's frame list) when given.
    explicit CMCIMusic(Monitor::CRegistrator<CFrameListener>* frames = nullptr);
    ~CMCIMusic() override;
    CMCIMusic(const CMCIMusic&) = default;
    CMCIMusic& operator=(const CMCIMusic&) = default;

    float GetCDAVolume();
    float GetMIDIVolume();
    float GetWaveVolume();
    void SetCDAVolume(float v);
    void SetMIDIVolume(float v);
    void SetWaveVolume(float v);

    bool PlayMusic(const char* path);
    void PlayMusic();
    bool StopMusic();
    void StartNextSound();
    void StartPrevSound();
    void OnFrame() override;

    // Appends an entry (the playlist grows by 32 when full).
    void AddEntry(const char* path, const char* title);

    std::uint32_t lastTick = 0;
    std::int32_t remaining = 0;
    MCI_OPEN_PARMSA openParams{};
    std::uint8_t playing = 0;
    char currentPath[260] = {};
    HMIXER mixer = nullptr;
    struct Control {
        MIXERCONTROLDETAILS details{};
        MIXERCONTROLDETAILS_UNSIGNED value{};
    };
    Control waveControl, synthControl, cdControl;
    std::uint8_t hasCD = 0, hasSynth = 0, hasWave = 0;
    float startCDVolume = 0, startSynthVolume = 0, startWaveVolume = 0;
    CDynArray<MusicEntry> playlist;
    std::uint8_t enabled = 1;
    std::uint8_t advanceAtEnd = 0;
    std::uint8_t repeatAtEnd = 0;
    std::int32_t currentIndex = 0;

private:
    bool StartWaveForm(const char* path);
    bool StartMidi(const char* path);
    bool StartCDTrack(const char* path);
    bool FindControl(DWORD componentType, Control& control);
    float GetVolume(bool found, Control& control);
    void SetVolume(bool found, Control& control, float v);

    Monitor::CRegistrator<CFrameListener>* pFrames = nullptr;
};

extern KELVOR_EXPORT CMCIMusic* pMCIMusic;
