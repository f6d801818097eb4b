/*
 * Plays music files through MCI and reads and sets three mixer volumes. PlayMusic closes what was
 * open, opens the file, asks for its length and starts it; OnFrame then counts that length down by
 * the clock and repeats, advances or stops at the end. openParams.wDeviceID marks an open device
 * and playing a running one. The two can differ after a failed start, so StopMusic looks at both.
 */
#include "engine/MCIMusic.h"

#include "engine/Log.h"

#include <platform/system.h>

#include <cctype>
#include <cstdio>
#include <cstring>

CMCIMusic* pMCIMusic = nullptr;

namespace {

void LowerInto(char (&to)[260], const char* from)
{
    // A null path gives an empty string and a long one is cut to 259 characters. The cast is
    // needed because tolower does not take negative char values.
    std::size_t i = 0;
    for (; from && from[i] && i + 1 < sizeof to; ++i)
        to[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(from[i])));
    to[i] = 0;
}

} // namespace

CMCIMusic::CMCIMusic(Monitor::CRegistrator<CFrameListener>* frames) : pFrames(frames)
{
    hasCD = FindControl(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, cdControl);
    hasSynth = FindControl(MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, synthControl);
    hasWave = FindControl(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, waveControl);
    startCDVolume = GetCDAVolume();
    startSynthVolume = GetMIDIVolume();
    startWaveVolume = GetWaveVolume();
    if (pFrames)
        pFrames->Add(this, kFramePriority);
}

CMCIMusic::~CMCIMusic()
{
    StopMusic();
    playlist.count = 0;
    if (pFrames)
        pFrames->Remove(this);
}

bool CMCIMusic::FindControl(DWORD componentType, Control& control)
{
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = componentType;
    // Two steps: the mixer line of this component first, then the volume control on that line.
    if (mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(mixer), &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != 0)
        return false;
    MIXERCONTROLA mc{};
    mc.cbStruct = sizeof mc;
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = line.dwLineID;
    lc.dwControl = MIXERCONTROL_CONTROLTYPE_VOLUME;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof mc;
    lc.pamxctrl = &mc;
    if (mixerGetLineControlsA(reinterpret_cast<HMIXEROBJ>(mixer), &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE) != 0)
        return false;
    control.details.cbStruct = sizeof control.details;
    control.details.dwControlID = mc.dwControlID;
    control.details.cChannels = 1;
    control.details.cMultipleItems = 0;
    control.details.cbDetails = sizeof control.value;
    control.details.paDetails = &control.value;
    return true;
}

float CMCIMusic::GetVolume(bool found, Control& control)
{
    // A missing control and a failed query both read as 0, just like silence.
    if (!found)
        return 0.0f;
    control.details.paDetails = &control.value;
    if (mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(mixer), &control.details,
                                MIXER_GETCONTROLDETAILSF_VALUE) != 0)
        return 0.0f;
    return static_cast<float>(control.value.dwValue) / 65535.0f;
}

void CMCIMusic::SetVolume(bool found, Control& control, float v)
{
    if (!found)
        return;
    // Written this way round so that NaN also becomes 0, since converting NaN to DWORD is
    // undefined. A volume of 0.5 is stored as 32767, the fraction dropped.
    if (!(v >= 0.0f))
        v = 0.0f;
    if (v > 1.0f)
        v = 1.0f;
    control.value.dwValue = static_cast<DWORD>(v * 65535.0f);
    control.details.paDetails = &control.value;
    mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), &control.details, MIXER_SETCONTROLDETAILSF_VALUE);
}

float CMCIMusic::GetCDAVolume() { return GetVolume(hasCD, cdControl); }
float CMCIMusic::GetMIDIVolume() { return GetVolume(hasSynth, synthControl); }
float CMCIMusic::GetWaveVolume() { return GetVolume(hasWave, waveControl); }
void CMCIMusic::SetCDAVolume(float v) { SetVolume(hasCD, cdControl, v); }
void CMCIMusic::SetMIDIVolume(float v) { SetVolume(hasSynth, synthControl, v); }
void CMCIMusic::SetWaveVolume(float v) { SetVolume(hasWave, waveControl, v); }

