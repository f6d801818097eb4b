// Multimedia commands as parameter records (the command-message form of the
// string dispatcher of <platform/mci.h>): open, play, status, set, stop and
// close of a device by its identifier.
#pragma once

#include <platform/api.h>
#include <platform/mci.h>

using MCIDEVICEID = UINT;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;

constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_ALIAS = 0x00000400;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
constexpr DWORD MCI_STATUS_LENGTH = 0x00000001;
constexpr DWORD MCI_STATUS_POSITION = 0x00000002;
constexpr DWORD MCI_STATUS_MODE = 0x00000004;
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MCIAVI_PLAY_FULLSCREEN = 0x02000000;

struct MCI_OPEN_PARMSA {
    std::uintptr_t dwCallback;
    MCIDEVICEID wDeviceID;
    const char* lpstrDeviceType;
    const char* lpstrElementName;
    const char* lpstrAlias;
};

struct MCI_GENERIC_PARMS {
    std::uintptr_t dwCallback;
};

struct MCI_PLAY_PARMS {
    std::uintptr_t dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};

struct MCI_SET_PARMS {
    std::uintptr_t dwCallback;
    DWORD dwTimeFormat;
    DWORD dwAudio;
};

struct MCI_STATUS_PARMS {
    std::uintptr_t dwCallback;
    std::uintptr_t dwReturn;
    DWORD dwItem;
    DWORD dwTrack;
};

// params points at the record of the command (MCI_OPEN_PARMSA for MCI_OPEN,
// and so on); MCI_OPEN fills in wDeviceID. Waiting is the only behaviour:
// MCI_WAIT and MCI_NOTIFY change nothing.
PLATFORM_API MCIERROR mciSendCommandA(MCIDEVICEID device, UINT command, DWORD flags, void* params);
