// The program's own copies of its settings: what the game runs with. The
// settings record (MenuParams) is filled from them before each menu call and
// applied back to them afterwards; these are the values of a first run. The
// video mode lives with the render device (iVideoWidth, iVideoBPP,
// dwDeviceFlags), the automatic-placement flag and the program's bHuman with
// the placement (bAutoPlacement, bProgramHuman).
#pragma once

#include <platform/types.h>

struct ProgramSettings {
    bool bReflections = true;
    int iSoundRate = 0;
    int i3DAlgorithm = 0;
    float fMasterVolume = 0.5f;
    float fEffectsVolume = 0.7f;
    float fMusicVolume = 0.7f;
    bool bFunShoot = true;
    int iEpisode = 1; // 0..3
    int iConnectionKind = 0;
    int iNetworkRole = 2;
    GUID session{};
    char szPlayerName[256] = {};
    char szMusicTitle[256] = {};

    // The width given on the command line, applied once to the stored settings.
    bool bWidthOverride = false;
    int iOverrideWidth = 0;
};

extern ProgramSettings g_program;
