// The class behind CLSID_SkivLANNetwork: the same DirectPlay sessions as the
// Ex class, plus a TCP client mode (Open with protocolType 4) to an outside
// server on port 2333. In that mode a socket thread drains the send queue,
// sends the keep-alive byte and reassembles incoming frames, which the
// dispatch thread then handles like DirectPlay messages.
#pragma once

#include "skivnetwork/ComObject.h"

#include <platform/sockets.h>

#include <atomic>

constexpr WORD kSkivServerPort = 2333;
constexpr HRESULT kSkivNoHost = MakeHResult(0x88780014);
constexpr HRESULT kSkivNoSocket = MakeHResult(0x8878000A);
constexpr HRESULT kSkivNoConnection = MakeHResult(0x8878001E);
constexpr HRESULT kSkivSendTimeout = MakeHResult(0x88780032);
constexpr HRESULT kSkivSendError = MakeHResult(0x88780028);

class CSkivLANNetwork final : public CSkivComObject<ISkivLANNetwork> {
public:
    CSkivLANNetwork();
    ~CSkivLANNetwork() override;

    HRESULT Open(IUnknown* pDirectPlay, GUID* pAppGUID, int protocolType, PlayerRecord* pPlayerInfo,
                 GroupInfo* pGameInfo, HWND hParentWnd) override;
    HRESULT Close(int idGroup, int idPlayer) override;

    HRESULT ConnectServer(PlayerRecord* player, GroupInfo* game, HWND window);
    void LostConnection();
    bool SendQueuedMessages();
    HRESULT SendBuffer(const std::vector<std::uint8_t>& frame);
    bool DrainSocket();

protected:
    HRESULT SendFrame(const NetMessage& frame, DPID to, DWORD flags) override;
    void ProcessIncoming() override;
    DWORD SessionMaxPlayers(std::uint32_t kind) const override { return kind == kPlayerServer ? 2 : 0; }
    void OnSessionLost() override;
    void OnDispatchStarted() override { openFlag = true; }
    bool IsOpen() const override { return openFlag || CNetworkCore::IsOpen(); }

private:
    static DWORD SocketReceiveThreadFunc(void* self);
    void SocketPass();
    void StopSocketThread();
    void CloseTcp();
    void Wake();

    HANDLE sendQueuedEvent = nullptr;
    std::atomic<bool> openFlag{false};
    FrameQueue receiveQueue;
    FrameQueue sendQueue;
    SOCKET socketFd = INVALID_SOCKET;
    HANDLE socketThread = nullptr;

    // Per object: two objects in this mode never share them.
    CRITICAL_SECTION socketLock{};
    CRITICAL_SECTION sendQueueLock{};
    bool locks = false;
    HANDLE socketThreadEnded = nullptr;
    bool wsaStarted = false;
    std::atomic<bool> lossReported{false};
    std::atomic<bool> socketStop{false};
    bool lost = false;
    int wakePipe[2] = {-1, -1};
    DWORD lastPing = 0;
    CFrameReassembler reassembler;
};
