// What both network classes share: a client-server session of the platform's
// DirectPlay layer (host, join, browse), the dispatch thread that receives
// frames and system messages and posts them to the caller's window, and the
// server role with its player and group tables. The COM classes put their
// interfaces in front of it.
#pragma once

#include "skivnetwork/FrameStream.h"
#include "skivnetwork/ServerTables.h"
#include "skivnetwork/SkivNetwork.h"

#include <platform/dplay.h>
#include <platform/sync.h>
#include <platform/window.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

// The id of "Velloran network message", registered when the library loads.
UINT NetWindowMessage();
// Messages one dispatch pass handles before it looks at the stop event again.
constexpr int kMessagesPerPass = 256;

// Objects and factory locks alive in the module.
void ModuleLock();
void ModuleUnlock();

class CNetworkCore : public CServerTables {
public:
    CNetworkCore(const char* className, DWORD closeWaitMs);
    virtual ~CNetworkCore();

    HRESULT SendKind(std::uint8_t kind, UINT idTo, UINT idFrom, UINT cmd, const BYTE* data, int size, LONG guaranteed);
    HRESULT SetAddressText(const char* text);
    HRESULT SetVoiceHandler(VoiceChatHandler handler);
    HRESULT OpenDirectPlay(IUnknown* directPlay, GUID* application, int protocolType, PlayerRecord* player,
                           GroupInfo* game, HWND window);
    HRESULT CloseDirectPlay(int idGroup, int idPlayer);
    HRESULT EnumSessionList(GUID* application, SessionNode** list);
    HRESULT RefreshSessionList(GUID* application, SessionNode** list);
    HRESULT JoinSession(GUID* session, PlayerRecord* player, GroupInfo* game, HWND window);

    // Table operations of the server role, on the dispatch thread.
    void StartGame(const PlayerRecord& player);
    void StopGame(const PlayerRecord& removed);

protected:
    // Sends one frame to DirectPlay player to (0: every other player).
    virtual HRESULT SendFrame(const NetMessage& frame, DPID to, DWORD flags);
    // One pass over what has arrived, on the dispatch thread.
    virtual void ProcessIncoming();
    virtual DWORD SessionMaxPlayers(std::uint32_t kind) const { return 2; }
    virtual void OnSessionLost() {}
    virtual void OnDispatchStarted() {}
    // True once a session (or connection) is open.
    virtual bool IsOpen() const { return dispatchThread != nullptr; }

    HRESULT OpenSession(PlayerRecord* player, GroupInfo* game);
    // The events and this side's player in the open session; fills in its id.
    HRESULT CreateLocalPlayer(PlayerRecord* player);
    HRESULT StartDispatch();
    void StopDispatch(DWORD waitMs);

    // A frame from a peer (the bytes as received; checked here).
    void ApplicationFrame(DPID from, const std::uint8_t* bytes, std::size_t size);
    void SystemMessage(const std::uint8_t* bytes, std::size_t size);
    void RouterFrame(DPID from, const NetMessage& frame, const std::uint8_t* bytes);
    void Login(DPID from, const NetMessage& frame, const std::uint8_t* bytes);
    void LoginSpectator(const PlayerRecord& player);
    HRESULT SendTo(DPID to, UINT cmd, const void* data, std::uint32_t size);

    void Post(const NetMessage& frame);
    void PostBytes(const std::uint8_t* frame, std::size_t size);
    void PostLocal(std::uint32_t cmd, std::uint8_t kind);
    void PostLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* className;
    DWORD closeWaitMs;

    HANDLE receiveEvent = nullptr;
    HANDLE stopEvent = nullptr;
    IDirectPlay4A* directPlay = nullptr;
    HANDLE dispatchThread = nullptr;
    HWND window = nullptr;
    bool router = false;
    bool host = false;
    std::uint32_t playerId = 0;
    // A host's counted opponent: only its frames are posted, only its leaving stops the game.
    DPID opponentId = 0;
    GUID appGuid{};
    char address[128] = {};
    // Set by the caller's thread at any time, called on the dispatch thread.
    std::atomic<VoiceChatHandler> voiceHandler{nullptr};
    // Sends may go out: set before the dispatch thread starts, whose first pass may send.
    std::atomic<bool> sessionOpen{false};
    // The player kinds the transport created its players with (router).
    std::map<DPID, DWORD> transportFlags;

private:
    static DWORD DispatchThreadFunc(void* self);
    void FreeNodes(SessionNode* head);

    std::vector<std::uint8_t> receiveBuffer;
    // Every SessionNode this object made; lists live until the object dies.
    std::set<SessionNode*> ownedNodes;
    SessionNode* refreshedHead = nullptr;
    bool browsing = false;  // directPlay was made by EnumSessions
    friend BOOL AppendSession(const DPSESSIONDESC2*, DWORD*, DWORD, void*);
};
