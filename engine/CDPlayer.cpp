/*
 * Sends text commands to the CD device and reads its replies from one shared buffer, so a reply
 * must be used before the next Send. The working order is Open, SelectTrack, which measures the
 * track, and then Play. OnTimer counts the track's time down instead of asking the device every
 * frame, and starts the track again once the count has run out and the device reports a stop. The
 * volume takes a separate path through the mixer and needs no open CD device.
 */
#include "engine/CDPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CCDPlayer::CCDPlayer(HMIXER mixer) : hMixer(mixer)
{
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
    auto obj = reinterpret_cast<HMIXEROBJ>(hMixer);
    if (!hMixer || mixerGetLineInfoA(obj, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR)
        return;
    MIXERCONTROLA control{};
    MIXERLINECONTROLSA controls{sizeof controls, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, 1, sizeof control,
                                &control};
    if (mixerGetLineControlsA(obj, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR)
        return;
    // One channel means a single value that applies to all channels of the line. bControl is set
    // only after both queries succeed, and the volume methods do nothing without it.
    details = {sizeof details, control.dwControlID, 1, 0, sizeof value, &value};
    bControl = true;
}

CCDPlayer::~CCDPlayer()
{
    Close();
}

MCIERROR CCDPlayer::Send(const char* command)
{
    szAnswer[0] = 0;
    MCIERROR e = pSend(command, szAnswer, static_cast<UINT>(iAnswerLength), nullptr);
    // A later success does not clear the code, so dwLastError holds the most recent failure.
    if (e != 0)
        dwLastError = e;
    return e;
}

float CCDPlayer::GetVolume()
{
    if (!bControl)
        return 0.0f;
    details.paDetails = &value;
    if (mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(hMixer), &details, MIXER_GETCONTROLDETAILSF_VALUE) !=
        MMSYSERR_NOERROR)
        return 0.0f;
    return static_cast<float>(value.dwValue) / 65535.0f;
}

void CCDPlayer::SetVolume(float v)
{
    if (!bControl)
        return;
    v = std::clamp(v, 0.0f, 1.0f);
    // Full volume is 65535; 0.5 becomes 32767, as the fraction is dropped.
    value.dwValue = static_cast<DWORD>(v * 65535.0f);
    details.paDetails = &value;
    mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(hMixer), &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

void CCDPlayer::Open()
{
    Close();
    Send("open cdaudio shareable wait");
    Send("set cdaudio door closed");
    // In this format a bare number in a play command is a track, which Play relies on, and a track
    // length is answered as mm:ss:ff.
    Send("set cdaudio time format tmsf");
    Send("set cdaudio audio_all");
}

void CCDPlayer::Close()
{
    Mode mode = GetMode();
    if (mode == MODE_PLAYING || mode == MODE_PAUSED)
        Send("stop cdaudio");
    Send("close cdaudio");
    iRemaining = 0;
    bPlaying = false;
    bPaused = false;
}

CCDPlayer::Mode CCDPlayer::GetMode()
{
    if (Send("status cdaudio mode") != 0)
        return MODE_NOT_READY;
    if (!std::strcmp(szAnswer, "playing"))
        return MODE_PLAYING;
    if (!std::strcmp(szAnswer, "stopped"))
        return MODE_STOPPED;
    if (!std::strcmp(szAnswer, "paused"))
        return MODE_PAUSED;
    if (!std::strcmp(szAnswer, "open"))
        return MODE_OPEN;
    return MODE_NOT_READY;
}

void CCDPlayer::SelectTrack(int track)
{
    iTrack = 0;
    iLength = 0;
    char command[64];
    std::snprintf(command, sizeof command, "status cdaudio length track %d", track);
    if (Send(command) != 0)
        return;
    iTrack = track;
    int minutes = 0, seconds = 0, frames = 0;
    // An answer that is not mm:ss:ff counts as no length rather than garbage.
    if (std::sscanf(szAnswer, "%d:%d:%d", &minutes, &seconds, &frames) != 3)
        minutes = seconds = frames = 0;
    // The extra 2000 ms let the countdown outlast the track, so that the device has normally
    // stopped by the time OnTimer asks.
    iLength = minutes * 60000 + seconds * 1000 + frames + 2000;
    Stop();
}

void CCDPlayer::Play()
{
    bPlaying = false;
    if (GetMode() == MODE_NOT_READY)
        return;
    char command[64];
    if (bPaused) {
        // Without "from" the device goes on from where it was paused; iRemaining is left alone, so
        // the countdown goes on too.
        std::snprintf(command, sizeof command, "play cdaudio to %d", iTrack + 1);
        MCIERROR e = Send(command);
        if (e != 0)
            e = Send("play cdaudio");
        if (e == 0) {
            bPlaying = true;
            bPaused = false;
        }
    } else if (iTrack != 0) {
        iRemaining = iLength;
        std::snprintf(command, sizeof command, "play cdaudio from %d to %d", iTrack, iTrack + 1);
        MCIERROR e = Send(command);
        if (e != 0) {
            // On the last track there is no following track to name as the end, so the command is
            // repeated without one.
            std::snprintf(command, sizeof command, "play cdaudio from %d", iTrack);
            e = Send(command);
        }
        if (e == 0) {
            iRemaining = iLength;
            bPlaying = true;
        }
    }
}

void CCDPlayer::Stop()
{
    Send("stop cdaudio");
    iRemaining = 0;
    bPlaying = false;
}

void CCDPlayer::Pause()
{
    Send("pause cdaudio");
    bPlaying = false;
    bPaused = true;
}

void CCDPlayer::OnTimer(float frameTime)
{
    if (!bPlaying)
        return;
    if (iRemaining < 1) {
        // Play refills iRemaining, which makes the selected track loop. In any other mode the
        // countdown is given up until the next Play.
        if (GetMode() == MODE_STOPPED)
            Play();
        else
            bPlaying = false;
    } else if (!bPaused) {
        iRemaining -= static_cast<int>(frameTime * 1000.0f);
    }
}
