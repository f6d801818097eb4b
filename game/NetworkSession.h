// CNetworkSession: the game's end of a connection between the two sides of a
// battle. It hosts or joins, sends GameMessages, queues incoming ones and
// hands them once per frame to its listeners. Connection kind dpLOCAL carries
// messages through a CLocalEndpoint; every other kind drives the network
// library's ISkivLANNetworkEx, whose frames arrive as the registered window
// message and reach OnNetworkMessage. Game thread only.
#pragma once

#include "engine/DynArray.h"
#include "engine/Registrator.h"
#include "game/GameMessage.h"
#include "game/LocalEndpoint.h"
#include "skivnetwork/SkivNetwork.h"

#include <platform/com.h>

// The one-machine connection kind; 0, 5, 6 and 7 are network kinds.
constexpr int dpLOCAL = 4;

// The game's application identifier for the network library.
constexpr GUID kNetworkAppGuid = {0x0EB89097, 0x1520, 0x11D4, {0xB4, 0xE3, 0x48, 0x54, 0xE8, 0x2A, 0x09, 0x0D}};

constexpr int kLocalNameSize = 16;
constexpr int kTypedAddressSize = 64;

class CNetworkSession : public CFrameListener {
public:
    std::uint32_t idPlayer = 0;
    std::uint32_t idGroup = 1;
    COwningArray<GameMessage> incoming;
    CLocalEndpoint* pEndpoint = nullptr;
    int iConnectionKind = dpLOCAL;
    char* psAddress = nullptr;
    int iProtocolType = 0;
    bool bCreator = true;
    char szTypedAddress[kTypedAddressSize] = {};
    bool bOpponentGone = false;
    ISkivLANNetworkEx* pNetwork = nullptr;
    bool bConnected = false;
    bool bHost = false;
    char* psProtocolName = nullptr;
    char* psPeerName = nullptr;
    char szLocalName[kLocalNameSize] = {};
    Monitor::CRegistrator<CNetListener> listeners;

    // The window the library posts its frames to; set once the program's
    // window exists (no window: the library posts nothing).
    static HWND hMainWindow;
    // The id of the registered "Velloran network message"; 0 until the first
    // successful Open or Join, so that no window message is taken for it before.
    static UINT uNetMessage;
    // Shows an error text to the player; null shows nothing.
    using ShowErrorFn = void (*)(const char* text);
    static ShowErrorFn pfnShowError;

    CNetworkSession();
    CNetworkSession(const CNetworkSession&) = delete;
    CNetworkSession& operator=(const CNetworkSession&) = delete;
    ~CNetworkSession() override;

    bool SelectProtocol(int kind);
    bool ApplyProtocol();
    // Hosts a game; a name of 15 or more characters is cut to 15 in place.
    bool Create(char* name);
    bool Join(const char* name, GUID session, const char* address);
    bool EnumSessions(SessionNode** head);
    HRESULT RefreshSessions(SessionNode** head);
    // dpLOCAL: frees *head's list and makes *head a fresh list of the hosting
    // endpoints, which it also returns. Other kinds: null.
    LocalSessionNode* GetSessionList(LocalSessionNode** head);
    // Other kinds: the library's RefreshSessions into *head. Always null.
    void* GetSessionList(SessionNode** head);
    void Disconnect();
    // The opponent's name on the HUD's label and in the name buffer (cut to fit).
    static void ShowPeerName(const char* name);

    // Once per frame (the device's frame list): polls the loopback, then
    // dispatches the queue.
    void OnFrame() override;
    void DispatchNetMessages();
    // Takes ownership of message in every case.
    void SendMessage(GameMessage* message);
    void QueueNetMessage(GameMessage* message);
    // A frame posted by the library: the block is freed here in every case.
    int OnNetworkMessage(UINT command, HGLOBAL block);
    bool OpenNetwork(int protocolType, PlayerRecord* player, GroupInfo* group, HRESULT* result);
    bool ObtainNetworkInterface();
    void LogNetMessage(const char* direction, const GameMessage* message) const;

    // The text shown for a failed Open or Join result; null for none.
    static const char* FailureText(HRESULT result, int protocolType);

private:
    void HandleOwnMessage(GameMessage* message);
    void ReleaseNetwork();
    void ShowError(const char* text) const;
    void RegisterNetMessage();
    void DropQueuedMessages();

    // While the queue is being dispatched, messages before this index are
    // skipped instead of deleted (a listener may start a new game mid-pass).
    bool bDispatching = false;
    int iSkipBefore = 0;
};