bool CMCIMusic::StartWaveForm(const char* path)
{
    openParams = {};
    openParams.lpstrElementName = path;
    // No device type is given, so MCI chooses it by the file's extension; that is why StartMidi
    // can use the same call.
    return mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, &openParams) == 0;
}

bool CMCIMusic::StartMidi(const char* path)
{
    return StartWaveForm(path);
}

bool CMCIMusic::StartCDTrack(const char*)
{
    return false;
}

bool CMCIMusic::PlayMusic(const char* path)
{
    LogLine("Muzic Locked!!");
    // While disabled, the call reports success and leaves the current music alone.
    if (!enabled)
        return true;
    StopMusic();
    LowerInto(currentPath, path);
    bool opened;
    if (std::strstr(currentPath, ".mid"))
        opened = StartMidi(currentPath);
    else if (std::strstr(currentPath, ".cda"))
        opened = StartCDTrack(currentPath);
    else
        opened = StartWaveForm(currentPath);
    if (!opened)
        return false;
    // The device is open from here on: StopMusic closes it even if it never plays.
    playing = 0;
    MCI_SET_PARMS set{};
    // Set before the length is asked for, because the answer comes in the format in force; OnFrame
    // subtracts timeGetTime differences from it, which are milliseconds.
    set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    if (mciSendCommandA(openParams.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &set) != 0)
        return false;
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_LENGTH;
    if (mciSendCommandA(openParams.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &status) != 0)
        return false;
    MCI_PLAY_PARMS play{};
    if (mciSendCommandA(openParams.wDeviceID, MCI_PLAY, 0, &play) != 0)
        return false;
    lastTick = timeGetTime();
    remaining = static_cast<std::int32_t>(status.dwReturn);
    playing = 1;
    return true;
}

void CMCIMusic::PlayMusic()
{
    if (playlist.count > 0 && currentIndex >= 0 && currentIndex < playlist.count)
        PlayMusic(playlist[currentIndex].path);
}

bool CMCIMusic::StopMusic()
{
    // A device that opened but never played has playing at 0 and an id other than 0, and still has
    // to be closed. A failed close is reported only while music plays.
    if (!playing && openParams.wDeviceID == 0)
        return true;
    MCI_GENERIC_PARMS close{};
    if (mciSendCommandA(openParams.wDeviceID, MCI_CLOSE, MCI_WAIT, &close) != 0 && playing)
        return false;
    openParams.wDeviceID = 0;
    playing = 0;
    return true;
}

void CMCIMusic::StartNextSound()
{
    if (playlist.count == 0)
        return;
    currentIndex = (currentIndex + 1) % playlist.count;
    PlayMusic(playlist[currentIndex].path);
}

void CMCIMusic::StartPrevSound()
{
    if (playlist.count == 0)
        return;
    currentIndex -= 1;
    // The remainder of a negative number is negative in C++, so the wrap is an addition: with 3
    // entries, 0 becomes -1 and then 2.
    if (currentIndex < 0)
        currentIndex += playlist.count;
    PlayMusic(playlist[currentIndex].path);
}

void CMCIMusic::OnFrame()
{
    if (!playing)
        return;
    const std::uint32_t now = timeGetTime();
    // A piece of 5000 ms at 16 ms a frame ends at the 313th frame, with remaining at -8. The
    // unsigned difference holds when the timer wraps.
    remaining -= static_cast<std::int32_t>(now - lastTick);
    lastTick = now;
    if (remaining > 0)
        return;
    if (repeatAtEnd) {
        char path[260];
        // PlayMusic writes currentPath, so it gets a copy and not that same buffer as its source.
        std::memcpy(path, currentPath, sizeof path);
        PlayMusic(path);
    } else if (advanceAtEnd) {
        StartNextSound();
    } else {
        StopMusic();
    }
}

void CMCIMusic::AddEntry(const char* path, const char* title)
{
    MusicEntry e{};
    // Longer texts are cut to fit the entry and stay terminated.
    std::snprintf(e.path, sizeof e.path, "%s", path);
    std::snprintf(e.title, sizeof e.title, "%s", title);
    playlist.Append(e);
}
