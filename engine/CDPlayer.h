// CCDPlayer: plays audio-CD tracks through the "cdaudio" command device, with
// the mixer's CD line as its volume. Owned by the sound manager when it is made
// with CD support (the game makes it without).
#pragma once

#include <platform/mci.h>

class CCDPlayer {
public:
    enum Mode { MODE_PLAYING, MODE_STOPPED, MODE_PAUSED, MODE_OPEN, MODE_NOT_READY };

    char szAnswer[64] = {};
    int iAnswerLength = 64;
    MCIERROR dwLastError = 0;
    HMIXER hMixer = nullptr;
    MIXERCONTROLDETAILS details{};
    MIXERCONTROLDETAILS_UNSIGNED value{};
    bool bControl = false;
    int iTrack = 0;
    bool bPlaying = false;
    bool bPaused = false;
    int iRemaining = 0;
    int iLength = 0;

    explicit CCDPlayer(HMIXER mixer);
    ~CCDPlayer();
    CCDPlayer(const CCDPlayer&) = delete;
    CCDPlayer& operator=(const CCDPlayer&) = delete;

    float GetVolume();
    void SetVolume(float v);
    void Open();
    void Close();
    Mode GetMode();
    void SelectTrack(int track);
    void Play();
    void Stop();
    void Pause();
    // Once per frame with the device's frame time.
    void OnTimer(float frameTime);

    // The command path (a scripted one in tests).
    using SendFn = MCIERROR (*)(const char* command, char* answer, UINT size, HWND callback);
    SendFn pSend = mciSendStringA;
    MCIERROR Send(const char* command);
};
