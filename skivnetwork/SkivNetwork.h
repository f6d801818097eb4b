// The network library's classes as the game sees them: two creatable classes,
// each with one interface derived from IUnknown. Slot order is the contract
// between the modules. Received frames reach the caller only as the window
// message registered under kNetWindowMessageName, whose long parameter is a
// global memory block holding one serialised frame (NetMessage.h); the
// receiver owns and frees that block.
#pragma once

#include <platform/com.h>

#include "skivnetwork/NetMessage.h"

constexpr GUID LIBID_SKIVNETWORKLib = {0x51782A63, 0x0359, 0x11D5, {0xB8, 0xD6, 0x00, 0x40, 0x05, 0x3D, 0xDE, 0x98}};
constexpr CLSID CLSID_SkivLANNetwork = {0x51782A64, 0x0359, 0x11D5, {0xB8, 0xD6, 0x00, 0x40, 0x05, 0x3D, 0xDE, 0x98}};
constexpr IID IID_ISkivLANNetwork = {0x51782A62, 0x0359, 0x11D5, {0xB8, 0xD6, 0x00, 0x40, 0x05, 0x3D, 0xDE, 0x98}};
constexpr CLSID CLSID_SkivLANNetworkEx = {0x8E1A9C05, 0x7ADC, 0x11D5, {0xB8, 0xDB, 0x00, 0x40, 0x05, 0x3D, 0xDE, 0x98}};
constexpr IID IID_ISkivLANNetworkEx = {0x8E1A9C04, 0x7ADC, 0x11D5, {0xB8, 0xDB, 0x00, 0x40, 0x05, 0x3D, 0xDE, 0x98}};

constexpr const char kNetWindowMessageName[] = "Velloran network message";

// Called on the library's dispatch thread for every received frame whose cmd
// lies in MSG_VOICE_BLOCK_START..MSG_VOICE_BLOCK_END.
using VoiceChatHandler = void (*)(UINT cmd, const BYTE* payload, int size);

// Slots 3..11, common to both interfaces. bGuaranteed non-zero asks for
// guaranteed delivery.
#define SKIV_LAN_NETWORK_METHODS                                                                    \
    virtual HRESULT Send(UINT idTo, UINT idFrom, UINT cmd, BYTE* pData, int nDataSize,             \
                         LONG bGuaranteed) = 0;                                                     \
    virtual HRESULT SendToGroup(UINT idGroup, UINT idFrom, UINT cmd, BYTE* data, int nDataSize,    \
                                LONG bGuaranteed) = 0;                                              \
    virtual HRESULT SendToAll(UINT idFrom, UINT cmd, BYTE* data, int nDataSize, LONG bGuaranteed) = 0; \
    virtual HRESULT Receive(UINT idTo, UINT idFrom, UINT* pCmd, BYTE* data, int* pnDataSize) = 0;  \
    virtual HRESULT Open(IUnknown* pDirectPlay, GUID* pAppGUID, int protocolType,                  \
                         PlayerRecord* pPlayerInfo, GroupInfo* pGameInfo, HWND hParentWnd) = 0;    \
    virtual HRESULT Close(int idGroup, int idPlayer) = 0;                                           \
    virtual HRESULT SetAddress(const char* strAddress) = 0;                                         \
    virtual HRESULT SetVoiceChatHandler(VoiceChatHandler handler) = 0;                              \
    virtual HRESULT SendToServer(UINT idFrom, UINT cmd, BYTE* pData, int nDataSize, LONG bGuaranteed) = 0;

// DirectPlay sessions plus the TCP client mode (protocolType 4).
struct ISkivLANNetwork : IUnknown {
    SKIV_LAN_NETWORK_METHODS
};

// DirectPlay sessions with LAN browsing and join by session identifier; the
// class the game creates. Session lists are built and freed by the library:
// RefreshSessions frees the list *list holds before it enumerates again.
struct ISkivLANNetworkEx : IUnknown {
    SKIV_LAN_NETWORK_METHODS
    virtual HRESULT EnumSessions(GUID* pAppGUID, SessionNode** list) = 0;
    virtual HRESULT RefreshSessions(GUID* pAppGUID, SessionNode** list) = 0;
    virtual HRESULT Join(GUID* pguidSession, PlayerRecord* pPlayerInfo, GroupInfo* pGameInfo,
                         HWND hParentWnd) = 0;
};

#undef SKIV_LAN_NETWORK_METHODS
